// Jumps, calls, returns and interrupts. Targets are absolute addresses (a
// number, an equate or a code label's name) turned into displacements from the
// next instruction.
#pragma once

#include "encoder/form.h"

namespace kestral {

Form SelectNearTransfer();
Form SelectFarTransfer();
Form SelectShortJump();
Form SelectReturn();
Form SelectInterrupt();

}  // namespace kestral
