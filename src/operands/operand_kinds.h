// Operand kinds: a register of either size, a segment register, memory of
// either size, or Immediate for everything else. A bracketed operand without a
// size word takes its size from a register on the other side.
#pragma once

#include <string_view>

#include "core/assembly_state.h"

namespace kestral {

/// True for ByteMemory and WordMemory.
constexpr bool IsMemoryKind(OperandKind kind) {
  return kind == OperandKind::ByteMemory || kind == OperandKind::WordMemory;
}

/// Sets `kind` when `text` is a register name or begins with "BYTE [" or "WORD [";
/// leaves it as it was otherwise.
void ClassifyOperand(std::string_view text, OperandKind& kind);

/// Corrects the two kinds of the statement by looking at both operands together.
void AdjustOperandKinds();

/// Sets both kinds to Immediate and classifies the second, then the first operand.
void ClassifyOperands();

/// Register numbers 0 to 7; stop with "Unkown register" for any other text.
int ByteRegisterNumber(std::string_view text);
int WordRegisterNumber(std::string_view text);
/// Segment register number 0 to 3 (ES CS SS DS); only called for such a text.
int SegmentRegisterNumber(std::string_view text);

}  // namespace kestral
