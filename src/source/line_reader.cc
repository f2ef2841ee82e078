// One line, in order: the "-" line, the comment (quotes paired from the right),
// upper-casing, label and mnemonic, the operands split at the first comma
// outside quotes and freed of the blanks around them, and the class; after the
// equates (labels/operand_rewrites.h), the character literal, "BYTE[" and
// "WORD[". The line is scanned once
// (source/line_scan.h) and the fields are found from its marks without another
// pass; the mnemonic is looked up in the index built by the compiler
// (source/mnemonic_index.h). A line read from the source's block is measured
// by the same scan when its LF comes within 64 characters.
// The operands are reused strings, so a line costs no allocation.
#include "source/line_reader.h"

#include <cstdint>
#include <cstring>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/hex_text.h"
#include "platform/console.h"
#include "source/line_scan.h"
#include "source/mnemonic_index.h"

namespace kestral {
namespace {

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
  f.HasComma = false;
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
  const MnemonicInfo* info = kMnemonics.FindInRoom(word);
  if (info == nullptr || !info->listed) {
    label = word;
    if (!label.empty() && label.back() == ':') label.remove_suffix(1);
    at = NextClear(marks.blank, end, kept);
    end = NextSet(marks.blank, at, kept);
    word = std::string_view(base + at, end - at);
    info = kMnemonics.FindInRoom(word);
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
  f.HasComma = scan < kept;
  std::size_t first_end = scan;
  while (first_end > start && IsBlankAt(marks, first_end - 1)) --first_end;
  std::size_t second_start = scan + 1 < kept ? NextClear(marks.blank, scan + 1, kept) : kept;
  std::size_t second_end = kept;
  while (second_end > second_start && IsBlankAt(marks, second_end - 1)) --second_end;
  if (first_end > start) f.FirstOperand.assign(base + start, first_end - start);
  if (second_end > second_start) {
    f.SecondOperand.assign(base + second_start, second_end - second_start);
  }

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
}

// A quoted character as the source is its code: 'A' becomes 0041.
void TakeCharacterCode(std::string& operand) {
  operand = HexWord(static_cast<unsigned char>(operand[1]));
}

// "BYTE[" and "WORD[" take their blank: "BYTE [".
void WidenSizeWord(std::string& operand) {
  const char* p = operand.data();
  bool byte = p[0] == 'B' && p[1] == 'Y' && p[2] == 'T' && p[3] == 'E';
  bool word = p[0] == 'W' && p[1] == 'O' && p[2] == 'R' && p[3] == 'D';
  if (byte || word) operand.insert(4, 1, ' ');
}

void RefuseOperandsPast(int used) {
  const LineFields& f = state.Fields;
  if (f.SecondOperand.empty() && (used > 0 || f.FirstOperand.empty())) {
    // "PUSH AX," or "NOP ,": the comma asks for an operand the statement does not take.
    if (f.HasComma) ReportError("Operand not used: nothing after the comma");
    return;
  }
  ReportError("Operand not used: " + (used == 0 && !f.FirstOperand.empty() ? f.FirstOperand
                                                                           : f.SecondOperand));
}

}  // namespace kestral
