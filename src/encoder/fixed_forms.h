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

}  // namespace kestral
