// The two-operand instructions ADD, OR, ADC, SBB, AND, SUB, XOR, CMP, TEST and
// MOV, and XCHG: every pair of operand kinds the 8086 has a form for.
#pragma once

#include "encoder/form.h"

namespace kestral {

/// The form of the current two-operand statement; a pair without a form gives
/// an empty one, which pass 2 stops with "Illigal combination".
Form SelectTwoOperand();

/// The form of the current XCHG statement: two registers of one size, or a
/// register and memory of its size in either order; empty for any other pair.
Form SelectExchange();

}  // namespace kestral
