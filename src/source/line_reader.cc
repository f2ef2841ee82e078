// One line, in order: the "-" line, the comment (from the first ";" outside quotes),
// upper-casing, label and mnemonic, the operands split at the first comma
// outside quotes and freed of the blanks around them, and the class; after the
// equates (labels/operand_rewrites.h), the character literal, "BYTE[" and
// "WORD[". The line is scanned once
// (source/line_scan.h) and the fields are found from its marks without another
// pass; the mnemonic is looked up in the index built by the compiler
// (source/mnemonic_index.h). A line read from the source's block is measured
// by the same scan when its LF comes within 64 characters. The split gives the
// places of the fields in the line's text, a Statement; the text joins the
// run's copy of the source and the fields are views of it, the operands
// reused strings.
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

void AddPrefix(std::uint8_t byte) {
  if (state.PrefixCount == state.Prefixes.size()) {
    ReportError("A statement takes at most four prefixes");
  }
  state.Prefixes[state.PrefixCount++] = byte;
  if (byte < 0x40) state.HasSegmentOverride = true;  // 26h, 2Eh, 36h, 3Eh
}

// The prefixes that stand before the mnemonic of a statement that has them:
// the words between its label and its mnemonic.
void TakeLinePrefixes(const char* text, const Statement& statement) {
  // After the label, which may be empty ("::: REP MOVSB"), and its colons.
  std::size_t at = statement.label.at + statement.label.length;
  const std::size_t end = statement.mnemonic.at;
  while (at < end) {
    if (text[at] == ' ' || text[at] == '\t' || text[at] == ':') {
      ++at;  // the blanks, and the colon that may end the label
      continue;
    }
    std::size_t word_end = at;
    while (word_end < end && text[word_end] != ' ' && text[word_end] != '\t') ++word_end;
    const MnemonicInfo* info = kMnemonics.Find(std::string_view(text + at, word_end - at));
    if (!IsPrefix(info)) return;  // the split marked only prefixes here
    AddPrefix(info->row->Byte);
    at = word_end;
  }
}

// The fields of `statement`, whose line's text is at `text`; without
// `operands` (pass 1, which takes only the labels), none but an EQU line's.
void SetFields(const char* text, const Statement& statement, bool operands = true) {
  LineFields& f = state.Fields;
  auto field = [text](TextSpan span) { return std::string_view(text + span.at, span.length); };
  f.LineText = field({0, statement.length});
  f.Label = field(statement.label);
  f.Mnemonic = field(statement.mnemonic);
  // Many statements have one operand or none: an empty one is not copied.
  f.FirstOperand.clear();
  f.SecondOperand.clear();
  if (operands || statement.klass == InstructionClass::Equate) {
    if (statement.first.length != 0) {
      f.FirstOperand.append(text + statement.first.at, statement.first.length);
    }
    if (statement.second.length != 0) {
      f.SecondOperand.append(text + statement.second.at, statement.second.length);
    }
  }
  f.HasComma = statement.has_comma != 0;
  state.PrefixCount = 0;
  state.HasSegmentOverride = false;
  if (statement.has_prefixes != 0) TakeLinePrefixes(text, statement);
  state.Class = statement.klass;
  state.MnemonicRow = statement.mnemonic_slot == Statement::kNoMnemonicSlot
                          ? nullptr
                          : kMnemonics.AtSlot(statement.mnemonic_slot).row;
}

// A line that stops in its split shows the fields found so far.
[[noreturn, gnu::cold, gnu::noinline]] void StopSplit(const Statement& statement,
                                                      const std::string& message) {
  SetFields(state.Fields.Text.data(), statement);
  ReportError(message);
}

// The statement's class and mnemonic entry, or "Unknown command" for a word that has none.
inline void TakeClass(const MnemonicInfo* info, std::string_view mnemonic, Statement& statement) {
  if (info == nullptr || info->klass == kNoClass) {
    StopSplit(statement, std::string("Unknown command: ").append(mnemonic));
  }
  statement.klass = static_cast<InstructionClass>(info->klass);
  statement.mnemonic_slot = kMnemonics.SlotOf(*info) & Statement::kNoMnemonicSlot;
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
void SplitMarked(const char* line, std::size_t n, const LineMarks& marks, Statement& statement) {
  LineFields& f = state.Fields;
  char* const base = f.Text.data();
  f.LineText = std::string_view(base, 0);
  if (n == 1 && line[0] == '-') {
    statement.output_off = 1;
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
  statement.length = static_cast<std::uint8_t>(kept);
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
  statement.label = label;
  if (end == word_at) return;
  // Prefixes before the instruction on its line: REP MOVSB, ES: MOV AX,[BX].
  // A prefix with nothing after it is the one-byte statement it always was.
  int prefixes = 0;
  for (std::size_t next = NextClear(marks.blank, end, kept); IsPrefix(info) && next < kept;
       next = NextClear(marks.blank, end, kept)) {
    if (++prefixes > 4) StopSplit(statement, "A statement takes at most four prefixes");
    statement.has_prefixes = 1;
    word_at = next;
    end = NextSet(marks.blank, word_at, kept);
    info = kMnemonics.FindInRoom(std::string_view(base + word_at, end - word_at));
  }
  if (prefixes > 0 && info != nullptr &&
      (info->klass == static_cast<std::uint8_t>(InstructionClass::DataDirective) ||
       info->klass == static_cast<std::uint8_t>(InstructionClass::Equate))) {
    StopSplit(statement, "A prefix stands before an instruction, not before " +
                             std::string(base + word_at, end - word_at));
  }
  statement.mnemonic = SpanOf(word_at, end);

  // The operands: up to the first comma outside quotes, and everything after it.
  const std::size_t start = NextClear(marks.blank, end, kept);
  std::size_t scan = kept;
  if (!has_quote) {
    scan = NextSet(marks.comma, start, kept);
  } else {
    for (scan = start; scan < kept && base[scan] != ','; ++scan) {
      if (base[scan] == '\'') {
        std::size_t close = f.LineText.find('\'', scan + 1);
        if (close == std::string_view::npos) StopSplit(statement, "String not closed");
        scan = close;
      }
    }
  }
  // Blanks and tabs around an operand are not part of it: "MOV AX, BX ; copy"
  // gives AX and BX. Quotes pair within each operand, so a blank at either end
  // stands outside them.
  statement.has_comma = scan < kept;
  std::size_t first_end = scan;
  while (first_end > start && IsBlankAt(marks, first_end - 1)) --first_end;
  std::size_t second_start = scan + 1 < kept ? NextClear(marks.blank, scan + 1, kept) : kept;
  std::size_t second_end = kept;
  while (second_end > second_start && IsBlankAt(marks, second_end - 1)) --second_end;
  if (first_end > start) statement.first = SpanOf(start, first_end);
  if (second_end > second_start) statement.second = SpanOf(second_start, second_end);

  TakeClass(info, std::string_view(base + word_at, end - word_at), statement);
}

// The same for a line given whole; it may be read up to 15 bytes past its end.
void Split(std::string_view line, Statement& statement) {
  const std::size_t n = line.size() < kLineLimit ? line.size() : kLineLimit;
  LineMarks marks;
  if (n != 0) ScanLine(line.data(), n, state.Fields.Text.data(), marks);
  SplitMarked(line.data(), n, marks, statement);
}

// The statement and its line's text join the run's records.
void KeepStatement(Statement& statement) {
  std::vector<char>& store = state.StatementText;
  // Offsets are 32 bits: a source whose texts pass 4 GiB cannot be held.
  if (store.size() + statement.length > UINT32_MAX) {
    throw RuntimeFailure{io_error::kHeapOverflow, site::kLabelMemory};
  }
  statement.text = static_cast<std::uint32_t>(store.size());
  store.insert(store.end(), state.Fields.Text.data(),
               state.Fields.Text.data() + statement.length);
  state.Statements.push_back(statement);
}

}  // namespace

void ReadSourceLine() {
  platform::CheckBreak();
  static_assert(platform::TextReader::kLinePadding >= 64);
  Statement statement;
#if defined(__SSE2__)
  // A line within 64 characters is marked and measured in the same scan.
  std::string_view ahead = state.Source.Ahead();
  LineMarks marks;
  std::size_t n = kNone;
  if (!ahead.empty()) {
    n = ScanToLineEnd(ahead.data(), ahead.size(), state.Fields.Text.data(), marks);
  }
  if (n != kNone) {
    state.Source.SkipLine(n);
    SplitMarked(ahead.data(), n, marks, statement);
  } else {
    Split(state.Source.ReadLine(kLineLimit), statement);
  }
#else
  Split(state.Source.ReadLine(kLineLimit), statement);
#endif
  KeepStatement(statement);
  const Statement& kept = state.Statements.back();
  SetFields(state.StatementText.data() + kept.text, kept, state.Pass != 1);
  if (kept.output_off != 0) state.OutputEnabled = false;
}

void LoadStatement(const Statement& statement) {
  SetFields(state.StatementText.data() + statement.text, statement);
  if (statement.output_off != 0) state.OutputEnabled = false;
}

// A quoted character as the source is its code: 'A' becomes 0041.
void TakeCharacterCode(std::string& operand) {
  operand = HexWord(static_cast<unsigned char>(operand[1]));
}

void TakeSegmentOverride(std::string& operand) {
  const std::size_t size_word =
      BeginsWith(operand, "BYTE ") || BeginsWith(operand, "WORD ") ? 5 : 0;
  const std::string_view rest = std::string_view(operand).substr(size_word);
  // ES:[BX] or [ES:BX]: where the register's two letters stand.
  std::size_t at;
  if (rest.size() >= 4 && rest[2] == ':' && rest[3] == '[') {
    at = size_word;
  } else if (rest.size() >= 4 && rest[0] == '[' && rest[3] == ':') {
    at = size_word + 1;
  } else {
    return;
  }
  const int number = FindWord(SegmentRegisterNames, std::string_view(operand).substr(at, 2));
  if (number < 0) return;
  if (state.HasSegmentOverride) ReportError("A statement takes one segment override");
  AddPrefix(SegmentOverrideByte(number));
  operand.erase(at, 3);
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
