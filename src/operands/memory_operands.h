// Memory operands: "[" registers and a displacement joined by "+" "]", behind an
// optional "BYTE " or "WORD ". The analysis gives the ModRM byte with reg field
// 0 (the AddressCode) and the displacement, and counts and writes its bytes.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestral {

/// Analyses a memory operand: sets `address_code` and, when it carries a
/// displacement (mod 01 or 10), current.Displacement. With `wide` every register
/// form takes a 16-bit displacement. Stops the run on a malformed operand.
void AnalyseMemoryOperand(std::string_view text, std::uint8_t& address_code, bool wide = false);

/// Adds the displacement bytes of `address_code` to `length`: 2 for a direct
/// address, 1 for mod 01, 2 for mod 10.
void DisplacementLength(std::uint8_t address_code, std::uint16_t& length);

/// The address of a memory operand without registers ("[0200]", "[N+2]"),
/// read in pass 3. Stops where the number or expression does.
std::uint16_t DirectAddress(std::string_view text);

/// Writes the displacement bytes of `address_code`: `value` is the direct
/// address (DirectAddress) or the displacement.
void EmitDisplacement(std::uint8_t address_code, std::uint16_t value);

/// `text` without a leading "BYTE " or "WORD ".
std::string_view StripSizeWord(std::string_view text);

/// True when `text`, after an optional "BYTE " or "WORD ", is bracketed.
bool IsBracketed(std::string_view text);

}  // namespace kestral
