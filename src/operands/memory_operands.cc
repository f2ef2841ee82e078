// Inside the brackets, terms stand between "[", "+", "-" and "]". A register is
// a term that is exactly BX, BP, SI or DI; beside the registers there is at
// most one other term, the displacement, with its minus sign. An OFFSET( term always
// takes a 16-bit displacement, so pass 2 counts what pass 3 writes whatever the
// label's address turns out to be.
#include "operands/memory_operands.h"

#include <string>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "labels/operand_rewrites.h"
#include "operands/hex_numbers.h"
#include "output/emit.h"

namespace kestral {
namespace {

enum Register { kBX = 1, kBP = 2, kSI = 4, kDI = 8 };

int RegisterBit(std::string_view term) {
  if (term.size() != 2) return 0;
  if (term[0] == 'B') return term[1] == 'X' ? kBX : term[1] == 'P' ? kBP : 0;
  if (term[1] == 'I') return term[0] == 'S' ? kSI : term[0] == 'D' ? kDI : 0;
  return 0;
}

}  // namespace

std::string_view StripSizeWord(std::string_view text) {
  if (text.size() >= 5 && text[4] == ' ' &&
      (text.substr(0, 4) == "BYTE" || text.substr(0, 4) == "WORD")) {
    text.remove_prefix(5);
  }
  return text;
}

namespace {

// The bracket contents with every OFFSET(name) replaced by the label's address
// (labels/operand_rewrites.h). Sets `wide` when it replaced one, or when the
// label rewriting already did so for this operand.
std::string_view BracketContents(std::string_view text, bool& wide) {
  for (const std::string& resolved : state.OffsetOperands) {
    if (!resolved.empty() && resolved == text) wide = true;
  }
  std::string_view operand = StripSizeWord(text);
  if (operand.size() < 2 || operand.front() != '[' || operand.back() != ']') {
    ReportError("Memory operand not in brackets: " + std::string(text));
  }
  return ResolveOffsetTermsIn(operand.substr(1, operand.size() - 2), text, wide);
}

}  // namespace

bool IsBracketed(std::string_view text) {
  std::string_view operand = StripSizeWord(text);
  return operand.size() >= 2 && operand.front() == '[' && operand.back() == ']';
}

void AnalyseMemoryOperand(std::string_view text, std::uint8_t& address_code, bool wide) {
  const std::string_view inner = BracketContents(text, wide);

  // Split into terms; note the registers and where the first other term begins.
  int registers = 0;
  int register_count = 0;
  bool repeated = false;
  int number_count = 0;  // terms that are no register, empty ones aside
  std::size_t displacement_start = std::string::npos;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i < inner.size() && inner[i] != '+' && inner[i] != '-') continue;
    std::string_view term = inner.substr(start, i - start);
    bool after_minus = start > 0 && inner[start - 1] == '-';
    int bit = after_minus ? 0 : RegisterBit(term);
    if (bit != 0) {
      repeated |= (registers & bit) != 0;
      if ((registers & bit) == 0) ++register_count;
      registers |= bit;
    } else {
      if (!term.empty()) ++number_count;
      if (displacement_start == std::string::npos) {
        displacement_start = after_minus ? start - 1 : start;
      }
    }
    start = i + 1;
  }
  if (register_count > 2) ReportError("To many identifiers in adress");
  if (repeated || (registers & (kBX | kBP)) == (kBX | kBP) ||
      (registers & (kSI | kDI)) == (kSI | kDI)) {
    ReportError("Registers cannot be combined in address: " + std::string(text));
  }

  std::uint8_t rm;
  switch (registers) {
    case kBX | kSI: rm = 0; break;
    case kBX | kDI: rm = 1; break;
    case kBP | kSI: rm = 2; break;
    case kBP | kDI: rm = 3; break;
    case kSI: rm = 4; break;
    case kDI: rm = 5; break;
    case kBX: rm = 7; break;
    default: rm = 6; break;  // BP alone, or no register: a direct address
  }
  if (registers == 0) {
    address_code = 6;
    return;
  }
  // The displacement is one number: [BX+12+34] is not added up, and neither is
  // [0200+SI+4], which is [OFFSET(BUF)+SI+4] with BUF's address put in.
  if (number_count > 1) ReportError("More than one number in address: " + std::string(text));
  bool has_displacement = displacement_start != std::string::npos;
  if (!has_displacement && registers != kBP && !wide) {
    address_code = rm;
    return;
  }
  std::uint16_t value = 0;
  std::string_view displacement;
  if (has_displacement) {
    std::size_t end = inner.find('+', displacement_start);
    if (end == std::string::npos) end = inner.size();
    displacement = inner.substr(displacement_start, end - displacement_start);
    if (displacement.empty() || displacement == "-") {
      ReportError("Missing number in address: " + std::string(text));
    }
    value = ParseHexValue(displacement);
  }
  // [BP] has no form without a displacement: it is [BP+00].
  if (wide || (value >= 0x0080 && value <= 0xFF7F)) {
    address_code = static_cast<std::uint8_t>(0x80 | rm);
    state.Displacement = value;
  } else {
    address_code = static_cast<std::uint8_t>(0x40 | rm);
    state.Displacement = has_displacement ? ParseHexByte(displacement) : 0;
  }
}

void DisplacementLength(std::uint8_t address_code, std::uint16_t& length) {
  if (address_code == 6) length += 2;
  if (address_code >= 0x40) length += 1;
  if (address_code >= 0x80) length += 1;
}

void EmitDisplacement(std::uint8_t address_code, std::string_view text,
                      std::uint16_t displacement) {
  if (address_code == 6) {
    bool wide = false;
    EmitWord(ParseHexValue(BracketContents(text, wide)));
  } else if (address_code >= 0x40 && address_code <= 0x7F) {
    EmitByte(static_cast<std::uint8_t>(displacement & 0xFF));
  } else if (address_code >= 0x80) {
    EmitWord(displacement);
  }
}

}  // namespace kestral
