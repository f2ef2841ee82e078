// The boot-sector target: the first sector of the floppy in drive A: or B: is
// read before the source is opened, patched in pass 3 from the target of its
// opening jump onward, and written back once pass 3 has finished without error.
#pragma once

namespace kestral {

/// Reads the sector into the BootSectorImage, up to four attempts; stops with
/// "Cannot read boot sector", or when the sector does not open with a short
/// jump (EBh), whose target is where the code goes.
void ReadBootSector();
/// Writes the BootSectorImage back, up to four attempts; stops with "Cannot
/// write boot sector".
void WriteBootSector();

}  // namespace kestral
