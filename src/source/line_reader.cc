// One line, in order: the "-" line, the comment (quotes paired from the right),
// upper-casing, label and mnemonic, the operands split at the first comma
// outside quotes and freed of the blanks around them, equates, the character
// literal, "BYTE[" and "WORD[", and the class. The line is scanned once,
// sixteen characters at a time, into bit sets of its blanks, semicolons,
// quotes, commas and colons, while it is copied upper-cased; the fields are
// then found from the bits without another pass.
// A line read from the source's block is measured by the same scan when its
// LF comes within 64 characters.
// The operands are reused strings, so a line costs no allocation.
#include "source/line_reader.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  bool listed = false;               // in the MnemonicList
  std::uint8_t klass = kNoClass;     // InstructionClass, or none
  const WordByteRow* row = nullptr;  // its row in its class's table, if the class has one
};

// Words of up to six characters; the length goes into the top byte so that a
// word holding a zero byte never packs like a shorter one.
constexpr std::uint64_t PackWord(std::string_view word) {
  std::uint64_t key = 0;
  const std::size_t n = word.size();
  if (std::endian::native == std::endian::little && n >= 4 && n <= 8 &&
      !std::is_constant_evaluated()) {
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
  constexpr MnemonicIndex() {
    for (std::string_view word : MnemonicList) At(word).listed = true;
    // Class sets in the order of the class test; they are disjoint.
    for (const auto& row : AluTable) SetClass(row, InstructionClass::TwoOperand);
    for (std::string_view word : DataDirectiveNames)
      SetClass(word, InstructionClass::DataDirective);
    for (const auto& row : OneByteTable) SetClass(row, InstructionClass::OneByte);
    SetClass("PUSH", InstructionClass::StackOp);
    SetClass("POP", InstructionClass::StackOp);
    SetClass("RET", InstructionClass::Return);
    for (const auto& row : ShortJumpTable) SetClass(row, InstructionClass::ShortJump);
    SetClass("EQU", InstructionClass::Equate);
    SetClass("INT", InstructionClass::Interrupt);
    SetClass("CALL", InstructionClass::NearTransfer);
    SetClass("JMP", InstructionClass::NearTransfer);
    SetClass("CALLF", InstructionClass::FarTransfer);
    SetClass("JMPF", InstructionClass::FarTransfer);
    for (const auto& row : UnaryGroupTable) SetClass(row, InstructionClass::UnaryGroup);
    SetClass("INC", InstructionClass::IncDec);
    SetClass("DEC", InstructionClass::IncDec);
    SetClass("IN", InstructionClass::PortIO);
    SetClass("OUT", InstructionClass::PortIO);
    for (const auto& row : ShiftTable) SetClass(row, InstructionClass::Shift);
    SetClass("AAD", InstructionClass::AsciiAdjust);
    SetClass("AAM", InstructionClass::AsciiAdjust);
    SetClass("LDS", InstructionClass::LoadPointer);
  }

  const MnemonicInfo* Find(std::string_view word) const {
    if (word.empty() || word.size() > 6) return nullptr;
    return FindKey(PackWord(word));
  }

  /// The same for a word in the line's room, where 8 bytes may be read from its
  /// start: it is packed by one load and a mask instead of a byte at a time.
  /// An empty word or one of more than six characters gets a key no word has.
  const MnemonicInfo* FindInRoom(std::string_view word) const {
    if constexpr (std::endian::native == std::endian::little) {
      const std::size_t n = word.size();
      std::uint64_t v;
      std::memcpy(&v, word.data(), 8);
      const std::uint64_t mask = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
      const std::uint64_t key = (v & mask & 0x00FFFFFFFFFFFFFFull) |
                                (n - 1 < 6 ? static_cast<std::uint64_t>(n) << 56 : kNoWordKey);
      return FindKey(key);
    } else {
      return Find(word);
    }
  }

 private:
  static constexpr std::size_t kSize = 512;
  static constexpr std::size_t kMask = kSize - 1;
  // A key with a length of 7 in its top byte, which no word of the tables has;
  // a key of 0 marks a free slot.
  static constexpr std::uint64_t kNoWordKey = std::uint64_t{7} << 56;
  const MnemonicInfo* FindKey(std::uint64_t key) const {
    for (std::size_t slot = Hash(key);; slot = (slot + 1) & kMask) {
      if (slots_[slot].key == key) return &slots_[slot];
      if (slots_[slot].key == 0) return nullptr;
    }
  }
  static constexpr std::size_t Hash(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 55) & kMask;
  }
  constexpr MnemonicInfo& At(std::string_view word) {
    std::uint64_t key = PackWord(word);
    for (std::size_t slot = Hash(key);; slot = (slot + 1) & kMask) {
      if (slots_[slot].key == key || slots_[slot].key == 0) {
        slots_[slot].key = key;
        return slots_[slot];
      }
    }
  }
  constexpr void SetClass(std::string_view word, InstructionClass klass) {
    At(word).klass = static_cast<std::uint8_t>(klass);
  }
  constexpr void SetClass(const WordByteRow& row, InstructionClass klass) {
    SetClass(row.Word, klass);
    At(row.Word).row = &row;
  }
  std::array<MnemonicInfo, kSize> slots_{};
};

// Built by the compiler: a lookup has no first-use test to pass.
constexpr MnemonicIndex kMnemonics;
constexpr const MnemonicIndex& Mnemonics() { return kMnemonics; }
// One bit per character of a line of at most 256: bit i of word i / 64 stands
// for character i. Only the words that hold the line are filled, and their bits
// past the line's end are clear.
using CharBits = std::array<std::uint64_t, 4>;

struct LineMarks {
  CharBits blank;  // blank or tab
  CharBits semicolon;
  CharBits quote;
  CharBits comma;
  CharBits colon;
  std::size_t words;  // how many words are filled
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The first position in [at, limit) whose bit is `set`, or `limit`; `limit` is
// at most the line's length.
template <bool set>
inline std::size_t NextWith(const CharBits& bits, std::size_t at, std::size_t limit) {
  if (limit <= 64) {
    // Most lines fit one word: the answer is taken without a branch on the bits.
    const std::uint64_t from = at < 64 ? ~std::uint64_t{0} << at : 0;
    std::uint64_t v = (set ? bits[0] : ~bits[0]) & from;
    std::size_t found = v == 0 ? 64 : static_cast<std::size_t>(std::countr_zero(v));
    return found < limit ? found : limit;
  }
  for (std::size_t w = at >> 6; (w << 6) < limit; ++w) {
    std::uint64_t v = set ? bits[w] : ~bits[w];
    if (w == at >> 6) v &= ~std::uint64_t{0} << (at & 63);
    if (v != 0) {
      std::size_t found = (w << 6) + static_cast<std::size_t>(std::countr_zero(v));
      return found < limit ? found : limit;
    }
  }
  return limit;
}

inline bool IsBlankAt(const LineMarks& marks, std::size_t at) {
  return ((marks.blank[at >> 6] >> (at & 63)) & 1) != 0;
}

inline std::size_t NextSet(const CharBits& bits, std::size_t at, std::size_t limit) {
  return NextWith<true>(bits, at, limit);
}
inline std::size_t NextClear(const CharBits& bits, std::size_t at, std::size_t limit) {
  return NextWith<false>(bits, at, limit);
}

// The last position in [from, to) whose bit is set, or kNone; from < to.
inline std::size_t LastSet(const CharBits& bits, std::size_t from, std::size_t to) {
  for (std::size_t w = (to - 1) >> 6;; --w) {
    std::uint64_t v = bits[w];
    if (w == (to - 1) >> 6 && ((to & 63) != 0)) v &= (std::uint64_t{1} << (to & 63)) - 1;
    if (w == from >> 6) v &= ~std::uint64_t{0} << (from & 63);
    if (v != 0) return (w << 6) + 63 - static_cast<std::size_t>(std::countl_zero(v));
    if (w == from >> 6) return kNone;
  }
}

#if defined(__SSE2__)
// One block of 16 characters: a bit per character for each kind of mark, and
// the block written upper-cased to `out`.
struct BlockMarks {
  std::uint64_t blank, semicolon, quote, comma, colon, line_feed;
};

inline BlockMarks ScanBlock(const char* in, char* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  auto bits = [](__m128i hit) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit)));
  };
  auto is = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  // Signed compares: bytes from 80h are negative and no letter.
  const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)),
                                      _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20))));
  return {bits(_mm_or_si128(is(' '), is('\t'))), bits(is(';')), bits(is('\'')), bits(is(',')),
          bits(is(':')),                          bits(is('\n'))};
}

// Adds a block's marks at `shift` to the word `w` of the line's marks.
inline void AddBlock(LineMarks& marks, std::size_t w, const BlockMarks& block, int shift) {
  marks.blank[w] |= block.blank << shift;
  marks.semicolon[w] |= block.semicolon << shift;
  marks.quote[w] |= block.quote << shift;
  marks.comma[w] |= block.comma << shift;
  marks.colon[w] |= block.colon << shift;
}

// Clears the marks of word `w` past the line's end.
inline void KeepWord(LineMarks& marks, std::size_t w, std::uint64_t keep) {
  marks.blank[w] &= keep;
  marks.semicolon[w] &= keep;
  marks.quote[w] &= keep;
  marks.comma[w] &= keep;
  marks.colon[w] &= keep;
}
#endif

inline void ClearWord(LineMarks& marks, std::size_t w) {
  marks.blank[w] = marks.semicolon[w] = marks.quote[w] = marks.comma[w] = marks.colon[w] = 0;
}

// Marks the characters of `in` (n of them, 1 to 256) and writes them
// upper-cased to `out`. Both are read or written in whole blocks of 16, so up
// to 15 bytes past n.
void ScanLine(const char* in, std::size_t n, char* out, LineMarks& marks) {
  marks.words = (n + 63) / 64;
#if defined(__SSE2__)
  for (std::size_t w = 0; w < marks.words; ++w) {
    ClearWord(marks, w);
    // The last word needs only the blocks that hold the line.
    const std::size_t blocks = w + 1 == marks.words ? (n - w * 64 + 15) / 16 : 4;
    for (std::size_t part = 0; part < blocks; ++part) {
      const std::size_t at = w * 64 + part * 16;
      AddBlock(marks, w, ScanBlock(in + at, out + at), static_cast<int>(part * 16));
    }
  }
  if ((n & 63) != 0) KeepWord(marks, marks.words - 1, (std::uint64_t{1} << (n & 63)) - 1);
#else
  auto IsBlank = [](char c) { return c == ' ' || c == '\t'; };
  for (std::size_t w = 0; w < marks.words; ++w) ClearWord(marks, w);
  for (std::size_t at = 0; at < n; ++at) {
    const char c = in[at];
    const std::uint64_t bit = std::uint64_t{1} << (at & 63);
    const std::size_t w = at >> 6;
    if (IsBlank(c)) marks.blank[w] |= bit;
    if (c == ';') marks.semicolon[w] |= bit;
    if (c == '\'') marks.quote[w] |= bit;
    if (c == ',') marks.comma[w] |= bit;
    if (c == ':') marks.colon[w] |= bit;
    out[at] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
  }
#endif
}

#if defined(__SSE2__)
// The same for a line that starts at `in` and ends at the first LF among the
// `available` bytes there, when that LF is within the first 64: gives the
// line's length, or kNone when its end lies further.
std::size_t ScanToLineEnd(const char* in, std::size_t available, char* out, LineMarks& marks) {
  // Past the buffered text there may be anything, an LF too.
  const std::uint64_t valid =
      available >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << available) - 1;
  ClearWord(marks, 0);
  for (int part = 0; part < 4; ++part) {
    const BlockMarks block = ScanBlock(in + part * 16, out + part * 16);
    AddBlock(marks, 0, block, part * 16);
    const std::uint64_t ends = (block.line_feed << (part * 16)) & valid;
    if (ends != 0) {
      const auto n = static_cast<std::size_t>(std::countr_zero(ends));
      marks.words = n == 0 ? 0 : 1;
      KeepWord(marks, 0, (std::uint64_t{1} << n) - 1);
      return n;
    }
  }
  return kNone;
}
#endif

inline bool HasQuote(const LineMarks& marks) {
  std::uint64_t any = 0;
  for (std::size_t w = 0; w < marks.words; ++w) any |= marks.quote[w];
  return any != 0;
}

void UpperCaseInPlace(char* text, std::size_t n) {
  bool quoted = false;
  for (std::size_t i = 0; i < n; ++i) {
    char& c = text[i];
    if (c == '\'') quoted = !quoted;
    if (!quoted && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// Quotes are paired from the right-hand end; the cut that stays is the one at
// the leftmost semicolon outside every pair. Quotes in the comment count too.
// Gives the length of the text before the comment.
std::size_t CommentStart(const char* text, std::size_t n) {
  std::size_t kept = n;
  std::size_t pos = n;  // one past the character looked at
  while (pos >= 1) {
    if (text[pos - 1] == '\'') {
      --pos;
      while (pos >= 1 && text[pos - 1] != '\'') --pos;
      if (pos == 0) {
        // The report shows the line as far as it was cut.
        state.Fields.LineText = std::string_view(text, kept);
        ReportError("String not closed");
      }
    }
    if (text[pos - 1] == ';') kept = pos - 1;
    --pos;
  }
  return kept;
}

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

[[noreturn, gnu::cold, gnu::noinline]] void ReportUnknownCommand(std::string_view mnemonic) {
  ReportError(std::string("Unknown command: ").append(mnemonic));
}

// The statement's class and table row, or "Unknown command" for a word that has none.
inline void TakeClass(const MnemonicInfo* info, std::string_view mnemonic) {
  if (info == nullptr || info->klass == kNoClass) ReportUnknownCommand(mnemonic);
  state.Class = static_cast<InstructionClass>(info->klass);
  state.MnemonicRow = info->row;
}

}  // namespace

std::string UpperCaseOutsideQuotes(std::string_view text) {
  std::string result(text);
  UpperCaseInPlace(result.data(), result.size());
  return result;
}

namespace {

// The fields of an empty line, which every split starts from.
void ClearFields() {
  LineFields& f = state.Fields;
  f.Label = {};
  f.Mnemonic = {};
  f.LineText = std::string_view(f.Text.data(), 0);  // an empty text still points at its room
  f.SecondOperand.clear();
  f.FirstOperand.clear();
  state.Class = InstructionClass::Equate;
  state.MnemonicRow = nullptr;
}

// The whole split of the n characters at `line` (n at most the limit), which
// the scan has marked and copied upper-cased into the line's room; or, with
// `labels_only` (pass 1, which takes only the labels), without the operands of
// a line that has no quote and is no EQU: the steps left out can stop no such
// line and change nothing pass 1 looks at.
void SplitMarked(const char* line, std::size_t n, const LineMarks& marks, bool labels_only) {
  LineFields& f = state.Fields;
  char* const base = f.Text.data();
  if (n == 1 && line[0] == '-') {
    state.OutputEnabled = false;
    return;
  }
  if (n == 0) return;
  // Without a quote the comment starts at the first semicolon and every letter
  // is upper-cased; the pairing of quotes is needed only when there is one.
  const bool has_quote = HasQuote(marks);
  std::size_t kept;
  if (!has_quote) {
    kept = NextSet(marks.semicolon, 0, n);
  } else {
    std::memcpy(base, line, n);
    kept = CommentStart(base, n);
    UpperCaseInPlace(base, kept);
  }
  f.LineText = std::string_view(base, kept);
  if (kept == 0) return;

  std::size_t at = NextClear(marks.blank, 0, kept);
  std::size_t end = NextSet(marks.blank, at, kept);
  std::string_view word(base + at, end - at);
  std::string_view label;
  // A colon before the last character joins a label to the mnemonic: START:MOV.
  if (end - at >= 2) {
    std::size_t colon = LastSet(marks.colon, at, end - 1);
    if (colon != kNone) {
      label = std::string_view(base + at, colon - at);
      word = std::string_view(base + colon + 1, end - colon - 1);
    }
  }
  const MnemonicInfo* info = Mnemonics().FindInRoom(word);
  if (info == nullptr || !info->listed) {
    label = word;
    if (!label.empty() && label.back() == ':') label.remove_suffix(1);
    at = NextClear(marks.blank, end, kept);
    end = NextSet(marks.blank, at, kept);
    word = std::string_view(base + at, end - at);
    info = Mnemonics().FindInRoom(word);
  }
  if (!label.empty()) f.Label = label;
  if (word.empty()) return;
  f.Mnemonic = word;
  const bool equate =
      info != nullptr && info->klass == static_cast<std::uint8_t>(InstructionClass::Equate);
  if (labels_only && !has_quote && !equate) {
    TakeClass(info, f.Mnemonic);
    return;
  }

  // The operands: up to the first comma outside quotes, and everything after it.
  const std::size_t start = NextClear(marks.blank, end, kept);
  std::size_t scan = kept;
  if (!has_quote) {
    scan = NextSet(marks.comma, start, kept);
  } else {
    for (scan = start; scan < kept && base[scan] != ','; ++scan) {
      if (base[scan] == '\'') {
        std::size_t close = f.LineText.find('\'', scan + 1);
        if (close == std::string_view::npos) ReportError("String not closed");
        scan = close;
      }
    }
  }
  // Blanks and tabs around an operand are not part of it: "MOV AX, BX ; copy"
  // gives AX and BX. Quotes pair within each operand, so a blank at either end
  // stands outside them.
  std::size_t first_end = scan;
  while (first_end > start && IsBlankAt(marks, first_end - 1)) --first_end;
  std::size_t second_start = scan + 1 < kept ? NextClear(marks.blank, scan + 1, kept) : kept;
  std::size_t second_end = kept;
  while (second_end > second_start && IsBlankAt(marks, second_end - 1)) --second_end;
  if (first_end > start) f.FirstOperand.assign(base + start, first_end - start);
  if (second_end > second_start) {
    f.SecondOperand.assign(base + second_start, second_end - second_start);
  }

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

  TakeClass(info, f.Mnemonic);
}

// The same for a line given whole; it may be read up to 15 bytes past its end.
void Split(std::string_view line, bool labels_only) {
  ClearFields();
  const std::size_t n = line.size() < kLineLimit ? line.size() : kLineLimit;
  LineMarks marks;
  if (n != 0) ScanLine(line.data(), n, state.Fields.Text.data(), marks);
  SplitMarked(line.data(), n, marks, labels_only);
}

}  // namespace

void ReadSourceLine() {
  platform::CheckBreak();
  static_assert(platform::TextReader::kLinePadding >= 64);
  const bool labels_only = state.Pass == 1;
#if defined(__SSE2__)
  // A line within 64 characters is marked and measured in the same scan.
  std::string_view ahead = state.Source.Ahead();
  LineMarks marks;
  std::size_t n = kNone;
  if (!ahead.empty()) {
    ClearFields();
    n = ScanToLineEnd(ahead.data(), ahead.size(), state.Fields.Text.data(), marks);
  }
  if (n != kNone) {
    state.Source.SkipLine(n);
    SplitMarked(ahead.data(), n, marks, labels_only);
  } else {
    Split(state.Source.ReadLine(kLineLimit), labels_only);
  }
#else
  Split(state.Source.ReadLine(kLineLimit), labels_only);
#endif
  if (state.LabelsCollected) {
    state.Labels.Prefetch(state.Fields.SecondOperand);
    state.Labels.Prefetch(state.Fields.FirstOperand);
  }
}

}  // namespace kestral
