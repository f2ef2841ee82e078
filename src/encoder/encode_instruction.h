// The encoder frame: one selection of the form per InstructionClass, from which
// pass 2 takes the length and pass 3 writes the bytes.
#pragma once

#include "encoder/form.h"

namespace kestral {

/// The form of the current statement, chosen by its class; an Equate line and
/// a statement that fits no form give an empty one. Stops the run for operands
/// that no form of the class takes in either pass.
Form SelectForm();

/// Pass 2: adds the current statement's length to the LocationCounter; stops
/// with "Illigal combination" when a statement other than an Equate line fits
/// no form. Writes the statement's code for pass 3 into `code` when given
/// (SettleForm), `first` and `second` the labels its operands name.
void InstructionLength(LabelUse first = {}, LabelUse second = {}, StatementCode* code = nullptr);

/// Pass 3: encodes the current statement; stops with "Can't create code" when a
/// statement other than an Equate line produced no byte.
void EncodeInstruction();

}  // namespace kestral
