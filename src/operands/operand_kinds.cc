// Classification compares whole texts: a blank before or after a register name
// makes the operand something other than a register.
#include "operands/operand_kinds.h"

#include "driver/error_report.h"
#include "source/tables.h"

namespace kestral {
namespace {

bool BeginsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool BeginsWithBracket(std::string_view text) { return !text.empty() && text[0] == '['; }

}  // namespace

void ClassifyOperand(std::string_view text, OperandKind& kind) {
  if (BeginsWith(text, "WORD [")) kind = OperandKind::WordMemory;
  if (BeginsWith(text, "BYTE [")) kind = OperandKind::ByteMemory;
  if (text.size() != 2) return;
  if (FindWord(ByteRegisterNames, text) >= 0) kind = OperandKind::ByteRegister;
  if (FindWord(WordRegisterNames, text) >= 0) kind = OperandKind::WordRegister;
  if (FindWord(SegmentRegisterNames, text) >= 0) kind = OperandKind::SegmentRegister;
}

void AdjustOperandKinds() {
  std::string_view first = state.Fields.FirstOperand;
  std::string_view second = state.Fields.SecondOperand;
  OperandKind& first_kind = state.FirstKind;
  OperandKind& second_kind = state.SecondKind;
  if (BeginsWithBracket(second) && first_kind == OperandKind::ByteRegister)
    second_kind = OperandKind::ByteMemory;
  if (BeginsWithBracket(second) && first_kind == OperandKind::WordRegister)
    second_kind = OperandKind::WordMemory;
  if (BeginsWithBracket(first) && second_kind == OperandKind::ByteRegister)
    first_kind = OperandKind::ByteMemory;
  if (BeginsWithBracket(first) && second_kind == OperandKind::WordRegister)
    first_kind = OperandKind::WordMemory;
  if (BeginsWithBracket(first) && second_kind == OperandKind::SegmentRegister)
    first_kind = OperandKind::WordMemory;
  if (BeginsWithBracket(second) && first_kind == OperandKind::SegmentRegister)
    second_kind = OperandKind::WordMemory;
  // A size word on the destination decides, whatever follows its blank.
  if (BeginsWith(first, "BYTE ")) first_kind = OperandKind::ByteMemory;
  if (BeginsWith(first, "WORD ")) first_kind = OperandKind::WordMemory;
}

void ClassifyOperands() {
  state.FirstKind = OperandKind::Immediate;
  state.SecondKind = OperandKind::Immediate;
  ClassifyOperand(state.Fields.SecondOperand, state.SecondKind);
  ClassifyOperand(state.Fields.FirstOperand, state.FirstKind);
  AdjustOperandKinds();
}

int ByteRegisterNumber(std::string_view text) {
  int number = FindWord(ByteRegisterNames, text);
  if (number < 0) ReportError("Unkown register");
  return number;
}

int WordRegisterNumber(std::string_view text) {
  int number = FindWord(WordRegisterNames, text);
  if (number < 0) ReportError("Unkown register");
  return number;
}

int SegmentRegisterNumber(std::string_view text) {
  int number = FindWord(SegmentRegisterNames, text);
  return number < 0 ? 0 : number;
}

}  // namespace kestral
