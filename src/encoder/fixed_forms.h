// The forms of fixed shape: one-byte instructions and prefixes, AAD/AAM,
// IN/OUT, LDS and PUSH/POP.
#pragma once

#include "encoder/form.h"

namespace kestral {

Form SelectAsciiAdjust();
Form SelectOneByte();
Form SelectPortIO();
Form SelectLoadPointer();
Form SelectStackOp();

/// Stops the run when a prefix line (ES: CS: SS: DS: LOCK REP REPZ REPNZ) has
/// an operand: the prefix stands on its own line, before the instruction.
void RefusePrefixOperand();

/// True when the first operand is one of the twelve registers PUSH and POP
/// take in one byte.
bool IsStackRegister();

/// True when the first operand is a memory operand as PUSH and POP take it:
/// bracketed, or behind "BYTE " or "WORD ".
bool IsStackMemory();

}  // namespace kestral
