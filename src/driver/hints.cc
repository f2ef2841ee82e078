// One table of rows, each a trigger and the hint it gives, searched in order
// when an error is reported; the first row that fits gives the hint. A trigger
// is the start of the message and a word of the line, or a small test of its
// own where the hint names what the line holds.
#include "driver/hints.h"

#include <iterator>
#include <vector>

#include "core/assembly_state.h"
#include "core/hex_text.h"
#include "core/warnings.h"
#include "source/near_mnemonics.h"

namespace kestral {
namespace {

// The error and the line it stopped on.
struct Stop {
  std::string_view named;               // the text after the message's ": ", if any
  std::vector<std::string_view> words;  // the line's words, split at blanks and commas
  bool Has(std::string_view word) const {
    for (std::string_view w : words) {
      if (w == word) return true;
    }
    return false;
  }
};

std::string DoubleQuotes(const Stop& s) {
  if (!s.named.starts_with('"')) return "";
  return "strings and characters stand in single quotes: 'A', not \"A\"";
}

std::string MisspeltMnemonic(const Stop& s) {
  const std::string_view label = current.Fields.Label;
  if (label.empty() || label.data()[label.size()] == ':') return "";
  const std::string_view near = NearMnemonic(label);
  if (near.empty()) return "";
  return std::string(label) + " is read as a label, and " + std::string(s.named) +
         " as the instruction: did you mean " + std::string(near) + "?";
}

// The mnemonic itself misspelt, after a label (L: MVO AX,1).
std::string MisspeltInstruction(const Stop& s) {
  const std::string_view near = NearMnemonic(s.named);
  if (near.empty()) return "";
  return std::string(s.named) + " is no 8086 instruction: did you mean " + std::string(near) + "?";
}

// The instruction stands as the mnemonic, or first on the line, where it is
// read as a label (MOVZX AX,BL).
std::string LaterInstruction(const Stop& s) {
  std::string_view word = s.named;
  if (LaterProcessorOf(word).empty()) word = current.Fields.Label;
  const std::string_view later = LaterProcessorOf(word);
  if (later.empty()) return "";
  return std::string(word) + " is an instruction of the " + std::string(later) +
         ", not of the 8086; write it with 8086 instructions";
}

std::string ShiftCount(const Stop&) {
  const LineFields& f = current.Fields;
  return "the 8086 shifts by 1 or by CL: MOV CL," + f.SecondOperand + " then " +
         std::string(f.Mnemonic) + " " + f.FirstOperand + ",CL";
}

// A bracketed operand beside a number, without BYTE or WORD to give the size.
std::string SizeWord(const Stop&) {
  const LineFields& f = current.Fields;
  const auto number = [](std::string_view text) {
    return !text.empty() && (IsHexDigits(text.substr(text[0] == '-' ? 1 : 0)));
  };
  const bool memory_first = f.FirstOperand.starts_with('[') && number(f.SecondOperand);
  const bool memory_only =
      f.FirstOperand.starts_with('[') && f.SecondOperand.empty() && !f.HasComma;
  if (!memory_first && !memory_only) return "";
  const std::string rest = memory_first ? "," + f.SecondOperand : "";
  const std::string m(f.Mnemonic);
  return "say the size of the memory: " + m + " BYTE " + f.FirstOperand + rest + " or " + m +
         " WORD " + f.FirstOperand + rest;
}

std::string DefinedOnCommandLine(const Stop&) {
  const int at = state.Labels.Find(current.Fields.Label);
  if (at < 0 || static_cast<std::size_t>(at) >= state.CommandLineEquates) return "";
  return std::string(current.Fields.Label) + " is defined with -D on the command line too";
}

struct HintRow {
  std::string_view Message;          // the message begins so; "" for any
  std::string_view Word;             // a word of the line; "" for any
  std::string (*Make)(const Stop&);  // the hint, or "" when it does not fit; nullptr: Hint
  std::string_view Hint;
};

constexpr std::string_view kUnknown = "Unknown command: ";
constexpr std::string_view kUndefined = "Undefinied label: ";

// clang-format off
constexpr HintRow kHintList[] = {
    {kUnknown,   "ORG",     nullptr, "there is no ORG: a .COM program starts at 0100h by itself; leave the line out"},
    {kUnknown,   "SECTION", nullptr, "there are no sections: code and data stand in the order of the lines; leave the line out"},
    {kUnknown,   "SEGMENT", nullptr, "there are no sections: code and data stand in the order of the lines; leave the line out"},
    {kUnknown,   "BITS",    nullptr, "the code is always the 8086's 16-bit code: leave BITS out"},
    {kUnknown,   "CPU",     nullptr, "the instructions are always the 8086's: leave CPU out"},
    {kUnknown,   "TIMES",   nullptr, "there is no TIMES: DS 10 gives 10h zero bytes, and repeated items are written out (DB 1 1 1)"},
    {kUnknown,   "RESB",    nullptr, "room is reserved with DS: DS 10 gives 10h zero bytes"},
    {kUnknown,   "RESW",    nullptr, "room is reserved with DS, in bytes: RESW 8 is DS 10"},
    {kUnknown,   "INCBIN",  nullptr, "a file's bytes are taken with DBE NAME, the name without quotes"},
    {kUnknown,   "%DEFINE", nullptr, "an equate is NAME EQU TEXT, or -D NAME=TEXT on the command line"},
    {kUnknown,   "END",     nullptr, "the source ends with its last line: leave END out"},
    {"",         "PTR",     nullptr, "the size word stands alone before the brackets, without PTR: BYTE [BX], WORD [BX]"},
    {"",         "SHORT",   nullptr, "the short jump is JMPS NAME; JMP is always the near jump"},
    {kUndefined, "OFFSET",  nullptr, "the address of a label is OFFSET(NAME), in parentheses"},
    {kUndefined, "NEAR",    nullptr, "JMP and CALL are always near: leave NEAR out"},
    {kUndefined, "FAR",     nullptr, "the far jump and call are JMPF and CALLF: JMPF 1234:0100, CALLF [0200] through a far pointer"},
    {kUndefined, "",        DoubleQuotes,     ""},
    {kUnknown,   "",        LaterInstruction, ""},
    {kUnknown,   "",        MisspeltMnemonic, ""},
    {kUnknown,   "",        MisspeltInstruction, ""},
    {"Source should be one", "", ShiftCount, ""},
    {"Can't create code",    "", SizeWord, ""},
    {"Illigal combination",  "", SizeWord, ""},
    {"Duplicate label",      "", DefinedOnCommandLine, ""},
};
// clang-format on
static_assert(std::size(kHintList) == 24);

std::vector<std::string_view> WordsOf(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find_first_of(" ,", at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    if (stop > at) words.push_back(text.substr(at, stop - at));
    at = stop + 1;
  }
  return words;
}

}  // namespace

std::string HintFor(std::string_view message) {
  if (!state.SourceOpen || state.LineNumber == 0) return "";
  Stop stop{{}, WordsOf(current.Fields.LineText)};
  for (const HintRow& row : kHintList) {
    if (!message.starts_with(row.Message)) continue;
    if (!row.Word.empty() && !stop.Has(row.Word)) continue;
    // A source may name its labels PTR, SHORT or FAR, and then means them;
    // ORG in "ORG 100H" is read as a label, the mistake the hint is about.
    if (!row.Word.empty() && row.Message != kUnknown && state.Labels.Holds(row.Word)) continue;
    stop.named = message.substr(row.Message.size());
    if (row.Make == nullptr) return std::string(row.Hint);
    if (std::string hint = row.Make(stop); !hint.empty()) return hint;
  }
  return "";
}

std::string HintLine(const std::string& hint) {
  return state.GnuErrors ? SourcePlace() + ": note: " + hint : "Hint: " + hint;
}

}  // namespace kestral
