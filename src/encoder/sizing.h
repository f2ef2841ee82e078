// Pass 2 sizing: the number of bytes each statement will take, so that every
// label gets its address before pass 3 writes a byte.
#pragma once

#include <cstdint>

namespace kestral {

/// Adds the current statement's length to the LocationCounter; stops with
/// "Illigal combination" when a statement other than an Equate line fits no form.
void InstructionLength();

/// The length of the current statement in bytes (0 when it fits no form).
std::uint16_t StatementLength();

}  // namespace kestral
