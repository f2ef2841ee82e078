// Classification compares whole texts: a blank before or after a register name
// makes the operand something other than a register.
#include "operands/operand_kinds.h"

#include <array>
#include <cstdint>

#include "driver/error_report.h"
#include "source/tables.h"

namespace kestral {
namespace {

bool BeginsWithBracket(std::string_view text) { return !text.empty() && text[0] == '['; }

// The kind a two-character text names, looked up by its two letters: the three
// register sets are disjoint.
constexpr std::uint8_t kNoRegister = 0xFF;
constexpr std::array<std::uint8_t, 26 * 26> kRegisterKinds = [] {
  std::array<std::uint8_t, 26 * 26> kinds{};
  kinds.fill(kNoRegister);
  auto add = [&kinds](const auto& names, OperandKind kind) {
    for (std::string_view name : names) {
      kinds[static_cast<std::size_t>((name[0] - 'A') * 26 + (name[1] - 'A'))] =
          static_cast<std::uint8_t>(kind);
    }
  };
  add(ByteRegisterNames, OperandKind::ByteRegister);
  add(WordRegisterNames, OperandKind::WordRegister);
  add(SegmentRegisterNames, OperandKind::SegmentRegister);
  return kinds;
}();

}  // namespace

void ClassifyOperand(std::string_view text, OperandKind& kind) {
  if (text.size() == 2) {
    unsigned a = static_cast<unsigned char>(text[0]) - 'A';
    unsigned b = static_cast<unsigned char>(text[1]) - 'A';
    if (a < 26 && b < 26 && kRegisterKinds[a * 26 + b] != kNoRegister) {
      kind = static_cast<OperandKind>(kRegisterKinds[a * 26 + b]);
    }
    return;
  }
  if (BeginsWith(text, "WORD [")) kind = OperandKind::WordMemory;
  if (BeginsWith(text, "BYTE [")) kind = OperandKind::ByteMemory;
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
