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

/// Pass 3, before the form is chosen, for a NearTransfer, ShortJump or
/// FarTransfer: a target that names a code label becomes its address; stops
/// with "Wrong usage of label" for another label in a near or short transfer.
void LookUpTransferTarget();

}  // namespace kestral
