// DB, DW, DS, DBE and DWE: bytes and strings, words, a run of zero bytes, and
// the contents of another file. Pass 2 counts with the same scan that pass 3
// emits with, so both agree on the length.
#pragma once

#include <cstdint>
#include <string>

namespace kestral {

/// Pass 2: the length of the current data directive in bytes.
std::uint16_t DataDirectiveLength();

/// Pass 3: emits the units of the current data directive.
void EncodeDataDirective();

/// Stops the run when `name` is a file the run writes (the .COM file, the floppy
/// image, the listing, the make rule, the map): the program never reads a file
/// it writes.
void RefuseOutputAsInclude(const std::string& name);

/// The same check for a DBE or DWE statement on the current line, for sources
/// that pass 2 does not size (the .COM file is emptied when pass 3 begins).
void CheckIncludeFileName();

}  // namespace kestral
