// Inside the brackets, terms stand between "[", "+", "-" and "]". A register is
// a term that is exactly BX, BP, SI or DI; the other terms, with their signs,
// add up to the displacement, an expression. An OFFSET( term always
// takes a 16-bit displacement, so pass 2 counts what pass 3 writes whatever the
// label's address turns out to be.
#include "operands/memory_operands.h"

#include <string>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "labels/operand_rewrites.h"
#include "core/hex_text.h"
#include "operands/expressions.h"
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

// The bracket contents as written, without the size word and the brackets;
// sets `wide` when the label rewriting put an OFFSET( term's address into this
// operand (labels/operand_rewrites.h).
std::string_view RawContents(std::string_view text, bool& wide) {
  for (const std::string& resolved : current.OffsetOperands) {
    if (!resolved.empty() && resolved == text) wide = true;
  }
  std::string_view operand = StripSizeWord(text);
  if (operand.size() < 2 || operand.front() != '[' || operand.back() != ']') {
    ReportError("Memory operand not in brackets: " + std::string(text));
  }
  return operand.substr(1, operand.size() - 2);
}

// The registers of an address and the text of its displacement.
struct AddressTerms {
  int registers = 0;
  int register_count = 0;
  bool repeated = false;
  int number_count = 0;  // terms that are no register, empty ones aside
  std::size_t displacement_start = std::string::npos;
};

void AddRegister(AddressTerms& terms, int bit) {
  terms.repeated |= (terms.registers & bit) != 0;
  if ((terms.registers & bit) == 0) ++terms.register_count;
  terms.registers |= bit;
}

// Terms stand between "+" and "-"; a register is a term that is exactly BX,
// BP, SI or DI, not after a "-".
AddressTerms SplitAtSigns(std::string_view inner) {
  AddressTerms terms;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= inner.size(); ++i) {
    if (i < inner.size() && inner[i] != '+' && inner[i] != '-') continue;
    std::string_view term = inner.substr(start, i - start);
    bool after_minus = start > 0 && inner[start - 1] == '-';
    int bit = after_minus ? 0 : RegisterBit(term);
    if (bit != 0) {
      AddRegister(terms, bit);
    } else {
      if (!term.empty()) ++terms.number_count;
      if (terms.displacement_start == std::string::npos) {
        terms.displacement_start = after_minus ? start - 1 : start;
      }
    }
    start = i + 1;
  }
  return terms;
}

// An address that the split at signs reads whole: one plain number beside the
// registers, or none, and nothing an expression would add.
bool ReadsAtSigns(std::string_view inner, const AddressTerms& terms) {
  for (char c : inner) {
    if (c == ' ' || c == '\t' || c == '(' || c == ')' || c == '\'' || c == '*' || c == '/') {
      return false;
    }
  }
  if (terms.registers == 0) return true;  // a direct address is read as it is written
  if (terms.number_count > 1) return false;
  if (terms.displacement_start == std::string::npos) return true;
  std::string_view displacement = inner.substr(terms.displacement_start);
  displacement = displacement.substr(0, displacement.find('+'));
  return displacement.empty() || displacement == "-" || IsPlainNumber(displacement) ||
         IsPlainNumber(EquateText(displacement));
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The registers of `inner` and the expression of everything else, for an
// address with blanks, parentheses, products or more than one number:
// [BX + 2*3 + SI - 1] is BX, SI and +2*3-1. A "+" or "-" splits the terms
// where it follows a term, at the outermost level.
AddressTerms SplitExpression(std::string_view inner, std::string& expression) {
  AddressTerms terms;
  expression.clear();
  int depth = 0;
  bool quoted = false;
  bool after_term = false;  // the last character seen closes a term
  char sign = '+';
  std::size_t start = 0;
  auto take = [&](std::size_t end) {
    const std::string_view term = TrimBlanks(inner.substr(start, end - start));
    const int bit = sign == '+' ? RegisterBit(term) : 0;
    if (bit != 0) {
      AddRegister(terms, bit);
    } else {
      if (!term.empty()) ++terms.number_count;
      if (sign == '-' || !expression.empty()) expression.push_back(sign);
      expression.append(term);
    }
  };
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '\'') quoted = !quoted;
    if (quoted || c == '\'') {
      after_term = true;
      continue;
    }
    if (c == ' ' || c == '\t') continue;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (depth == 0 && (c == '+' || c == '-') && after_term) {
      take(i);
      sign = c;
      start = i + 1;
      after_term = false;
      continue;
    }
    after_term = c != '+' && c != '-' && c != '*' && c != '/' && c != '(';
  }
  take(inner.size());
  return terms;
}

}  // namespace

bool IsBracketed(std::string_view text) {
  std::string_view operand = StripSizeWord(text);
  return operand.size() >= 2 && operand.front() == '[' && operand.back() == ']';
}

void AnalyseMemoryOperand(std::string_view text, std::uint8_t& address_code, bool wide) {
  const std::string_view raw = RawContents(text, wide);
  const bool left_to_text = current.LeftToText;
  current.AddressLabel = {};
  const std::string_view inner = ResolveOffsetTermsIn(raw, text, wide);
  AddressTerms terms = SplitAtSigns(inner);
  static std::string expression;
  const bool at_signs = ReadsAtSigns(inner, terms);
  if (!at_signs) terms = SplitExpression(raw, expression);
  const int registers = terms.registers;
  if (terms.register_count > 2) ReportError("To many identifiers in adress");
  if (terms.repeated || (registers & (kBX | kBP)) == (kBX | kBP) ||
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
    if (current.AddressLabel.how != LabelUse::How::kNone && inner == "FFFF") {
      current.LeftToText = left_to_text;
    }
    address_code = 6;
    return;
  }
  std::uint16_t value = 0;
  bool has_displacement = false;
  if (at_signs) {
    has_displacement = terms.displacement_start != std::string::npos;
    if (has_displacement) {
      std::string_view displacement = inner.substr(terms.displacement_start);
      displacement = displacement.substr(0, displacement.find('+'));
      if (displacement.empty() || displacement == "-") {
        ReportError("Missing number in address: " + std::string(text));
      }
      // Pass 2's one OFFSET( term standing alone beside the registers, or alone
      // in the brackets, is the label's address in pass 3: the statement's
      // code can keep the label.
      if (current.AddressLabel.how != LabelUse::How::kNone && displacement == "FFFF") {
        current.LeftToText = left_to_text;
      }
      value = ParseHexValue(displacement);
    }
  } else {
    // The displacement is the sum of every term beside the registers:
    // [BX+12+34] is [BX+46], [OFFSET(BUF)+SI+4] the address of BUF plus 4.
    has_displacement = terms.number_count > 0;
    if (has_displacement) value = EvaluateExpression(expression, false, &wide);
  }
  if (!has_displacement && registers != kBP && !wide) {
    address_code = rm;
    return;
  }
  // [BP] has no form without a displacement: it is [BP+00].
  if (wide || (value >= 0x0080 && value <= 0xFF7F)) {
    address_code = static_cast<std::uint8_t>(0x80 | rm);
    current.Displacement = value;
  } else {
    address_code = static_cast<std::uint8_t>(0x40 | rm);
    current.Displacement = static_cast<std::uint8_t>(value & 0xFF);
  }
}

void DisplacementLength(std::uint8_t address_code, std::uint16_t& length) {
  if (address_code == 6) length += 2;
  if (address_code >= 0x40) length += 1;
  if (address_code >= 0x80) length += 1;
}

std::uint16_t DirectAddress(std::string_view text) {
  bool wide = false;
  const std::string_view raw = RawContents(text, wide);
  const std::string_view inner = ResolveOffsetTermsIn(raw, text, wide);
  if (IsPlainNumber(EquateText(inner))) return ParseHexValue(inner);
  // A data label alone in the brackets is the memory there, as its bare name is.
  LabelKind kind;
  const int at = state.Labels.Find(raw, kind);
  if (at >= 0 && (kind == LabelKind::ByteData || kind == LabelKind::WordData)) {
    current.AddressLabel = KeptLabelUse(at, LabelUse::How::kMemory);  // for the statement's code
    return state.Labels[static_cast<std::size_t>(at)].address;
  }
  // An expression reads its OFFSET( terms itself: an address put in as digits
  // must not be taken for a label of that name.
  return EvaluateExpression(raw);
}

void EmitDisplacement(std::uint8_t address_code, std::uint16_t value) {
  if (address_code == 6 || address_code >= 0x80) {
    EmitWord(value);
  } else if (address_code >= 0x40) {
    EmitByte(static_cast<std::uint8_t>(value & 0xFF));
  }
}

}  // namespace kestral
