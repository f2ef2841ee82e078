// OFFSET(NAME) terms: where one ends, what may follow it, and the address it
// gives, as text for the text road or as a label and a number for the
// statement's code.
#include "labels/offset_terms.h"

#include <string>
#include <string_view>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/hex_text.h"
#include "labels/operand_rewrites.h"

namespace kestral {
namespace {

bool IsAddressRegister(std::string_view term) {
  return term == "SI" || term == "DI" || term == "BP" || term == "BX";
}

// A number of an OFFSET( tail, after its equate, as every number is read.
std::uint16_t TermValue(std::string_view term) {
  return ReadHexDigits(EquateText(term), 0xFFFF);
}

std::string AddressText(const LabelEntry& entry) { return HexWord(entry.address); }

// The label an OFFSET( term names: an equate has no address to take.
const LabelEntry& OffsetLabel(std::string_view name) {
  const LabelEntry* entry = state.Labels.Lookup(name);
  if (entry == nullptr || entry->kind == LabelKind::EquateLabel) ReportError("Undefined label");
  return *entry;
}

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

// OFFSET(NAME) alone, or with a number added or taken away as pass 3 reads
// it (ResolveOffsetTerm), is the label's address and that number; anything
// else, and a name pass 3 would stop at, is left to pass 3.
LabelUse OffsetUse(std::string_view operand, std::size_t close) {
  if (close == std::string_view::npos) return {};
  const int at = state.Labels.FindIfChosen(operand.substr(7, close - 7));
  if (at < 0 || state.Labels[static_cast<std::size_t>(at)].kind == LabelKind::EquateLabel) {
    return {};
  }
  if (close + 1 == operand.size()) return KeptLabelUse(at, LabelUse::How::kAddress);
  if (!OffsetTermReadsAsBefore(operand)) return {};
  const std::string_view rest = operand.substr(close + 2);
  const std::string_view number = EquateText(rest);
  if (!IsPlainNumber(number)) return {};
  const std::uint16_t value = ReadHexDigits(number, 0xFFFF);
  if (operand[close + 1] == '-') {
    return KeptLabelUse(at, LabelUse::How::kAddress, static_cast<std::uint16_t>(0x10000 - value));
  }
  if (IsAddressRegister(rest.substr(0, 2))) return {};
  return KeptLabelUse(at, LabelUse::How::kAddress, value);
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
      current.AddressLabel = label ? KeptLabelUse(entry, LabelUse::How::kMemory) : LabelUse{};
    } else {
      current.AddressLabel = {};
    }
    inner.replace(at, close + 1 - at, address);
    at += address.size();
    replaced = true;
  }
  return inner;
}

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
