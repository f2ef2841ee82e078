// Each selection reads the mnemonic and the operand kinds and gives the one
// form that fits; a statement that fits none gives an empty form, which pass 2
// stops with "Illigal combination" and pass 3 with "Can't create code".
#include "encoder/fixed_forms.h"

#include <string_view>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/tables.h"
#include "operands/operand_kinds.h"
#include "source/line_reader.h"

namespace kestral {
namespace {

using K = OperandKind;

void RefuseNonWordDestination() {
  ReportError("Destination should be a registerword");
}

void RefuseBytePush() { ReportError("Cannot push registerbytes"); }

// A memory operand as PUSH and POP take it: bracketed, or behind "BYTE " or "WORD ".
bool IsStackMemory() {
  std::string_view first = current.Fields.FirstOperand;
  return first.substr(0, 1) == "[" || first.substr(0, 6) == "BYTE [" ||
         first.substr(0, 6) == "WORD [";
}

}  // namespace

Form SelectAsciiAdjust() {
  RefuseOperandsPast(1);
  const std::uint8_t opcode = current.Fields.Mnemonic == "AAM" ? 0xD4 : 0xD5;
  // AAM -> D4 0A, AAD -> D5 0A (base 10); AAM n -> D4 ib, AAD n -> D5 ib
  if (current.Fields.FirstOperand.empty()) return OpcodeForm(opcode, 0x0A);
  return WithTail(OpcodeForm(opcode), Tail::kByte, Operand::kFirst);
}

Form SelectOneByte() {
  RefuseOperandsPast(0);
  const WordByteRow* row = FindRow(OneByteTable, current.Fields.Mnemonic, current.MnemonicRow);
  return row != nullptr ? OpcodeForm(row->Byte) : Form{};
}

Form SelectPortIO() {
  const LineFields& f = current.Fields;
  const std::string_view first = f.FirstOperand;
  const std::string_view second = f.SecondOperand;
  if (f.Mnemonic == "IN") {
    if ((first == "AL" || first == "AX") && current.SecondKind == K::Immediate) {
      // IN AL/AX, port -> E4/E5, ib
      return WithTail(OpcodeForm(first == "AL" ? 0xE4 : 0xE5), Tail::kByte, Operand::kSecond);
    }
    // IN AL/AX, DX -> EC/ED
    if ((first == "AL" || first == "AX") && second == "DX") {
      return OpcodeForm(first == "AL" ? 0xEC : 0xED);
    }
  } else {
    if (current.FirstKind == K::Immediate && (second == "AL" || second == "AX")) {
      // OUT port, AL/AX -> E6/E7, ib
      return WithTail(OpcodeForm(second == "AL" ? 0xE6 : 0xE7), Tail::kByte, Operand::kFirst);
    }
    // OUT DX, AL/AX -> EE/EF
    if (first == "DX" && (second == "AL" || second == "AX")) {
      return OpcodeForm(second == "AL" ? 0xEE : 0xEF);
    }
  }
  // No form: counted as if a port number made it two bytes.
  Form counted;
  counted.counted_only =
      current.FirstKind == K::Immediate || current.SecondKind == K::Immediate ? 2 : 1;
  return counted;
}

Form SelectLoadPointer() {
  const bool word_register = current.FirstKind == K::WordRegister;
  const std::uint8_t opcode =
      FindRow(LoadPointerTable, current.Fields.Mnemonic, current.MnemonicRow)->Byte;
  // LDS reg16, mem -> C5, LES -> C4, LEA -> 8D, then AddressCode + 8*reg and
  // the displacement; a number or a register as the source has no form.
  Form form = IsMemoryKind(current.SecondKind)
                  ? MemoryForm(opcode, Operand::kSecond,
                               word_register ? WordRegisterNumber(current.Fields.FirstOperand) : 0)
                  : Form{};
  if (!word_register) form.check = RefuseNonWordDestination;
  return form;
}

Form SelectStackOp() {
  RefuseOperandsPast(1);
  const bool push = current.Fields.Mnemonic == "PUSH";
  const std::string_view first = current.Fields.FirstOperand;
  Form form;
  const int n = FindWord(StackRegisterNames, first);
  if (n >= 0) {
    // PUSH reg16 -> 50+reg, POP -> 58+reg; ES CS SS DS -> 06 0E 16 1E / 07 0F 17 1F
    form = OpcodeForm(static_cast<std::uint8_t>(n < 8 ? (push ? 0x50 : 0x58) + n
                                                      : 8 * (n - 8) + (push ? 0x06 : 0x07)));
  } else if (IsStackMemory()) {
    // PUSH mem -> FF /6, POP mem -> 8F /0, always with a 16-bit displacement or
    // a direct address: four bytes for every memory operand.
    form = MemoryForm(push ? 0xFF : 0x8F, Operand::kFirst, push ? 6 : 0);
    form.wide = true;
  }
  if (current.FirstKind == K::ByteRegister) form.check = RefuseBytePush;
  return form;
}

}  // namespace kestral
