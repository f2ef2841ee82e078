// Each rewrite looks a name up in the LabelTable and puts the address, as four
// hexadecimal digits, or the equate's text in its place; the callers decide
// when, in the order of a line given in operand_rewrites.h.
#include "labels/operand_rewrites.h"

#include <string_view>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/hex_text.h"
#include "core/tables.h"

namespace kestral {
namespace {

bool IsAddressRegister(std::string_view term) {
  return term == "SI" || term == "DI" || term == "BP" || term == "BX";
}

// A number of an OFFSET( tail, after its equate, as every number is read.
std::uint16_t TermValue(std::string_view term) {
  return ReadHexDigits(EquateText(term), 0xFFFF);
}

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

std::string AddressText(const LabelEntry& entry) { return HexWord(entry.address); }

// What follows the ")" of an OFFSET( term in `text`, after blanks, is an
// operator, a ")" or nothing: OFFSET(L) 2 is no value. `close` is the ")"; the
// message shows `operand`, the whole operand as written.
void RefuseOffsetTail(std::string_view text, std::size_t close, std::string_view operand) {
  std::size_t next = close + 1;
  while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
  if (next < text.size() && std::string_view("+-*/)").find(text[next]) == std::string_view::npos) {
    ReportError("Only an operator may follow OFFSET(NAME): " + std::string(operand));
  }
}
void RefuseOffsetTail(std::string_view operand, std::size_t close) {
  RefuseOffsetTail(operand, close, operand);
}

// The label an OFFSET( term names: an equate has no address to take.
const LabelEntry& OffsetLabel(std::string_view name) {
  const LabelEntry* entry = state.Labels.Lookup(name);
  if (entry == nullptr || entry->kind == LabelKind::EquateLabel) ReportError("Undefined label");
  return *entry;
}

// The ")" of the OFFSET( term at the operand's start, or npos.
std::size_t OffsetTermClose(std::string_view operand) {
  return operand.size() > 8 ? operand.find(')', 8) : std::string_view::npos;
}

// OFFSET(name) and its tail: "+reg..." is kept for the memory operand analysis,
// "+n" and "-n" are added or subtracted.
void ResolveOffsetTerm(std::string& operand) {
  current.LeftToText = true;
  const std::size_t close = OffsetTermClose(operand);
  if (close == std::string::npos) ReportError("Missing close bracket");
  RefuseOffsetTail(operand, close);
  std::string value = AddressText(OffsetLabel(std::string_view(operand).substr(7, close - 7)));
  std::string tail = operand.substr(close + 1);
  if (tail.empty()) {
    operand = value;
    return;
  }
  std::string_view rest = std::string_view(tail).substr(1);
  if (tail[0] == '+') {
    std::string_view reg = rest.substr(0, 2);
    if (IsAddressRegister(reg)) {
      operand = value + tail;
    } else {
      operand = HexWord(static_cast<std::uint16_t>(TermValue(rest) + TermValue(value)));
    }
  } else {
    operand = HexWord(static_cast<std::uint16_t>(TermValue(value) - TermValue(rest)));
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

// OFFSET(NAME) alone, or with a number added or taken away as pass 3 reads
// it (ResolveOffsetTerm), is the label's address and that number; anything
// else, and a name pass 3 would stop at, is left to pass 3.
LabelUse OffsetUse(std::string_view operand, std::size_t close) {
  if (close == std::string_view::npos) return {};
  const int at = state.Labels.FindIfChosen(operand.substr(7, close - 7));
  if (at < 0 || state.Labels[static_cast<std::size_t>(at)].kind == LabelKind::EquateLabel) {
    return {};
  }
  if (close + 1 == operand.size()) return {at, LabelUse::How::kAddress, 0};
  if (!OffsetTermReadsAsBefore(operand)) return {};
  const std::string_view rest = operand.substr(close + 2);
  const std::string_view number = EquateText(rest);
  if (!IsPlainNumber(number)) return {};
  const std::uint16_t value = ReadHexDigits(number, 0xFFFF);
  if (operand[close + 1] == '-') {
    return {at, LabelUse::How::kAddress, static_cast<std::uint16_t>(0x10000 - value)};
  }
  if (IsAddressRegister(rest.substr(0, 2))) return {};
  return {at, LabelUse::How::kAddress, value};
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
    return {at, LabelUse::How::kTarget};
  } else {
    current.LeftToText = true;  // pass 3 refuses it where the target is looked up
    return {};
  }
  return {at, LabelUse::How::kMemory};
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

std::string_view ReplaceOffsetTerms(std::string_view contents, std::string_view operand,
                                    bool& replaced) {
  static std::string inner;
  inner.assign(contents);
  int terms = 0;
  for (std::size_t at = inner.find("OFFSET("); at != std::string::npos;
       at = inner.find("OFFSET(", at)) {
    std::size_t close = inner.find(')', at + 7);
    if (close == std::string::npos) ReportError("Missing close bracket");
    RefuseOffsetTail(inner, close, operand);
    const std::string_view name = std::string_view(inner).substr(at + 7, close - at - 7);
    std::string address = "FFFF";
    current.LeftToText = true;
    if (state.Pass == 3) {
      address = AddressText(OffsetLabel(name));
    } else if (++terms == 1) {
      // The one term of pass 2 may be the whole displacement (AnalyseMemoryOperand).
      const int entry = state.Labels.FindIfChosen(name);
      const bool label = entry >= 0 && state.Labels[static_cast<std::size_t>(entry)].kind !=
                                           LabelKind::EquateLabel;
      current.AddressLabel = label ? LabelUse{entry, LabelUse::How::kMemory} : LabelUse{};
    } else {
      current.AddressLabel = {};
    }
    inner.replace(at, close + 1 - at, address);
    at += address.size();
    replaced = true;
  }
  return inner;
}

namespace {

// "SI" or "BX+SI", and nothing else after the "+" that follows the ")": the
// registers that the address beside them has always been read with.
bool OnlyRegisters(std::string_view rest) {
  if (rest.find('-') != std::string_view::npos) return false;
  const std::size_t plus = rest.find('+');
  if (!IsAddressRegister(rest.substr(0, plus))) return false;
  for (std::size_t at = plus; at != std::string_view::npos;) {
    const std::size_t next = rest.find('+', at + 1);
    const std::string_view term = rest.substr(at + 1, next - at - 1);
    if (!term.empty() && !IsAddressRegister(term)) return false;
    at = next;
  }
  return true;
}

}  // namespace

bool OffsetTermReadsAsBefore(std::string_view term) {
  const std::size_t close = OffsetTermClose(term);
  if (close == std::string_view::npos || close + 1 == term.size()) return true;
  const std::string_view rest = term.substr(close + 2);
  if (term[close + 1] == '+') {
    if (OnlyRegisters(rest)) return true;
  } else if (term[close + 1] != '-') {
    return false;
  }
  return IsPlainNumber(rest) || IsPlainNumber(EquateText(rest));
}

void CheckOffsetItem(std::string_view item) {
  const std::size_t close = OffsetTermClose(item);
  if (close != std::string_view::npos) RefuseOffsetTail(item, close);
}

std::uint16_t OffsetItemValue(std::string_view item) {
  std::string term(item);
  ResolveOffsetTerm(term);
  return TermValue(term);
}

}  // namespace kestral
