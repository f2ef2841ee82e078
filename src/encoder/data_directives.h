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

/// Makes the file of a DBE or DWE statement on the current line known as an
/// input, for sources that pass 2 does not size, so that every input is known
/// before pass 3 creates the outputs; stops the run when it is one of them.
void CheckIncludeFileName();

}  // namespace kestral
