// DB, DW, DS, DBE and DWE. Items are separated by blanks; the text after a comma
// is the ignored second operand. A label after the statement shows the length
// pass 2 counted: pass 3 stops when it reaches the label at another address.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace kestral::testing {
namespace {

class EncodeDataDirective : public AssemblerTest {};

// `count` bytes of `value` as AssembleToHex writes them.
std::string Repeated(std::string_view value, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += value;
  }
  return text;
}

TEST_F(EncodeDataDirective, Items) {
  constexpr EncodeCase kRows[] = {
      {"DB 1 2 3", "01 02 03"},
      {"DB 'AB' 0D 0A", "41 42 0D 0A"},
      {"DB 'A''B'", "41 42"},  // two strings back to back
      {"DB 'ab' 'C'", "61 62 43"},
      {"DB 'A'5", "41 05"},  // an item may follow the closing quote directly
      {"DB 41 'BC' 44", "41 42 43 44"},
      {"DW 'AB'", "41 00 42 00"},
      {"DW 'A'", "41 00"},
      {"DW 1234", "34 12"},
      {"DW 1 FFFF", "01 00 FF FF"},
      {"DW ?", "00 00"},
      {"DB ?", "00"},
      {"DB ? 7 ?", "00 07 00"},
      {"DB 1234", "34"},
      {"DB -1", "FF"},
      {"DW -2", "FE FF"},
      {"DB", "00"},  // an empty operand is one zero unit
      {"DW", "00 00"},
      {"DB '' 5", "05"},
      {"DB 1  2", "01 02"},  // two blanks add nothing
      {"DB 1 ", "01"},
      {"N EQU 7\nDB N 8", "07 08"},
      {"DB X", "error: Undefinied label: X"},
      {"DB 5'A'", "error: Undefinied label: 5'A'"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeDataDirective, AnEquateOfItemsIgnoresIndentation) {
  // A plain item ends at a blank or at the end of the operand, never past it.
  constexpr EncodeCase kRows[] = {
      {"X EQU 1 2 3 4\nDB X", "01 02 03 04"},
      {"X EQU 1 2 3 4\n DB X", "01 02 03 04"},
      {"X EQU 1 2 3 4\n    DB X", "01 02 03 04"},
      {"X EQU 1 2 3 4\nL: DW X", "01 00 02 00 03 00 04 00"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeDataDirective, LabelsAndOffsets) {
  constexpr EncodeCase kRows[] = {
      {"DW OFFSET(E)\nE:", "02 01"},
      {"DW OFFSET(E) 5\nE:", "04 01 05 00"},  // the items after an OFFSET( item count too
      {"L: DB 1 2 3\nE: DW OFFSET(E)", "01 02 03 03 01"},
      {"L: DW 'AB' ?\nE: DW OFFSET(E)", "41 00 42 00 00 00 06 01"},
      {"L: DB 'A''B' 0D\nE: DW OFFSET(E)", "41 42 0D 03 01"},
      {"DB START\nSTART: NOP", "error: \aWrong usage of label"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeDataDirective, StringWithoutClosingQuote) {
  // An equate text cut at its length limit would leave a quote open: it is
  // refused whole, before any item is read.
  EXPECT_EQ(AssembleToHex("Q EQU 'ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLM'\nDB Q"),
            "error: Equate text longer than 64 characters");
  EXPECT_EQ(AssembleToHex("Q EQU 'ABCDEFGHIJKLMN'\nL: DW Q"),
            "41 00 42 00 43 00 44 00 45 00 46 00 47 00 48 00 49 00 4A 00 4B 00 4C 00 4D 00 4E 00");
}

TEST_F(EncodeDataDirective, NothingToEmit) {
  // Length zero: pass 2 stops it with a label in the source, pass 3 without.
  constexpr EncodeCase kRows[] = {
      {"DB ''", "error: Can't create code"},     {"L: DB ''", "error: Illigal combination"},
      {"DW '' ''", "error: Can't create code"},  {"DS 0", "error: Can't create code"},
      {"L: DS 0", "error: Illigal combination"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeDataDirective, ZeroBytes) {
  constexpr EncodeCase kRows[] = {
      {"DS 3", "00 00 00"},
      {"N EQU 2\nDS N", "00 00"},
      {"L: DS 3\nE: DW OFFSET(E)", "00 00 00 03 01"},
      {"DS X", "error: Undefinied label: X"},
      {"L: DS X", "error: Undefinied label: X"},
      {"DS OFFSET(E)\nE:", "error: DS count cannot be an OFFSET( term"},
      {"N EQU OFFSET(E)\nDS N\nE:", "error: DS count cannot be an OFFSET( term"},
  };
  ExpectRows(kRows);
  EXPECT_EQ(AssembleToHex("DS 101\nE: DW OFFSET(E)"), Repeated("00", 0x101) + " 01 02");
}

TEST_F(EncodeDataDirective, IncludedFiles) {
  WriteFile("three.bin", std::string_view("\x01\x02\xFF", 3));
  constexpr EncodeCase kRows[] = {
      {"DBE THREE.BIN", "01 02 FF"},
      {"DWE THREE.BIN", "01 02 FF"},  // bytes unchanged, not widened to words
      {"L: DBE THREE.BIN\nE: DW OFFSET(E)", "01 02 FF 03 01"},
      {"L: DWE THREE.BIN\nE: DW OFFSET(E)", "01 02 FF 03 01"},
      {"L: DBE MISSING.BIN", "error: MISSING.BIN does not exist"},
      {"L: DWE MISSING.BIN", "error: MISSING.BIN does not exist"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeDataDirective, IncludedFileLongerThan255Bytes) {
  std::string contents;
  for (int i = 0; i < 300; ++i) contents += static_cast<char>(i & 0xFF);
  WriteFile("BIG.BIN", contents);
  std::vector<std::uint8_t> expected(contents.begin(), contents.end());
  expected.push_back(0x2C);  // E at 0100h + 012Ch
  expected.push_back(0x02);
  RunResult result = Assemble("L: DBE BIG.BIN\nE: DW OFFSET(E)\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.com, expected);
}

TEST_F(EncodeDataDirective, EmptyIncludedFile) {
  WriteFile("EMPTY.BIN", "");
  EXPECT_EQ(AssembleToHex("L: DBE EMPTY.BIN"), "error: Illigal combination");
  // Without a label the first byte is read before the end is tested.
  RunResult result = Assemble("DBE EMPTY.BIN\n");
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_NE(result.console.find("Runtime error 100 at "), std::string::npos);
}

TEST_F(EncodeDataDirective, MissingFileWithoutLabels) {
  // Opened first in pass 3, where a failed open is a run-time error.
  RunResult result = Assemble("NOP\nDWE MISSING.BIN\n");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.console.find("Runtime error 002 at "), std::string::npos);
  EXPECT_EQ(ToHex(result.com), "90");
}

TEST_F(EncodeDataDirective, OutputFileIsNotIncluded) {
  // The program never reads the file it writes. With a label pass 2 refuses it
  // before pass 3 empties the file.
  WriteFile("T.COM", "old");
  WriteFile("T.ASM", "L: DBE T.COM\n");
  RunResult result = Run({"T.ASM"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(ErrorMessageIn(result.console), "The output file T.COM would overwrite the include file T.COM");
  EXPECT_EQ(result.console.find("Assembling: "), std::string::npos);
  EXPECT_EQ(ReadFile("T.COM"), "old");
  // Without labels pass 2 sizes nothing, but the name is still checked there,
  // before pass 3 empties the .COM file.
  WriteFile("T.ASM", "NOP\nDWE T.COM\n");
  result = Run({"T.ASM"});
  EXPECT_EQ(ErrorMessageIn(result.console), "The output file T.COM would overwrite the include file T.COM");
  EXPECT_EQ(result.console.find("Assembling: "), std::string::npos);
  EXPECT_EQ(ReadFile("T.COM"), "old");
}

}  // namespace
}  // namespace kestral::testing

namespace kestral::testing {
namespace {

// A device or a pipe could be read without end; only plain files are included.
TEST_F(EncodeDataDirective, OnlyPlainFilesAreIncluded) {
  ASSERT_EQ(mkfifo("PIPE.BIN", 0600), 0);
  struct Case {
    const char* source;
    int exit_code;
    const char* message;
  };
  const Case cases[] = {
      {"L: DBE /dev/zero\n", 1, "/DEV/ZERO does not exist"},
      {"L: DWE PIPE.BIN\n", 1, "PIPE.BIN does not exist"},
      {"NOP\nDBE /dev/zero\n", 5, nullptr},
      {"NOP\nDBE PIPE.BIN\n", 5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    RunResult result = Assemble(c.source);
    EXPECT_EQ(result.exit_code, c.exit_code);
    if (c.message != nullptr) {
      EXPECT_EQ(ErrorMessageIn(result.console), c.message);
    } else {
      EXPECT_NE(result.console.find("Runtime error 005 at "), std::string::npos);
      EXPECT_EQ(ToHex(result.com), "90");
    }
  }
}

}  // namespace
}  // namespace kestral::testing
