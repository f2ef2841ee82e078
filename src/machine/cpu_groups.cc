// The opcodes whose ModRM reg field picks the operation (shifts D0h-D3h,
// F6h/F7h, FEh/FFh), the decimal adjustments, and the service stub F1h n.
// The 8086 decodes every reg value: F6h /1 is TEST, D0h /6 is SHL, FFh /7 is
// PUSH, and FEh /2../7 do what FFh does with them.
#include "machine/cpu.h"
#include "machine/cpu_alu.h"

namespace kestral::machine {

namespace {

std::uint16_t Offset(int value) { return static_cast<std::uint16_t>(value); }  // wraps at 10000h

// AAM and AAD leave CF, OF and AF undefined: AAM clears them, AAD keeps those
// of its addition AL + AH*base, as the 8086 does.
void AdjustAfterDivide(Cpu& cpu, std::uint16_t& flags, std::uint8_t base) {
  const std::uint8_t al = cpu.Byte(0);
  cpu.SetByte(4, static_cast<std::uint8_t>(al / base));
  cpu.SetByte(0, Logic<std::uint8_t>(flags, static_cast<std::uint8_t>(al % base)));
}

void AdjustBeforeDivide(Cpu& cpu, std::uint16_t& flags, std::uint8_t base) {
  const auto product = static_cast<std::uint8_t>(cpu.Byte(4) * base);
  cpu.SetByte(0, Add<std::uint8_t>(flags, cpu.Byte(0), product, 0));
  cpu.SetByte(4, 0);
}

// DAA and DAS: ZF SF PF come from the result; OF, undefined, is kept as it was.
void DecimalAdjust(Cpu& cpu, std::uint16_t& flags, bool subtract) {
  const std::uint8_t old_al = cpu.Byte(0);
  const bool old_cf = (flags & kCF) != 0;
  std::uint8_t al = old_al;
  bool cf = false, af = false;
  if ((al & 0x0F) > 9 || (flags & kAF) != 0) {
    cf = old_cf || (subtract ? al < 6 : al > 0xF9);
    al = static_cast<std::uint8_t>(subtract ? al - 6 : al + 6);
    af = true;
  }
  if (old_al > 0x99 || old_cf) {
    al = static_cast<std::uint8_t>(subtract ? al - 0x60 : al + 0x60);
    cf = true;
  }
  cpu.SetByte(0, al);
  flags = static_cast<std::uint16_t>((flags & (kOF | ~kArithmeticFlags)) | ResultFlags(al) |
                                     (cf ? kCF : 0) | (af ? kAF : 0));
}

// AAA and AAS: the 8086 adds 6 to AL alone (no carry into AH) and 1 to AH;
// OF SF ZF PF are undefined and kept.
void AsciiAdjust(Cpu& cpu, std::uint16_t& flags, bool subtract) {
  std::uint8_t al = cpu.Byte(0), ah = cpu.Byte(4);
  const bool adjust = (al & 0x0F) > 9 || (flags & kAF) != 0;
  if (adjust) {
    al = static_cast<std::uint8_t>(subtract ? al - 6 : al + 6);
    ah = static_cast<std::uint8_t>(subtract ? ah - 1 : ah + 1);
  }
  cpu.SetByte(0, al & 0x0F);
  cpu.SetByte(4, ah);
  flags = static_cast<std::uint16_t>((flags & ~(kCF | kAF)) | (adjust ? kCF | kAF : 0));
}

}  // namespace

void Cpu::ExecuteGroup(std::uint8_t op) {
  switch (op) {
    case 0x27:
      return DecimalAdjust(*this, flags_, false);
    case 0x2F:
      return DecimalAdjust(*this, flags_, true);
    case 0x37:
      return AsciiAdjust(*this, flags_, false);
    case 0x3F:
      return AsciiAdjust(*this, flags_, true);
    case 0xD4: {
      const std::uint8_t base = Fetch8();
      if (base == 0) return Interrupt(0);  // the divide error, pushing the address after AAM
      return AdjustAfterDivide(*this, flags_, base);
    }
    case 0xD5:
      return AdjustBeforeDivide(*this, flags_, Fetch8());
    // Shifts and rotates by 1 (D0h D1h) or by CL, not masked (D2h D3h)
    case 0xD0:
    case 0xD2:
      DecodeModRM();
      SetRM8(Shift<std::uint8_t>(flags_, reg_, GetRM8(), op == 0xD0 ? 1 : Byte(1)));
      return;
    case 0xD1:
    case 0xD3:
      DecodeModRM();
      SetRM16(Shift<std::uint16_t>(flags_, reg_, GetRM16(), op == 0xD1 ? 1 : Byte(1)));
      return;
    case 0xF6: {
      DecodeModRM();
      const std::uint8_t value = GetRM8();
      const std::uint8_t al = Byte(0);
      switch (reg_) {
        case 0:
        case 1:
          Logic<std::uint8_t>(flags_, value & Fetch8());
          return;
        case 2:
          SetRM8(static_cast<std::uint8_t>(~value));
          return;
        case 3:
          SetRM8(Sub<std::uint8_t>(flags_, 0, value, 0));
          return;
        case 4:
        case 5: {
          // MUL and IMUL: CF and OF say the high half matters; ZF SF PF (undefined) of AL, AF clear
          const int product = reg_ == 4
                                  ? al * value
                                  : static_cast<std::int8_t>(al) * static_cast<std::int8_t>(value);
          reg[kAX] = Offset(product);
          const bool wide =
              reg_ == 4 ? product > 0xFF : product != static_cast<std::int8_t>(product);
          Logic<std::uint8_t>(flags_, Byte(0));
          if (wide) flags_ |= kCF | kOF;
          return;
        }
        case 6: {
          // DIV and IDIV leave the flags as they were; a quotient out of range is INT 0,
          // and IDIV's range is -127..127 on the 8086
          if (value == 0 || reg[kAX] / value > 0xFF) return Interrupt(0);
          const std::uint16_t dividend = reg[kAX];
          SetByte(0, static_cast<std::uint8_t>(dividend / value));
          SetByte(4, static_cast<std::uint8_t>(dividend % value));
          return;
        }
        default: {
          const int dividend = static_cast<std::int16_t>(reg[kAX]);
          const int divisor = static_cast<std::int8_t>(value);
          if (divisor == 0 || dividend / divisor > 127 || dividend / divisor < -127) {
            return Interrupt(0);
          }
          SetByte(0, static_cast<std::uint8_t>(dividend / divisor));
          SetByte(4, static_cast<std::uint8_t>(dividend % divisor));
          return;
        }
      }
    }
    case 0xF7: {
      DecodeModRM();
      const std::uint16_t value = GetRM16();
      switch (reg_) {
        case 0:
        case 1:
          Logic<std::uint16_t>(flags_, value & Fetch16());
          return;
        case 2:
          SetRM16(static_cast<std::uint16_t>(~value));
          return;
        case 3:
          SetRM16(Sub<std::uint16_t>(flags_, 0, value, 0));
          return;
        case 4:
        case 5: {
          const std::int64_t product =
              reg_ == 4 ? static_cast<std::int64_t>(reg[kAX]) * value
                        : static_cast<std::int64_t>(static_cast<std::int16_t>(reg[kAX])) *
                              static_cast<std::int16_t>(value);
          reg[kAX] = static_cast<std::uint16_t>(product);
          reg[kDX] = static_cast<std::uint16_t>(product >> 16);
          const bool wide =
              reg_ == 4 ? product > 0xFFFF : product != static_cast<std::int16_t>(product);
          Logic<std::uint16_t>(flags_, reg[kAX]);
          if (wide) flags_ |= kCF | kOF;
          return;
        }
        case 6: {
          const std::uint32_t dividend = static_cast<std::uint32_t>(reg[kDX]) << 16 | reg[kAX];
          if (value == 0 || dividend / value > 0xFFFF) return Interrupt(0);
          reg[kAX] = static_cast<std::uint16_t>(dividend / value);
          reg[kDX] = static_cast<std::uint16_t>(dividend % value);
          return;
        }
        default: {
          const std::int64_t dividend =
              static_cast<std::int32_t>(static_cast<std::uint32_t>(reg[kDX]) << 16 | reg[kAX]);
          const std::int64_t divisor = static_cast<std::int16_t>(value);
          if (divisor == 0 || dividend / divisor > 32767 || dividend / divisor < -32767) {
            return Interrupt(0);
          }
          reg[kAX] = static_cast<std::uint16_t>(dividend / divisor);
          reg[kDX] = static_cast<std::uint16_t>(dividend % divisor);
          return;
        }
      }
    }
    case 0xFE:
    case 0xFF: {
      DecodeModRM();
      if (reg_ < 2) {
        if (op == 0xFE) {
          SetRM8(IncDec<std::uint8_t>(flags_, GetRM8(), reg_ == 1));
        } else {
          SetRM16(IncDec<std::uint16_t>(flags_, GetRM16(), reg_ == 1));
        }
        return;
      }
      // CALL JMP near and far, PUSH (/7 too); a far form with a register operand
      // reads the doubleword at the last address the 8086 computed
      const std::uint16_t target = GetRM16();
      switch (reg_) {
        case 2:
          Push(ip);
          ip = target;
          return;
        case 3: {
          const std::uint16_t segment = Read16(ea_seg_, Offset(ea_off_ + 2));
          const std::uint16_t offset = Read16(ea_seg_, ea_off_);
          Push(sreg[kCS]);
          Push(ip);
          sreg[kCS] = segment;
          ip = offset;
          return;
        }
        case 4:
          ip = target;
          return;
        case 5:
          sreg[kCS] = Read16(ea_seg_, Offset(ea_off_ + 2));
          ip = Read16(ea_seg_, ea_off_);
          return;
        default:
          Push(target);
          return;
      }
    }
    default:
      return;
  }
}

// F1h n in the service segment: the Environment serves interrupt n, then, unless
// it stopped the run or sent CS:IP elsewhere, the stub returns as IRET does
// with the arithmetic flags that the service left.
void Cpu::ExecuteService() {
  const std::uint8_t number = Fetch8();
  const std::uint16_t cs = sreg[kCS], next = ip;
  environment_.Service(*this, number);
  if (stop_ != StopReason::kNone || sreg[kCS] != cs || ip != next) return;
  const std::uint16_t arithmetic = flags_ & kArithmeticFlags;
  ip = Pop();
  sreg[kCS] = Pop();
  SetFlags(static_cast<std::uint16_t>((Pop() & ~kArithmeticFlags) | arithmetic));
}

}  // namespace kestral::machine
