// One line, in order: the "-" line, the comment (from the first ";" outside quotes),
// upper-casing, label and mnemonic, the operands split at the first comma
// outside quotes and freed of the blanks around them, and the class; after the
// equates (labels/operand_rewrites.h), the character literal, "BYTE[" and
// "WORD[". The line is scanned once
// (source/line_scan.h) and the fields are found from its marks without another
// pass; the mnemonic is looked up in the index built by the compiler
// (source/mnemonic_index.h). A line read from the source's block is measured
// by the same scan when its LF comes within 64 characters. The split gives a
// StatementRead, the places of the fields in the line's text; its text joins
// the run's copy of the source, it is kept packed into one word (Pack), and the
// fields are views of the text, the operands reused strings.
#include "source/line_reader.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/hex_text.h"
#include "core/tables.h"
#include "platform/console.h"
#include "platform/failures.h"
#include "source/line_scan.h"
#include "source/mnemonic_index.h"

namespace kestral {
namespace {

// A prefix of OneByteTable, as the first word of a statement.
bool IsPrefix(const MnemonicInfo* info) {
  return info != nullptr && info->listed &&
         info->klass == static_cast<std::uint8_t>(InstructionClass::OneByte) &&
         info->row != nullptr && IsPrefixByte(info->row->Byte);
}

// The statement in one word. Each field's place is its distance from the end
// of the field before it (an empty field stands where the one before it
// ends); a distance or a length that takes more bits than the word gives it,
// or a field before the end of the one before it, leaves the places out and
// marks the statement wide.
Statement Pack(const StatementRead& read) {
  using S = Statement;
  const StatementSpans& spans = read.spans;
  auto at = [](TextSpan span, unsigned end) { return span.length != 0 ? span.at : end; };
  const unsigned label_at = spans.label.at;
  const unsigned label_end = label_at + spans.label.length;
  const unsigned mnemonic_at = at(spans.mnemonic, label_end);
  const unsigned mnemonic_end = mnemonic_at + spans.mnemonic.length;
  const unsigned first_at = at(spans.first, mnemonic_end);
  const unsigned first_end = first_at + spans.first.length;
  const unsigned second_at = at(spans.second, first_end);
  const unsigned gaps[4] = {label_at, mnemonic_at - label_end, first_at - mnemonic_end,
                            second_at - first_end};
  std::uint64_t word = std::uint64_t{read.length} << S::kLength |
                       std::uint64_t{static_cast<std::uint8_t>(read.klass)} << S::kClass |
                       std::uint64_t{read.mnemonic_slot} << S::kMnemonicSlot |
                       std::uint64_t{read.has_comma} << S::kHasComma |
                       std::uint64_t{read.output_off} << S::kOutputOff;
  // A statement with prefixes keeps them among the wide ones too.
  if ((gaps[0] | gaps[1] | gaps[2] | gaps[3]) >= 16 || spans.label.length >= 16 ||
      spans.mnemonic.length >= 8 || (spans.first.length | spans.second.length) >= 64 ||
      spans.prefix_count != 0) {
    return {word | std::uint64_t{1} << S::kWide};
  }
  word |= std::uint64_t{gaps[0]} << S::kLabelGap |
          std::uint64_t{spans.label.length} << S::kLabelLength |
          std::uint64_t{gaps[1]} << S::kMnemonicGap |
          std::uint64_t{spans.mnemonic.length} << S::kMnemonicLength |
          std::uint64_t{gaps[2]} << S::kFirstGap |
          std::uint64_t{spans.first.length} << S::kFirstLength |
          std::uint64_t{gaps[3]} << S::kSecondGap |
          std::uint64_t{spans.second.length} << S::kSecondLength;
  return {word};
}

// A line that stops in its split shows the fields found so far.
[[noreturn, gnu::cold, gnu::noinline]] void StopSplit(const StatementRead& read,
                                                      const std::string& message) {
  statement_load::SetFields(current.Fields.Text.data(), read);
  ReportError(message);
}

// The statement's class and mnemonic entry, or "Unknown command" for a word that has none.
inline void TakeClass(const MnemonicInfo* info, std::string_view mnemonic, StatementRead& read) {
  if (info == nullptr || info->klass == kNoClass) {
    StopSplit(read, std::string("Unknown command: ").append(mnemonic));
  }
  read.klass = static_cast<InstructionClass>(info->klass);
  read.mnemonic_slot = kMnemonics.SlotOf(*info) & StatementRead::kNoMnemonicSlot;
}

TextSpan SpanOf(std::size_t at, std::size_t end) {
  return {static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(end - at)};
}

}  // namespace

std::string UpperCaseOutsideQuotes(std::string_view text) {
  std::string result(text);
  UpperCaseInPlace(result.data(), result.size());
  return result;
}

namespace {

// The split of the n characters at `line` (n at most the limit), which the
// scan has marked and copied upper-cased into the line's room, into the places
// of the statement's fields. The line's text is shown by an error report from
// the moment it is known.
void SplitMarked(const char* line, std::size_t n, const LineMarks& marks, StatementRead& read) {
  StatementSpans& spans = read.spans;
  LineFields& f = current.Fields;
  char* const base = f.Text.data();
  f.LineText = std::string_view(base, 0);
  if (n == 1 && line[0] == '-') {
    read.output_off = true;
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
  read.length = static_cast<std::uint8_t>(kept);
  if (kept == 0) return;

  std::size_t at = NextClear(marks.blank, 0, kept);
  std::size_t end = NextSet(marks.blank, at, kept);
  std::size_t word_at = at;
  TextSpan label;
  // A colon before the last character joins a label to the mnemonic: START:MOV.
  if (end - at >= 2) {
    std::size_t colon = LastSet(marks.colon, at, end - 1);
    if (colon != kNone) {
      label = SpanOf(at, colon);
      word_at = colon + 1;
    }
  }
  const MnemonicInfo* info = kMnemonics.FindInRoom(std::string_view(base + word_at, end - word_at));
  if (info == nullptr || !info->listed) {
    // The word is the label, without the colon that may end it.
    label = SpanOf(word_at, end > word_at && base[end - 1] == ':' ? end - 1 : end);
    at = NextClear(marks.blank, end, kept);
    end = NextSet(marks.blank, at, kept);
    word_at = at;
    info = kMnemonics.FindInRoom(std::string_view(base + word_at, end - word_at));
  }
  spans.label = label;
  if (end == word_at) return;
  // Prefixes before the instruction on its line: REP MOVSB, ES: MOV AX,[BX].
  // A prefix with nothing after it is the one-byte statement it always was.
  for (std::size_t next = NextClear(marks.blank, end, kept); IsPrefix(info) && next < kept;
       next = NextClear(marks.blank, end, kept)) {
    if (spans.prefix_count == spans.prefixes.size()) {
      StopSplit(read, "A statement takes at most four prefixes");
    }
    spans.prefixes[spans.prefix_count++] = info->row->Byte;
    word_at = next;
    end = NextSet(marks.blank, word_at, kept);
    info = kMnemonics.FindInRoom(std::string_view(base + word_at, end - word_at));
  }
  if (spans.prefix_count > 0 && info != nullptr &&
      (info->klass == static_cast<std::uint8_t>(InstructionClass::DataDirective) ||
       info->klass == static_cast<std::uint8_t>(InstructionClass::Equate))) {
    StopSplit(read, "A prefix stands before an instruction, not before " +
                        std::string(base + word_at, end - word_at));
  }
  spans.mnemonic = SpanOf(word_at, end);

  // The operands: up to the first comma outside quotes, and everything after it.
  const std::size_t start = NextClear(marks.blank, end, kept);
  std::size_t scan = kept;
  if (!has_quote) {
    scan = NextSet(marks.comma, start, kept);
  } else {
    for (scan = start; scan < kept && base[scan] != ','; ++scan) {
      if (base[scan] == '\'') {
        std::size_t close = f.LineText.find('\'', scan + 1);
        if (close == std::string_view::npos) StopSplit(read, "String not closed");
        scan = close;
      }
    }
  }
  // Blanks and tabs around an operand are not part of it: "MOV AX, BX ; copy"
  // gives AX and BX. Quotes pair within each operand, so a blank at either end
  // stands outside them.
  read.has_comma = scan < kept;
  std::size_t first_end = scan;
  while (first_end > start && IsBlankAt(marks, first_end - 1)) --first_end;
  std::size_t second_start = scan + 1 < kept ? NextClear(marks.blank, scan + 1, kept) : kept;
  std::size_t second_end = kept;
  while (second_end > second_start && IsBlankAt(marks, second_end - 1)) --second_end;
  if (first_end > start) spans.first = SpanOf(start, first_end);
  if (second_end > second_start) spans.second = SpanOf(second_start, second_end);

  TakeClass(info, std::string_view(base + word_at, end - word_at), read);
}

// The same for a line given whole; it may be read up to 15 bytes past its end.
void Split(std::string_view line, StatementRead& read) {
  const std::size_t n = line.size() < kLineLimit ? line.size() : kLineLimit;
  LineMarks marks;
  if (n != 0) ScanLine(line.data(), n, current.Fields.Text.data(), marks);
  SplitMarked(line.data(), n, marks, read);
}

// The statement and its line's text join the run's records; the text starts
// at `text` in StatementText.
void KeepStatement(const StatementRead& read, std::size_t& text) {
  std::vector<char>& store = state.StatementText;
  // A source whose texts pass 4 GiB is not held.
  if (store.size() + read.length > UINT32_MAX) {
    throw RuntimeFailure{io_error::kHeapOverflow, site::kLabelMemory};
  }
  text = store.size();
  store.insert(store.end(), current.Fields.Text.data(), current.Fields.Text.data() + read.length);
  const Statement kept = Pack(read);
  if (kept.Wide()) state.WideSpans.push_back(read.spans);
  state.Statements.push_back(kept);
}

}  // namespace

void ReadSourceLine() {
  platform::CheckBreak();
  static_assert(platform::TextReader::kLinePadding >= 64);
  StatementRead read;
#if defined(__SSE2__)
  // A line within 64 characters is marked and measured in the same scan.
  std::string_view ahead = state.Source.Ahead();
  LineMarks marks;
  std::size_t n = kNone;
  if (!ahead.empty()) {
    n = ScanToLineEnd(ahead.data(), ahead.size(), current.Fields.Text.data(), marks);
  }
  if (n != kNone) {
    state.Source.SkipLine(n);
    SplitMarked(ahead.data(), n, marks, read);
  } else {
    Split(state.Source.ReadLine(kLineLimit), read);
  }
#else
  Split(state.Source.ReadLine(kLineLimit), read);
#endif
  std::size_t text = 0;
  KeepStatement(read, text);
  statement_load::SetFields(state.StatementText.data() + text, read, state.Pass != 1);
  if (read.output_off) state.OutputEnabled = false;
}

// A quoted character as the source is its code: 'A' becomes 0041.
void TakeCharacterCode(std::string& operand) {
  operand = HexWord(static_cast<unsigned char>(operand[1]));
}

// The first place at or after `at` in `text` that holds no blank or tab.
std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  return at;
}

void TakeSegmentOverride(std::string& operand) {
  const std::size_t size_word =
      BeginsWith(operand, "BYTE ") || BeginsWith(operand, "WORD ") ? 5 : 0;
  const std::string_view rest = std::string_view(operand).substr(size_word);
  // ES:[BX] or [ES:BX], also [ ES : BX]: the register's two letters stand at
  // `reg` of `rest`, and the override runs from `from` to its colon.
  std::size_t from = 0, reg = 0, colon = 2;
  if (rest.size() >= 4 && rest[2] == ':' && rest[3] == '[') {
  } else if (rest.size() >= 4 && rest[0] == '[') {
    from = 1;
    reg = SkipBlanks(rest, 1);
    colon = SkipBlanks(rest, reg + 2);
    if (colon >= rest.size() || rest[colon] != ':') return;
  } else {
    return;
  }
  const int number = FindWord(SegmentRegisterNames, rest.substr(reg, 2));
  if (number < 0) return;
  for (std::uint8_t i = 0; i < current.PrefixCount; ++i) {
    if (current.Prefixes[i] < 0x40) ReportError("A statement takes one segment override");
  }
  if (current.PrefixCount == current.Prefixes.size()) {
    ReportError("A statement takes at most four prefixes");
  }
  current.Prefixes[current.PrefixCount++] = SegmentOverrideByte(number);
  operand.erase(size_word + from, colon + 1 - from);
}

// "BYTE[" and "WORD[" take their blank: "BYTE [".
void WidenSizeWord(std::string& operand) {
  const char* p = operand.data();
  bool byte = p[0] == 'B' && p[1] == 'Y' && p[2] == 'T' && p[3] == 'E';
  bool word = p[0] == 'W' && p[1] == 'O' && p[2] == 'R' && p[3] == 'D';
  if (byte || word) operand.insert(4, 1, ' ');
}

void RefuseOperandsPast(int used) {
  const LineFields& f = current.Fields;
  if (f.SecondOperand.empty() && (used > 0 || f.FirstOperand.empty())) {
    // "PUSH AX," or "NOP ,": the comma asks for an operand the statement does not take.
    if (f.HasComma) ReportError("Operand not used: nothing after the comma");
    return;
  }
  ReportError("Operand not used: " +
              (used == 0 && !f.FirstOperand.empty() ? f.FirstOperand : f.SecondOperand));
}

}  // namespace kestral
