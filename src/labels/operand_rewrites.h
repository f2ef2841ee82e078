// Every name of the source turned into a value, in one place. Labels and
// equates are resolved as text, before the operands are classified, so that
// the operand analysis and the encoder see only register names, hexadecimal
// numbers and bracketed memory references. In the order a line meets them:
// the equates its operands name (from pass 2 on), data labels and OFFSET(
// terms (pass 2 writes FFFF for addresses not known yet), PUSH and POP once
// more and the targets of jumps and calls (pass 3), OFFSET( terms inside
// brackets and equates inside numbers (as the operands are analysed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/assembly_state.h"
#include "core/statement_code.h"
#include "core/tables.h"

namespace kestral {

/// The text that `text` stands for when it names an equate, its chain of
/// equates followed (core/label_table.h); `text` itself otherwise.
inline std::string_view EquateText(std::string_view text) {
  return state.Labels.SubstituteEquates(text);
}

/// Stops the run: an equate's text is put where its name is used, so a $ in
/// it would be read there, not where the equate stands.
[[noreturn]] void RefuseAddressInEquate();

/// True when `text` holds $ as a term of its own, outside quotes, and no label
/// is named $ (a label of that name is what $ has always named).
bool NamesStatementAddress(std::string_view text);

/// From pass 2 on, each operand of the line that names an equate becomes the
/// equate's text, the second operand first (stops with RefuseAddressInEquate
/// for a text that NamesStatementAddress); before a quoted character or a size
/// word of the operand is read (source/line_reader.h), since the text may be one.
void SubstituteOperandEquates();

/// Pass 2: rewrites an operand that names a data label into "BYTE [FFFF]" or
/// "WORD [FFFF]", an OFFSET( term into "FFFF"; stops with the bell and "Wrong
/// usage of label" for a code label or equate outside jumps and calls. Gives
/// the label the operand names and how, for the statement's code.
LabelUse MarkLabelReference(std::string& operand);

/// Pass 3: rewrites a data label into "BYTE [addr]" or "WORD [addr]" and an
/// OFFSET( term, also inside brackets, into the address with its tail evaluated.
/// Stops with "Missing close bracket" or "Undefined label".
void ResolveLabelReference(std::string& operand);

/// Pass 3, after the operands are classified: PUSH and POP resolve their operand
/// once more; the target of a jump or call that names a code label becomes its
/// address (CALLF and JMPF: another label "[address]"). Stops with "Wrong usage
/// of label" for another label in a near or short transfer.
void ResolveAfterClassification();

/// The work of ResolveOffsetTermsIn for contents that hold an OFFSET( term.
std::string_view ReplaceOffsetTerms(std::string_view contents, std::string_view operand,
                                    bool& replaced);

/// The bracket contents `contents` of the memory operand `operand` with every
/// OFFSET(name) replaced by the label's address, FFFF in pass 2; sets `replaced`
/// when there was one. The view is into `contents`, or into a buffer kept until
/// the next call. Stops with "Missing close bracket", "Only an operator may
/// follow OFFSET(NAME): " or "Undefined label". Most memory operands hold no such
/// term and are given back here.
inline std::string_view ResolveOffsetTermsIn(std::string_view contents, std::string_view operand,
                                             bool& replaced) {
  if (!ContainsOffsetTerm(contents)) return contents;
  return ReplaceOffsetTerms(contents, operand, replaced);
}

/// True when the OFFSET( term `term` is read as it always was: nothing,
/// registers or a number after a "+", or a number after a "-", follows its ")".
/// Any other tail is an expression, which the expression reader takes whole.
bool OffsetTermReadsAsBefore(std::string_view term);

/// A DB or DW item that begins with "OFFSET(": pass 2 stops on a tail that does
/// not begin with "+" or "-"; pass 3 gives the item's value, the label's address
/// with the tail added or subtracted. The label rewriting leaves such items to
/// these two.
void CheckOffsetItem(std::string_view item);
std::uint16_t OffsetItemValue(std::string_view item);

}  // namespace kestral
