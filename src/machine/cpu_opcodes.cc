// The run loop and the opcode dispatch: one switch over the first byte, a case
// per class of opcodes. The 8086 decodes every byte: 60h-6Fh are the conditional
// jumps again, C0h/C1h/C8h/C9h the returns, 82h is 80h, 0Fh pops CS, D6h is SALC.
// Groups (80h-83h aside) are in cpu_groups.cc, strings in cpu_strings.cc.
// The loop executes instructions while nothing asks for attention; a stop, a
// requested interrupt and the trap flag set `attention_`, and the slow path
// then takes one step at a time. The tracer is a template parameter, so a run
// without one tests nothing for it.
#include "machine/cpu.h"
#include "machine/cpu_alu.h"

namespace kestral::machine {

namespace {

// The condition of Jcc 70h+n (and of its alias 60h+n).
bool Condition(std::uint16_t f, int n) {
  const bool less = ((f & kSF) != 0) != ((f & kOF) != 0);
  bool result = false;
  switch (n >> 1) {
    case 0: result = (f & kOF) != 0; break;
    case 1: result = (f & kCF) != 0; break;
    case 2: result = (f & kZF) != 0; break;
    case 3: result = (f & (kCF | kZF)) != 0; break;
    case 4: result = (f & kSF) != 0; break;
    case 5: result = (f & kPF) != 0; break;
    case 6: result = less; break;
    default: result = less || (f & kZF) != 0; break;
  }
  return result != ((n & 1) != 0);
}

constexpr int kMaxPrefixes = 16;

std::uint16_t Offset(int value) { return static_cast<std::uint16_t>(value); }  // wraps at 10000h

}  // namespace

[[gnu::always_inline]] inline void Cpu::Execute() {
  data_seg_ = kDS;
  stack_seg_ = kSS;
  rep_ = 0;
  // A run of prefixes longer than any real one ends the step, so that a segment
  // full of prefixes still counts steps.
  for (int prefixes = 0; prefixes < kMaxPrefixes; ++prefixes) {
    const std::uint8_t op = Fetch8();
    // clang-format off: the cases stand as rows, a class of opcodes on a line
    switch (op) {
      // ALU rm,reg / reg,rm / acc,imm: 00h-3Fh without the x6h x7h xEh xFh columns
      case 0x00: case 0x08: case 0x10: case 0x18: case 0x20: case 0x28: case 0x30: case 0x38:
        DecodeModRM();
        SetRM8(Alu<std::uint8_t>(op >> 3, flags_, GetRM8(), Byte(reg_)));
        return;
      case 0x01: case 0x09: case 0x11: case 0x19: case 0x21: case 0x29: case 0x31: case 0x39:
        DecodeModRM();
        SetRM16(Alu<std::uint16_t>(op >> 3, flags_, GetRM16(), reg[reg_]));
        return;
      case 0x02: case 0x0A: case 0x12: case 0x1A: case 0x22: case 0x2A: case 0x32: case 0x3A:
        DecodeModRM();
        SetByte(reg_, Alu<std::uint8_t>(op >> 3, flags_, Byte(reg_), GetRM8()));
        return;
      case 0x03: case 0x0B: case 0x13: case 0x1B: case 0x23: case 0x2B: case 0x33: case 0x3B:
        DecodeModRM();
        reg[reg_] = Alu<std::uint16_t>(op >> 3, flags_, reg[reg_], GetRM16());
        return;
      case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x34: case 0x3C:
        SetByte(0, Alu<std::uint8_t>(op >> 3, flags_, Byte(0), Fetch8()));
        return;
      case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x35: case 0x3D:
        reg[kAX] = Alu<std::uint16_t>(op >> 3, flags_, reg[kAX], Fetch16());
        return;
      // PUSH sreg, POP sreg; 0Fh is POP CS on the 8086
      case 0x06: case 0x0E: case 0x16: case 0x1E:
        Push(sreg[op >> 3]);
        return;
      case 0x07: case 0x0F: case 0x17: case 0x1F:
        sreg[op >> 3] = Pop();
        inhibit_step_ = steps_ + 1;
        return;
      // Segment override, LOCK (F1h too, outside the service segment), REP
      case 0x26: case 0x2E: case 0x36: case 0x3E:
        data_seg_ = stack_seg_ = (op >> 3) & 3;
        continue;
      case 0xF0:
        continue;
      case 0xF1:
        if (sreg[kCS] == kServiceSegment) return ExecuteService();
        continue;
      case 0xF2: case 0xF3:
        rep_ = op;
        continue;
      case 0x27: case 0x2F: case 0x37: case 0x3F: case 0xD4: case 0xD5:
        return ExecuteGroup(op);
      case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46: case 0x47:
      case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4E: case 0x4F:
        reg[op & 7] = IncDec<std::uint16_t>(flags_, reg[op & 7], op >= 0x48);
        return;
      case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57:
        reg[kSP] = Offset(reg[kSP] - 2);  // PUSH SP pushes the value after the decrement
        Write16(sreg[kSS], reg[kSP], reg[op & 7]);
        return;
      case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5E: case 0x5F:
        reg[op & 7] = Pop();
        return;
      case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x66: case 0x67:
      case 0x68: case 0x69: case 0x6A: case 0x6B: case 0x6C: case 0x6D: case 0x6E: case 0x6F:
      case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
      case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7E: case 0x7F: {
        const auto displacement = static_cast<std::int8_t>(Fetch8());
        if (Condition(flags_, op & 15)) ip = Offset(ip + displacement);
        return;
      }
      // ALU rm,imm: 80h and its alias 82h bytes, 81h words, 83h a sign-extended byte
      case 0x80: case 0x82:
        DecodeModRM();
        SetRM8(Alu<std::uint8_t>(reg_, flags_, GetRM8(), Fetch8()));
        return;
      case 0x81: case 0x83: {
        DecodeModRM();
        const std::uint16_t value = GetRM16();
        const auto immediate = op == 0x81 ? Fetch16() : Offset(static_cast<std::int8_t>(Fetch8()));
        SetRM16(Alu<std::uint16_t>(reg_, flags_, value, immediate));
        return;
      }
      case 0x84: DecodeModRM(); Logic<std::uint8_t>(flags_, GetRM8() & Byte(reg_)); return;
      case 0x85: DecodeModRM(); Logic<std::uint16_t>(flags_, GetRM16() & reg[reg_]); return;
      case 0x86: {
        DecodeModRM();
        const std::uint8_t value = GetRM8();
        SetRM8(Byte(reg_));
        SetByte(reg_, value);
        return;
      }
      case 0x87: {
        DecodeModRM();
        const std::uint16_t value = GetRM16();
        SetRM16(reg[reg_]);
        reg[reg_] = value;
        return;
      }
      case 0x88: DecodeModRM(); SetRM8(Byte(reg_)); return;
      case 0x89: DecodeModRM(); SetRM16(reg[reg_]); return;
      case 0x8A: DecodeModRM(); SetByte(reg_, GetRM8()); return;
      case 0x8B: DecodeModRM(); reg[reg_] = GetRM16(); return;
      // MOV rm,sreg and MOV sreg,rm: the 8086 looks at two bits of reg, so 8Eh /1 loads CS
      case 0x8C: DecodeModRM(); SetRM16(sreg[reg_ & 3]); return;
      case 0x8E:
        DecodeModRM();
        sreg[reg_ & 3] = GetRM16();
        inhibit_step_ = steps_ + 1;
        return;
      // LEA: with a register operand the 8086 gives the last address it computed
      case 0x8D: DecodeModRM(); reg[reg_] = ea_off_; return;
      case 0x8F: {
        const std::uint16_t value = Pop();  // the address may use SP as it is after the pop
        DecodeModRM();
        SetRM16(value);
        return;
      }
      case 0x90: case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97: {
        const std::uint16_t value = reg[op & 7];
        reg[op & 7] = reg[kAX];
        reg[kAX] = value;
        return;
      }
      case 0x98: reg[kAX] = Offset(static_cast<std::int8_t>(Byte(0))); return;
      case 0x99: reg[kDX] = reg[kAX] & 0x8000 ? 0xFFFF : 0; return;
      case 0x9A: {
        const std::uint16_t offset = Fetch16(), segment = Fetch16();
        Push(sreg[kCS]);
        Push(ip);
        ip = offset;
        sreg[kCS] = segment;
        return;
      }
      case 0x9B: return;  // WAIT: there is no coprocessor to wait for
      case 0x9C: Push(flags_); return;
      case 0x9D: SetFlags(Pop()); return;
      case 0x9E:
        flags_ = static_cast<std::uint16_t>((flags_ & 0xFF00) | (Byte(4) & 0xD5) | 0x02);
        return;
      case 0x9F: SetByte(4, static_cast<std::uint8_t>(flags_)); return;
      // MOV AL/AX with a direct address
      case 0xA0: SetByte(0, Read8(sreg[data_seg_], Fetch16())); return;
      case 0xA1: reg[kAX] = Read16(sreg[data_seg_], Fetch16()); return;
      case 0xA2: Write8(sreg[data_seg_], Fetch16(), Byte(0)); return;
      case 0xA3: Write16(sreg[data_seg_], Fetch16(), reg[kAX]); return;
      case 0xA4: case 0xA5: case 0xA6: case 0xA7: case 0xAA: case 0xAB: case 0xAC: case 0xAD:
      case 0xAE: case 0xAF:
        return ExecuteString(op);
      case 0xA8: Logic<std::uint8_t>(flags_, Byte(0) & Fetch8()); return;
      case 0xA9: Logic<std::uint16_t>(flags_, reg[kAX] & Fetch16()); return;
      case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB6: case 0xB7:
        SetByte(op & 7, Fetch8());
        return;
      case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
        reg[op & 7] = Fetch16();
        return;
      // RET imm, RET (C0h and C1h are their aliases), RETF imm, RETF (C8h C9h)
      case 0xC0: case 0xC2: {
        const std::uint16_t release = Fetch16();
        ip = Pop();
        reg[kSP] = Offset(reg[kSP] + release);
        return;
      }
      case 0xC1: case 0xC3: ip = Pop(); return;
      case 0xC8: case 0xCA: {
        const std::uint16_t release = Fetch16();
        ip = Pop();
        sreg[kCS] = Pop();
        reg[kSP] = Offset(reg[kSP] + release);
        return;
      }
      case 0xC9: case 0xCB: ip = Pop(); sreg[kCS] = Pop(); return;
      // LES and LDS: a register operand takes the last address, as LEA does
      case 0xC4: case 0xC5:
        DecodeModRM();
        reg[reg_] = Read16(ea_seg_, ea_off_);
        sreg[op == 0xC4 ? kES : kDS] = Read16(ea_seg_, Offset(ea_off_ + 2));
        return;
      case 0xC6: DecodeModRM(); SetRM8(Fetch8()); return;   // the 8086 ignores reg
      case 0xC7: DecodeModRM(); SetRM16(Fetch16()); return;
      case 0xCC: Interrupt(3); return;
      case 0xCD: Interrupt(Fetch8()); return;
      case 0xCE: if (flags_ & kOF) Interrupt(4); return;
      case 0xCF:
        ip = Pop();
        sreg[kCS] = Pop();
        SetFlags(Pop());
        return;
      case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xF6: case 0xF7: case 0xFE: case 0xFF:
        return ExecuteGroup(op);
      case 0xD6: SetByte(0, flags_ & kCF ? 0xFF : 0x00); return;  // SALC
      case 0xD7: SetByte(0, Read8(sreg[data_seg_], Offset(reg[kBX] + Byte(0)))); return;
      // ESC: the operand is decoded for the coprocessor, which is not there
      case 0xD8: case 0xD9: case 0xDA: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF:
        DecodeModRM();
        return;
      // LOOPNZ LOOPZ LOOP JCXZ
      case 0xE0: case 0xE1: case 0xE2: case 0xE3: {
        const auto displacement = static_cast<std::int8_t>(Fetch8());
        bool jump = false;
        if (op == 0xE3) {
          jump = reg[kCX] == 0;
        } else {
          reg[kCX] = Offset(reg[kCX] - 1);
          jump = reg[kCX] != 0 && (op == 0xE2 || ((flags_ & kZF) != 0) == (op == 0xE1));
        }
        if (jump) ip = Offset(ip + displacement);
        return;
      }
      // IN and OUT: a word is two bytes, at the port and the next one
      case 0xE4: case 0xE5: case 0xEC: case 0xED: {
        const std::uint16_t port = op < 0xE8 ? Fetch8() : reg[kDX];
        SetByte(0, environment_.PortIn(port));
        if (op & 1) SetByte(4, environment_.PortIn(Offset(port + 1)));
        return;
      }
      case 0xE6: case 0xE7: case 0xEE: case 0xEF: {
        const std::uint16_t port = op < 0xE8 ? Fetch8() : reg[kDX];
        environment_.PortOut(port, Byte(0));
        if (op & 1) environment_.PortOut(Offset(port + 1), Byte(4));
        return;
      }
      case 0xE8: {
        const std::uint16_t displacement = Fetch16();
        Push(ip);
        ip = Offset(ip + displacement);
        return;
      }
      case 0xE9: {
        const std::uint16_t displacement = Fetch16();
        ip = Offset(ip + displacement);
        return;
      }
      case 0xEA: {
        const std::uint16_t offset = Fetch16(), segment = Fetch16();
        ip = offset;
        sreg[kCS] = segment;
        return;
      }
      case 0xEB: {
        const auto displacement = static_cast<std::int8_t>(Fetch8());
        ip = Offset(ip + displacement);
        return;
      }
      case 0xF4: environment_.Halted(*this); return;
      case 0xF5: flags_ ^= kCF; return;
      case 0xF8: flags_ &= ~kCF; return;
      case 0xF9: flags_ |= kCF; return;
      case 0xFA: flags_ &= ~kIF; return;
      case 0xFB:  // STI: an interrupt may come after the next instruction
        SetFlags(flags_ | kIF);
        inhibit_step_ = steps_ + 1;
        return;
      case 0xFC: flags_ &= ~kDF; return;
      case 0xFD: flags_ |= kDF; return;
    }
    // clang-format on
  }
}

StopReason Cpu::Run(std::uint64_t max_steps, Tracer* tracer) {
  stop_ = StopReason::kNone;
  UpdateAttention();
  const std::uint64_t end = max_steps > ~0ull - steps_ ? ~0ull : steps_ + max_steps;
  return tracer != nullptr ? Loop<true>(end, tracer) : Loop<false>(end, nullptr);
}

// The instruction about to start becomes the current one, the current one the last.
// (CS and IP are read one by one: a wider read of words just stored stalls.)
inline void Cpu::BeginStep() {
  last_cs = static_cast<std::uint16_t>(current_ >> 16);
  last_ip = static_cast<std::uint16_t>(current_);
  current_ = static_cast<std::uint32_t>(sreg[kCS]) << 16 | ip;
}

template <bool kTrace>
StopReason Cpu::Loop(std::uint64_t end, Tracer* tracer) {
  while (steps_ < end) {
    if (attention_) {
      if (stop_ != StopReason::kNone) return stop_;
      SlowStep<kTrace>(tracer);
      continue;
    }
    BeginStep();
    if constexpr (kTrace) tracer->BeforeStep(*this);
    Execute();
    ++steps_;
    if constexpr (kTrace) tracer->AfterStep(*this);
  }
  if (stop_ == StopReason::kNone) stop_ = StopReason::kStepLimit;
  return stop_;
}

// One step with the checks: a hardware interrupt first (IF set, not right
// after a load of SS), then the instruction, then INT 1 if TF was set before it.
template <bool kTrace>
void Cpu::SlowStep(Tracer* tracer) {
  if ((flags_ & kIF) != 0 && steps_ != inhibit_step_) {
    for (int word = 0; word < 8; ++word) {
      if (pending_[word] == 0) continue;
      const int bit = __builtin_ctz(pending_[word]);
      pending_[word] &= ~(1u << bit);
      Interrupt(static_cast<std::uint8_t>(word * 32 + bit));
      break;
    }
  }
  const bool trap = (flags_ & kTF) != 0;
  BeginStep();
  if constexpr (kTrace) tracer->BeforeStep(*this);
  Execute();
  ++steps_;
  if constexpr (kTrace) tracer->AfterStep(*this);
  if (trap && stop_ == StopReason::kNone) Interrupt(1);
  UpdateAttention();
}

}  // namespace kestral::machine
