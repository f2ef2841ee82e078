// Each branch reads the mnemonic and the operand kinds and writes the bytes of
// the one form that fits; a statement that fits none writes nothing, and the
// encoder frame reports it.
#include "encoder/fixed_forms.h"

#include <string_view>

#include "assembly_state.h"
#include "driver/emission.h"
#include "driver/error_report.h"
#include "encoder/encode_instruction.h"
#include "labels/label_references.h"
#include "operands/hex_numbers.h"
#include "operands/memory_operands.h"
#include "operands/operand_kinds.h"
#include "source/tables.h"

namespace kestral {
namespace {

using K = OperandKind;

void EmitPortByte(std::string_view text) {
  EmitByte(static_cast<std::uint8_t>(ParseHexValue(text) & 0xFF));
}

// The F6h/F7h and FEh/FFh groups: `group` is the reg field times 8.
void EmitGroupForm(std::uint8_t byte_opcode, std::uint8_t group) {
  const std::string_view first = state.Fields.FirstOperand;
  switch (state.FirstKind) {
    case K::ByteRegister:
      EmitByte(byte_opcode);
      EmitByte(static_cast<std::uint8_t>(0xC0 + group + ByteRegisterNumber(first)));
      break;
    case K::WordRegister:
      EmitByte(static_cast<std::uint8_t>(byte_opcode + 1));
      EmitByte(static_cast<std::uint8_t>(0xC0 + group + WordRegisterNumber(first)));
      break;
    case K::ByteMemory:
    case K::WordMemory:
      EmitMemoryForm(state.FirstKind == K::ByteMemory ? byte_opcode : byte_opcode + 1, first,
                     group / 8);
      break;
    case K::Immediate:
    case K::SegmentRegister:
      break;
  }
}

}  // namespace

void RefusePrefixOperand() {
  static constexpr std::string_view kPrefixes[] = {
      "ES:", "CS:", "SS:", "DS:", "LOCK", "REP", "REPZ", "REPNZ"};
  const LineFields& f = state.Fields;
  if (FindWord(kPrefixes, f.Mnemonic) < 0) return;
  if (!f.FirstOperand.empty() || !f.SecondOperand.empty()) {
    ReportError("Prefix " + std::string(f.Mnemonic) +
                " stands on its own line, before the instruction");
  }
}

bool IsStackRegister() { return FindWord(StackRegisterNames, state.Fields.FirstOperand) >= 0; }

bool IsStackMemory() {
  std::string_view first = state.Fields.FirstOperand;
  return first.substr(0, 1) == "[" || first.substr(0, 6) == "BYTE [" ||
         first.substr(0, 6) == "WORD [";
}

void EncodeAsciiAdjust() {
  // AAM -> D4 0A, AAD -> D5 0A (base 10)
  EmitByte(state.Fields.Mnemonic == "AAM" ? 0xD4 : 0xD5);
  EmitByte(0x0A);
}

void EncodeOneByte() {
  RefusePrefixOperand();
  if (const WordByteRow* row = FindRow(OneByteTable, state.Fields.Mnemonic, state.MnemonicRow))
    EmitByte(row->Byte);
}

void EncodePortIO() {
  const LineFields& f = state.Fields;
  const std::string_view first = f.FirstOperand;
  const std::string_view second = f.SecondOperand;
  if (f.Mnemonic == "IN") {
    if ((first == "AL" || first == "AX") && state.SecondKind == K::Immediate) {
      EmitByte(first == "AL" ? 0xE4 : 0xE5);  // IN AL/AX, port -> E4/E5, ib
      EmitPortByte(second);
    } else if ((first == "AL" || first == "AX") && second == "DX") {
      EmitByte(first == "AL" ? 0xEC : 0xED);  // IN AL/AX, DX -> EC/ED
    }
  } else {
    if (state.FirstKind == K::Immediate && (second == "AL" || second == "AX")) {
      EmitByte(second == "AL" ? 0xE6 : 0xE7);  // OUT port, AL/AX -> E6/E7, ib
      EmitPortByte(first);
    } else if (first == "DX" && (second == "AL" || second == "AX")) {
      EmitByte(second == "AL" ? 0xEE : 0xEF);  // OUT DX, AL/AX -> EE/EF
    }
  }
}

void EncodeIncDec() {
  const bool inc = state.Fields.Mnemonic == "INC";
  if (state.FirstKind == K::WordRegister) {
    // INC reg16 -> 40+reg, DEC reg16 -> 48+reg
    EmitByte(static_cast<std::uint8_t>((inc ? 0x40 : 0x48) +
                                       WordRegisterNumber(state.Fields.FirstOperand)));
    return;
  }
  // INC -> FE/FF /0, DEC -> FE/FF /1
  EmitGroupForm(0xFE, inc ? 0x00 : 0x08);
}

void EncodeLoadPointer() {
  if (state.FirstKind != K::WordRegister) ReportError("Destination should be a registerword");
  // LDS reg16, mem -> C5, AddressCode + 8*reg, displacement; a number or a
  // register as the source has no form.
  if (!IsMemoryKind(state.SecondKind)) return;
  EmitMemoryForm(0xC5, state.Fields.SecondOperand, WordRegisterNumber(state.Fields.FirstOperand));
}

void EncodeUnaryGroup() {
  // NOT/NEG/MUL/IMUL/DIV/IDIV -> F6/F7 /2../7
  EmitGroupForm(0xF6, FindRow(UnaryGroupTable, state.Fields.Mnemonic, state.MnemonicRow)->Byte);
}

void EncodeStackOp() {
  const bool push = state.Fields.Mnemonic == "PUSH";
  if (state.FirstKind == K::ByteRegister) ReportError("Cannot push registerbytes");
  ResolveLabelReference(state.Fields.FirstOperand);
  const std::string_view first = state.Fields.FirstOperand;
  const int n = FindWord(StackRegisterNames, first);
  if (n >= 0) {
    // PUSH reg16 -> 50+reg, POP -> 58+reg; ES CS SS DS -> 06 0E 16 1E / 07 0F 17 1F
    if (n < 8) {
      EmitByte(static_cast<std::uint8_t>((push ? 0x50 : 0x58) + n));
    } else {
      EmitByte(static_cast<std::uint8_t>(8 * (n - 8) + (push ? 0x06 : 0x07)));
    }
    return;
  }
  if (!IsStackMemory()) return;
  // PUSH mem -> FF /6, POP mem -> 8F /0, always with a 16-bit displacement or a
  // direct address, the four bytes that pass 2 counts for every memory operand.
  std::uint8_t address_code = 0;
  AnalyseMemoryOperand(first, address_code, /*wide=*/true);
  EmitByte(push ? 0xFF : 0x8F);
  EmitByte(MemoryModRM(address_code, push ? 6 : 0));
  EmitDisplacement(address_code, first, state.Displacement);
}

void EncodeShift() {
  const LineFields& f = state.Fields;
  const std::uint8_t h = FindRow(ShiftTable, f.Mnemonic, state.MnemonicRow)->Byte;
  const K fk = state.FirstKind;
  const bool by_one = state.SecondKind == K::Immediate;
  if (by_one) {
    // A register destination tests the text, a memory destination the value.
    bool one = IsMemoryKind(fk) ? ParseHexValue(f.SecondOperand) == 1 : f.SecondOperand == "1";
    if ((fk == K::ByteRegister || fk == K::WordRegister || IsMemoryKind(fk)) && !one) {
      ReportError("Source should be one");
    }
  }
  // D0/D1 shift by 1, D2/D3 shift by CL; the low bit selects the word form.
  EmitGroupForm(by_one ? 0xD0 : 0xD2, h);
}

}  // namespace kestral
