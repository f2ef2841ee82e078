// The fixed knowledge of the 8086 instruction set: mnemonics, opcode bytes and
// register names. Each table is a constant list of rows in a fixed order; in a
// register table the row index is the register's number in the encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kestral {

struct WordByteRow {
  std::string_view Word;
  std::uint8_t Byte;
};

// clang-format off

/// Base opcodes of the two-operand instructions (byte destination, byte register
/// source); for ADD to CMP also the operation number times 8.
inline constexpr WordByteRow AluTable[] = {
    {"ADD", 0x00}, {"OR",  0x08}, {"ADC", 0x10}, {"SBB",  0x18}, {"AND", 0x20},
    {"SUB", 0x28}, {"XOR", 0x30}, {"CMP", 0x38}, {"TEST", 0x84}, {"MOV", 0x88},
};

/// Instructions without operands and the prefixes; the byte is the instruction.
inline constexpr WordByteRow OneByteTable[] = {
    {"ES:",   0x26}, {"DAA",   0x27}, {"CS:",   0x2E}, {"DAS",   0x2F}, {"SS:",   0x36},
    {"AAA",   0x37}, {"DS:",   0x3E}, {"AAS",   0x3F}, {"NOP",   0x90}, {"CBW",   0x98},
    {"CWD",   0x99}, {"WAIT",  0x9B}, {"PUSHF", 0x9C}, {"POPF",  0x9D}, {"SAHF",  0x9E},
    {"LAHF",  0x9F},
    {"MOVSB", 0xA4}, {"MOVSW", 0xA5}, {"CMPSB", 0xA6}, {"CMPSW", 0xA7}, {"STOSB", 0xAA},
    {"STOSW", 0xAB}, {"LODSB", 0xAC}, {"LODSW", 0xAD}, {"SCASB", 0xAE}, {"SCASW", 0xAF},
    {"INTO",  0xCE}, {"IRET",  0xCF}, {"XLAT",  0xD7},
    {"LOCK",  0xF0}, {"REP",   0xF3}, {"REPNZ", 0xF2}, {"REPZ",  0xF3}, {"HLT",   0xF4},
    {"CMC",   0xF5}, {"CLC",   0xF8}, {"STC",   0xF9}, {"CLI",   0xFA}, {"STI",   0xFB},
    {"CLD",   0xFC}, {"STD",   0xFD},
    {"REPE",  0xF3}, {"REPNE", 0xF2},  // the other names of REPZ and REPNZ
};

/// Jumps with one opcode byte and an 8-bit relative displacement.
inline constexpr WordByteRow ShortJumpTable[] = {
    {"JBE",  0x76}, {"JNA",  0x76}, {"JB",   0x72}, {"JC",   0x72}, {"JNAE", 0x72},
    {"JO",   0x70}, {"JNO",  0x71}, {"JNB",  0x73}, {"JAE",  0x73}, {"JNC",  0x73},
    {"JZ",   0x74},
    {"JE",   0x74}, {"JNZ",  0x75}, {"JNE",  0x75}, {"JA",   0x77}, {"JNBE", 0x77},
    {"JS",   0x78}, {"JNS",  0x79}, {"JPE",  0x7A}, {"JP",   0x7A}, {"JPO",  0x7B},
    {"JNP",  0x7B},
    {"JL",   0x7C}, {"JNGE", 0x7C}, {"JGE",  0x7D}, {"JNL",  0x7D}, {"JLE",  0x7E},
    {"JNG",  0x7E}, {"JG",   0x7F}, {"JNLE", 0x7F}, {"LOOPNZ", 0xE0}, {"LOOPZ", 0xE1},
    {"LOOP", 0xE2}, {"JCXZ", 0xE3}, {"JMPS", 0xEB},
    {"LOOPNE", 0xE0}, {"LOOPE", 0xE1},  // the other names of LOOPNZ and LOOPZ
};

inline constexpr std::string_view DataDirectiveNames[] = {"DB", "DBE", "DS", "DW", "DWE"};

/// The reg field (times 8) of the F6h/F7h group.
inline constexpr WordByteRow UnaryGroupTable[] = {
    {"NOT", 0x10}, {"NEG", 0x18}, {"MUL", 0x20}, {"IMUL", 0x28}, {"DIV", 0x30}, {"IDIV", 0x38},
};

/// The reg field (times 8) of the shift and rotate group D0h to D3h. SAL is
/// SHL (reg 4), as the 8086 manuals encode it; reg 6 has no row.
inline constexpr WordByteRow ShiftTable[] = {
    {"ROL", 0x00}, {"ROR", 0x08}, {"RCL", 0x10}, {"RCR", 0x18},
    {"SHL", 0x20}, {"SHR", 0x28}, {"SAR", 0x38}, {"SAL", 0x20},
};

/// The opcodes of the instructions that take a word register and a memory
/// operand: LDS and LES load a far pointer, LEA the operand's offset.
inline constexpr WordByteRow LoadPointerTable[] = {
    {"LDS", 0xC5}, {"LES", 0xC4}, {"LEA", 0x8D},
};

inline constexpr std::string_view ByteRegisterNames[] = {"AL", "CL", "DL", "BL",
                                                         "AH", "CH", "DH", "BH"};
inline constexpr std::string_view WordRegisterNames[] = {"AX", "CX", "DX", "BX",
                                                         "SP", "BP", "SI", "DI"};
inline constexpr std::string_view SegmentRegisterNames[] = {"ES", "CS", "SS", "DS"};
/// Registers with a one-byte PUSH and POP: word registers 0-7, then ES CS SS DS as 8-11.
inline constexpr std::string_view StackRegisterNames[] = {"AX", "CX", "DX", "BX", "SP", "BP",
                                                          "SI", "DI", "ES", "CS", "SS", "DS"};

/// Every word that counts as a mnemonic when it begins a line; the order does not matter.
inline constexpr std::string_view MnemonicList[] = {
    "AAA",   "AAD",   "AAM",    "AAS",   "ADC",   "ADD",   "AND",   "CALL",  "CBW",   "CLC",
    "CLD",   "CLI",   "CMC",    "CMP",   "CMPSB", "CMPSW", "CWD",   "DAA",   "DAS",   "DEC",
    "DIV",   "ESC",   "HLT",    "IDIV",  "IMUL",  "IN",    "INC",   "INT",   "INTO",  "IRET",
    "JA",    "JAE",   "JB",     "JBE",   "JC",    "JCXZ",  "JE",    "JG",    "JGE",   "JL",
    "JLE",   "JMP",   "JNA",    "JNAE",  "JNB",   "JNBE",  "JNC",   "JNE",   "JNG",   "JNGE",
    "JNL",   "JNLE",  "JNO",    "JNP",   "JNS",   "JNZ",   "JO",    "JP",    "JPE",   "JPO",
    "JS",    "JZ",    "LAHF",   "LDS",   "LEA",   "LES",   "LOCK",  "LODSB", "LODSW", "LOOP",
    "LOOPE", "LOOPNE", "LOOPNZ", "LOOPZ", "MOV",  "MOVSB", "MOVSW", "MUL",   "NEG",   "NOP",
    "NOT",   "OR",    "OUT",    "POP",   "POPF",  "PUSH",  "PUSHF", "RCL",   "RCR",   "REP",
    "REPE",  "REPNE", "REPNZ",  "REPZ",  "RET",   "ROL",   "ROR",   "SAHF",  "SAL",   "SAR",
    "SBB",   "SCASB", "SCASW",  "SHL",   "SHR",   "STC",   "STD",   "STI",   "STOSB", "STOSW",
    "SUB",   "TEST",  "WAIT",   "XCHG",  "XLAT",  "XOR",   "JMPS",  "JMPF",  "CALLF", "DB",
    "DW",    "DBE",   "DWE",    "DS",    "ES:",   "CS:",   "SS:",   "DS:",   "RETF",
};

// clang-format on

static_assert(std::size(AluTable) == 10);
static_assert(std::size(OneByteTable) == 43);
static_assert(std::size(ShortJumpTable) == 37);
static_assert(std::size(DataDirectiveNames) == 5);
static_assert(std::size(UnaryGroupTable) == 6);
static_assert(std::size(ShiftTable) == 8);
static_assert(std::size(LoadPointerTable) == 3);
static_assert(std::size(StackRegisterNames) == 12);
static_assert(std::size(MnemonicList) == 129);

/// The segment override byte of a segment register's number: 26h + 8 * number.
constexpr std::uint8_t SegmentOverrideByte(int number) {
  return static_cast<std::uint8_t>(0x26 + 8 * number);
}

/// The segment register's number of a segment override byte.
constexpr int SegmentRegisterNumberOf(std::uint8_t override_byte) {
  return (override_byte - 0x26) / 8;
}

/// True for the bytes of OneByteTable that are prefixes: the segment
/// overrides, LOCK, REPNZ and REPZ.
constexpr bool IsPrefixByte(std::uint8_t byte) {
  return byte == 0x26 || byte == 0x2E || byte == 0x36 || byte == 0x3E || byte == 0xF0 ||
         byte == 0xF2 || byte == 0xF3;
}

template <std::size_t N>
constexpr bool NoWordTwice(const WordByteRow (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (rows[i].Word == rows[j].Word) return false;
  return true;
}
template <std::size_t N>
constexpr bool NoWordTwice(const std::string_view (&words)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (words[i] == words[j]) return false;
  return true;
}
static_assert(NoWordTwice(AluTable) && NoWordTwice(OneByteTable) && NoWordTwice(ShortJumpTable));
static_assert(NoWordTwice(UnaryGroupTable) && NoWordTwice(ShiftTable) &&
              NoWordTwice(LoadPointerTable));
static_assert(NoWordTwice(MnemonicList));

/// True when the words are equal; the length and the first character, which
/// tell most table words apart, are compared before the whole text.
constexpr bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || a[0] == b[0]) && a == b;
}

/// True when `text` begins with `prefix`.
constexpr bool BeginsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

/// True when "OFFSET(" stands anywhere in `text`. Most operands hold no "(", so
/// the search is for that and then for the word before it.
constexpr bool ContainsOffsetTerm(std::string_view text) {
  for (std::size_t at = 6; at < text.size(); ++at) {
    if (text[at] == '(' && text.substr(at - 6, 6) == "OFFSET") return true;
  }
  return false;
}

/// The row of `rows` whose word equals `word`, searching from the first, or nullptr.
template <std::size_t N>
constexpr const WordByteRow* FindRow(const WordByteRow (&rows)[N], std::string_view word) {
  for (const WordByteRow& row : rows)
    if (SameWord(row.Word, word)) return &row;
  return nullptr;
}

/// The same, taking `hint` when it is that row: the line reader notes the row of
/// the line's mnemonic, so the encoder need not search the table again.
template <std::size_t N>
const WordByteRow* FindRow(const WordByteRow (&rows)[N], std::string_view word,
                           const WordByteRow* hint) {
  const std::less<const WordByteRow*> before;
  if (hint != nullptr && !before(hint, rows) && before(hint, rows + N) &&
      hint->Word.size() == word.size()) {
    // A mnemonic is a few characters: compared here, without a call.
    std::size_t i = 0;
    while (i < word.size() && hint->Word[i] == word[i]) ++i;
    if (i == word.size()) return hint;
  }
  return FindRow(rows, word);
}

/// The index of `word` in `words`, or -1.
template <std::size_t N>
constexpr int FindWord(const std::string_view (&words)[N], std::string_view word) {
  for (std::size_t i = 0; i < N; ++i)
    if (SameWord(words[i], word)) return static_cast<int>(i);
  return -1;
}

}  // namespace kestral
