// A number's text is first the name of an equate, if it is one
// (labels/operand_rewrites.h); then its digits are read (core/hex_text.h).
#include "operands/hex_numbers.h"

#include <string>

#include "core/hex_text.h"
#include "core/warnings.h"
#include "labels/operand_rewrites.h"

namespace kestral {

std::uint16_t ParseHexValue(std::string_view text) {
  return ReadHexDigits(EquateText(text), 0xFFFF);
}

std::uint8_t ParseHexByte(std::string_view text) {
  return static_cast<std::uint8_t>(ReadHexDigits(EquateText(text), 0x00FF));
}

[[gnu::cold, gnu::noinline]] void WarnByteCut(std::uint16_t value, std::string_view text) {
  Warn("The number " + std::string(text) +
       " is cut to fit a byte: " + HexByte(static_cast<std::uint8_t>(value)) + " is written");
}

}  // namespace kestral
