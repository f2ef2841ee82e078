// The line reader: fields and class of single lines through ReadSourceLine with
// the state set up by hand, then whole runs on real files for what only a file
// shows (line ends, the 1Ah mark, the 255-character cut, the "-" line).
#include "source/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/assembly_state.h"
#include "core/hex_text.h"
#include "core/label_table.h"
#include "core/tables.h"
#include "driver/error_report.h"
#include "labels/label_passes.h"
#include "output/emit.h"
#include "test_support.h"

namespace kestral {
namespace {

using testing::ErrorOf;

// "label|mnemonic|first|second" of the current LineFields, so blanks at the
// ends of an operand stay visible in a failure.
std::string FieldsText() {
  const LineFields& f = current.Fields;
  return std::string(f.Label) + "|" + std::string(f.Mnemonic) + "|" + f.FirstOperand + "|" +
         f.SecondOperand;
}

// The message the line stops with, or "" when it splits.
std::string SplitError(std::string_view line) {
  return ErrorOf([&] { testing::ReadOneLine(line); });
}

// Pass 1 over `lines` (each split, each label defined), then passes 2 and 3 on.
void CollectLabels(std::initializer_list<std::string_view> lines) {
  ResetAssemblyState();
  for (std::string_view line : lines) {
    testing::ReadOneLine(line);
    if (!current.Fields.Label.empty()) DefineLabel();
  }
  state.LabelsCollected = true;
}

struct FieldCase {
  const char* line;
  const char* fields;  // label|mnemonic|first|second
  InstructionClass klass;
};

constexpr FieldCase kFieldCases[] = {
    {"", "|||", InstructionClass::Equate},
    {"     ", "|||", InstructionClass::Equate},
    {"\t \t", "|||", InstructionClass::Equate},
    {"; a comment only", "|||", InstructionClass::Equate},
    {"START:", "START|||", InstructionClass::Equate},
    {"START", "START|||", InstructionClass::Equate},
    {"  start  ; alone", "START|||", InstructionClass::Equate},
    {"START: MOV AX,BX", "START|MOV|AX|BX", InstructionClass::TwoOperand},
    {"START:MOV AX,BX", "START|MOV|AX|BX", InstructionClass::TwoOperand},
    {"START MOV AX,BX", "START|MOV|AX|BX", InstructionClass::TwoOperand},
    {"MOV AX,BX", "|MOV|AX|BX", InstructionClass::TwoOperand},
    // A colon in the last character splits nothing: ES: is the prefix.
    {"ES:", "|ES:||", InstructionClass::OneByte},
    {"START:ES:", "START|ES:||", InstructionClass::OneByte},
    {"X: DS:", "X|DS:||", InstructionClass::OneByte},
    {"X DS 4", "X|DS|4|", InstructionClass::DataDirective},
    // FOO after the colon is no mnemonic, so it becomes the label instead.
    {"START:FOO NOP", "FOO|NOP||", InstructionClass::OneByte},
    {"A:B:NOP", "A:B|NOP||", InstructionClass::OneByte},
    {"ADD: NOP", "ADD|NOP||", InstructionClass::OneByte},
    {"ADD NOP", "|ADD|NOP|", InstructionClass::TwoOperand},
    {"EQU NOP", "EQU|NOP||", InstructionClass::OneByte},
    {"TEN EQU 10", "TEN|EQU|10|", InstructionClass::Equate},
    {"LOOPNZ 0100", "|LOOPNZ|0100|", InstructionClass::ShortJump},
    // Only the first comma outside quotes splits; the blanks and tabs around
    // each operand are not part of it, those inside are.
    {"MOV AX, BX", "|MOV|AX|BX", InstructionClass::TwoOperand},
    {"MOV AX ,BX", "|MOV|AX|BX", InstructionClass::TwoOperand},
    {"MOV AX,BX ;x", "|MOV|AX|BX", InstructionClass::TwoOperand},
    {"MOV AX \t, \tBX \t", "|MOV|AX|BX", InstructionClass::TwoOperand},
    {"MOV AX,[BX + 12] ", "|MOV|AX|[BX + 12]", InstructionClass::TwoOperand},
    {"MOV AX,  ;x", "|MOV|AX|", InstructionClass::TwoOperand},
    {"INT 21 ; DOS", "|INT|21|", InstructionClass::Interrupt},
    {"DB ' a ' ; one ; two", "|DB|' a '|", InstructionClass::DataDirective},
    {"MOV   AX,BX,CX", "|MOV|AX|BX,CX", InstructionClass::TwoOperand},
    {"MOV AX,", "|MOV|AX|", InstructionClass::TwoOperand},
    {"DB 1,2,3", "|DB|1|2,3", InstructionClass::DataDirective},
    {"DB 'a,b' 3,4", "|DB|'a,b' 3|4", InstructionClass::DataDirective},
    {"db 'x;y' ;z", "|DB|'x;y'|", InstructionClass::DataDirective},
    // Tabs count as blanks.
    {"\tMOV\tAX,\tBX", "|MOV|AX|BX", InstructionClass::TwoOperand},
    {"MOV\tAX,[BX+\t1]", "|MOV|AX|[BX+\t1]", InstructionClass::TwoOperand},
    {"L1\tNOP", "L1|NOP||", InstructionClass::OneByte},
    // A character literal as the second operand is its code.
    {"mov al,'a'", "|MOV|AL|0061", InstructionClass::TwoOperand},
    {"mov al,'A'", "|MOV|AL|0041", InstructionClass::TwoOperand},
    {"MOV AL,';'", "|MOV|AL|003B", InstructionClass::TwoOperand},
    {"MOV AL,','", "|MOV|AL|002C", InstructionClass::TwoOperand},
    {"MOV AL,'a' ;x", "|MOV|AL|0061", InstructionClass::TwoOperand},
    {"MOV AL, 'a'", "|MOV|AL|0061", InstructionClass::TwoOperand},
    {"MOV AL,' '", "|MOV|AL|0020", InstructionClass::TwoOperand},
    {"CMP 'a','b'", "|CMP|'a'|0062", InstructionClass::TwoOperand},
    // Size words joined to the bracket get their blank.
    {"mov byte[bx],1", "|MOV|BYTE [BX]|1", InstructionClass::TwoOperand},
    {"MOV AX,WORD[SI]", "|MOV|AX|WORD [SI]", InstructionClass::TwoOperand},
    {"MOV WORD[BX],BYTE[SI]", "|MOV|WORD [BX]|BYTE [SI]", InstructionClass::TwoOperand},
    {"MOV BYTE [BX],1", "|MOV|BYTE [BX]|1", InstructionClass::TwoOperand},
    {"MOV  BYTE[BX],1", "|MOV|BYTE [BX]|1", InstructionClass::TwoOperand},
    {"MOV AX, WORD[SI]", "|MOV|AX|WORD [SI]", InstructionClass::TwoOperand},
    // A minus sign with anything around it is no "-" line: it is a label.
    {"- ", "-|||", InstructionClass::Equate},
    {"-\t", "-|||", InstructionClass::Equate},
    {" -", "-|||", InstructionClass::Equate},
    {"-;x", "-|||", InstructionClass::Equate},
    {"- NOP", "-|NOP||", InstructionClass::OneByte},
};

TEST(ReadSourceLine, FieldsAndClass) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.line);
    ResetAssemblyState();
    ASSERT_EQ(SplitError(c.line), "");
    EXPECT_EQ(FieldsText(), c.fields);
    EXPECT_EQ(current.Class, c.klass);
  }
}

// Every field, the class and the mnemonic's row, for comparing two loads.
std::string StatementFields() {
  const LineFields& f = current.Fields;
  return FieldsText() + "|" + std::string(f.LineText) + "|" + (f.HasComma ? "," : "") + "|" +
         std::to_string(static_cast<int>(current.Class)) + "|" +
         (current.MnemonicRow != nullptr ? std::string(current.MnemonicRow->Word) : "");
}

// Passes 2 and 3 load each statement pass 1 kept and finish its operands: the
// fields are those the read gave, with the label, mnemonic and text in the
// run's copy of the source.
TEST(LoadStatement, GivesTheFieldsOfTheRead) {
  std::vector<std::string> lines;
  for (const FieldCase& c : kFieldCases) lines.emplace_back(c.line);
  lines.insert(lines.end(), {"mov ax, 'b' ; x", "L:ADD WORD [BX+2],1", "JZ L", "X EQU 5,",
                             "DB 'a;b' 0 ; c", "PUSH AX,"});
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    ResetAssemblyState();
    ASSERT_EQ(SplitError(line), "");
    const std::string read = StatementFields();
    ASSERT_EQ(state.Statements.size(), 1u);
    current.Fields = LineFields{};
    current.Class = InstructionClass::Shift;
    StatementPlace place;
    LoadStatement(state.Statements[0], place);
    FinishOperands();
    EXPECT_EQ(StatementFields(), read);
    EXPECT_EQ(current.Fields.LineText.data(), state.StatementText.data());
    EXPECT_EQ(place.text, state.StatementText.size());
  }
}

TEST(LoadStatement, MinusLineTurnsTheOutputOffAgain) {
  ResetAssemblyState();
  testing::ReadOneLine("-");
  state.OutputEnabled = true;
  StatementPlace place;
  LoadStatement(state.Statements.back(), place);
  EXPECT_FALSE(state.OutputEnabled);
}

// Each line read joins the statements, its text after the texts before it.
TEST(ReadSourceLine, KeepsEveryStatementInOrder) {
  ResetAssemblyState();
  for (std::string_view line : {"A: NOP", "", "MOV AX,BX ; x", "-"}) testing::ReadOneLine(line);
  ASSERT_EQ(state.Statements.size(), 4u);
  std::string texts;
  StatementPlace place;
  for (const Statement& statement : state.Statements) {
    EXPECT_EQ(place.text, texts.size());
    LoadStatement(statement, place);
    EXPECT_EQ(current.Fields.LineText.data(), state.StatementText.data() + texts.size());
    texts.append(current.Fields.LineText);
  }
  EXPECT_EQ(texts, "A: NOPMOV AX,BX ");
  EXPECT_EQ(state.Statements[3].OutputOff(), true);
}

// A statement keeps the places of its fields in a few bits; one whose places
// do not fit (far-indented fields, long operands) keeps them whole. Loaded in
// order, a mix of both gives the fields of each read, at every limit.
TEST(LoadStatement, WalksStatementsOfEveryWidth) {
  const std::string wide_operand = "'" + std::string(70, 'x') + "'";
  std::vector<std::string> lines = {
      "A: NOP",
      "L:ADD WORD [BX+2],1",
      "DB " + wide_operand + ",0",
      "",
      "X EQU 5",
      "DW 1," + wide_operand,
      "-",
      "JZ L",
      "MOV ,BX",
  };
  // Each distance and length just below, at and just past its bits' limit.
  auto join = [](std::initializer_list<std::string_view> parts) {
    std::string line;
    for (std::string_view part : parts) line.append(part);
    return line;
  };
  for (std::size_t n : {13, 14, 15, 16, 17}) {
    const std::string blanks(n, n % 2 == 0 ? ' ' : '\t');
    lines.push_back(join({blanks, "L1: MOV AX,BX"}));      // before the label
    lines.push_back(join({"L1:", blanks, "MOV AX,BX"}));   // label to mnemonic
    lines.push_back(join({blanks, "MOV AX,BX"}));          // before the mnemonic
    lines.push_back(join({"MOV", blanks, "AX,BX"}));       // mnemonic to first operand
    lines.push_back(join({"MOV AX,", blanks, "BX"}));      // first to second operand
    lines.push_back(join({std::string(n, 'L'), " NOP"}));  // the label's length
  }
  for (std::size_t n : {62, 63, 64, 65}) {
    lines.push_back(join({"MOV ", std::string(n, 'A'), ",B"}));  // the first operand's length
    lines.push_back(join({"MOV A,", std::string(n, 'B')}));      // the second operand's length
  }
  ResetAssemblyState();
  state.Pass = 2;
  std::vector<std::string> reads;
  for (const std::string& line : lines) {
    testing::ReadOneLine(line);
    reads.push_back(StatementFields());
  }
  ASSERT_EQ(state.Statements.size(), lines.size());
  EXPECT_GT(state.WideSpans.size(), 10u);
  EXPECT_LT(state.WideSpans.size(), lines.size() - 10);
  StatementPlace place;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    current.Fields = LineFields{};
    LoadStatement(state.Statements[i], place);
    FinishOperands();
    EXPECT_EQ(StatementFields(), reads[i]);
  }
  EXPECT_EQ(place.text, state.StatementText.size());
  EXPECT_EQ(place.wide, state.WideSpans.size());
}

// Pass 1 takes only the labels: the operands of a line other than EQU are not
// copied, which leaves them empty; an EQU line's are its text.
TEST(ReadSourceLine, PassOneTakesTheOperandsOfEquatesOnly) {
  ResetAssemblyState();
  state.Pass = 1;
  testing::ReadOneLine("L: MOV AX,'a'");
  EXPECT_EQ(FieldsText(), "L|MOV||");
  testing::ReadOneLine("X EQU BYTE[BX]");
  EXPECT_EQ(FieldsText(), "X|EQU|BYTE [BX]|");
  state.Pass = 2;
  StatementPlace place;
  LoadStatement(state.Statements[0], place);
  EXPECT_EQ(FieldsText(), "L|MOV|AX|'a'");
}

struct TextCase {
  const char* line;
  const char* text;  // the line text left for the listing and the error report
};

constexpr TextCase kTextCases[] = {
    {"nop ; comment", "NOP "},
    {"; all comment", ""},
    {"mov al,'a' ; 'q'", "MOV AL,'a' "},
    {"db 'it''s';no", "DB 'it''s'"},
    {"db ';' ; ';'", "DB ';' "},
    {"MoV aL,'aBc'", "MOV AL,'aBc'"},
    {"\tnop\t", "\tNOP\t"},
};

TEST(ReadSourceLine, CommentRemovedAndUpperCasedOutsideQuotes) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.line);
    ResetAssemblyState();
    ASSERT_EQ(SplitError(c.line), "");
    EXPECT_EQ(current.Fields.LineText, c.text);
  }
}

struct ErrorCase {
  const char* line;
  const char* message;
  const char* text;  // the line text when the run stops
};

constexpr ErrorCase kErrorCases[] = {
    // Quotes pair from the right-hand end, comment included.
    {"nop ;don't", "", "NOP "},
    {"MOV AL,'''", "String not closed", "MOV AL,'''"},
    {"DB 'abc", "String not closed", "DB 'abc"},
    {"db 'a' ; it's", "", "DB 'a' "},
    {"db 'a ; its", "String not closed", "db 'a "},
    // An even count paired from the right, but the operand field holds one quote.
    {"FOO'X NOP 'A", "String not closed", "FOO'X NOP 'A"},
    {"FOO BAR", "Unknown command: BAR", "FOO BAR"},
    {"foo bar baz", "Unknown command: BAR", "FOO BAR BAZ"},
    {"START:FOO BAR", "Unknown command: BAR", "START:FOO BAR"},
    {"X EQU", "", "X EQU"},
    {"EQU EQU 1", "", "EQU EQU 1"},
    {"X: Y: NOP", "Unknown command: Y:", "X: Y: NOP"},
    {"mov", "", "MOV"},
    {"Mov.B AX,1", "Unknown command: AX,1", "MOV.B AX,1"},
};

TEST(ReadSourceLine, Errors) {
  for (const ErrorCase& c : kErrorCases) {
    SCOPED_TRACE(c.line);
    ResetAssemblyState();
    EXPECT_EQ(SplitError(c.line), c.message);
    EXPECT_EQ(current.Fields.LineText, c.text);
  }
}

TEST(ReadSourceLine, EveryListedWordHasAClassOrIsUnknown) {
  constexpr std::string_view kWithoutClass[] = {"ESC"};
  // A prefix takes the words after it as its instruction: it stands alone here.
  constexpr std::string_view kPrefixes[] = {"ES:", "CS:",  "SS:",  "DS:",   "LOCK",
                                            "REP", "REPZ", "REPE", "REPNZ", "REPNE"};
  for (std::string_view word : MnemonicList) {
    SCOPED_TRACE(word);
    ResetAssemblyState();
    std::string line = std::string(word) + (FindWord(kPrefixes, word) >= 0 ? "" : " AX,BX");
    bool unknown = FindWord(kWithoutClass, word) >= 0;
    EXPECT_EQ(SplitError(line), unknown ? "Unknown command: " + std::string(word) : "");
    EXPECT_EQ(current.Fields.Label, "");
    EXPECT_EQ(current.Fields.Mnemonic, word);
  }
}

TEST(ReadSourceLine, ClassOfEachFamily) {
  struct Row {
    std::string_view word;
    InstructionClass klass;
  };
  std::vector<Row> rows;
  for (const auto& row : AluTable) rows.push_back({row.Word, InstructionClass::TwoOperand});
  for (const auto& row : OneByteTable) rows.push_back({row.Word, InstructionClass::OneByte});
  for (const auto& row : ShortJumpTable) rows.push_back({row.Word, InstructionClass::ShortJump});
  for (const auto& row : UnaryGroupTable) rows.push_back({row.Word, InstructionClass::UnaryGroup});
  for (const auto& row : ShiftTable) rows.push_back({row.Word, InstructionClass::Shift});
  for (const auto& row : LoadPointerTable) {
    rows.push_back({row.Word, InstructionClass::LoadPointer});
  }
  for (auto word : DataDirectiveNames) rows.push_back({word, InstructionClass::DataDirective});
  rows.insert(rows.end(), {{"AAD", InstructionClass::AsciiAdjust},
                           {"AAM", InstructionClass::AsciiAdjust},
                           {"CALL", InstructionClass::NearTransfer},
                           {"JMP", InstructionClass::NearTransfer},
                           {"CALLF", InstructionClass::FarTransfer},
                           {"JMPF", InstructionClass::FarTransfer},
                           {"IN", InstructionClass::PortIO},
                           {"OUT", InstructionClass::PortIO},
                           {"INC", InstructionClass::IncDec},
                           {"DEC", InstructionClass::IncDec},
                           {"INT", InstructionClass::Interrupt},
                           {"PUSH", InstructionClass::StackOp},
                           {"POP", InstructionClass::StackOp},
                           {"RET", InstructionClass::Return},
                           {"RETF", InstructionClass::Return},
                           {"XCHG", InstructionClass::Exchange}});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    ResetAssemblyState();
    ASSERT_EQ(SplitError(row.word), "");
    EXPECT_EQ(current.Class, row.klass);
  }
  // EQU names its class only after a label; first on a line it is the label.
  ResetAssemblyState();
  testing::ReadOneLine("X EQU 1");
  EXPECT_EQ(current.Class, InstructionClass::Equate);
}

TEST(ReadSourceLine, MinusLineClearsOutputAndIsEmpty) {
  ResetAssemblyState();
  state.OutputEnabled = true;
  testing::ReadOneLine("-");
  EXPECT_FALSE(state.OutputEnabled);
  EXPECT_EQ(current.Fields.LineText, "");
  EXPECT_EQ(FieldsText(), "|||");
  EXPECT_EQ(current.Class, InstructionClass::Equate);

  state.OutputEnabled = true;
  testing::ReadOneLine("- ");
  EXPECT_TRUE(state.OutputEnabled);
  EXPECT_EQ(current.Fields.Label, "-");
}

TEST(ReadSourceLine, CutsTheLineAfter255Characters) {
  ResetAssemblyState();
  // Characters 256 on would leave an unclosed quote.
  std::string line = "DB 1" + std::string(251, ' ') + "'x";
  ASSERT_EQ(SplitError(line), "");
  EXPECT_EQ(current.Fields.LineText.size(), 255u);
  EXPECT_EQ(current.Fields.FirstOperand, "1");
}

struct EquateCase {
  std::initializer_list<std::string_view> definitions;
  const char* line;
  const char* fields;
};

const EquateCase kEquateCases[] = {
    // A chain is followed only forwards in the list.
    {{"A EQU B", "B EQU 5"}, "MOV A,A", "|MOV|5|5"},
    {{"B EQU 5", "A EQU B"}, "MOV A,A", "|MOV|B|B"},
    {{"A EQU B", "B EQU C", "C EQU 7"}, "MOV AX,A", "|MOV|AX|7"},
    {{"A EQU C", "B EQU 1", "C EQU B"}, "MOV AX,A", "|MOV|AX|B"},
    {{"A EQU A"}, "MOV AX,A", "|MOV|AX|A"},
    // Only whole operands are replaced, after the blanks around them are gone.
    {{"A EQU 5"}, "MOV AX, A", "|MOV|AX|5"},
    {{"A EQU 5"}, "MOV A ,AX", "|MOV|5|AX"},
    {{"A EQU 5 ; five"}, "MOV AX,A ; a", "|MOV|AX|5"},
    {{"C EQU 'a' ; letter"}, "MOV AL, C", "|MOV|AL|0061"},
    {{"A EQU 5"}, "MOV AX,A+1", "|MOV|AX|A+1"},
    {{"A EQU 5"}, "MOV AX,[A]", "|MOV|AX|[A]"},
    // A label that is no equate is left for the label rewriting.
    {{"A DW 5", "B EQU A"}, "MOV AX,B", "|MOV|AX|A"},
    // The literal and the bracket form apply to the replaced text.
    {{"C EQU 'a'"}, "MOV AL,C", "|MOV|AL|0061"},
    {{"C EQU 'a'"}, "MOV C,AL", "|MOV|'a'|AL"},
    {{"P EQU byte[bx]"}, "INC P", "|INC|BYTE [BX]|"},
    // The equate text is the first operand, up to 16 characters.
    {{"L EQU 0123456789abcdef"}, "MOV AX,L", "|MOV|AX|0123456789ABCDEF"},
    {{"S EQU 'a b'"}, "DB S", "|DB|'a b'|"},
};

TEST(ReadSourceLine, EquatesReplacedFromPassTwoOn) {
  for (const EquateCase& c : kEquateCases) {
    SCOPED_TRACE(c.line);
    CollectLabels(c.definitions);
    ASSERT_EQ(SplitError(c.line), "");
    EXPECT_EQ(FieldsText(), c.fields);
  }
  // Pass 1 replaces nothing.
  CollectLabels({"A EQU 5"});
  state.LabelsCollected = false;
  testing::ReadOneLine("MOV A,A");
  EXPECT_EQ(FieldsText(), "|MOV|A|A");
}

TEST(UpperCaseOutsideQuotes, LettersOutsideQuotesOnly) {
  constexpr TextCase kCases[] = {
      {"mov al,'a'", "MOV AL,'a'"}, {"'a'b'c'd", "'a'B'c'D"},     {"db 'open", "DB 'open"},
      {"x1_z[]{}", "X1_Z[]{}"},     {"\xE4\xF6 a", "\xE4\xF6 A"}, {"", ""},
  };
  for (const TextCase& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(UpperCaseOutsideQuotes(c.line), c.text);
  }
}

// A word alone on a line is its mnemonic when it is one of the listed words,
// whole and upper-cased, and its label otherwise.
TEST(ReadSourceLine, ListedWordsBeginTheStatement) {
  struct WordCase {
    std::string_view line;
    std::string_view label;
    std::string_view mnemonic;
  };
  static const WordCase kCases[] = {
      {"MOV", "", "MOV"},
      {"mov", "", "MOV"},
      {"ES:", "", "ES:"},
      {"LOOPNE", "", "LOOPNE"},
      {"EQU", "EQU", ""},
      {"ES", "ES", ""},
      {"MOVE", "MOVE", ""},
      {"LOOPNZZ", "LOOPNZZ", ""},
      {std::string_view("NOP\0", 4), std::string_view("NOP\0", 4), ""},
      {"", "", ""},
  };
  for (const WordCase& c : kCases) {
    SCOPED_TRACE(c.line);
    ResetAssemblyState();
    // LOOPNE is listed but has no class: the split names it, then refuses it.
    SplitError(c.line);
    EXPECT_EQ(current.Fields.Label, c.label);
    EXPECT_EQ(current.Fields.Mnemonic, c.mnemonic);
  }
}

// ---- whole runs on real files ----

using ReadSourceLineRun = testing::AssemblerTest;

struct FileCase {
  const char* name;
  std::string source;
  const char* hex;
};

TEST_F(ReadSourceLineRun, LineEndsAndTheEndMark) {
  const FileCase cases[] = {
      {"LF", "NOP\nRET\n", "90 C3"},
      {"CR LF", "NOP\r\nRET\r\n", "90 C3"},
      {"lone CR", "NOP\rRET\r", "90 C3"},
      {"mixed", "NOP\r\n\rRET\n\r\nHLT", "90 C3 F4"},
      {"no final line end", "NOP\nRET", "90 C3"},
      {"CR LF with labels", "X: DW 1234\r\nMOV AX,X\r\nMOV AX,OFFSET(X)\r\n",
       "34 12 8B 06 00 01 B8 00 01"},
      {"1Ah mid-line", std::string("NOP\nRET\x1A") + "FOO BAR\n", "90 C3"},
      {"1Ah at a line start", std::string("NOP\n\x1A") + " FOO BAR\n", "90"},
      {"1Ah after a CR LF", std::string("NOP\r\n\x1A\r\n"), "90"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AssembleToHex(c.source), c.hex);
  }
}

TEST_F(ReadSourceLineRun, CrLfSourceListsLikeLf) {
  const std::string lf = "START: MOV AX,BX ; copy\n\tdb 'a b'\nL\n-\nNOP\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string expected = ListingOf(lf);
  EXPECT_NE(expected, "");
  EXPECT_EQ(ListingOf(crlf), expected);
}

TEST_F(ReadSourceLineRun, LongLineIsCutAndTheNextLineRead) {
  // Characters 256 and 257 ("42") are dropped; the item "41" ends at character 255.
  std::string line = "DB" + std::string(250, ' ') + "41 42";
  ASSERT_EQ(line.size(), 257u);
  EXPECT_EQ(AssembleToHex(line + "\nNOP\n"), "41 90");
  // Past the cut an unclosed quote and an unknown word do not count.
  std::string noisy = "NOP" + std::string(252, ' ') + "'; FOO BAR";
  EXPECT_EQ(AssembleToHex(noisy + "\nRET\n" + noisy + "\n"), "90 C3 90");
}

// Lines of every length up to 99, each ending with the hex of a byte of its own,
// so that a line measured too short or too long changes the program. The reader
// fills blocks of 256 KiB: as `shift` moves the lines, their ends fall on each
// side of a block's end, and the last line, without an LF, is read from a block
// that holds the older text of the file after it in memory.
TEST_F(ReadSourceLineRun, LinesOfEveryLengthAroundTheBlockEnd) {
  for (std::size_t shift : {0, 1, 2, 15, 16, 17, 31, 47, 62, 63, 64, 65, 99}) {
    SCOPED_TRACE(shift);
    std::string source(shift, ' ');
    source += '\n';
    std::vector<std::uint8_t> bytes;
    for (std::size_t line = 0; source.size() < (std::size_t{1} << 18) + 400; ++line) {
      const std::size_t length = (line * 37) % 100;
      if (length < 5) {
        source.append(length, '\t');
      } else {
        const auto value = static_cast<std::uint8_t>(line * 7 + length);
        source += "DB" + std::string(length - 4, ' ') + HexWord(value).substr(2);
        bytes.push_back(value);
      }
      source += '\n';
    }
    source += "DB 7F";
    bytes.push_back(0x7F);
    const testing::RunResult run = Assemble(source);
    ASSERT_EQ(run.exit_code, 0) << run.console;
    const auto differ = std::mismatch(run.com.begin(), run.com.end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(differ.first == run.com.end() && differ.second == bytes.end())
        << "first difference at byte " << differ.first - run.com.begin() << " of " << bytes.size();
    // Every line is counted once: an LF is never taken for a line of its own.
    const std::string lines = std::to_string(std::count(source.begin(), source.end(), '\n') + 1);
    EXPECT_NE(run.console.find("Assembling: " + lines + "\n"), std::string::npos) << run.console;
  }
}

TEST_F(ReadSourceLineRun, MinusLineStopsTheBytesNotTheAddresses) {
  // L stands after the "-" line and after the NOP: 0100 + 3 + 1.
  EXPECT_EQ(AssembleToHex("MOV AX,OFFSET(L)\n-\nNOP\nL: RET\n"), "B8 04 01");
  // "- " is a label named "-" and stops nothing.
  EXPECT_EQ(AssembleToHex("MOV AX,OFFSET(-)\n- \nNOP\n"), "B8 03 01 90");
}

TEST_F(ReadSourceLineRun, ErrorReportShowsTheLineAsItStands) {
  testing::RunResult run = Assemble("NOP\nnop 'dont ;x\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.console.find("String not closed\nError in line 2:\nnop 'dont \n"),
            std::string::npos)
      << run.console;
  // Quotes pair from the right, so the comment after the lone quote is cut
  // before the quote is found unpaired.
  run = Assemble("db 'abc ; x\n");
  EXPECT_NE(run.console.find("String not closed\nError in line 1:\ndb 'abc \n"), std::string::npos)
      << run.console;

  run = Assemble("start: esc ax,bx ; swap\n");
  EXPECT_NE(run.console.find("Unknown command: ESC\nError in line 1:\nSTART: ESC AX,BX \n"),
            std::string::npos)
      << run.console;
}

TEST_F(ReadSourceLineRun, WordsWithoutClassStopInPassOne) {
  // ESC, the coprocessor escape, is the one listed word without a form.
  for (const char* word : {"ESC"}) {
    SCOPED_TRACE(word);
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    testing::RunResult run = Assemble("NOP\n" + lower + " ax,bx\n");
    EXPECT_EQ(testing::ErrorMessageIn(run.console), std::string("Unknown command: ") + word);
    EXPECT_NE(run.console.find("Searching for labels: 2\n"), std::string::npos);
  }
}

TEST_F(ReadSourceLineRun, EquateChainsInOperands) {
  // Defined in chain order A -> B -> 5 the operand reads 5; in the other order it
  // stays B, an equate's name, which a MOV may not use.
  EXPECT_EQ(AssembleToHex("A EQU B\nB EQU 5\nMOV AX,A\n"), "B8 05 00");
  EXPECT_EQ(AssemblyErrorOf("B EQU 5\nA EQU B\nMOV AX,A\n"), "\aWrong usage of label");
  EXPECT_EQ(AssembleToHex("C EQU 'z'\nMOV AL,C\n"), "B0 7A");
}

}  // namespace
}  // namespace kestral
