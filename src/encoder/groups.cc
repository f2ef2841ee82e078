// The operand is the first one; the second only gives the size of a bare
// memory operand (INC [BX],AL) or, for a shift, the count. A byte operand takes
// the group's opcode, a word operand the next one.
#include "encoder/groups.h"

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/tables.h"
#include "operands/hex_numbers.h"
#include "operands/operand_kinds.h"
#include "source/line_reader.h"

namespace kestral {
namespace {

using K = OperandKind;

// The F6h/F7h, FEh/FFh and D0h..D3h groups: `group` is the reg field times 8.
Form GroupForm(std::uint8_t byte_opcode, std::uint8_t group) {
  const std::string_view first = current.Fields.FirstOperand;
  const auto word_opcode = static_cast<std::uint8_t>(byte_opcode + 1);
  switch (current.FirstKind) {
    case K::ByteRegister:
      return RegisterForm(byte_opcode, RegisterModRM(0, group + ByteRegisterNumber(first)));
    case K::WordRegister:
      return RegisterForm(word_opcode, RegisterModRM(0, group + WordRegisterNumber(first)));
    case K::ByteMemory: return MemoryForm(byte_opcode, Operand::kFirst, group / 8);
    case K::WordMemory: return MemoryForm(word_opcode, Operand::kFirst, group / 8);
    case K::Immediate:
    case K::SegmentRegister: return {};
  }
  return {};
}

// The second operand only gives the size of a bare bracketed first operand.
void RefuseUnusedSecondOperand() {
  if (!BeginsWith(current.Fields.FirstOperand, "[")) RefuseOperandsPast(1);
}

// A count written as a number must be 1. A register destination tests the
// text, so "01" is refused; a memory destination the value, so "01" is taken.
void CheckCountOfOne() {
  const std::string_view count = current.Fields.SecondOperand;
  const bool one = IsMemoryKind(current.FirstKind) ? ParseHexValue(count) == 1 : count == "1";
  if (!one) ReportError("Source should be one");
}

}  // namespace

Form SelectIncDec() {
  RefuseUnusedSecondOperand();
  const bool inc = current.Fields.Mnemonic == "INC";
  if (current.FirstKind == K::WordRegister) {
    // INC reg16 -> 40+reg, DEC reg16 -> 48+reg
    return OpcodeForm(static_cast<std::uint8_t>((inc ? 0x40 : 0x48) +
                                                WordRegisterNumber(current.Fields.FirstOperand)));
  }
  // INC -> FE/FF /0, DEC -> FE/FF /1
  return GroupForm(0xFE, inc ? 0x00 : 0x08);
}

Form SelectUnaryGroup() {
  RefuseUnusedSecondOperand();
  // NOT/NEG/MUL/IMUL/DIV/IDIV -> F6/F7 /2../7
  return GroupForm(0xF6, FindRow(UnaryGroupTable, current.Fields.Mnemonic, current.MnemonicRow)->Byte);
}

Form SelectShift() {
  const std::uint8_t h = FindRow(ShiftTable, current.Fields.Mnemonic, current.MnemonicRow)->Byte;
  const K fk = current.FirstKind;
  // A number as the count shifts by 1 (D0/D1), anything else by CL (D2/D3).
  const bool by_one = current.SecondKind == K::Immediate;
  // A destination that is no register and no sized memory operand (a bare
  // [BX]) is counted as two bytes, but has no form.
  if (fk == K::Immediate) {
    Form counted;
    counted.counted_only = 2;
    return counted;
  }
  Form form = GroupForm(by_one ? 0xD0 : 0xD2, h);
  if (by_one && fk != K::SegmentRegister) form.check = CheckCountOfOne;
  return form;
}

}  // namespace kestral
