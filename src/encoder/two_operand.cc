// The base opcode of a mnemonic is its AluTable byte; the other forms are
// derived from it: +1 for word operands, +2 with the direction bit (memory
// source), +4/+5 for the accumulator with an immediate, and 80h/81h with the
// base as reg field. The source register goes into the reg field of the
// register-to-register forms, the destination into r/m. XCHG builds its
// ModRM byte as MOV does, under 86h/87h.
#include "encoder/two_operand.h"

#include "core/assembly_state.h"
#include "core/tables.h"
#include "operands/operand_kinds.h"

namespace kestral {
namespace {

using K = OperandKind;
constexpr Operand kDestination = Operand::kFirst;
constexpr Operand kSource = Operand::kSecond;

std::uint8_t Plus(std::uint8_t opcode, int n) { return static_cast<std::uint8_t>(opcode + n); }

}  // namespace

Form SelectTwoOperand() {
  const LineFields& f = current.Fields;
  const std::uint8_t op = FindRow(AluTable, f.Mnemonic, current.MnemonicRow)->Byte;
  const bool mov = op == 0x88;
  const bool test = op == 0x84;
  const bool alu = !mov && !test;
  const std::string_view first = f.FirstOperand;
  const std::string_view second = f.SecondOperand;
  const K fk = current.FirstKind;
  const K sk = current.SecondKind;

  switch (fk) {
    case K::ByteRegister: {
      const int d = ByteRegisterNumber(first);
      // reg8, reg8 -> op, C0 + 8*src + dst
      if (sk == K::ByteRegister) {
        return RegisterForm(op, RegisterModRM(ByteRegisterNumber(second), d));
      }
      // reg8, mem -> op+2 (TEST: 84), AddressCode + 8*reg, displacement
      if (sk == K::ByteMemory) return MemoryForm(test ? 0x84 : Plus(op, 2), kSource, d);
      if (sk != K::Immediate) return {};
      // AL, imm8 -> op+4, ib (AL and AX are register 0)
      if (alu && d == 0) return WithTail(OpcodeForm(Plus(op, 4)), Tail::kByte, kSource);
      // reg8, imm8 -> 80, C0 + op + reg, ib
      if (alu) return WithTail(RegisterForm(0x80, RegisterModRM(op / 8, d)), Tail::kByte, kSource);
      // MOV reg8, imm8 -> B0+reg, ib
      if (mov) return WithTail(OpcodeForm(Plus(0xB0, d)), Tail::kByte, kSource);
      // TEST reg8, imm8 -> F6, C0 + reg, ib
      return WithTail(RegisterForm(0xF6, RegisterModRM(0, d)), Tail::kByte, kSource);
    }
    case K::WordRegister: {
      const int d = WordRegisterNumber(first);
      // reg16, reg16 -> op+1, C0 + 8*src + dst
      if (sk == K::WordRegister) {
        return RegisterForm(Plus(op, 1), RegisterModRM(WordRegisterNumber(second), d));
      }
      // reg16, mem -> op+3 (TEST: 85), AddressCode + 8*reg, displacement
      if (sk == K::WordMemory) return MemoryForm(test ? 0x85 : Plus(op, 3), kSource, d);
      // MOV reg16, sreg -> 8C, C0 + 8*sreg + reg
      if (sk == K::SegmentRegister && mov) {
        return RegisterForm(0x8C, RegisterModRM(SegmentRegisterNumber(second), d));
      }
      if (sk != K::Immediate) return {};
      // AX, imm16 -> op+5, iw
      if (alu && d == 0) return WithTail(OpcodeForm(Plus(op, 5)), Tail::kWord, kSource);
      // reg16, imm16 -> 81, C0 + op + reg, iw
      if (alu) return WithTail(RegisterForm(0x81, RegisterModRM(op / 8, d)), Tail::kWord, kSource);
      // MOV reg16, imm16 -> B8+reg, iw
      if (mov) return WithTail(OpcodeForm(Plus(0xB8, d)), Tail::kWord, kSource);
      // TEST reg16, imm16 -> F7, C0 + reg, iw
      return WithTail(RegisterForm(0xF7, RegisterModRM(0, d)), Tail::kWord, kSource);
    }
    case K::ByteMemory:
      // mem, reg8 -> op, AddressCode + 8*reg, displacement
      if (sk == K::ByteRegister) return MemoryForm(op, kDestination, ByteRegisterNumber(second));
      // mem8, imm8 -> 80 /op (MOV: C6 /0, TEST: F6 /0), displacement, ib
      if (sk == K::Immediate) {
        return WithTail(MemoryForm(alu ? 0x80 : mov ? 0xC6 : 0xF6, kDestination, alu ? op / 8 : 0),
                        Tail::kByte, kSource);
      }
      return {};
    case K::WordMemory:
      // mem, reg16 -> op+1, AddressCode + 8*reg, displacement
      if (sk == K::WordRegister) {
        return MemoryForm(Plus(op, 1), kDestination, WordRegisterNumber(second));
      }
      // mem16, imm16 -> 81 /op (MOV: C7 /0, TEST: F7 /0), displacement, iw
      if (sk == K::Immediate) {
        return WithTail(MemoryForm(alu ? 0x81 : mov ? 0xC7 : 0xF7, kDestination, alu ? op / 8 : 0),
                        Tail::kWord, kSource);
      }
      // MOV mem, sreg -> 8C, AddressCode + 8*sreg, displacement
      if (sk == K::SegmentRegister && mov) {
        return MemoryForm(0x8C, kDestination, SegmentRegisterNumber(second));
      }
      return {};
    case K::SegmentRegister: {
      if (!mov) return {};
      const int sr = SegmentRegisterNumber(first);
      // MOV sreg, reg16 -> 8E, C0 + 8*sreg + reg
      if (sk == K::WordRegister) {
        return RegisterForm(0x8E, RegisterModRM(sr, WordRegisterNumber(second)));
      }
      // MOV sreg, mem -> 8E, AddressCode + 8*sreg, displacement. A number, a byte
      // register or another segment register has no form.
      if (IsMemoryKind(sk)) return MemoryForm(0x8E, kSource, sr);
      return {};
    }
    case K::Immediate:
      return {};
  }
  return {};
}

Form SelectExchange() {
  const LineFields& f = current.Fields;
  const K fk = current.FirstKind;
  const K sk = current.SecondKind;
  if (fk == K::WordRegister && sk == K::WordRegister) {
    const int d = WordRegisterNumber(f.FirstOperand);
    const int s = WordRegisterNumber(f.SecondOperand);
    // XCHG AX, reg16 and XCHG reg16, AX -> 90+reg (XCHG AX,AX is NOP, 90)
    if (d == 0 || s == 0) return OpcodeForm(Plus(0x90, d + s));
    // XCHG reg16, reg16 -> 87, C0 + 8*src + dst
    return RegisterForm(0x87, RegisterModRM(s, d));
  }
  // XCHG reg8, reg8 -> 86, C0 + 8*src + dst
  if (fk == K::ByteRegister && sk == K::ByteRegister) {
    return RegisterForm(0x86, RegisterModRM(ByteRegisterNumber(f.SecondOperand),
                                            ByteRegisterNumber(f.FirstOperand)));
  }
  // XCHG reg, mem and XCHG mem, reg -> 86 (byte) / 87 (word), AddressCode +
  // 8*reg, displacement
  if (fk == K::ByteRegister && sk == K::ByteMemory) {
    return MemoryForm(0x86, kSource, ByteRegisterNumber(f.FirstOperand));
  }
  if (fk == K::WordRegister && sk == K::WordMemory) {
    return MemoryForm(0x87, kSource, WordRegisterNumber(f.FirstOperand));
  }
  if (fk == K::ByteMemory && sk == K::ByteRegister) {
    return MemoryForm(0x86, kDestination, ByteRegisterNumber(f.SecondOperand));
  }
  if (fk == K::WordMemory && sk == K::WordRegister) {
    return MemoryForm(0x87, kDestination, WordRegisterNumber(f.SecondOperand));
  }
  return {};
}

}  // namespace kestral
