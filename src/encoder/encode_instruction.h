// The pass-3 encoder: one branch per InstructionClass, each handing its bytes
// to EmitByte and EmitWord in the order opcode, ModRM, displacement, immediate.
#pragma once

#include <cstdint>
#include <string_view>

namespace kestral {

/// Encodes the current statement; stops with "Can't create code" when a
/// statement other than an Equate line produced no byte.
void EncodeInstruction();

/// The two-operand instructions ADD, OR, ADC, SBB, AND, SUB, XOR, CMP, TEST, MOV.
void EncodeTwoOperand();

/// A register-direct ModRM byte: C0h + 8 * reg + rm.
constexpr std::uint8_t RegisterModRM(int reg, int rm) {
  return static_cast<std::uint8_t>(0xC0 + 8 * reg + rm);
}
/// A memory ModRM byte: the AddressCode + 8 * reg.
constexpr std::uint8_t MemoryModRM(std::uint8_t address_code, int reg) {
  return static_cast<std::uint8_t>(address_code + 8 * reg);
}

/// Emits `opcode`, the ModRM byte of the memory operand `text` with `reg`, and
/// its displacement.
void EmitMemoryForm(std::uint8_t opcode, std::string_view text, int reg);

}  // namespace kestral
