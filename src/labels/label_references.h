// Operands that name labels are rewritten before they are classified: a data
// label becomes a sized memory reference at its address, and OFFSET(name) the
// address itself. Pass 2 writes FFFF for addresses that are not known yet.
#pragma once

#include <string>

namespace kestral {

/// Pass 2: rewrites an operand that names a data label into "BYTE [FFFF]" or
/// "WORD [FFFF]", an OFFSET( term into "FFFF"; stops with the bell and "Wrong
/// usage of label" for a code label or equate outside jumps and calls.
/// Does for one operand what a walk over every label entry does.
void MarkLabelReference(std::string& operand);

/// Pass 3: rewrites a data label into "BYTE [addr]" or "WORD [addr]" and an
/// OFFSET( term, also inside brackets, into the address with its tail evaluated.
/// Stops with "Missing close bracket" or "Undefined label".
void ResolveLabelReference(std::string& operand);

/// The first step of ResolveLabelReference alone: a data label's name becomes
/// "BYTE [addr]" or "WORD [addr]"; true when it did. It reads only the label
/// table, so the lines read ahead in pass 3 take it before the pass comes to
/// them, and the pass's own step then finds nothing left to do.
bool ResolveDataLabel(std::string& operand);

}  // namespace kestral
