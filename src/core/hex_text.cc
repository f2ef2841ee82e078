// Digits are valued through a table of all 256 characters; only upper-case
// letters are digits, since the line is upper-cased outside quotes before it is
// split.
#include "core/hex_text.h"

#include <array>
#include <string>

#include "core/errors.h"
#include "core/warnings.h"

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

// Out of line, so that the digit loop builds no message.
[[noreturn, gnu::cold, gnu::noinline]] void RefuseNumber(std::string_view text) {
  ReportError("Undefinied label: " + std::string(text));
}

// More than four digits that count: the leading ones are dropped, as the
// language says, with a warning.
[[gnu::cold, gnu::noinline]] void WarnIfCut(std::string_view text, bool negative,
                                            std::uint16_t value) {
  std::string_view digits = text.substr(negative ? 1 : 0);
  while (digits.size() > 4 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 4) {
    Warn("The number " + std::string(text) + " is cut to fit a word: " + HexWord(value) +
         " is written");
  }
}

}  // namespace

std::string HexByte(std::uint8_t value) {
  return {kHexDigits[value >> 4], kHexDigits[value & 0x0F]};
}

std::string HexWord(std::uint16_t value) {
  const char text[4] = {kHexDigits[value >> 12], kHexDigits[(value >> 8) & 0x0F],
                        kHexDigits[(value >> 4) & 0x0F], kHexDigits[value & 0x0F]};
  return std::string(text, 4);
}

bool IsPlainNumber(std::string_view text) {
  for (std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0; i < text.size(); ++i) {
    if (kDigitValues[static_cast<unsigned char>(text[i])] == kNoDigit) return false;
  }
  return true;
}

bool IsHexDigits(std::string_view text) {
  return !text.empty() && text[0] != '-' && IsPlainNumber(text);
}

std::uint16_t ReadHexDigits(std::string_view text, std::uint16_t mask) {
  bool negative = !text.empty() && text[0] == '-';
  unsigned value = 0;
  for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
    unsigned digit = kDigitValues[static_cast<unsigned char>(text[i])];
    if (digit == kNoDigit) RefuseNumber(text);
    // Shifting left by four pushes leading digits out of the value.
    value = ((value << 4) | digit) & mask;
  }
  if (negative) value = (0x10000 - value) & mask;
  if (text.size() > 4u + negative && mask == 0xFFFF) [[unlikely]] {
    WarnIfCut(text, negative, static_cast<std::uint16_t>(value));
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace kestral
