// Code emission: every byte of pass 3 goes through EmitByte or EmitWord, which
// hand it to the target chosen at start-up (output/code_target.h), list it, and
// advance the LocationCounter. Also the listing line around the bytes.
#pragma once

#include <cstdint>

namespace kestral {

/// Emits one byte at the LocationCounter; stops with "Too many bytes for boot
/// sector" past offset 511 of the sector.
void EmitByte(std::uint8_t value);
/// Emits a word, low byte first; in boot-sector mode it must start at 510 at most.
void EmitWord(std::uint16_t value);

/// Prints the address column of the current line: five blanks for EQU lines and
/// lines without a mnemonic, otherwise the address and a blank.
void BeginListingLine();
/// Pads the byte columns to 14 characters and prints the line text.
void EndListingLine();

}  // namespace kestral
