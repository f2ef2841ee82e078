// Digits are valued by their place in HexDigitTable; only upper-case letters are
// digits, since the line is upper-cased outside quotes before it is split.
#include "operands/hex_numbers.h"

#include <string>

#include "assembly_state.h"
#include "driver/error_report.h"

namespace kestral {
namespace {

inline int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint16_t ParseNumber(std::string_view text, std::uint16_t mask) {
  std::string_view working = state.Labels.SubstituteEquates(text);
  bool negative = !working.empty() && working[0] == '-';
  std::uint16_t value = 0;
  for (std::size_t i = negative ? 1 : 0; i < working.size(); ++i) {
    int digit = DigitValue(working[i]);
    if (digit < 0) ReportError("Undefinied label: " + std::string(working));
    // Shifting left by four pushes leading digits out of the value.
    value = static_cast<std::uint16_t>(((value << 4) | digit) & mask);
  }
  if (negative) value = static_cast<std::uint16_t>((0x10000 - value) & mask);
  return value;
}

}  // namespace

std::uint16_t ParseHexValue(std::string_view text) { return ParseNumber(text, 0xFFFF); }

std::uint8_t ParseHexByte(std::string_view text) {
  return static_cast<std::uint8_t>(ParseNumber(text, 0x00FF));
}

}  // namespace kestral
