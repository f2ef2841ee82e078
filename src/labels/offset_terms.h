// The OFFSET(NAME) terms of operands, shared by the label rewrites
// (labels/operand_rewrites.h), which decide when each is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/statement_code.h"

namespace kestral {

/// The ")" of the OFFSET( term at the operand's start, or npos.
std::size_t OffsetTermClose(std::string_view operand);

/// Stops with "Only an operator may follow OFFSET(NAME): " and `operand` unless
/// what follows the ")" at `close` in `text`, after blanks, is an operator, a
/// ")" or nothing: OFFSET(L) 2 is no value.
void RefuseOffsetTail(std::string_view text, std::size_t close, std::string_view operand);
void RefuseOffsetTail(std::string_view operand, std::size_t close);

/// Pass 3: OFFSET(NAME) at the operand's start and its tail become the address:
/// "+reg..." is kept for the memory operand analysis, "+n" and "-n" are added
/// or subtracted. Stops with "Missing close bracket" or "Undefined label".
void ResolveOffsetTerm(std::string& operand);

/// Pass 2: the label and the number that the OFFSET( term at the operand's
/// start (its ")" at `close`) stands for as ResolveOffsetTerm reads it, for a
/// term alone or with a number added or taken away; none for anything else,
/// and for a name that pass 3 would stop at. Never stops the run.
LabelUse OffsetUse(std::string_view operand, std::size_t close);

}  // namespace kestral
