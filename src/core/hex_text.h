// Hexadecimal text both ways: a value as two or four upper-case digits, and the
// value of a text of digits. Every number of the source language is hexadecimal
// and carries no suffix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestral {

/// The sixteen digits, each at its value.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";

/// Two upper-case hexadecimal digits.
std::string HexByte(std::uint8_t value);
/// Four upper-case hexadecimal digits, most significant first.
std::string HexWord(std::uint16_t value);

/// True when `text` is a number as ReadHexDigits takes it: an optional "-"
/// and digits 0-9 and A-F only (none is a zero).
bool IsPlainNumber(std::string_view text);

/// True when `text` is one digit 0-9 or A-F or more, and nothing else.
bool IsHexDigits(std::string_view text);

/// The value of `text` as digits 0-9 and A-F, optionally after a "-", which
/// makes the two's complement; `mask` (FFFFh or FFh) is applied as each digit
/// comes in, so leading digits beyond four (or two) are dropped. Stops with
/// "Undefinied label: " and the text when a character is not a digit. The
/// text is taken as it stands: equates are the caller's (operands/hex_numbers.h).
std::uint16_t ReadHexDigits(std::string_view text, std::uint16_t mask);

}  // namespace kestral
