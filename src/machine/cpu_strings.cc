// The string instructions MOVS CMPS STOS LODS SCAS, once or under REP. The
// source is DS:SI (a segment prefix may change DS), the destination ES:DI;
// DF picks the direction. A repeated string runs to its end within one step.
// REPZ and REPNZ end CMPS and SCAS on ZF; REP before the others just repeats.
#include "machine/cpu.h"
#include "machine/cpu_alu.h"

namespace kestral::machine {

namespace {
std::uint16_t Offset(int value) { return static_cast<std::uint16_t>(value); }  // wraps at 10000h
}  // namespace

void Cpu::ExecuteString(std::uint8_t op) {
  const bool word = (op & 1) != 0;
  const int delta = (flags_ & kDF ? -1 : 1) * (word ? 2 : 1);
  const bool compares = op == 0xA6 || op == 0xA7 || op == 0xAE || op == 0xAF;
  for (;;) {
    if (rep_ != 0) {
      if (reg[kCX] == 0) return;
      reg[kCX] = Offset(reg[kCX] - 1);
    }
    const std::uint16_t source = sreg[data_seg_], target = sreg[kES];
    switch (op) {
      case 0xA4:
        Write8(target, reg[kDI], Read8(source, reg[kSI]));
        break;
      case 0xA5:
        Write16(target, reg[kDI], Read16(source, reg[kSI]));
        break;
      case 0xA6:
        Sub<std::uint8_t>(flags_, Read8(source, reg[kSI]), Read8(target, reg[kDI]), 0);
        break;
      case 0xA7:
        Sub<std::uint16_t>(flags_, Read16(source, reg[kSI]), Read16(target, reg[kDI]), 0);
        break;
      case 0xAA:
        Write8(target, reg[kDI], Byte(0));
        break;
      case 0xAB:
        Write16(target, reg[kDI], reg[kAX]);
        break;
      case 0xAC:
        SetByte(0, Read8(source, reg[kSI]));
        break;
      case 0xAD:
        reg[kAX] = Read16(source, reg[kSI]);
        break;
      case 0xAE:
        Sub<std::uint8_t>(flags_, Byte(0), Read8(target, reg[kDI]), 0);
        break;
      default:
        Sub<std::uint16_t>(flags_, reg[kAX], Read16(target, reg[kDI]), 0);
        break;
    }
    // MOVS and CMPS step both; STOS and SCAS step DI; LODS steps SI
    if (op != 0xAA && op != 0xAB && op != 0xAE && op != 0xAF) reg[kSI] = Offset(reg[kSI] + delta);
    if (op != 0xAC && op != 0xAD) reg[kDI] = Offset(reg[kDI] + delta);
    if (rep_ == 0) return;
    if (compares && ((flags_ & kZF) != 0) != (rep_ == 0xF3)) return;
  }
}

}  // namespace kestral::machine
