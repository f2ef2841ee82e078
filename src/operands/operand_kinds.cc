// Classification compares whole texts: a blank before or after a register name
// makes the operand something other than a register.
#include "operands/operand_kinds.h"

#include <array>
#include <cstdint>

#include "core/errors.h"
#include "core/tables.h"

namespace kestral {
namespace {

bool BeginsWithBracket(std::string_view text) { return !text.empty() && text[0] == '['; }

// The kind and number a two-character text names, looked up by its two
// letters: the three register sets are disjoint.
constexpr std::uint8_t kNoRegister = 0xFF;
struct RegisterName {
  std::uint8_t kind = kNoRegister;  // an OperandKind
  std::uint8_t number = 0;          // the place in its list of names
};
constexpr std::array<RegisterName, 26 * 26> kRegisters = [] {
  std::array<RegisterName, 26 * 26> registers{};
  auto add = [&registers](const auto& names, OperandKind kind) {
    std::uint8_t number = 0;
    for (std::string_view name : names) {
      registers[static_cast<std::size_t>((name[0] - 'A') * 26 + (name[1] - 'A'))] = {
          static_cast<std::uint8_t>(kind), number++};
    }
  };
  add(ByteRegisterNames, OperandKind::ByteRegister);
  add(WordRegisterNames, OperandKind::WordRegister);
  add(SegmentRegisterNames, OperandKind::SegmentRegister);
  return registers;
}();

// The register `text` names exactly, or one of kind kNoRegister.
constexpr RegisterName NamedRegister(std::string_view text) {
  if (text.size() != 2) return {};
  unsigned a = static_cast<unsigned char>(text[0]) - 'A';
  unsigned b = static_cast<unsigned char>(text[1]) - 'A';
  return a < 26 && b < 26 ? kRegisters[a * 26 + b] : RegisterName{};
}

// Its number when `text` names a register of `kind`, or -1.
constexpr int RegisterNumber(std::string_view text, OperandKind kind) {
  RegisterName named = NamedRegister(text);
  return named.kind == static_cast<std::uint8_t>(kind) ? named.number : -1;
}

}  // namespace

void ClassifyOperand(std::string_view text, OperandKind& kind) {
  if (text.size() == 2) {
    RegisterName named = NamedRegister(text);
    if (named.kind != kNoRegister) kind = static_cast<OperandKind>(named.kind);
    return;
  }
  if (BeginsWith(text, "WORD [")) kind = OperandKind::WordMemory;
  if (BeginsWith(text, "BYTE [")) kind = OperandKind::ByteMemory;
}

void AdjustOperandKinds() {
  std::string_view first = current.Fields.FirstOperand;
  std::string_view second = current.Fields.SecondOperand;
  OperandKind& first_kind = current.FirstKind;
  OperandKind& second_kind = current.SecondKind;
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
  current.FirstKind = OperandKind::Immediate;
  current.SecondKind = OperandKind::Immediate;
  ClassifyOperand(current.Fields.SecondOperand, current.SecondKind);
  ClassifyOperand(current.Fields.FirstOperand, current.FirstKind);
  AdjustOperandKinds();
}

int ByteRegisterNumber(std::string_view text) {
  int number = RegisterNumber(text, OperandKind::ByteRegister);
  if (number < 0) ReportError("Unkown register");
  return number;
}

int WordRegisterNumber(std::string_view text) {
  int number = RegisterNumber(text, OperandKind::WordRegister);
  if (number < 0) ReportError("Unkown register");
  return number;
}

int SegmentRegisterNumber(std::string_view text) {
  int number = RegisterNumber(text, OperandKind::SegmentRegister);
  return number < 0 ? 0 : number;
}

}  // namespace kestral
