// Numbers: every number is hexadecimal without suffix, optionally negative; a
// text that names an equate stands for the equate's text.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestral {

/// The 16-bit value of a number text, after equate substitution; leading digits
/// beyond four are dropped, "-" makes the two's complement. Any other text is
/// an expression (operands/expressions.h), which sets `*uses_address` when it
/// reads an OFFSET( term; stops where the expression does.
std::uint16_t ParseHexValue(std::string_view text, bool* uses_address = nullptr);

/// The same for 8 bits: the low byte of what ParseHexValue gives.
std::uint8_t ParseHexByte(std::string_view text);

/// Warns that the number `text`, whose value is `value`, is cut to its low byte.
void WarnByteCut(std::uint16_t value, std::string_view text);

/// The low byte of `value`, which the number `text` gave, for a byte of the
/// program; warns when the value fits no byte (0 to FF, or -80 to -1).
inline std::uint8_t ByteToWrite(std::uint16_t value, std::string_view text) {
  if (value > 0x00FF && value < 0xFF80) [[unlikely]] {
    WarnByteCut(value, text);
  }
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace kestral
