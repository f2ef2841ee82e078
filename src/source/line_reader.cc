// One line, in order: the "-" line, the comment (quotes paired from the right),
// upper-casing, label and mnemonic, the operands split at the first comma
// outside quotes, equates, the character literal, "BYTE[" and "WORD[", and the
// class. Fields are reused strings, so a line costs no allocation.
#include "source/line_reader.h"

#include <array>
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
  std::memcpy(&key, word.data(), word.size());
  return key | (static_cast<std::uint64_t>(word.size()) << 56);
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

inline std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

inline std::size_t WordEnd(std::string_view text, std::size_t at) {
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

void SubstituteEquate(std::string& operand) {
  std::string_view replaced = state.Labels.SubstituteEquates(operand);
  if (replaced.data() != operand.data()) operand.assign(replaced);
}

void WidenSizeWord(std::string& operand, std::string_view joined) {
  if (operand.size() >= 5 && std::string_view(operand).substr(0, 5) == joined) {
    operand.insert(4, 1, ' ');
  }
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

void SplitSourceLine(std::string_view line) {
  LineFields& f = state.Fields;
  f.Label.clear();
  f.Mnemonic.clear();
  f.SecondOperand.clear();
  f.FirstOperand.clear();
  f.LineText.assign(line.substr(0, kLineLimit));
  state.Class = InstructionClass::Equate;

  if (f.LineText == "-") {
    state.OutputEnabled = false;
    f.LineText.clear();
  }
  if (f.LineText.empty()) return;
  RemoveComment(f.LineText);
  if (f.LineText.empty()) return;
  UpperCaseInPlace(f.LineText);
  std::string_view text = f.LineText;

  std::size_t at = SkipBlanks(text, 0);
  std::size_t end = WordEnd(text, at);
  std::string_view word = text.substr(at, end - at);
  std::string_view label;
  // A colon before the last character joins a label to the mnemonic: START:MOV.
  if (word.size() >= 2) {
    std::size_t colon = word.substr(0, word.size() - 1).rfind(':');
    if (colon != std::string_view::npos) {
      label = word.substr(0, colon);
      word = word.substr(colon + 1);
    }
  }
  if (!IsMnemonic(word)) {
    label = word;
    if (!label.empty() && label.back() == ':') label.remove_suffix(1);
    at = SkipBlanks(text, end);
    end = WordEnd(text, at);
    word = text.substr(at, end - at);
  }
  f.Label.assign(label);
  f.Mnemonic.assign(word);
  if (word.empty()) return;

  // The operands: up to the first comma outside quotes, and everything after it.
  std::size_t start = SkipBlanks(text, end);
  std::size_t scan = start;
  while (scan < text.size() && text[scan] != ',') {
    if (text[scan] == '\'') {
      std::size_t close = text.find('\'', scan + 1);
      if (close == std::string_view::npos) ReportError("String not closed");
      scan = close;
    }
    ++scan;
  }
  f.FirstOperand.assign(text.substr(start, scan - start));
  if (scan < text.size()) f.SecondOperand.assign(text.substr(scan + 1));

  if (state.LabelsCollected) {
    SubstituteEquate(f.SecondOperand);
    SubstituteEquate(f.FirstOperand);
  }
  // A quoted character as the source is its code: 'A' becomes 0041.
  if (f.SecondOperand.size() == 3 && f.SecondOperand[0] == '\'' && f.SecondOperand[2] == '\'') {
    f.SecondOperand = HexWord(static_cast<unsigned char>(f.SecondOperand[1]));
  }
  WidenSizeWord(f.FirstOperand, "BYTE[");
  WidenSizeWord(f.SecondOperand, "BYTE[");
  WidenSizeWord(f.FirstOperand, "WORD[");
  WidenSizeWord(f.SecondOperand, "WORD[");

  const MnemonicInfo* info = Mnemonics().Find(f.Mnemonic);
  if (info == nullptr || info->klass == kNoClass) ReportError("Unknown command: " + f.Mnemonic);
  state.Class = static_cast<InstructionClass>(info->klass);
}

void ReadSourceLine() {
  platform::CheckBreak();
  static std::string line;
  state.Source.ReadLine(line, kLineLimit);
  SplitSourceLine(line);
}

}  // namespace kestral
