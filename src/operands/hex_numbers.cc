// Digits are valued through a table of all 256 characters; only upper-case
// letters are digits, since the line is upper-cased outside quotes before it is
// split.
#include "operands/hex_numbers.h"

#include <array>
#include <string>

#include "core/assembly_state.h"
#include "driver/error_report.h"

namespace kestral {
namespace {

// The value of each character as a digit, or kNoDigit.
constexpr std::uint8_t kNoDigit = 0xFF;
constexpr std::array<std::uint8_t, 256> kDigitValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNoDigit);
  for (int c = '0'; c <= '9'; ++c)
    values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c)
    values[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
  return values;
}();

[[noreturn]] void RefuseNumber(std::string_view working) {
  ReportError("Undefinied label: " + std::string(working));
}

std::uint16_t ParseNumber(std::string_view text, std::uint16_t mask) {
  std::string_view working = state.Labels.SubstituteEquates(text);
  bool negative = !working.empty() && working[0] == '-';
  unsigned value = 0;
  for (std::size_t i = negative ? 1 : 0; i < working.size(); ++i) {
    unsigned digit = kDigitValues[static_cast<unsigned char>(working[i])];
    if (digit == kNoDigit) RefuseNumber(working);
    // Shifting left by four pushes leading digits out of the value.
    value = ((value << 4) | digit) & mask;
  }
  if (negative) value = (0x10000 - value) & mask;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::uint16_t ParseHexValue(std::string_view text) { return ParseNumber(text, 0xFFFF); }

std::uint8_t ParseHexByte(std::string_view text) {
  return static_cast<std::uint8_t>(ParseNumber(text, 0x00FF));
}

}  // namespace kestral
