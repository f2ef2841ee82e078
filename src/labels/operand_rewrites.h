// Operands that name labels are rewritten before they are classified: a data
// label becomes a sized memory reference at its address, and OFFSET(name) the
// address itself. Pass 2 writes FFFF for addresses that are not known yet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestral {

/// Pass 2: rewrites an operand that names a data label into "BYTE [FFFF]" or
/// "WORD [FFFF]", an OFFSET( term into "FFFF"; stops with the bell and "Wrong
/// usage of label" for a code label or equate outside jumps and calls.
void MarkLabelReference(std::string& operand);

/// Pass 3: rewrites a data label into "BYTE [addr]" or "WORD [addr]" and an
/// OFFSET( term, also inside brackets, into the address with its tail evaluated.
/// Stops with "Missing close bracket" or "Undefined label".
void ResolveLabelReference(std::string& operand);

/// A DB or DW item that begins with "OFFSET(": pass 2 stops on a tail that does
/// not begin with "+" or "-"; pass 3 gives the item's value, the label's address
/// with the tail added or subtracted. The label rewriting leaves such items to
/// these two.
void CheckOffsetItem(std::string_view item);
std::uint16_t OffsetItemValue(std::string_view item);

}  // namespace kestral
