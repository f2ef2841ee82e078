// The floppy drives: drive A: (BIOS drive 0) is the image file a.img in the
// current folder, drive B: (drive 1) is b.img. Cylinder 0, head 0, sector 1 is
// the first 512 bytes of the image.
#pragma once

#include <cstdint>

#include "platform/files.h"

namespace kestral::platform {

inline constexpr int kSectorSize = 512;

/// Opens the image of `drive` once for the whole run, for reading and writing
/// (for reading alone when it may not be written, so that the write fails as a
/// drive's would), never waiting: the sector operations then go through this
/// one handle. Returns 0, an error number, or TextReader::kNotPlainFile for
/// anything but a plain file (a FIFO, a device).
int OpenDriveImage(std::uint8_t drive);
/// The identity of the image OpenDriveImage opened, from its handle.
bool DriveImageIdentity(FileIdentity* identity);
/// Closes the image OpenDriveImage opened.
void CloseDriveImage();

/// Reads the boot sector of `drive` into `sector`; false when the image is
/// missing, unreadable or shorter than 512 bytes.
bool ReadSector(std::uint8_t drive, std::uint8_t* sector);

/// Writes `sector` over the first 512 bytes of the image of `drive` (through
/// the handle OpenDriveImage opened, when it is that drive's), in one request, without truncating it, and flushed to the disk before it returns true;
/// false when the image is missing or not writable, or the write falls short.
bool WriteSector(std::uint8_t drive, const std::uint8_t* sector);

/// The image file name of a drive.
const char* DriveImageName(std::uint8_t drive);

}  // namespace kestral::platform
