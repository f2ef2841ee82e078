// Constant expressions: + - * / and parentheses over numbers, character
// literals, equates, OFFSET(NAME) and $, in 16-bit arithmetic modulo 10000h.
// The number reader (operands/hex_numbers.h) hands over only the texts that it
// refuses, so a text that was a number keeps its value.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestral {

/// The value of the expression `text`. Terms are numbers (1F, 0x1F, 1FH),
/// quoted characters ('9'), equates, OFFSET(NAME) and $, the address of the
/// statement's first byte; a label named like a number or $ is that label.
/// `from_equate` says that `text` is an equate's text, where $ is refused.
/// Sets `*uses_address` when an OFFSET( term was read: pass 2 does not know
/// its value yet and reads FFFF, as for a bare OFFSET( operand, and a
/// division by such a value is not checked there. Stops with "Division by
/// zero", with a message for a bare label and for $ in an equate, and with
/// "Undefinied label: " and the text for anything else it cannot read.
std::uint16_t EvaluateExpression(std::string_view text, bool from_equate = false,
                                 bool* uses_address = nullptr);

}  // namespace kestral
