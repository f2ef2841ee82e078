// Four attempts, one right after the other, with no reset or delay between.
// The image is opened once, before the sector is read, and every read and the
// write go through that handle; the sector as read is kept, so that a change
// another program makes to it meanwhile is not overwritten by a stale copy.
#include "output/boot_image.h"

#include <array>
#include <string>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "platform/disk.h"

namespace kestral {
namespace {

std::array<std::uint8_t, platform::kSectorSize> sector_as_read{};

bool Attempt(SectorOperation operation) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (operation(state.BootDrive, state.BootSectorImage.data())) return true;
  }
  return false;
}

std::string ImageName() { return platform::DriveImageName(state.BootDrive); }

}  // namespace

void ReadBootSector() {
  // A FIFO or a device could keep the run waiting, or give other bytes when
  // read again: the image is a plain file. A missing image fails the reads.
  if (platform::OpenDriveImage(state.BootDrive) == platform::TextReader::kNotPlainFile) {
    ReportError("The disk image " + ImageName() + " is not a plain file");
  }
  if (!Attempt(state.ReadSector)) ReportError("Cannot read boot sector");
  static_assert(sizeof sector_as_read == sizeof state.BootSectorImage);
  sector_as_read = state.BootSectorImage;
}

void CheckBootSectorJump() {
  // The code goes in at the target of the sector's opening short jump; without
  // one (an image of zeros, not yet formatted) there is no such place, and no
  // boot signature either.
  if (state.BootSectorImage[0] != 0xEB) {
    ReportError("The boot sector of " + ImageName() +
                " does not begin with a short jump (EB): format the image first");
  }
}

void CheckBootSectorUnchanged() {
  std::array<std::uint8_t, platform::kSectorSize> now{};
  if (!platform::ReadSector(state.BootDrive, now.data()) || now != sector_as_read) {
    ReportError("The boot sector of " + ImageName() + " changed during the assembly");
  }
}

void WriteBootSector() {
  CheckBootSectorUnchanged();
  if (!Attempt(state.WriteSector)) ReportError("Cannot write boot sector");
}

}  // namespace kestral
