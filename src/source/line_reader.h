// The line reader: reads one source line and splits it into label, mnemonic and
// two operands, with the comment removed and letters upper-cased outside
// quotes, and names the statement's InstructionClass.
#pragma once

#include <string>
#include <string_view>

#include "assembly_state.h"

namespace kestral {

inline constexpr std::size_t kLineLimit = 255;

/// A copy of `text` with every letter a to z outside single quotes upper-cased.
std::string UpperCaseOutsideQuotes(std::string_view text);

/// True when `word` is one of the 128 words that begin a statement.
bool IsMnemonic(std::string_view word);

/// Reads the next source line into the LineFields and sets the InstructionClass.
/// Stops with "String not closed" or "Unknown command: " and the mnemonic.
void ReadSourceLine();

/// Splits `line` (as read from the file) into the LineFields, exactly as
/// ReadSourceLine does after reading it.
void SplitSourceLine(std::string_view line);

}  // namespace kestral
