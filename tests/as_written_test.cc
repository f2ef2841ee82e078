// What a source says is assembled as written or refused, end to end: the blanks
// around an operand are not part of it, and text a statement has no use for
// (items after a comma, a tail after OFFSET(NAME), a second number in brackets)
// stops the run in the pass that sizes the statement: pass 2 when the source
// has a label, pass 3 otherwise.
#include <regex>
#include <string>
#include <string_view>

#include "test_support.h"

namespace kestral::testing {
namespace {

struct Row {
  std::string_view source;
  std::string_view expected;  // the .COM bytes, or the message that stops the run
  int line = 0;               // for a message: the line and the pass it stops in
  int pass = 0;
  bool writes_nothing = true;  // of the statement that stops
};

class AsWritten : public AssemblerTest {
 protected:
  template <std::size_t N>
  void ExpectRows(const Row (&rows)[N]) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.source);
      RunResult result = Assemble(row.source);
      if (row.line == 0) {
        EXPECT_EQ(result.exit_code, 0) << result.console;
        EXPECT_EQ(ToHex(result.com), row.expected);
        continue;
      }
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(ErrorMessageIn(result.console), row.expected);
      std::smatch line;
      ASSERT_TRUE(std::regex_search(result.console, line, std::regex("Error in line (\\d+):")))
          << result.console;
      EXPECT_EQ(std::stoi(line[1]), row.line);
      // The .COM file is created when pass 3 begins; the statement wrote nothing.
      EXPECT_EQ(result.com_written ? 3 : 2, row.pass);
      if (row.writes_nothing) {
        EXPECT_TRUE(result.com.empty());
      }
    }
  }
};

TEST_F(AsWritten, BlanksAroundAnOperandAreNotPartOfIt) {
  constexpr Row kRows[] = {
      {"INT 21 ; DOS", "CD 21"},
      {"MOV AH,9 ; print", "B4 09"},
      {"L1: JMP L1 ; again", "E9 FD FF"},
      {"MOV AL,'a' ;x", "B0 61"},
      {"MOV AL, 'a'", "B0 61"},
      {"MOV AL,' '", "B0 20"},
      {"MOV AX, BX", "89 D8"},
      {"MOV AX ,BX", "89 D8"},
      {"\tMOV\tAX ,\tBX\t; tabs", "89 D8"},
      {"MOV AX,[BX+12] ; load", "8B 47 12"},
      {"MOV AX,[BX] ; load", "8B 07"},
      {"MOV AX, WORD[SI] ", "8B 04"},
      {"PUSH AX ", "50"},
      {"L: POP AX ; back", "58"},
      {"RET 2 ", "C2 02 00"},
      // The comment begins at the first ";" outside quotes.
      {"DB 'A' ; one ; two", "41"},
      {"DB ';' ; one 'two'", "3B"},
      {"DB ' A ' 5 ; padded", "20 41 20 05"},
      // An equate's text loses its blanks too, before it is put in.
      {"X EQU 5 ; five\nMOV AX,X", "B8 05 00"},
      {"C EQU 'a' ; letter\nMOV AL, C ; put in", "B0 61"},
      {"X EQU 1 2 ; items\nDB X", "01 02"},
      // The README's first example.
      {"; HELLO.ASM - print a line through DOS\n"
       "        MOV AH,9\n"
       "        MOV DX,OFFSET(MSG)     ; the address of MSG as a number\n"
       "        INT 21                 ; every number is hexadecimal, no suffix\n"
       "        MOV AX,4C00\n"
       "        INT 21\n"
       "MSG     DB 'Hi' 0D 0A '$'",
       "B4 09 BA 0C 01 CD 21 B8 00 4C CD 21 48 69 0D 0A 24"},
  };
  ExpectRows(kRows);
}

TEST_F(AsWritten, BlanksInsideAnOperand) {
  constexpr Row kRows[] = {
      {"MOV AX,[BX+SI+DI] ; bad", "To many identifiers in adress", 1, 3},
      // Blanks may stand between the terms of an address or an expression.
      {"MOV AX,[BX + 12]", "8B 47 12"},
      {"NOP\nMOV AX,[ BX] ; x", "90 8B 07"},
      {"MOV AX, 2 * 3", "B8 06 00"},
      // This writes its opcode before the number is read.
      {"MOV AX,1 2", "Undefinied label: 1 2", 1, 3, false},
  };
  ExpectRows(kRows);
}

TEST_F(AsWritten, DataItemsAfterACommaAreItemsToo) {
  constexpr Row kRows[] = {
      {"DB 'x',0", "78 00"},
      {"DB 'Hello',0D,0A,'$'", "48 65 6C 6C 6F 0D 0A 24"},
      {"L: DB 'Hello',0D,0A,'$'", "48 65 6C 6C 6F 0D 0A 24"},
      {"NOP\nL: DW 1 ,2", "90 01 00 02 00"},
      {"DW 1,'A',2 3", "01 00 41 00 02 00 03 00"},
      {"DS 2,3", "Items are separated by blanks, not commas", 1, 3},
      {"L: DS 2,3", "Items are separated by blanks, not commas", 1, 2},
      {"DB 1,", "An item is missing after the last comma: 1,", 1, 3},
      {"DB 1, ; nothing after it", "An item is missing after the last comma: 1,", 1, 3},
      {"L: DB 1,,2", "An item is missing before a comma: 1,,2", 1, 2},
      {"DBE F,G", "A file name ends the statement: no comma after it", 1, 3},
      {"DWE F,5", "A file name ends the statement: no comma after it", 1, 3},
      // A comma between quotes is a character, and one in the comment is no item.
      {"DB 'a,b' 0", "61 2C 62 00"},
      {"L: DB 1 ; one, two", "01"},
  };
  ExpectRows(kRows);
}

TEST_F(AsWritten, ItemsAfterAnOffsetItemAreAssembled) {
  constexpr Row kRows[] = {
      {"X: DW OFFSET(X) 1", "00 01 01 00"},
      {"DW OFFSET(X) 1\nX: DB 5", "04 01 01 00 05"},
      {"DW 1 OFFSET(X) 2\nX:", "01 00 06 01 02 00"},
      {"DB OFFSET(X)+1 OFFSET(X)-1 'A'\nX:", "04 02 41"},
      // Pass 2 counted what pass 3 wrote: Y follows at 0106h.
      {"DW OFFSET(X) OFFSET(Y)\nX: DB 1 2\nY: DW OFFSET(Y)", "04 01 06 01 01 02 06 01"},
      {"DW OFFSET(X)/2\nX:", "81 00"},
      {"DW OFFSET(X) 2\nX:", "04 01 02 00"},
      {"DW OFFSET(NONE) 1\nX:", "Undefined label", 1, 3},
  };
  ExpectRows(kRows);
}

TEST_F(AsWritten, AnOperatorFollowsOffset) {
  constexpr Row kRows[] = {
      {"MOV AX,OFFSET(L)/2\nL: NOP", "B8 81 00 90"},
      {"L: NOP\nMOV AX,OFFSET(L) 2", "Only an operator may follow OFFSET(NAME): OFFSET(L) 2", 2, 2},
      {"MOV AX,[OFFSET(L)*2]\nL: NOP", "8B 06 08 02 90"},
      // An operator with nothing after it is refused too, bare and as a DB
      // item, where the value is read.
      {"MOV AX,OFFSET(L)*\nL: NOP", "Undefinied label: OFFSET(L)*", 1, 3, false},
      {"MOV AX,OFFSET(L)/\nL: NOP", "Undefinied label: OFFSET(L)/", 1, 3, false},
      {"DB OFFSET(L)*\nL:", "Undefinied label: OFFSET(L)*", 1, 3},
      {"DB OFFSET(L)/\nL:", "Undefinied label: OFFSET(L)/", 1, 3},
      {"MOV AX,OFFSET(L)+2\nL: NOP", "B8 05 01 90"},
      {"MOV AX,OFFSET(L)-2\nL: NOP", "B8 01 01 90"},
  };
  ExpectRows(kRows);
}

TEST_F(AsWritten, NumbersInBracketsAddUp) {
  constexpr Row kRows[] = {
      {"MOV AX,[BX+12+34]", "8B 47 46"},
      {"L: MOV AX,[BX+12+34]", "8B 47 46"},
      {"MOV AL,[OFFSET(BUF)+SI+4]\nBUF DB 0", "8A 84 08 01 00"},
      {"BUF DB 0\nMOV BYTE [BX+OFFSET(BUF)+1],0", "00 C6 87 01 01 00"},
      {"MOV AX,[BX+1-2]", "8B 47 FF"},
      // One number, with or without an OFFSET( term: an OFFSET( term always
      // takes a 16-bit displacement, here 0006h.
      {"MOV AX,[BX+SI+12]", "8B 40 12"},
      {"MOV AL,[OFFSET(BUF)+SI]\nRET\nBUF DB 0", "8A 84 05 01 C3 00"},
      {"MOV AL,[OFFSET(BUF)+4]\nBUF DB 0", "8A 06 08 01 00"},
  };
  ExpectRows(kRows);
}

TEST_F(AsWritten, ListingAndReportShowTheLineAsRead) {
  EXPECT_EQ(ListingOf("MOV AX, BX ; copy"), "0100 89D8          MOV AX, BX \n");
  RunResult result = Assemble("MOV AX,[BX+12+SI+DI] ; two");
  EXPECT_NE(result.console.find("Error in line 1:\nMOV AX,[BX+12+SI+DI] \n"), std::string::npos)
      << result.console;
}

// A label is a name an operand can use: a register's name would capture every
// operand of that name, and a bracket, a quote, "+", ",", "(" or ")" ends or
// splits an operand. Such a label stops pass 1 on its line.
TEST_F(AsWritten, ALabelIsANameAnOperandCanUse) {
  constexpr Row kRefused[] = {
      {"ES MOV AX,[BX]", "Label ES is the name of a register", 1, 2},
      {"NOP\nAL: NOP", "Label AL is the name of a register", 2, 2},
      {"DX DW 1", "Label DX is the name of a register", 1, 2},
      {"[0200]\nJMP [0200]",
       "Label [0200] cannot be named in an operand: it holds the character [", 1, 2},
      {"A]: NOP", "Label A] cannot be named in an operand: it holds the character ]", 1, 2},
      {"A+B: NOP", "Label A+B cannot be named in an operand: it holds the character +", 1, 2},
      {"A,B NOP", "Label A,B cannot be named in an operand: it holds the character ,", 1, 2},
      {"F(X): NOP", "Label F(X) cannot be named in an operand: it holds the character (", 1, 2},
      {"X): NOP", "Label X) cannot be named in an operand: it holds the character )", 1, 2},
      {"A\"B: NOP", "Label A\"B cannot be named in an operand: it holds the character \"", 1, 2},
  };
  ExpectRows(kRefused);
  for (const Row& row : kRefused) {
    SCOPED_TRACE(row.source);
    EXPECT_NE(Assemble(row.source).console.find("Searching for labels: " +
                                                std::to_string(row.line) + "\nLabel "),
              std::string::npos);
  }
  constexpr Row kKept[] = {
      // the line "- " is a label named "-", which JMPS - reaches
      {"- \nJMPS -", "EB FE"},
      {"ES:\nMOV AX,[BX]", "26 8B 07"},
      {"AXE: NOP\nJMP AXE", "90 E9 FC FF"},
      {"ESC1 DB 1\nMOV AL,ESC1", "01 8A 06 00 01"},
  };
  ExpectRows(kKept);
}

}  // namespace
}  // namespace kestral::testing
