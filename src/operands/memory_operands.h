// Memory operands: "[" registers and a displacement joined by "+" "]", behind an
// optional "BYTE " or "WORD ". The analysis gives the ModRM byte with reg field
// 0 (the AddressCode) and the displacement, and counts and writes its bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestral {

/// Analyses a memory operand: sets `address_code` and, when it carries a
/// displacement (mod 01 or 10), state.Displacement. With `wide` every register
/// form takes a 16-bit displacement. Stops the run on a malformed operand.
void AnalyseMemoryOperand(std::string_view text, std::uint8_t& address_code, bool wide = false);

/// What the analysis looks at beside the operand: the pass (OFFSET( terms are
/// FFFF in pass 2), the OFFSET( operands the label rewriting kept, and room
/// for bracket contents with a term replaced.
struct MemoryOperandContext {
  int pass;
  const std::array<std::string, 2>& offset_operands;
  std::string& room;
};

/// What AnalyseMemoryOperand gives: the address code and, with
/// `sets_displacement`, the displacement.
struct MemoryOperandAnalysis {
  std::uint8_t address_code = 0;
  bool sets_displacement = false;
  std::uint16_t displacement = 0;
};

/// The analysis for an operand that is not the state's (a line read ahead,
/// on a thread beside the pass); it only reads the label table.
MemoryOperandAnalysis AnalyseMemoryOperandOf(std::string_view text, bool wide,
                                             const MemoryOperandContext& context);

/// The direct address that EmitDisplacement writes for address code 6.
std::uint16_t DirectAddressOf(std::string_view text, const MemoryOperandContext& context);

/// What was worked out ahead for one of the current line's operands, which
/// the analysis and EmitDisplacement then take instead of working it out.
/// `text` is the state's operand itself: a hint holds for that text only.
struct MemoryOperandHint {
  std::string_view text;
  bool wide = false;
  bool analysed = false;  // `analysis` holds, for `wide`
  MemoryOperandAnalysis analysis;
  bool has_direct = false;  // `direct` holds
  std::uint16_t direct = 0;
};

/// The hints for the line just taken (none: count 0); they stay valid until
/// the next call.
void SetMemoryOperandHints(const MemoryOperandHint* hints, std::size_t count);

/// Adds the displacement bytes of `address_code` to `length`: 2 for a direct
/// address, 1 for mod 01, 2 for mod 10.
void DisplacementLength(std::uint8_t address_code, std::uint16_t& length);

/// Writes the displacement bytes of `address_code`; a direct address is read
/// again from the bracket contents of `text`.
void EmitDisplacement(std::uint8_t address_code, std::string_view text,
                      std::uint16_t displacement);

/// True when `pattern` stands in `text` at a start position from 1 to the text's
/// length minus the pattern's length (a pattern at the very end is not found).
bool ContainsText(std::string_view text, std::string_view pattern);

/// `text` without a leading "BYTE " or "WORD ".
std::string_view StripSizeWord(std::string_view text);

/// True when `text`, after an optional "BYTE " or "WORD ", is bracketed.
bool IsBracketed(std::string_view text);

}  // namespace kestral
