// The 8086's arithmetic on bytes and words, and the flags it leaves. Each
// helper takes FLAGS by reference and sets the six arithmetic bits eagerly:
// a table gives ZF, SF and PF of a byte, so a flag update costs a few ands.
// Where the 8086 leaves a flag undefined the choice is named beside the helper.
#pragma once

#include <cstdint>

#include "machine/cpu.h"

namespace kestral::machine {

inline constexpr std::uint16_t kArithmeticFlags = kCF | kPF | kAF | kZF | kSF | kOF;

/// ZF, SF and PF of every byte value.
inline constexpr auto kByteFlags = [] {
  struct Table {
    std::uint8_t flags[256];
  } table{};
  for (int value = 0; value < 256; ++value) {
    int ones = 0;
    for (int bit = 0; bit < 8; ++bit) ones += (value >> bit) & 1;
    table.flags[value] = static_cast<std::uint8_t>(
        (value == 0 ? kZF : 0) | (value & 0x80 ? kSF : 0) | (ones % 2 == 0 ? kPF : 0));
  }
  return table;
}();

template <typename T>
inline constexpr int kTopBit = sizeof(T) * 8 - 1;

/// ZF, SF and PF of a result (PF looks at the low byte only).
template <typename T>
[[gnu::always_inline]] inline std::uint16_t ResultFlags(T result) {
  if constexpr (sizeof(T) == 1) {
    return kByteFlags.flags[result];
  } else {
    return static_cast<std::uint16_t>((kByteFlags.flags[result & 0xFF] & kPF) |
                                      (result == 0 ? kZF : 0) | (result & 0x8000 ? kSF : 0));
  }
}

template <typename T>
[[gnu::always_inline]] inline T Add(std::uint16_t& flags, T a, T b, unsigned carry) {
  const std::uint32_t wide = static_cast<std::uint32_t>(a) + b + carry;
  const T result = static_cast<T>(wide);
  flags = static_cast<std::uint16_t>((flags & ~kArithmeticFlags) | ResultFlags(result) |
                                     ((wide >> (kTopBit<T> + 1)) & 1) | ((a ^ b ^ result) & kAF) |
                                     ((((a ^ result) & (b ^ result)) >> kTopBit<T>)&1) * kOF);
  return result;
}

template <typename T>
[[gnu::always_inline]] inline T Sub(std::uint16_t& flags, T a, T b, unsigned borrow) {
  const std::uint32_t wide = static_cast<std::uint32_t>(a) - b - borrow;
  const T result = static_cast<T>(wide);
  flags = static_cast<std::uint16_t>((flags & ~kArithmeticFlags) | ResultFlags(result) |
                                     ((wide >> (kTopBit<T> + 1)) & 1) | ((a ^ b ^ result) & kAF) |
                                     ((((a ^ b) & (a ^ result)) >> kTopBit<T>)&1) * kOF);
  return result;
}

/// AND, OR, XOR and TEST: CF and OF cleared; AF (undefined) cleared as well.
template <typename T>
[[gnu::always_inline]] inline T Logic(std::uint16_t& flags, T result) {
  flags = static_cast<std::uint16_t>((flags & ~kArithmeticFlags) | ResultFlags(result));
  return result;
}

/// The eight operations of 00h-3Fh and 80h-83h by their number: ADD OR ADC SBB AND SUB XOR CMP.
/// CMP returns `a`, so that writing back changes nothing.
template <typename T>
[[gnu::always_inline]] inline T Alu(int operation, std::uint16_t& flags, T a, T b) {
  switch (operation) {
    case 0:
      return Add<T>(flags, a, b, 0);
    case 1:
      return Logic<T>(flags, static_cast<T>(a | b));
    case 2:
      return Add<T>(flags, a, b, flags & kCF);
    case 3:
      return Sub<T>(flags, a, b, flags & kCF);
    case 4:
      return Logic<T>(flags, static_cast<T>(a & b));
    case 5:
      return Sub<T>(flags, a, b, 0);
    case 6:
      return Logic<T>(flags, static_cast<T>(a ^ b));
    default:
      Sub<T>(flags, a, b, 0);
      return a;
  }
}

/// INC and DEC leave CF as it was.
template <typename T>
[[gnu::always_inline]] inline T IncDec(std::uint16_t& flags, T value, bool decrement) {
  const std::uint16_t carry = flags & kCF;
  const T result = decrement ? Sub<T>(flags, value, 1, 0) : Add<T>(flags, value, 1, 0);
  flags = static_cast<std::uint16_t>((flags & ~kCF) | carry);
  return result;
}

/// ROL ROR RCL RCR SHL SHR SHL SAR (the 8086 takes /6 as SHL) by `count`, not
/// masked: the 8086 repeats a one-bit step `count` times, and the flags are
/// those of the last step (OF too, which is defined only for a count of 1).
/// A count of 0 changes nothing. Shifts set ZF SF PF and clear AF (undefined);
/// rotates change CF and OF only.
template <typename T>
T Shift(std::uint16_t& flags, int operation, T value, unsigned count) {
  if (count == 0) return value;
  constexpr T kTop = static_cast<T>(1u << kTopBit<T>);
  unsigned carry = flags & kCF, overflow = 0;
  for (unsigned step = 0; step < count; ++step) {
    const unsigned top = (value & kTop) != 0, low = value & 1;
    switch (operation) {
      case 0:
        value = static_cast<T>(value << 1 | top);
        carry = top;
        break;
      case 1:
        value = static_cast<T>(value >> 1 | (low ? kTop : 0));
        carry = low;
        break;
      case 2:
        value = static_cast<T>(value << 1 | carry);
        carry = top;
        break;
      case 3:
        value = static_cast<T>(value >> 1 | (carry ? kTop : 0));
        carry = low;
        break;
      case 4:
      case 6:
        value = static_cast<T>(value << 1);
        carry = top;
        break;
      case 5:
        value = static_cast<T>(value >> 1);
        carry = low;
        break;
      default:
        value = static_cast<T>(value >> 1 | (top ? kTop : 0));
        carry = low;
        break;
    }
    overflow = ((value ^ (value << 1)) & kTop) != 0;  // ROR RCR SHR SAR: the two top bits
    if (operation == 0 || operation == 2 || operation == 4 || operation == 6) {
      overflow = ((value & kTop) != 0) != (carry != 0);  // left: the top bit against CF
    }
  }
  std::uint16_t kept = flags & ~(kCF | kOF);
  if (operation >= 4)
    kept = static_cast<std::uint16_t>((kept & ~kArithmeticFlags) | ResultFlags(value));
  flags = static_cast<std::uint16_t>(kept | carry | overflow * kOF);
  return value;
}

}  // namespace kestral::machine
