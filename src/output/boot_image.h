// The boot-sector target: the first sector of the floppy in drive A: or B: is
// read before the source is opened, patched in pass 3 from the target of its
// opening jump onward, and written back once pass 3 has finished without error.
#pragma once

namespace kestral {

/// Opens the image for the run and reads the sector into the BootSectorImage,
/// up to four attempts; stops with "Cannot read boot sector", or when the image
/// is not a plain file.
void ReadBootSector();
/// Stops the run when the sector read does not open with a short jump (EBh),
/// whose target is where the code goes. Asked once the image is known not to
/// be the source or another of the run's files, so that a source reached
/// through a link named a.img is reported as that, not as a sector to format.
void CheckBootSectorJump();
/// Stops the run when the sector on the disk is no longer the one read at the
/// start: another program changed it, and that change is kept.
void CheckBootSectorUnchanged();
/// Writes the BootSectorImage back through the handle it was read from, up to
/// four attempts; stops with "Cannot write boot sector", or before writing when
/// the sector on the disk is no longer the one read at the start.
void WriteBootSector();

}  // namespace kestral
