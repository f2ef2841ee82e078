// The form of a statement: which bytes it is made of, chosen once from its
// class, its operand kinds and its texts. Pass 2 takes the length from the
// form and settles the statement's code from it, and pass 3 writes its bytes,
// so the two passes agree by construction.
// The bytes come in the order opcode, ModRM, displacement, then the tail.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/statement_code.h"

namespace kestral {

/// Which of the statement's operands a part of a form reads.
enum class Operand : std::uint8_t { kFirst, kSecond };

/// The selected form of the current statement. Its texts are the statement's
/// operands; small enough to be returned in two registers.
struct Form {
  std::uint8_t opcode[2] = {0, 0};
  std::uint8_t opcode_count = 0;  // 0, 1 or 2 opcode bytes
  ModRMSource modrm_source = ModRMSource::kNone;
  std::uint8_t modrm = 0;  // the byte, or the reg field 0 to 7 for memory
  Tail tail = Tail::kNone;
  /// A length pass 2 counts for a statement with no bytes in pass 3, where it
  /// then stops with "Can't create code" (IN/OUT and shifts whose operands fit
  /// none of their forms).
  std::uint8_t counted_only = 0;
  /// The two opcode bytes are written as one word: a word may start at 510 of
  /// a boot sector at most, so they stand or fail together there.
  bool opcode_word : 1 = false;
  bool wide : 1 = false;              // memory: every register form takes 16 bits
  bool memory_is_second : 1 = false;  // memory: the operand text is the second
  bool value_is_second : 1 = false;   // the tail's operand text is the second
  /// Checks of values that pass 3 makes before the first byte (pass 2 makes
  /// them too when it settles the statement's code, and leaves a refusal to
  /// pass 3).
  void (*check)() = nullptr;
};
static_assert(sizeof(Form) <= 16);

/// A form of one opcode byte, and of two.
constexpr Form OpcodeForm(std::uint8_t opcode) {
  Form form;
  form.opcode_count = 1;
  form.opcode[0] = opcode;
  return form;
}
constexpr Form OpcodeForm(std::uint8_t first, std::uint8_t second) {
  Form form;
  form.opcode_count = 2;
  form.opcode[0] = first;
  form.opcode[1] = second;
  return form;
}

/// `opcode` with a register-direct ModRM byte.
constexpr Form RegisterForm(std::uint8_t opcode, std::uint8_t modrm) {
  Form form = OpcodeForm(opcode);
  form.modrm_source = ModRMSource::kRegister;
  form.modrm = modrm;
  return form;
}

/// `opcode` with the memory operand `memory` and `reg` in the ModRM's reg field.
constexpr Form MemoryForm(std::uint8_t opcode, Operand memory, int reg) {
  Form form = OpcodeForm(opcode);
  form.modrm_source = ModRMSource::kMemory;
  form.modrm = static_cast<std::uint8_t>(reg);
  form.memory_is_second = memory == Operand::kSecond;
  return form;
}

/// `form` followed by `tail`, read from the operand `value`.
constexpr Form WithTail(Form form, Tail tail, Operand value) {
  form.tail = tail;
  form.value_is_second = value == Operand::kSecond;
  return form;
}

/// A register-direct ModRM byte: C0h + 8 * reg + rm.
constexpr std::uint8_t RegisterModRM(int reg, int rm) {
  return static_cast<std::uint8_t>(0xC0 + 8 * reg + rm);
}
/// A memory ModRM byte: the AddressCode + 8 * reg.
constexpr std::uint8_t MemoryModRM(std::uint8_t address_code, int reg) {
  return static_cast<std::uint8_t>(address_code + 8 * reg);
}

/// Pass 2: the number of bytes `form` takes. Analyses its memory operand, whose
/// AddressCode goes to `address_code` when given, and, for data, counts the
/// items; stops the run where those do.
std::uint16_t FormLength(const Form& form, std::uint8_t* address_code = nullptr);

/// Pass 2, after FormLength: writes into `code`, a fresh one, `form` with its
/// operands read as pass 3 would read them, and marks it `settled` when
/// nothing of that can differ there; `first` and `second` are the labels the
/// operands name. Never stops the run: what would stop it is left to pass 3.
void SettleForm(const Form& form, std::uint8_t address_code, LabelUse first, LabelUse second,
                StatementCode& code);

/// Pass 3: runs the form's check, then writes its bytes through EmitByte and
/// EmitWord, reading each value from its operand's text where it is written;
/// writes nothing for a statement without a form.
void EmitForm(const Form& form);

/// Pass 3: writes the bytes of a settled code, in the order EmitForm writes
/// them, a label's address taken from the table.
void EmitStatementCode(const StatementCode& code);

}  // namespace kestral
