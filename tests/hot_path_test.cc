// The fast paths of the line reader, the label table and the output buffer
// against plain versions of the same rules: letters upper-cased eight at a
// time, blanks skipped eight at a time, label lookups behind their filters and
// the line-label cursor, bytes buffered inline.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/assembly_state.h"
#include "core/label_table.h"
#include "driver/error_report.h"
#include "labels/label_passes.h"
#include "platform/failures.h"
#include "platform/files.h"
#include "source/line_reader.h"
#include "test_support.h"

namespace kestral {
namespace {

// Splits `line`, whether or not it stops with an error.
void SplitAnyway(std::string_view line) {
  try {
    testing::ReadOneLine(line);
  } catch (const AssemblyError&) {
  }
}

std::string WithoutBlanksAround(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") + 1 - first));
}

std::string PlainUpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

TEST(ReadSourceLine, UpperCasesEveryCharacterAsOneAtATime) {
  ResetAssemblyState();
  for (int value = 1; value < 256; ++value) {
    char c = static_cast<char>(value);
    if (c == '\n' || c == '\r' || c == '\x1A' || c == ';' || c == '\'') continue;
    for (std::size_t count : {1, 7, 8, 9, 15, 16, 17, 40}) {
      std::string line = "x";
      line.append(count, c);
      line.append("az{`@[");
      SCOPED_TRACE(value);
      SCOPED_TRACE(count);
      SplitAnyway(line);
      EXPECT_EQ(current.Fields.LineText, PlainUpperCase(line));
    }
  }
}

TEST(ReadSourceLine, BlanksOfAnyLength) {
  ResetAssemblyState();
  const std::string blanks[] = {"",
                                " ",
                                "\t",
                                "  ",
                                " \t ",
                                std::string(7, ' '),
                                std::string(8, ' '),
                                std::string(9, '\t'),
                                std::string(17, ' '),
                                "\t\t \t \t\t  \t\t \t  \t"};
  for (const std::string& before : blanks) {
    for (const std::string& between : blanks) {
      if (between.empty()) continue;
      SCOPED_TRACE("[" + before + "][" + between + "]");
      testing::ReadOneLine(before + "loop1:" + between + "mov" + between + "ax,[bx+si]" + between);
      EXPECT_EQ(current.Fields.Label, "LOOP1");
      EXPECT_EQ(current.Fields.Mnemonic, "MOV");
      EXPECT_EQ(current.Fields.FirstOperand, "AX");
      EXPECT_EQ(current.Fields.SecondOperand, "[BX+SI]");  // the blanks after it are not its own
      testing::ReadOneLine(before + "NEXT_LABEL" + between + "NOP");
      EXPECT_EQ(current.Fields.Label, "NEXT_LABEL");
      EXPECT_EQ(current.Fields.Mnemonic, "NOP");
    }
  }
}

// The scan works in blocks of 16 and words of 64 characters: every field edge,
// comma, colon and semicolon is moved across those boundaries, up to the cut
// after character 255.
TEST(ReadSourceLine, FieldEdgesAtEveryPosition) {
  ResetAssemblyState();
  for (std::size_t shift = 0; shift < 240; ++shift) {
    SCOPED_TRACE(shift);
    const std::string lead(shift, shift % 3 == 0 ? '\t' : ' ');
    testing::ReadOneLine(lead + "x1:mov ax,bx;c");
    EXPECT_EQ(current.Fields.Label, "X1");
    EXPECT_EQ(current.Fields.Mnemonic, "MOV");
    EXPECT_EQ(current.Fields.FirstOperand, "AX");
    EXPECT_EQ(current.Fields.SecondOperand, "BX");
    EXPECT_EQ(current.Fields.LineText, PlainUpperCase(lead + "x1:mov ax,bx"));

    // The same edges with the gaps growing instead of the lead; the second
    // operand is cut with the line and loses the blanks around it.
    if (shift == 0 || 11 + 2 * shift >= 255) continue;
    testing::ReadOneLine("l" + lead + "add" + lead + "[bx+1]," + lead + "c:d" + lead + ";" + lead + ",");
    const std::string second = lead + "C:D" + lead;
    EXPECT_EQ(current.Fields.Label, "L");
    EXPECT_EQ(current.Fields.Mnemonic, "ADD");
    EXPECT_EQ(current.Fields.FirstOperand, "[BX+1]");
    EXPECT_EQ(current.Fields.SecondOperand, WithoutBlanksAround(second.substr(0, 255 - (11 + 2 * shift))));
  }
}

// A walk of the list in order, as the table's lookups must answer.
int WalkFind(const LabelTable& table, std::string_view name) {
  for (std::size_t i = 0; i < table.Size(); ++i) {
    if (table[i].Name() == name) return static_cast<int>(i);
  }
  return -1;
}

std::string WalkSubstitute(const LabelTable& table, std::string_view text) {
  std::string current(text);
  for (std::size_t i = 0; i < table.Size(); ++i) {
    if (table[i].kind == LabelKind::EquateLabel && table[i].Name() == current) {
      current = std::string(table.EquateText(table[i]));
    }
  }
  return current;
}

TEST(LabelTable, FiltersNeverHideAName) {
  LabelTable table;
  std::vector<std::string> names;
  const std::string firsts = "AZ9_?\x80\xFF";
  for (std::size_t length = 1; length <= kLabelNameLimit; ++length) {
    for (char first : firsts) {
      for (char last : {'1', 'X', ':', '\x7F'}) {
        std::string name(length, 'M');
        name.front() = first;
        name.back() = last;
        if (WalkFind(table, name) >= 0) continue;
        names.push_back(name);
        // Every third name an equate whose text names the one before it; the
        // others code, byte and word labels in turn.
        bool equate = names.size() % 3 == 0;
        const LabelKind others[] = {LabelKind::CodeLabel, LabelKind::ByteData, LabelKind::WordData};
        table.Append(name, equate ? LabelKind::EquateLabel : others[names.size() % 5 % 3],
                     equate ? names[names.size() - 2] : "");
      }
    }
  }
  std::vector<std::string> probes = names;
  for (const std::string& name : names) {
    probes.push_back(name + "M");
    probes.push_back(name.substr(1));
    std::string middle = name;
    if (middle.size() >= 3) middle[1] = 'Q';
    probes.push_back(middle);
  }
  probes.insert(probes.end(), {"", "AX", "1234", "[BX+SI]", "WORD [0100]", "TOOLONGNAME"});
  for (const std::string& probe : probes) {
    SCOPED_TRACE(probe);
    const int at = WalkFind(table, probe);
    EXPECT_EQ(table.Find(probe), at);
    EXPECT_EQ(table.Holds(probe), at >= 0);
    LabelKind kind = LabelKind::CodeLabel;
    EXPECT_EQ(table.Find(probe, kind), at);
    if (at >= 0) {
      EXPECT_EQ(kind, table[static_cast<std::size_t>(at)].kind);
    }
    EXPECT_EQ(table.SubstituteEquates(probe), WalkSubstitute(table, probe));
  }
}

// Pass 1 asks about every name just before adding it, while the latest
// entries may still wait to be put in the index; the index grows meanwhile.
TEST(LabelTable, NamesJustAddedAreHeldAtOnce) {
  LabelTable table;
  auto name = [](int i) {
    std::string text = std::to_string(i);
    text.insert(text.begin(), 'N');
    return text;
  };
  for (int i = 0; i < 20000; ++i) {
    ASSERT_FALSE(table.Holds(name(i))) << i;
    for (int back : {1, 2, 63, 64, 65, 1000}) {
      if (i >= back) {
        ASSERT_TRUE(table.Holds(name(i - back))) << i << " " << back;
      }
    }
    table.Append(name(i), i % 5 == 0 ? LabelKind::EquateLabel : LabelKind::CodeLabel, "1");
  }
  for (int i = 0; i < 20000; i += 97) EXPECT_EQ(table.Find(name(i)), i);
  EXPECT_FALSE(table.Holds("N20000"));
}

TEST(LabelTable, LineLabelFoundInAnyOrder) {
  ResetAssemblyState();
  for (const char* line : {"A NOP", "B NOP", "C NOP", "D NOP"}) {
    testing::ReadOneLine(line);
    DefineLabel();
  }
  // In order, as in every pass, then out of order, repeated and unknown.
  for (const char* label : {"A", "B", "C", "D", "C", "A", "A", "D", "B", "E", "C"}) {
    SCOPED_TRACE(label);
    current.Fields.Label = label;
    LabelEntry* entry = FindLineLabel();
    int expected = WalkFind(state.Labels, label);
    EXPECT_EQ(entry == nullptr ? -1 : state.Labels.Position(*entry), expected);
  }
}

using ByteWriterTest = testing::AssemblerTest;

TEST_F(ByteWriterTest, PiecesOfEverySizeArriveInOrder) {
  std::string expected;
  {
    platform::ByteWriter writer;
    writer.Create("OUT.BIN", 1, 2);
    for (int i = 0; i < 200000; ++i) {
      char byte = static_cast<char>(i * 7);
      writer.Write(&byte, 1);
      expected += byte;
      if (i % 1000 == 0) {
        std::string piece(static_cast<std::size_t>(i % 5000), static_cast<char>('a' + i % 26));
        writer.Write(piece);
        expected += piece;
      }
      if (i == 123456) {
        std::string large(150000, 'L');  // larger than the buffer's room
        writer.Write(large);
        expected += large;
      }
    }
    writer.Close();
  }
  EXPECT_EQ(ReadFile("OUT.BIN"), expected);
}

}  // namespace
}  // namespace kestral
