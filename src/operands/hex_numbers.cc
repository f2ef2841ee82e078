// A number's text is first the name of an equate, if it is one
// (labels/operand_rewrites.h); then its digits are read (core/hex_text.h), or,
// where they are no plain number, it is read as an expression.
#include "operands/hex_numbers.h"

#include <string>

#include "core/hex_text.h"
#include "core/warnings.h"
#include "labels/operand_rewrites.h"
#include "operands/expressions.h"

namespace kestral {

std::uint16_t ParseHexValue(std::string_view text, bool* uses_address) {
  const std::string_view value = EquateText(text);
  if (IsPlainNumber(value)) return ReadHexDigits(value, 0xFFFF);
  return EvaluateExpression(value, value.data() != text.data() || value.size() != text.size(),
                            uses_address);
}

std::uint8_t ParseHexByte(std::string_view text) {
  return static_cast<std::uint8_t>(ParseHexValue(text) & 0xFF);
}

[[gnu::cold, gnu::noinline]] void WarnByteCut(std::uint16_t value, std::string_view text) {
  Warn("The number " + std::string(text) +
       " is cut to fit a byte: " + HexByte(static_cast<std::uint8_t>(value)) + " is written");
}

}  // namespace kestral
