// One line, in order: the "-" line, the comment (quotes paired from the right),
// upper-casing, label and mnemonic, the operands split at the first comma
// outside quotes, equates, the character literal, "BYTE[" and "WORD[", and the
// class. Fields are reused strings, so a line costs no allocation.
#include "source/line_reader.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "assembly_state.h"
#include "driver/emission.h"
#include "driver/error_report.h"
#include "platform/console.h"
#include "source/tables.h"

namespace kestral {
namespace {

constexpr std::uint8_t kNoClass = 0xFF;

// Mnemonic lookups happen once or twice per line, so the tables' words are put
// into a small hash table of packed words once, at the first use.
struct MnemonicInfo {
  std::uint64_t key = 0;
  bool listed = false;             // in the MnemonicList
  std::uint8_t klass = kNoClass;   // InstructionClass, or none
};

// Words of up to six characters; the length goes into the top byte so that a
// word holding a zero byte never packs like a shorter one.
std::uint64_t PackWord(std::string_view word) {
  std::uint64_t key = 0;
  const std::size_t n = word.size();
  if (std::endian::native == std::endian::little && n >= 4 && n <= 8) {
    // The first four and the last four characters; where they overlap, the
    // same character lands on the same place twice.
    std::uint32_t head, tail;
    std::memcpy(&head, word.data(), 4);
    std::memcpy(&tail, word.data() + n - 4, 4);
    key = head | (std::uint64_t{tail} << (8 * (n - 4)));
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      key |= std::uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
    }
  }
  return key | (static_cast<std::uint64_t>(n) << 56);
}

class MnemonicIndex {
 public:
  MnemonicIndex() {
    for (std::string_view word : MnemonicList) At(word).listed = true;
    // Class sets in the order of the class test; they are disjoint.
    for (const auto& row : AluTable) SetClass(row.Word, InstructionClass::TwoOperand);
    for (std::string_view word : DataDirectiveNames) SetClass(word, InstructionClass::DataDirective);
    for (const auto& row : OneByteTable) SetClass(row.Word, InstructionClass::OneByte);
    SetClass("PUSH", InstructionClass::StackOp);
    SetClass("POP", InstructionClass::StackOp);
    SetClass("RET", InstructionClass::Return);
    for (const auto& row : ShortJumpTable) SetClass(row.Word, InstructionClass::ShortJump);
    SetClass("EQU", InstructionClass::Equate);
    SetClass("INT", InstructionClass::Interrupt);
    SetClass("CALL", InstructionClass::NearTransfer);
    SetClass("JMP", InstructionClass::NearTransfer);
    SetClass("CALLF", InstructionClass::FarTransfer);
    SetClass("JMPF", InstructionClass::FarTransfer);
    for (const auto& row : UnaryGroupTable) SetClass(row.Word, InstructionClass::UnaryGroup);
    SetClass("INC", InstructionClass::IncDec);
    SetClass("DEC", InstructionClass::IncDec);
    SetClass("IN", InstructionClass::PortIO);
    SetClass("OUT", InstructionClass::PortIO);
    for (const auto& row : ShiftTable) SetClass(row.Word, InstructionClass::Shift);
    SetClass("AAD", InstructionClass::AsciiAdjust);
    SetClass("AAM", InstructionClass::AsciiAdjust);
    SetClass("LDS", InstructionClass::LoadPointer);
  }

  const MnemonicInfo* Find(std::string_view word) const {
    if (word.empty() || word.size() > 6) return nullptr;
    std::uint64_t key = PackWord(word);
    for (std::size_t slot = Hash(key);; slot = (slot + 1) & kMask) {
      if (slots_[slot].key == key) return &slots_[slot];
      if (slots_[slot].key == 0) return nullptr;
    }
  }

 private:
  static constexpr std::size_t kSize = 512;
  static constexpr std::size_t kMask = kSize - 1;
  static std::size_t Hash(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 55) & kMask;
  }
  MnemonicInfo& At(std::string_view word) {
    std::uint64_t key = PackWord(word);
    for (std::size_t slot = Hash(key);; slot = (slot + 1) & kMask) {
      if (slots_[slot].key == key || slots_[slot].key == 0) {
        slots_[slot].key = key;
        return slots_[slot];
      }
    }
  }
  void SetClass(std::string_view word, InstructionClass klass) {
    At(word).klass = static_cast<std::uint8_t>(klass);
  }
  std::array<MnemonicInfo, kSize> slots_{};
};

const MnemonicIndex& Mnemonics() {
  static const MnemonicIndex index;
  return index;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Past blanks and tabs, eight characters at a time: in each lane, bit 7 of
// ((x & 7Fh) + 7Fh) | x is set exactly when x is not zero, so a lane that is
// neither XOR is the first character that is no blank.
inline std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  // Mostly there is one blank or tab, or none.
  if (at >= text.size() || !IsBlank(text[at])) return at;
  if (++at >= text.size() || !IsBlank(text[at])) return at;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t v;
      std::memcpy(&v, text.data() + at, 8);
      std::uint64_t blank = v ^ (kOnes * ' '), tab = v ^ (kOnes * '\t');
      std::uint64_t other = (((blank & kLow7) + kLow7) | blank) & (((tab & kLow7) + kLow7) | tab);
      other &= ~kLow7;
      if (other != 0) return at + static_cast<std::size_t>(std::countr_zero(other)) / 8;
    }
  }
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// The next blank or tab, eight characters at a time: a byte equal to either
// makes its lane of one XOR zero, and the lowest flagged lane is the first.
inline std::size_t WordEnd(std::string_view text, std::size_t at) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    for (; at + 8 <= text.size(); at += 8) {
      std::uint64_t v;
      std::memcpy(&v, text.data() + at, 8);
      std::uint64_t blank = v ^ (kOnes * ' '), tab = v ^ (kOnes * '\t');
      std::uint64_t hit = (((blank - kOnes) & ~blank) | ((tab - kOnes) & ~tab)) & kHigh;
      if (hit != 0) return at + static_cast<std::size_t>(std::countr_zero(hit)) / 8;
    }
  }
  while (at < text.size() && !IsBlank(text[at])) ++at;
  return at;
}

void UpperCaseInPlace(std::string& text) {
  bool quoted = false;
  for (char& c : text) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// The same for a text without quotes, which most lines are, eight letters at a
// time: in each byte below 80h, bit 7 of (byte + 80h - 'a') says ">= a" and bit
// 7 of (byte + 7Fh - 'z') says "> z"; where the first is set and the second not,
// the 20h bit is taken off.
inline void UpperCaseEight(char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  std::uint64_t low7 = v & ~kHigh;
  std::uint64_t from_a = low7 + kOnes * (0x80 - 'a');
  std::uint64_t past_z = low7 + kOnes * (0x7F - 'z');
  std::uint64_t lower = (from_a ^ past_z) & ~v & kHigh;
  v ^= lower >> 2;
  std::memcpy(p, &v, 8);
}

void UpperCaseAll(std::string& text) {
  char* p = text.data();
  std::size_t n = text.size();
  if (n >= 8) {
    for (std::size_t at = 0; at + 8 <= n; at += 8) UpperCaseEight(p + at);
    // The last eight again: a letter already upper-cased stays as it is.
    if (n % 8 != 0) UpperCaseEight(p + n - 8);
    return;
  }
  for (; n > 0; ++p, --n) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - ('a' - 'A'));
  }
}

// Quotes are paired from the right-hand end; the cut that stays is the one at
// the leftmost semicolon outside every pair. Quotes in the comment count too.
void RemoveComment(std::string& text) {
  std::size_t pos = text.size();  // one past the character looked at
  while (pos >= 1) {
    if (text[pos - 1] == '\'') {
      --pos;
      while (pos >= 1 && text[pos - 1] != '\'') --pos;
      if (pos == 0) ReportError("String not closed");
    }
    if (text[pos - 1] == ';') text.resize(pos - 1);
    --pos;
  }
}

// A field takes its text by append: it was emptied, and its room is kept from
// line to line, so no line allocates.
inline void Store(std::string& field, std::string_view text) { field.append(text); }

void ReplaceOperand(std::string& operand, std::string_view text) { operand.assign(text); }

inline void SubstituteEquate(std::string& operand) {
  std::string_view replaced = state.Labels.SubstituteEquates(operand);
  if (replaced.data() != operand.data()) ReplaceOperand(operand, replaced);
}

void InsertBlankAfterSizeWord(std::string& operand) { operand.insert(4, 1, ' '); }

inline void WidenSizeWords(std::string& operand) {
  if (operand.size() < 5 || operand[4] != '[') return;
  const char* p = operand.data();
  bool byte = p[0] == 'B' && p[1] == 'Y' && p[2] == 'T' && p[3] == 'E';
  bool word = p[0] == 'W' && p[1] == 'O' && p[2] == 'R' && p[3] == 'D';
  if (byte || word) InsertBlankAfterSizeWord(operand);
}

}  // namespace

std::string UpperCaseOutsideQuotes(std::string_view text) {
  std::string result(text);
  UpperCaseInPlace(result);
  return result;
}

bool IsMnemonic(std::string_view word) {
  const MnemonicInfo* info = Mnemonics().Find(word);
  return info != nullptr && info->listed;
}

namespace {

// The whole split, or with `labels_only` (pass 1, which takes only the labels)
// without the operands of a line that has no quote and is no EQU: the steps
// left out can stop no such line and change nothing pass 1 looks at.
void Split(std::string_view line, bool labels_only) {
  LineFields& f = state.Fields;
  f.Label.clear();
  f.Mnemonic.clear();
  f.SecondOperand.clear();
  f.FirstOperand.clear();
  f.LineText.clear();
  state.Class = InstructionClass::Equate;
  if (line.size() > kLineLimit) line = line.substr(0, kLineLimit);

  if (line.size() == 1 && line[0] == '-') {
    state.OutputEnabled = false;
    return;
  }
  if (line.empty()) return;
  // Without a quote the comment starts at the first semicolon and every letter
  // is upper-cased; the pairing of quotes is needed only when there is one.
  const bool has_quote = std::memchr(line.data(), '\'', line.size()) != nullptr;
  if (has_quote) {
    Store(f.LineText, line);
    RemoveComment(f.LineText);
    UpperCaseInPlace(f.LineText);
  } else {
    const void* semicolon = std::memchr(line.data(), ';', line.size());
    std::size_t kept =
        semicolon == nullptr
            ? line.size()
            : static_cast<std::size_t>(static_cast<const char*>(semicolon) - line.data());
    if (kept == 0) return;
    Store(f.LineText, std::string_view(line.data(), kept));
    UpperCaseAll(f.LineText);
  }
  if (f.LineText.empty()) return;
  const std::string_view text = f.LineText;
  const char* base = text.data();

  std::size_t at = SkipBlanks(text, 0);
  std::size_t end = WordEnd(text, at);
  std::string_view word(base + at, end - at);
  std::string_view label;
  // A colon before the last character joins a label to the mnemonic: START:MOV.
  if (word.size() >= 2) {
    for (std::size_t i = word.size() - 1; i-- > 0;) {
      if (word[i] == ':') {
        label = std::string_view(word.data(), i);
        word.remove_prefix(i + 1);
        break;
      }
    }
  }
  const MnemonicInfo* info = Mnemonics().Find(word);
  if (info == nullptr || !info->listed) {
    label = word;
    if (!label.empty() && label.back() == ':') label.remove_suffix(1);
    at = SkipBlanks(text, end);
    end = WordEnd(text, at);
    word = std::string_view(base + at, end - at);
    info = Mnemonics().Find(word);
  }
  if (!label.empty()) Store(f.Label, label);
  if (word.empty()) return;
  Store(f.Mnemonic, word);
  const bool equate = word.size() == 3 && word[0] == 'E' && word[1] == 'Q' && word[2] == 'U';
  if (labels_only && !has_quote && !equate) {
    if (info == nullptr || info->klass == kNoClass) ReportError("Unknown command: " + f.Mnemonic);
    state.Class = static_cast<InstructionClass>(info->klass);
    return;
  }

  // The operands: up to the first comma outside quotes, and everything after it.
  std::size_t start = SkipBlanks(text, end);
  std::size_t scan = text.size();
  if (!has_quote) {
    if (const void* comma = std::memchr(base + start, ',', text.size() - start)) {
      scan = static_cast<std::size_t>(static_cast<const char*>(comma) - base);
    }
  } else {
    for (scan = start; scan < text.size() && text[scan] != ','; ++scan) {
      if (text[scan] == '\'') {
        std::size_t close = text.find('\'', scan + 1);
        if (close == std::string_view::npos) ReportError("String not closed");
        scan = close;
      }
    }
  }
  if (scan > start) Store(f.FirstOperand, std::string_view(base + start, scan - start));
  if (scan + 1 < text.size())
    Store(f.SecondOperand, std::string_view(base + scan + 1, text.size() - scan - 1));

  if (state.LabelsCollected) {
    SubstituteEquate(f.SecondOperand);
    SubstituteEquate(f.FirstOperand);
  }
  // A quoted character as the source is its code: 'A' becomes 0041.
  if (f.SecondOperand.size() == 3 && f.SecondOperand[0] == '\'' && f.SecondOperand[2] == '\'') {
    f.SecondOperand = HexWord(static_cast<unsigned char>(f.SecondOperand[1]));
  }
  // "BYTE[" and "WORD[" take their blank; an operand can start with only one of them.
  if (f.FirstOperand.size() >= 5) WidenSizeWords(f.FirstOperand);
  if (f.SecondOperand.size() >= 5) WidenSizeWords(f.SecondOperand);

  if (info == nullptr || info->klass == kNoClass) ReportError("Unknown command: " + f.Mnemonic);
  state.Class = static_cast<InstructionClass>(info->klass);
}

}  // namespace

void SplitSourceLine(std::string_view line) { Split(line, false); }

void ReadSourceLine() {
  platform::CheckBreak();
  Split(state.Source.ReadLine(kLineLimit), state.Pass == 1);
}

}  // namespace kestral
