// The line reader: reads one source line and splits it into label, mnemonic and
// two operands, with the comment removed and letters upper-cased outside
// quotes, and names the statement's InstructionClass.
#pragma once

#include <string>
#include <string_view>

#include "core/assembly_state.h"

namespace kestral {

inline constexpr std::size_t kLineLimit = 255;

/// A copy of `text` with every letter a to z outside single quotes upper-cased.
std::string UpperCaseOutsideQuotes(std::string_view text);

/// Reads the next source line into the LineFields and sets the InstructionClass.
/// Stops with "String not closed" or "Unknown command: " and the mnemonic.
void ReadSourceLine();

}  // namespace kestral
