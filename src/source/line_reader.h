// The line reader: reads one source line and splits it into label, mnemonic and
// two operands, with the comment removed and letters upper-cased outside
// quotes, and names the statement's InstructionClass.
#pragma once

#include <cstdint>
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

/// True when the line read last was the source's last.
bool SourceAtEnd();

/// What a split finds beside the fields: the statement's class and its row,
/// whether the line is the "-" line, and where in the line's text the operands
/// were taken from, unless something else was put in for them (an equate's
/// text, a character's code, a size word's blank).
struct LineKinds {
  InstructionClass klass = InstructionClass::Equate;
  const WordByteRow* row = nullptr;
  bool ends_output = false;
  bool first_replaced = false;
  bool second_replaced = false;
  std::uint8_t first_at = 0;
  std::uint8_t second_at = 0;
};

/// How a line is split: in pass 1 (`labels_only`) without what only the later
/// passes look at; with the equates put into the operands once the labels are
/// collected.
struct SplitMode {
  bool labels_only;
  bool labels_collected;
};

/// ReadSourceLine's splitting of a line already read from the source (at most
/// kLineLimit characters), into `fields` and `kinds` instead of the state: it
/// reads the equates and changes nothing else. The line may be read up to 15
/// bytes past its end.
void SplitLineInto(LineFields& fields, LineKinds& kinds, std::string_view line, SplitMode mode);

/// The state takes a split line's kinds.
void TakeLineKinds(const LineKinds& kinds);

/// Splits `line` (as read from the file) into the LineFields, exactly as
/// ReadSourceLine does after reading it.
void SplitSourceLine(std::string_view line);

}  // namespace kestral
