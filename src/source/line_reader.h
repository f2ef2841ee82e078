// The line reader: reads one source line and splits it into label, mnemonic and
// two operands, with the comment removed and letters upper-cased outside
// quotes, and names the statement's InstructionClass.
#pragma once

#include <string>
#include <string_view>

#include "core/assembly_state.h"

namespace kestral {

inline constexpr std::size_t kLineLimit = 255;

/// A copy of `text` with every letter a to z outside single quotes upper-cased.
std::string UpperCaseOutsideQuotes(std::string_view text);

/// Reads the next source line, keeps it as the next of state.Statements and
/// loads it (LoadStatement); the operands stand as written, freed of the blanks
/// around them (in pass 1, which takes only the labels, an EQU line's alone).
/// Stops with "String not closed" or "Unknown command: " and the mnemonic.
void ReadSourceLine();

/// Sets the LineFields, the InstructionClass and the mnemonic's row from a kept
/// statement, as its line was read; the "-" line turns the output off.
void LoadStatement(const Statement& statement);

/// Stops with "Operand not used: " and the first operand text past the first
/// `used` operands of the statement (0 or 1), text the statement would ignore;
/// a comma with nothing after it asks for such an operand too.
void RefuseOperandsPast(int used);

/// The steps of FinishOperands, for an operand that needs them.
void TakeCharacterCode(std::string& operand);
void WidenSizeWord(std::string& operand);
/// A segment override in a memory operand, "ES:[BX]" or "[ES:BX]" (after a
/// size word, if any), becomes the statement's prefix and leaves "[BX]".
/// Stops with "A statement takes one segment override" for a second one.
void TakeSegmentOverride(std::string& operand);

/// True when `operand` may hold a segment override: a colon where one stands.
inline bool MayHoldSegmentOverride(const std::string& operand) {
  const std::size_t n = operand.size();
  return n >= 4 && (operand[2] == ':' || operand[3] == ':' ||
                    (n >= 9 && (operand[7] == ':' || operand[8] == ':')));
}

/// The operands' last spelling, once their equates are in (SubstituteOperandEquates,
/// labels/operand_rewrites.h): a quoted character as the second operand becomes
/// its code, 'A' 0041; "BYTE[" and "WORD[" take their blank; a segment
/// override in a memory operand becomes a prefix. Most operands need
/// neither, which is seen here.
inline void FinishOperands() {
  LineFields& f = state.Fields;
  std::string& first = f.FirstOperand;
  std::string& second = f.SecondOperand;
  if (second.size() == 3 && second[0] == '\'' && second[2] == '\'') TakeCharacterCode(second);
  // An equate's text keeps its override for the statements that use it.
  if (state.Class != InstructionClass::Equate) {
    if (MayHoldSegmentOverride(first)) TakeSegmentOverride(first);
    if (MayHoldSegmentOverride(second)) TakeSegmentOverride(second);
  }
  // An operand can start with only one of the two size words.
  if (first.size() >= 5 && first[4] == '[') WidenSizeWord(first);
  if (second.size() >= 5 && second[4] == '[') WidenSizeWord(second);
}

}  // namespace kestral
