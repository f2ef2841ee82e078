// DB, DW, DS, DBE and DWE: bytes and strings, words, a run of zero bytes, and
// the contents of another file. Pass 2 counts with the same scan that pass 3
// emits with, so both agree on the length.
#pragma once

#include <cstdint>

namespace kestral {

/// Pass 2: the length of the current data directive in bytes.
std::uint16_t DataDirectiveLength();

/// Pass 3: emits the units of the current data directive.
void EncodeDataDirective();

}  // namespace kestral
