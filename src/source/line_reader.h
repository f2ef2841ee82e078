// The line reader: reads one source line and splits it into label, mnemonic and
// two operands, with the comment removed and letters upper-cased outside
// quotes, and names the statement's InstructionClass.
#pragma once

#include <string>
#include <string_view>

#include "core/assembly_state.h"
#include "source/mnemonic_index.h"

namespace kestral {

inline constexpr std::size_t kLineLimit = 255;

/// A copy of `text` with every letter a to z outside single quotes upper-cased.
std::string UpperCaseOutsideQuotes(std::string_view text);

/// Reads the next source line, keeps it as the next of state.Statements and
/// loads it (LoadStatement); the operands stand as written, freed of the blanks
/// around them (in pass 1, which takes only the labels, an EQU line's alone).
/// Stops with "String not closed" or "Unknown command: " and the mnemonic.
void ReadSourceLine();

// How a kept statement becomes the current line's fields, inline in the walk
// of passes 2 and 3, which load one a line.
namespace statement_load {

// The fields of `read`, whose line's text is at `text`; without `operands`
// (pass 1, which takes only the labels), none but an EQU line's.
[[gnu::always_inline]] inline void SetFields(const char* text, const StatementRead& read,
                                             bool operands = true) {
  LineFields& f = current.Fields;
  auto field = [text](TextSpan span) { return std::string_view(text + span.at, span.length); };
  f.LineText = std::string_view(text, read.length);
  f.Label = field(read.spans.label);
  f.Mnemonic = field(read.spans.mnemonic);
  // Many statements have one operand or none: an empty one is not copied.
  f.FirstOperand.clear();
  f.SecondOperand.clear();
  if (operands || read.klass == InstructionClass::Equate) {
    const StatementSpans& spans = read.spans;
    if (spans.first.length != 0) f.FirstOperand.append(text + spans.first.at, spans.first.length);
    if (spans.second.length != 0) {
      f.SecondOperand.append(text + spans.second.at, spans.second.length);
    }
  }
  f.HasComma = read.has_comma;
  current.PrefixCount = read.spans.prefix_count;
  current.Prefixes = read.spans.prefixes;
  current.Class = read.klass;
  current.MnemonicRow = read.mnemonic_slot == StatementRead::kNoMnemonicSlot
                          ? nullptr
                          : kMnemonics.AtSlot(read.mnemonic_slot).row;
}

// What Pack (line_reader.cc) kept; the places of a wide statement are its
// `wide` spans.
inline StatementRead Unpack(const Statement& kept, const StatementSpans* wide) {
  using S = Statement;
  StatementRead read;
  read.length = static_cast<std::uint8_t>(kept.Length());
  read.klass = static_cast<InstructionClass>(kept.Part(S::kClass, 8));
  read.mnemonic_slot = static_cast<std::uint16_t>(kept.Part(S::kMnemonicSlot, 10));
  read.has_comma = kept.Part(S::kHasComma, 1) != 0;
  read.output_off = kept.OutputOff();
  if (wide != nullptr) {
    read.spans = *wide;
    return read;
  }
  unsigned end = 0;
  auto place = [&kept, &end](S::Shift gap_at, S::Shift length_at, unsigned length_bits) {
    const unsigned at = end + kept.Part(gap_at, 4);
    const unsigned length = kept.Part(length_at, length_bits);
    end = at + length;
    return TextSpan{static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(length)};
  };
  read.spans.label = place(S::kLabelGap, S::kLabelLength, 4);
  read.spans.mnemonic = place(S::kMnemonicGap, S::kMnemonicLength, 3);
  read.spans.first = place(S::kFirstGap, S::kFirstLength, 6);
  read.spans.second = place(S::kSecondGap, S::kSecondLength, 6);
  return read;
}

}  // namespace statement_load

/// Sets the LineFields, the InstructionClass and the mnemonic's row from a kept
/// statement, as its line was read; the "-" line turns the output off. The
/// statements are loaded in order: `place` starts at the first one's and is
/// moved to the next one's. Without `operands` (a statement whose code pass 2
/// settled) the operands are not copied.
inline void LoadStatement(const Statement& statement, StatementPlace& place,
                          bool operands = true) {
  const char* text = state.StatementText.data() + place.text;
  place.text += statement.Length();
  const StatementSpans* wide = nullptr;
  if (statement.Wide()) [[unlikely]]
    wide = &state.WideSpans[place.wide++];
  statement_load::SetFields(text, statement_load::Unpack(statement, wide), operands);
  if (statement.OutputOff()) state.OutputEnabled = false;
}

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

/// True when `operand` may hold a segment override: a colon where one stands,
/// or, in brackets with blanks ("[ ES : BX]"), anywhere in them.
inline bool MayHoldSegmentOverride(const std::string& operand) {
  const std::size_t n = operand.size();
  if (n < 4) return false;
  if (operand[2] == ':' || operand[3] == ':' ||
      (n >= 9 && (operand[7] == ':' || operand[8] == ':'))) {
    return true;
  }
  const std::size_t open = operand[0] == '[' ? 1 : (n >= 7 && operand[5] == '[' ? 6 : 0);
  return open != 0 && operand.find(':', open) != std::string::npos;
}

/// The operands' last spelling, once their equates are in (SubstituteOperandEquates,
/// labels/operand_rewrites.h): a quoted character as the second operand becomes
/// its code, 'A' 0041; "BYTE[" and "WORD[" take their blank; then a segment
/// override in a memory operand becomes a prefix. Most operands need
/// neither, which is seen here.
inline void FinishOperands() {
  LineFields& f = current.Fields;
  std::string& first = f.FirstOperand;
  std::string& second = f.SecondOperand;
  if (second.size() == 3 && second[0] == '\'' && second[2] == '\'') TakeCharacterCode(second);
  // An operand can start with only one of the two size words; BYTE[ES:BX] is
  // widened first, so its override is found where BYTE [ES:BX] has it.
  if (first.size() >= 5 && first[4] == '[') WidenSizeWord(first);
  if (second.size() >= 5 && second[4] == '[') WidenSizeWord(second);
  // An equate's text keeps its override for the statements that use it.
  if (current.Class != InstructionClass::Equate) {
    if (MayHoldSegmentOverride(first)) TakeSegmentOverride(first);
    if (MayHoldSegmentOverride(second)) TakeSegmentOverride(second);
  }
}

}  // namespace kestral
