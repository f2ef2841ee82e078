// Each rewrite looks a name up in the LabelTable and puts the address, as four
// hexadecimal digits, or the equate's text in its place; the callers decide
// when, in the order of a line given in operand_rewrites.h.
#include "labels/operand_rewrites.h"

#include <string_view>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/hex_text.h"
#include "core/tables.h"
#include "labels/offset_terms.h"

namespace kestral {
namespace {

// A file name of DBE and DWE is no expression.
bool NamesFile() {
  return current.Class == InstructionClass::DataDirective &&
         (current.Fields.Mnemonic == "DBE" || current.Fields.Mnemonic == "DWE");
}

[[gnu::noinline]] void ReplaceOperand(std::string& operand, std::string_view text) {
  if (NamesStatementAddress(text) && !NamesFile()) RefuseAddressInEquate();
  operand.assign(text);
}

// The characters that stand between the terms of an expression.
bool SeparatesTerms(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '(' || c == ')' || c == ' ' ||
         c == '\t' || c == '[' || c == ']' || c == ':';
}

// Most operands name no equate: the filter of the table turns them away inline.
inline void SubstituteEquate(std::string& operand) {
  std::string_view replaced = EquateText(operand);
  if (replaced.data() != operand.data()) ReplaceOperand(operand, replaced);
}

// "WORD [" or "BYTE [", the address and "]", built in the operand's own room.
void AssignMemoryOperand(std::string& operand, std::string_view size_word, std::uint16_t address) {
  operand.assign(size_word).append(" [").append(HexWord(address)).push_back(']');
}

bool IsTransfer() {
  return current.Class == InstructionClass::ShortJump ||
         current.Class == InstructionClass::NearTransfer ||
         current.Class == InstructionClass::FarTransfer;
}

// SEGMENT:OFFSET of CALLF and JMPF: the expression reader takes each side.
bool IsFarPointer(std::string_view operand) {
  return current.Class == InstructionClass::FarTransfer &&
         operand.find(':') != std::string_view::npos;
}

// A DS count must be known in pass 2, where an OFFSET( term is only a placeholder.
void RefuseOffsetCount() {
  if (current.Class == InstructionClass::DataDirective && current.Fields.Mnemonic == "DS") {
    ReportError("DS count cannot be an OFFSET( term");
  }
}

// DB and DW value each OFFSET( item on its own, among their other items.
bool ItemsTakeOffsetTerms() {
  return current.Class == InstructionClass::DataDirective &&
         (current.Fields.Mnemonic == "DB" || current.Fields.Mnemonic == "DW");
}

// A data label's name becomes "BYTE [addr]" or "WORD [addr]"; only its entry
// is read, for the address.
void ResolveDataLabel(std::string& operand) {
  LabelKind kind;
  const int at = state.Labels.Find(operand, kind);
  if (at < 0 || (kind != LabelKind::WordData && kind != LabelKind::ByteData)) return;
  const std::uint16_t address = state.Labels[static_cast<std::size_t>(at)].address;
  AssignMemoryOperand(operand, kind == LabelKind::WordData ? "WORD" : "BYTE", address);
}

// Replaces a code label's name in the first operand by its address; while the
// address, as a text, names a label defined later than the one just taken, it
// is replaced again, so a chain of such names ends where it would in list order.
// CALLF and JMPF (`far`) take any label, another than a code label as
// "[address]". Out of line: most lines pass ResolveAfterClassification by.
[[gnu::noinline]] void LookUpTargetLabel(bool far) {
  std::string& target = current.Fields.FirstOperand;
  int after = -1;
  for (const LabelEntry* entry = state.Labels.Lookup(target);
       entry != nullptr && state.Labels.Position(*entry) > after;
       entry = state.Labels.Lookup(target)) {
    const bool code = entry->kind == LabelKind::CodeLabel;
    if (!far && !code) ReportError("Wrong usage of label");
    after = state.Labels.Position(*entry);
    target = HexWord(entry->address);
    if (!code) target.insert(0, 1, '[').push_back(']');
  }
}

}  // namespace

void RefuseAddressInEquate() {
  ReportError(
      "$ in an equate is read where the equate is used, not where it stands: put a label "
      "after the data and write OFFSET(END)-OFFSET(START)");
}

bool NamesStatementAddress(std::string_view text) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') quoted = !quoted;
    if (quoted || text[i] != '$') continue;
    if ((i == 0 || SeparatesTerms(text[i - 1])) &&
        (i + 1 == text.size() || SeparatesTerms(text[i + 1]))) {
      return !state.Labels.Holds("$");
    }
  }
  return false;
}

void SubstituteOperandEquates() {
  if (!state.LabelsCollected) return;
  SubstituteEquate(current.Fields.SecondOperand);
  SubstituteEquate(current.Fields.FirstOperand);
  // The label rewriting looks both operands up next: their index slots are
  // fetched now, while the line is read on.
  state.Labels.Prefetch(current.Fields.SecondOperand);
  state.Labels.Prefetch(current.Fields.FirstOperand);
}

LabelUse MarkLabelReference(std::string& operand) {
  if (BeginsWith(operand, "OFFSET(") && !ItemsTakeOffsetTerms() && !IsFarPointer(operand)) {
    RefuseOffsetCount();
    const std::size_t close = OffsetTermClose(operand);
    if (close != std::string::npos) RefuseOffsetTail(operand, close);
    const LabelUse use = OffsetUse(operand, close);
    current.LeftToText |= use.how == LabelUse::How::kNone;
    // The placeholder is a number, as the address is in pass 3: a label named
    // FFFF must not capture it, or the two passes would size it differently.
    operand = "FFFF";
    return use;
  }
  LabelKind kind;
  const int at = state.Labels.Find(operand, kind);
  if (at < 0) return {};
  if (kind == LabelKind::ByteData) {
    operand = "BYTE [FFFF]";
  } else if (kind == LabelKind::WordData) {
    operand = "WORD [FFFF]";
  } else if (!IsTransfer()) {
    ReportError("\aWrong usage of label");
  } else if (kind == LabelKind::CodeLabel) {
    return KeptLabelUse(at, LabelUse::How::kTarget);
  } else {
    current.LeftToText = true;  // pass 3 refuses it where the target is looked up
    return {};
  }
  return KeptLabelUse(at, LabelUse::How::kMemory);
}

namespace {

// The OFFSET( term of an operand, bare or in a bracket form; out of line, as
// most operands hold none.
[[gnu::noinline]] void ResolveOffsetOperand(std::string& operand) {
  // Take a bracket form off, as long as the operand really ends with its "]".
  enum class Form { kNone, kWord, kByte, kPlain } form = Form::kNone;
  if (!operand.empty() && operand.back() == ']') {
    if (BeginsWith(operand, "WORD [")) {
      form = Form::kWord;
      operand = operand.substr(6, operand.size() - 7);
    }
    if (BeginsWith(operand, "BYTE [") && operand.back() == ']') {
      form = Form::kByte;
      operand = operand.substr(6, operand.size() - 7);
    }
    if (BeginsWith(operand, "[") && operand.back() == ']') {
      form = Form::kPlain;
      operand = operand.substr(1, operand.size() - 2);
    }
  }
  // A term with an expression after it is left to the expression reader.
  bool resolved = BeginsWith(operand, "OFFSET(") && OffsetTermReadsAsBefore(operand);
  if (resolved) {
    RefuseOffsetCount();
    ResolveOffsetTerm(operand);
  }
  switch (form) {
    case Form::kWord: operand = "WORD [" + operand + "]"; break;
    case Form::kByte: operand = "BYTE [" + operand + "]"; break;
    case Form::kPlain: operand = "[" + operand + "]"; break;
    case Form::kNone: break;
  }
  if (resolved && form != Form::kNone) {
    std::string& slot = current.OffsetOperands[current.OffsetOperands[0].empty() ? 0 : 1];
    slot = operand;
  }
}

}  // namespace

void ResolveLabelReference(std::string& operand) {
  ResolveDataLabel(operand);
  if (!ContainsOffsetTerm(operand) || ItemsTakeOffsetTerms()) return;
  ResolveOffsetOperand(operand);
}

void ResolveAfterClassification() {
  const InstructionClass klass = current.Class;
  if (klass == InstructionClass::StackOp) {
    // PUSH and POP have always resolved their operand a second time, keeping
    // the kinds of the first: it changes the operand only when the address the
    // first call wrote is itself the name of a data label.
    ResolveLabelReference(current.Fields.FirstOperand);
  } else if (klass == InstructionClass::FarTransfer) {
    LookUpTargetLabel(/*far=*/true);
  } else if (klass == InstructionClass::NearTransfer || klass == InstructionClass::ShortJump) {
    LookUpTargetLabel(/*far=*/false);
  }
}

}  // namespace kestral
