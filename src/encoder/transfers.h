// Jumps, calls, returns and interrupts. Targets are absolute addresses (a
// number, an equate or a code label's name) turned into displacements from the
// next instruction.
#pragma once

namespace kestral {

void EncodeNearTransfer();
void EncodeFarTransfer();
void EncodeShortJump();
void EncodeReturn();
void EncodeInterrupt();

/// Stops the run when a CALLF or JMPF operand fits neither of its forms: memory
/// operands must be bracketed, direct targets must read SEGMENT:OFFSET.
void CheckFarTarget();

}  // namespace kestral
