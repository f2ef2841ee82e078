// The label table: kinds and equate texts as DefineLabel gives them, placing,
// lookups and equate chains on the table itself, and a generated source of a
// thousand lines whose labels are checked through the bytes they end up in.
#include "core/label_table.h"
#include "labels/label_passes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/assembly_state.h"
#include "driver/error_report.h"
#include "source/line_reader.h"
#include "test_support.h"

namespace kestral {
namespace {

using testing::ErrorOf;

// Pass 1 over `lines`: the message the first failing line stops with, or "".
std::string DefineLines(std::initializer_list<std::string_view> lines) {
  // Each call starts from an empty table, so a case cannot collide with the labels of the one
  // before. The labels stay in state after the return, and callers inspect them there.
  ResetAssemblyState();
  return ErrorOf([&] {
    for (std::string_view line : lines) {
      // DefineLabel works on the fields of the current statement, so the line must be read first.
      // Lines without a label are read but add no entry.
      testing::ReadOneLine(line);
      if (!current.Fields.Label.empty()) DefineLabel();
    }
  });
}

// prefix followed by the decimal digits of i, as in N17.
std::string Numbered(char prefix, int i) {
  std::string name(1, prefix);
  name += std::to_string(i);
  return name;
}

std::string Hex4(unsigned value) {
  // The mask keeps the value to four hex digits, so with the closing zero at most five of the
  // eight characters are used.
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// One source line with the entry it must leave. The equate text is compared only when the kind is
// EquateLabel; elsewhere it is a filler.
struct KindCase {
  const char* line;
  LabelKind kind;
  const char* equate_text;
};

constexpr KindCase kKindCases[] = {
    {"X DB 1", LabelKind::ByteData, ""},
    {"X DBE F.BIN", LabelKind::ByteData, ""},
    {"X DS 2", LabelKind::ByteData, ""},
    {"X DW 1", LabelKind::WordData, ""},
    {"x: dwe f.bin", LabelKind::WordData, ""},
    {"X NOP", LabelKind::CodeLabel, ""},
    {"X MOV AX,BX", LabelKind::CodeLabel, ""},
    {"X", LabelKind::CodeLabel, ""},
    {"X: ; alone", LabelKind::CodeLabel, ""},
    // The segment prefix DS: is no data directive.
    {"X: DS:", LabelKind::CodeLabel, ""},
    {"X EQU 1", LabelKind::EquateLabel, "1"},
    {"X EQU", LabelKind::EquateLabel, ""},
    {"X EQU \t12 ; twelve", LabelKind::EquateLabel, "12"},
    {"X EQU 0123456789abcdef", LabelKind::EquateLabel, "0123456789ABCDEF"},
    {"x equ 'ab'", LabelKind::EquateLabel, "'ab'"},
    {"X EQU byte[bx+si]", LabelKind::EquateLabel, "BYTE [BX+SI]"},
    {"EQU EQU 7", LabelKind::EquateLabel, "7"},
};

TEST(DefineLabel, KindByMnemonicAndEquateText) {
  // Every case has the table to itself, so its label must be entry 0. The address is still 0
  // because pass 1 records names and kinds, and placing comes later.
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(c.line);
    ASSERT_EQ(DefineLines({c.line}), "");
    ASSERT_EQ(state.Labels.Size(), 1u);
    const LabelEntry& entry = state.Labels[0];
    EXPECT_EQ(entry.kind, c.kind);
    EXPECT_EQ(entry.address, 0);
    if (c.kind == LabelKind::EquateLabel) {
      EXPECT_EQ(state.Labels.EquateText(entry), c.equate_text);
    }
  }
}

// An initializer_list only refers to its array. That array lives as long as the case here because
// the cases are initialized in place at namespace scope; a case built in a function and returned
// would be left with a dangling list.
struct DefineErrorCase {
  std::initializer_list<std::string_view> lines;
  const char* message;
};

// An empty message means that all lines of the case are accepted. Otherwise it is the text of the
// first stop.
const DefineErrorCase kDefineErrorCases[] = {
    {{"A NOP", "A: RET"}, "Duplicate label"},
    {{"A EQU 1", "A DB 1"}, "Duplicate label"},
    {{"start", "START:"}, "Duplicate label"},
    {{"A", "B", "C", "B DW 0"}, "Duplicate label"},
    {{"AB NOP", "ABC NOP", "A NOP"}, ""},
    {{"ABCDEFGH NOP"}, ""},
    {{"ABCDEFGHI NOP"}, ""},
    {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234 NOP"}, ""},
    {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 NOP"}, "Label longer than 31 characters"},
    {{"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345: NOP"}, "Label longer than 31 characters"},
    {{"X:ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 NOP"}, "Label longer than 31 characters"},
    {{"NINECHARS EQU 1", "NINECHARS NOP"}, "Duplicate label"},
    {{"NINECHARS1 EQU 1", "NINECHARS2 NOP"}, ""},
    // A local label may stand again under another label, not under the same.
    {{".L NOP", "A NOP", ".L NOP", "B NOP", ".L NOP"}, ""},
    {{"A NOP", ".L NOP", "N EQU 1", ".L NOP"}, "Duplicate label"},  // an equate opens no scope
    {{".L NOP", ".L NOP"}, "Duplicate label"},
    {{"A NOP", ".L NOP", "B NOP", ".L: DB 1", "B: NOP"}, "Duplicate label"},
    // An equate's text is its first operand, whole and alone.
    {{"X EQU 12 , 34"}, "Operand not used: 34"},
    {{"X EQU 1,2"}, "Operand not used: 2"},
    {{"X EQU 1,"}, "Operand not used: nothing after the comma"},
    {{"X EQU 0123456789abcdefG"}, ""},
    {{"X EQU 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"}, ""},
    {{"X EQU 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEFG"},
     "Equate text longer than 64 characters"},
};

TEST(DefineLabel, DuplicatesAndLongNames) {
  for (const DefineErrorCase& c : kDefineErrorCases) {
    // The trace shows the first line of the case, so a case needs at least one line.
    SCOPED_TRACE(*c.lines.begin());
    EXPECT_EQ(DefineLines(c.lines), c.message);
  }
}

TEST(DefineLabel, EntriesInSourceOrder) {
  // The comment line takes no entry, so four labels come from five lines and ALPHA directly
  // follows ZED.
  ASSERT_EQ(DefineLines({"ZED NOP", "; no label", "ALPHA DB 1", "MID EQU 2", "B"}), "");
  ASSERT_EQ(state.Labels.Size(), 4u);
  EXPECT_EQ(state.Labels[0].Name(), "ZED");
  EXPECT_EQ(state.Labels[1].Name(), "ALPHA");
  EXPECT_EQ(state.Labels[2].Name(), "MID");
  EXPECT_EQ(state.Labels[3].Name(), "B");
}

TEST(FindLabel, ExactWholeNames) {
  ASSERT_EQ(DefineLines({"AB NOP", "ABC NOP", "ABCDEFGH NOP"}), "");
  ASSERT_NE(FindLabel("ABC"), nullptr);
  EXPECT_EQ(FindLabel("ABC")->Name(), "ABC");
  // The lookup hands out a pointer to the table's own entry, not to a copy, so the two addresses
  // must be equal.
  EXPECT_EQ(FindLabel("AB"), &state.Labels[0]);
  EXPECT_EQ(FindLabel("A"), nullptr);
  // Lookup does not fold case. Names become upper case when a line is read, so a caller must pass
  // them in that form.
  EXPECT_EQ(FindLabel("abc"), nullptr);
  EXPECT_EQ(FindLabel("ABC "), nullptr);
  EXPECT_EQ(FindLabel("ABCDEFGHI"), nullptr);
  EXPECT_EQ(FindLabel(""), nullptr);
  // A reset must empty the lookup as well as the list; otherwise AB would still be found here.
  ResetAssemblyState();
  EXPECT_EQ(FindLabel("AB"), nullptr);
}

TEST(PlaceLabel, StoresTheLocationCounterExceptForEquates) {
  ASSERT_EQ(DefineLines({"X NOP", "E EQU 5", "Y"}), "");
  state.LabelsCollected = true;
  // The counters are chosen to tell the cases apart: E gets 1235h on offer and must keep 0, and
  // FFFFh shows that the highest 16-bit address is stored whole.
  const std::pair<const char*, std::uint16_t> lines[] = {{"X NOP", 0x1234}, {"E EQU 5", 0x1235},
                                                         {"Y", 0xFFFF}};
  for (const auto& [line, counter] : lines) {
    // PlaceLabel takes the address from the location counter, so the counter is set before the
    // call, as it would stand before the statement's own bytes are counted.
    state.LocationCounter = counter;
    testing::ReadOneLine(line);
    PlaceLabel();
  }
  EXPECT_EQ(FindLabel("X")->address, 0x1234);
  EXPECT_EQ(FindLabel("E")->address, 0x0000);
  EXPECT_EQ(FindLabel("Y")->address, 0xFFFF);
}

TEST(LabelTable, IndexAgreesWithTheListWhileItGrows) {
  LabelTable table;
  std::vector<std::string> names;
  for (int i = 0; i < 20000; ++i) {
    names.push_back(Numbered('N', i));
    // Append returns the position of the new entry, and Find must give the same number after the
    // table has grown.
    EXPECT_EQ(table.Append(names.back(), LabelKind::CodeLabel, ""), i);
  }
  for (int i = 0; i < 20000; i += 7) {
    EXPECT_EQ(table.Find(names[static_cast<std::size_t>(i)]), i);
  }
  // The names run from N0 to N19999, so N20000 is the first one absent. A trailing blank makes
  // another name, and a miss is -1.
  EXPECT_EQ(table.Find("N20000"), -1);
  EXPECT_EQ(table.Find("N1 "), -1);
}

TEST(LabelTable, SubstituteEquatesFollowsOnlyLaterEntries) {
  LabelTable table;
  // From A the chain runs over B to D, each standing later than the one before. D's text names A,
  // which stands earlier, so the walk ends with the text "A" instead of circling.
  table.Append("A", LabelKind::EquateLabel, "B");
  table.Append("C", LabelKind::CodeLabel, "");
  table.Append("B", LabelKind::EquateLabel, "D");
  table.Append("D", LabelKind::EquateLabel, "A");  // back to the head: not followed
  table.Append("X", LabelKind::EquateLabel, "C");  // a code label's name ends the chain
  table.Append("Y", LabelKind::EquateLabel, "B");  // B stands before Y
  const std::pair<const char*, const char*> cases[] = {
      {"A", "A"}, {"B", "A"}, {"D", "A"}, {"X", "C"}, {"Y", "B"},
      {"C", "C"}, {"Q", "Q"}, {"", ""},   {"A ", "A "},
  };
  // Twice: the second round meets the remembered chain ends.
  for (int round = 0; round < 2; ++round) {
    for (const auto& [text, expected] : cases) {
      SCOPED_TRACE(text);
      EXPECT_EQ(table.SubstituteEquates(text), expected);
    }
  }
  // An entry added later extends a chain already followed once.
  table.Append("G", LabelKind::EquateLabel, "H");
  // H is not a label yet, so its name is the result. Once H is appended the same query must give
  // 9, so an end remembered here may not outlive the new entry.
  EXPECT_EQ(table.SubstituteEquates("G"), "H");
  table.Append("H", LabelKind::EquateLabel, "9");
  EXPECT_EQ(table.SubstituteEquates("G"), "9");
}

TEST(LabelTable, LongForwardChain) {
  LabelTable table;
  constexpr int kLinks = 10000;
  for (int i = 0; i < kLinks; ++i) {
    // Every link names the next entry. The last one names END, which is no label and so ends the
    // chain.
    std::string next = i + 1 < kLinks ? Numbered('Q', i + 1) : "END";
    table.Append(Numbered('Q', i), LabelKind::EquateLabel, next);
  }
  EXPECT_EQ(table.SubstituteEquates("Q0"), "END");
  EXPECT_EQ(table.SubstituteEquates("Q5000"), "END");
  EXPECT_EQ(table.SubstituteEquates("Q9999"), "END");
}

// ---- whole runs ----

using LabelTableRun = testing::AssemblerTest;

TEST_F(LabelTableRun, LabelAloneTakesTheNextStatementsAddress) {
  // The origin is 0100h and MOV AX with a 16-bit value takes three bytes, so a label after it lies
  // at 0103h, stored low byte first as 03 01. In the last case NOP comes before the MOV, which
  // moves D to 0104h.
  const std::pair<const char*, const char*> cases[] = {
      {"MOV AX,OFFSET(L)\nL\n\n; c\nNOP\n", "B8 03 01 90"},
      {"MOV AX,OFFSET(L)\nL:\nM: NOP\nMOV AX,OFFSET(M)\n", "B8 03 01 90 B8 03 01"},
      {"MOV AX,OFFSET(Z)\nZ\n", "B8 03 01"},
      {"E EQU 5\nNOP\nMOV AX,OFFSET(D)\nD DW E\n", "90 B8 04 01 05 00"},
  };
  for (const auto& [source, hex] : cases) {
    SCOPED_TRACE(source);
    EXPECT_EQ(AssembleToHex(source), hex);
  }
}

TEST_F(LabelTableRun, ErrorsStopPassOne) {
  testing::RunResult run = Assemble("A: NOP\nB DB 1\na RET\nC ??? junk\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(testing::ErrorMessageIn(run.console), "Duplicate label");
  EXPECT_NE(run.console.find("Searching for labels: 3\n"), std::string::npos) << run.console;
  EXPECT_EQ(run.console.find("Locating labels"), std::string::npos);

  EXPECT_EQ(AssemblyErrorOf("NOP\nTOOLONGNAMEXXXXXXXXXXXXXXXXXXXXXX: NOP\n"),
            "Label longer than 31 characters");
}

// A thousand lines in groups of five: code labels that point at each other
// through OFFSET(), equates (every fourth one a forward chain), word data
// labels read by MOV, labels alone, comments and empty lines.
struct GeneratedSource {
  std::string text;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint16_t> code_address;
};

// Builds the source and, separately, the bytes it must assemble to. Addresses are computed from
// the fixed group sizes before any text is written, because a group may refer to labels of later
// groups.
GeneratedSource GenerateSource() {
  constexpr int kGroups = 200;
  // 37 and 200 have no common factor, so every code label is the target of exactly one group. The
  // references go both ways: group 0 points ahead to C11, group 199 back to C174.
  auto target = [](int i) { return (i * 37 + 11) % kGroups; };
  auto value = [](int i) { return static_cast<unsigned>(i * 0x11); };
  GeneratedSource g;
  // Addresses first: an even group has 3+3+2+4 bytes, an odd one 3+3+2.
  std::vector<std::uint16_t> data_address(kGroups);
  unsigned at = 0x0100;
  for (int i = 0; i < kGroups; ++i) {
    g.code_address.push_back(static_cast<std::uint16_t>(at));
    // The data label follows two MOVs of three bytes each, hence the 6.
    data_address[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(at + 6);
    at += i % 2 == 0 ? 12 : 8;
  }
  auto word = [&g](unsigned w) {
    g.bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    g.bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  };
  for (int i = 0; i < kGroups; ++i) {
    std::string n = std::to_string(i);
    int j = target(i);
    g.text += "C" + n + ": mov ax,OFFSET(C" + std::to_string(j) + ")\n";
    g.bytes.push_back(0xB8);
    word(g.code_address[static_cast<std::size_t>(j)]);
    // The next group's number is no multiple of 4, so its equate holds a value and the chain ends
    // after one link. Group 8 writes E8 EQU E9, and E9 is 0099, so its MOV BX gives BB 99 00.
    if (i % 4 == 0) {
      g.text += "E" + n + " EQU E" + std::to_string(i + 1) + "\n";
    } else {
      // Tabs around EQU and a comment directly behind the value check that neither gets into the
      // equate text.
      g.text += "E" + n + "\tEQU\t" + Hex4(value(i)) + "; value\n";
    }
    g.text += "\tMOV BX,E" + n + "\n";
    g.bytes.push_back(0xBB);
    word(value(i % 4 == 0 ? i + 1 : i));
    g.text += "D" + n + " DW " + Hex4(static_cast<unsigned>(i * 3)) + "\n";
    word(static_cast<unsigned>(i * 3));
    if (i % 2 == 0) {
      // An even group reads the word of the odd group after it, so this is always a forward
      // reference. Pass 2 must already count four bytes for it: 8B 0E and the address.
      int k = (i + 1) % kGroups;
      g.text += "MOV CX,D" + std::to_string(k) + "\n";
      g.bytes.insert(g.bytes.end(), {0x8B, 0x0E});
      word(data_address[static_cast<std::size_t>(k)]);
    } else if (i % 3 == 0) {
      g.text += "L" + n + "\n";
    } else {
      // Whichever branch runs, the fifth line of the group is written, which keeps the source at
      // 1000 lines. Odd groups add no bytes with it, in line with their size of 8.
      g.text += i % 5 == 0 ? "\n" : "L" + n + ":  ; alone\n";
    }
  }
  return g;
}

TEST_F(LabelTableRun, ThousandLineSourceWithHundredsOfLabels) {
  GeneratedSource g = GenerateSource();
  testing::RunResult run = Assemble(g.text);
  ASSERT_EQ(run.exit_code, 0) << run.console;
  EXPECT_NE(run.console.find("Searching for labels: 1000\n"), std::string::npos);
  EXPECT_EQ(testing::ToHex(run.com), testing::ToHex(g.bytes));

  // The table the run left: 200 code, 200 equate, 200 data and the lone labels.
  EXPECT_GE(state.Labels.Size(), 650u);
  EXPECT_EQ(FindLabel("C0")->address, 0x0100);
  EXPECT_EQ(FindLabel("C199")->address, g.code_address[199]);
  // Before C199 stand 100 even groups of 12 bytes and 99 odd ones of 8, together 1992 or 7C8h, on
  // top of the origin 0100h. The literal checks the generator's own address arithmetic too.
  EXPECT_EQ(FindLabel("C199")->address, 0x08C8);
  // Groups 0 to 5 are three pairs of 20 bytes, group 6 adds 12, and D7 lies 6 bytes into its
  // group.
  EXPECT_EQ(FindLabel("D7")->address, 0x0100 + 3 * 20 + 12 + 6);
  EXPECT_EQ(FindLabel("E8")->kind, LabelKind::EquateLabel);
  EXPECT_EQ(FindLabel("E8")->address, 0x0000);
  // A lone label takes the address of the next group's first statement.
  EXPECT_EQ(FindLabel("L3")->address, g.code_address[4]);
  // No statement follows L199, so it gets the address just past the last byte: 2000 bytes, or
  // 7D0h, after 0100h.
  EXPECT_EQ(FindLabel("L199")->address, 0x08D0);
}

}  // namespace
}  // namespace kestral
