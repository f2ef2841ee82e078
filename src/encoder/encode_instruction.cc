// The encoder frame and the two-operand instructions. The base opcode of a
// mnemonic is its AluTable byte; the other forms are derived from it: +1 for
// word operands, +2 with the direction bit (memory source), +4/+5 for the
// accumulator with an immediate, and 80h/81h with the base as reg field.
#include "encoder/encode_instruction.h"

#include "assembly_state.h"
#include "driver/emission.h"
#include "driver/error_report.h"
#include "encoder/data_directives.h"
#include "encoder/fixed_forms.h"
#include "encoder/transfers.h"
#include "operands/hex_numbers.h"
#include "operands/memory_operands.h"
#include "operands/operand_kinds.h"
#include "source/tables.h"

namespace kestral {
namespace {

using K = OperandKind;

void EmitImmediateByte(std::string_view text) {
  EmitByte(static_cast<std::uint8_t>(ParseHexValue(text) & 0xFF));
}
void EmitImmediateWord(std::string_view text) { EmitWord(ParseHexValue(text)); }

}  // namespace

void EmitMemoryForm(std::uint8_t opcode, std::string_view text, int reg) {
  std::uint8_t address_code = 0;
  AnalyseMemoryOperand(text, address_code);
  EmitByte(opcode);
  EmitByte(MemoryModRM(address_code, reg));
  EmitDisplacement(address_code, text, state.Displacement);
}

void EncodeTwoOperand() {
  const LineFields& f = state.Fields;
  const std::uint8_t op = FindRow(AluTable, f.Mnemonic, state.MnemonicRow)->Byte;
  const bool mov = f.Mnemonic == "MOV";
  const bool test = f.Mnemonic == "TEST";
  const bool alu = !mov && !test;
  const std::string_view first = f.FirstOperand;
  const std::string_view second = f.SecondOperand;
  const K fk = state.FirstKind;
  const K sk = state.SecondKind;

  if (fk == K::ByteRegister) {
    const int d = ByteRegisterNumber(first);
    if (sk == K::ByteRegister) {
      // reg8, reg8 -> op, C0 + 8*src + dst
      EmitByte(op);
      EmitByte(RegisterModRM(ByteRegisterNumber(second), d));
    } else if (sk == K::ByteMemory) {
      // reg8, mem -> op+2 (TEST: 84), AddressCode + 8*reg, displacement
      EmitMemoryForm(test ? 0x84 : static_cast<std::uint8_t>(op + 2), second, d);
    } else if (sk == K::Immediate) {
      if (alu && first == "AL") {
        EmitByte(static_cast<std::uint8_t>(op + 4));  // AL, imm8 -> op+4, ib
      } else if (alu) {
        EmitByte(0x80);  // reg8, imm8 -> 80, C0 + op + reg, ib
        EmitByte(static_cast<std::uint8_t>(0xC0 + op + d));
      } else if (mov) {
        EmitByte(static_cast<std::uint8_t>(0xB0 + d));  // MOV reg8, imm8 -> B0+reg, ib
      } else {
        EmitByte(0xF6);  // TEST reg8, imm8 -> F6, C0 + reg, ib
        EmitByte(RegisterModRM(0, d));
      }
      EmitImmediateByte(second);
    }
  } else if (fk == K::WordRegister) {
    const int d = WordRegisterNumber(first);
    if (sk == K::WordRegister) {
      // reg16, reg16 -> op+1, C0 + 8*src + dst
      EmitByte(static_cast<std::uint8_t>(op + 1));
      EmitByte(RegisterModRM(WordRegisterNumber(second), d));
    } else if (sk == K::WordMemory) {
      // reg16, mem -> op+3 (TEST: 85), AddressCode + 8*reg, displacement
      EmitMemoryForm(test ? 0x85 : static_cast<std::uint8_t>(op + 3), second, d);
    } else if (sk == K::Immediate) {
      if (alu && first == "AX") {
        EmitByte(static_cast<std::uint8_t>(op + 5));  // AX, imm16 -> op+5, iw
      } else if (alu) {
        EmitByte(0x81);  // reg16, imm16 -> 81, C0 + op + reg, iw
        EmitByte(static_cast<std::uint8_t>(0xC0 + op + d));
      } else if (mov) {
        EmitByte(static_cast<std::uint8_t>(0xB8 + d));  // MOV reg16, imm16 -> B8+reg, iw
      } else {
        EmitByte(0xF7);  // TEST reg16, imm16 -> F7, C0 + reg, iw
        EmitByte(RegisterModRM(0, d));
      }
      EmitImmediateWord(second);
    } else if (sk == K::SegmentRegister && mov) {
      // MOV reg16, sreg -> 8C, C0 + 8*sreg + reg
      EmitByte(0x8C);
      EmitByte(RegisterModRM(SegmentRegisterNumber(second), d));
    }
  } else if (fk == K::ByteMemory) {
    if (sk == K::ByteRegister) {
      // mem, reg8 -> op, AddressCode + 8*reg, displacement
      EmitMemoryForm(op, first, ByteRegisterNumber(second));
    } else if (sk == K::Immediate) {
      // mem8, imm8 -> 80 /op (MOV: C6 /0, TEST: F6 /0), displacement, ib
      EmitMemoryForm(alu ? 0x80 : mov ? 0xC6 : 0xF6, first, alu ? op / 8 : 0);
      EmitImmediateByte(second);
    }
  } else if (fk == K::WordMemory) {
    if (sk == K::WordRegister) {
      // mem, reg16 -> op+1, AddressCode + 8*reg, displacement
      EmitMemoryForm(static_cast<std::uint8_t>(op + 1), first, WordRegisterNumber(second));
    } else if (sk == K::Immediate) {
      // mem16, imm16 -> 81 /op (MOV: C7 /0, TEST: F7 /0), displacement, iw
      EmitMemoryForm(alu ? 0x81 : mov ? 0xC7 : 0xF7, first, alu ? op / 8 : 0);
      EmitImmediateWord(second);
    } else if (sk == K::SegmentRegister && mov) {
      // MOV mem, sreg -> 8C, AddressCode + 8*sreg, displacement
      EmitMemoryForm(0x8C, first, SegmentRegisterNumber(second));
    }
  } else if (fk == K::SegmentRegister && mov) {
    const int sr = SegmentRegisterNumber(first);
    if (sk == K::WordRegister) {
      // MOV sreg, reg16 -> 8E, C0 + 8*sreg + reg
      EmitByte(0x8E);
      EmitByte(RegisterModRM(sr, WordRegisterNumber(second)));
    } else if (sk == K::WordMemory || sk == K::ByteMemory) {
      // MOV sreg, mem -> 8E, AddressCode + 8*sreg, displacement. A number, a byte
      // register or another segment register has no form.
      EmitMemoryForm(0x8E, second, sr);
    }
  }
}

void EncodeInstruction() {
  const std::uint64_t emitted = state.BytesEmitted;
  switch (state.Class) {
    case InstructionClass::AsciiAdjust: EncodeAsciiAdjust(); break;
    case InstructionClass::TwoOperand: EncodeTwoOperand(); break;
    case InstructionClass::NearTransfer: EncodeNearTransfer(); break;
    case InstructionClass::FarTransfer: EncodeFarTransfer(); break;
    case InstructionClass::OneByte: EncodeOneByte(); break;
    case InstructionClass::PortIO: EncodePortIO(); break;
    case InstructionClass::IncDec: EncodeIncDec(); break;
    case InstructionClass::Interrupt: EncodeInterrupt(); break;
    case InstructionClass::ShortJump: EncodeShortJump(); break;
    case InstructionClass::DataDirective: EncodeDataDirective(); break;
    case InstructionClass::LoadPointer: EncodeLoadPointer(); break;
    case InstructionClass::Equate: break;
    case InstructionClass::UnaryGroup: EncodeUnaryGroup(); break;
    case InstructionClass::StackOp: EncodeStackOp(); break;
    case InstructionClass::Return: EncodeReturn(); break;
    case InstructionClass::Shift: EncodeShift(); break;
  }
  if (state.Class != InstructionClass::Equate && state.BytesEmitted == emitted) {
    ReportError("Can't create code");
  }
}

}  // namespace kestral
