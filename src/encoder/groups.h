// The instructions of one operand whose operation stands in the ModRM's reg
// field: INC/DEC (FEh/FFh), NOT..IDIV (F6h/F7h) and the shifts and rotates
// (D0h to D3h).
#pragma once

#include "encoder/form.h"

namespace kestral {

Form SelectIncDec();
Form SelectUnaryGroup();
Form SelectShift();

}  // namespace kestral
