// Hints, end to end in-process: for each mistake the report on the console is
// the one it always was, and standard error holds exactly one more line that
// says what to write instead ("Hint: ..."; "FILE:LINE: note: ..." with -Xgnu).
#include <string>

#include "test_support.h"

namespace kestral {
namespace {

using testing::AssemblerTest;
using testing::RunResult;

class HintFor : public AssemblerTest {};

struct HintCase {
  const char* line;     // the second line of the source, after a NOP
  const char* message;  // the report's message, as without hints
  const char* hint;     // "" for none
};

// clang-format off
const HintCase kHintCases[] = {
    // Habits of NASM, MASM and FASM.
    {"ORG 100H",             "Unknown command: 100H",   "there is no ORG: a .COM program starts at 0100h by itself; leave the line out"},
    {"SECTION .TEXT",        "Unknown command: .TEXT",  "there are no sections: code and data stand in the order of the lines; leave the line out"},
    {"segment code",         "Unknown command: CODE",   "there are no sections: code and data stand in the order of the lines; leave the line out"},
    {"BITS 16",              "Unknown command: 16",     "the code is always the 8086's 16-bit code: leave BITS out"},
    {"CPU 8086",             "Unknown command: 8086",   "the instructions are always the 8086's: leave CPU out"},
    {"TIMES 10 DB 0",        "Unknown command: 10",     "there is no TIMES: DS 10 gives 10h zero bytes, and repeated items are written out (DB 1 1 1)"},
    {"BUF RESB 10",          "Unknown command: RESB",   "room is reserved with DS: DS 10 gives 10h zero bytes"},
    {"RESW 4",               "Unknown command: 4",      "room is reserved with DS, in bytes: RESW 8 is DS 10"},
    {"INCBIN 'X.BIN'",       "Unknown command: 'X.BIN'", "a file's bytes are taken with DBE NAME, the name without quotes"},
    {"%define X 1",          "Unknown command: X",      "an equate is NAME EQU TEXT, or -D NAME=TEXT on the command line"},
    {"END START",            "Unknown command: START",  "the source ends with its last line: leave END out"},
    {"MOV BYTE PTR [BX],5",  "Memory operand not in brackets: BYTE PTR [BX]", "the size word stands alone before the brackets, without PTR: BYTE [BX], WORD [BX]"},
    {"MOV AX,WORD PTR [BX]", "Undefinied label: WORD PTR [BX]", "the size word stands alone before the brackets, without PTR: BYTE [BX], WORD [BX]"},
    {"L: JMP SHORT L",       "Undefinied label: SHORT L", "the short jump is JMPS NAME; JMP is always the near jump"},
    {"MOV AX,'A B'",         "Undefinied label: 'A B'", ""},  // a blank in quotes is a character
    {"MSG DB \"Hi$\"",        "Undefinied label: \"HI$\"", "strings and characters stand in single quotes: 'A', not \"A\""},
    {"MOV AL,\"a\"",          "Undefinied label: \"A\"",  "strings and characters stand in single quotes: 'A', not \"A\""},
    // The words of MASM that KESTRAL writes otherwise, not joined to the next.
    {"MOV DX,OFFSET MSG\nMSG DB 1", "Undefinied label: OFFSET MSG", "the address of a label is OFFSET(NAME), in parentheses"},
    {"JMP NEAR L\nL: NOP",   "Undefinied label: NEAR L", "JMP and CALL are always near: leave NEAR out"},
    {"CALL FAR [BX]",        "Undefinied label: FAR [BX]", "the far jump and call are JMPF and CALLF: JMPF 1234:0100, CALLF [0200] through a far pointer"},
    {"FAR: NOP\nMOV AX,FAR X", "Undefinied label: FAR X", ""},  // FAR is the source's label
    // A misspelt or later mnemonic.
    {"MVO AX,1",             "Unknown command: AX,1",   "MVO is read as a label, and AX,1 as the instruction: did you mean MOV?"},
    {"L: MVO AX,1",          "Unknown command: MVO",    "MVO is no 8086 instruction: did you mean MOV?"},
    {"L: STOSBB",            "Unknown command: STOSBB", "STOSBB is no 8086 instruction: did you mean STOSB?"},
    {"L: MOVZX AX,BL",       "Unknown command: MOVZX",  "MOVZX is an instruction of the 80386, not of the 8086; write it with 8086 instructions"},
    {"MOVZX AX,BL",          "Unknown command: AX,BL",  "MOVZX is an instruction of the 80386, not of the 8086; write it with 8086 instructions"},
    // What the 8086 has instead.
    {"SHL AX,4",             "Source should be one",    "the 8086 shifts by 1 or by CL: MOV CL,4 then SHL AX,CL"},
    {"MOV [BX],1",           "Can't create code",       "say the size of the memory: MOV BYTE [BX],1 or MOV WORD [BX],1"},
    {"L: INC [BX]",          "Illigal combination",     "say the size of the memory: INC BYTE [BX] or INC WORD [BX]"},
    // Mistakes that carry their own words have no hint.
    {"L: LDS [BX],[SI]",     "Destination should be a registerword", ""},
    {"MOV AL,[BX+]",         "Missing number in address: [BX+]", ""},
    {"DS 2,3",               "Items are separated by blanks, not commas", ""},
    {"MOV AX,N+2\nN DW 1",   "A data label in an expression is memory or an address: write OFFSET(N)+2 for the address, or WORD [OFFSET(N)+2] for the word there", ""},
    {"X: NOP\nX: NOP",       "Duplicate label", ""},
    {"ESC 1,2",              "Unknown command: ESC",    ""},
    // A label spelled as a word of the other assemblers means the label.
    {"MOV AL,PTR\nPTR DW 0",  "Illigal combination",     ""},
    {"SHORT DB 0\n MOV AX,SHORT", "Illigal combination",  ""},
};
// clang-format on

TEST_F(HintFor, FollowsTheReportOnStandardError) {
  for (const HintCase& c : kHintCases) {
    SCOPED_TRACE(c.line);
    WriteFile("T.ASM", std::string(" NOP\n") + c.line + "\n");
    RunResult result = Run({"T.ASM"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(testing::ErrorMessageIn(result.console), c.message);
    EXPECT_EQ(result.errors, *c.hint ? std::string("Hint: ") + c.hint + "\n" : "");
  }
}

TEST_F(HintFor, TakesTheNoteFormWithMinusXgnu) {
  WriteFile("t.asm", " NOP\nORG 100H\n");
  RunResult result = Run({"-Xgnu", "t"});
  EXPECT_EQ(
      result.errors,
      "t.asm:2: error: Unknown command: 100H\n"
      "t.asm:2: note: there is no ORG: a .COM program starts at 0100h by itself; leave the line "
      "out\n");
  // The console is the one without -Xgnu, quiet or not.
  EXPECT_EQ(
      Run({"-q", "t"}).console,
      "Unknown command: 100H\nError in line 2:\nORG 100H\nAssembling NOT completed succesfully.\n");
}

// -D NAME=TEXT meets an EQU of the same name as a second definition would.
TEST_F(HintFor, NamesTheCommandLineForADuplicateEquate) {
  WriteFile("T.ASM", " NOP\nX EQU 2\n");
  RunResult result = Run({"-DX=1", "T.ASM"});
  EXPECT_EQ(testing::ErrorMessageIn(result.console), "Duplicate label");
  EXPECT_EQ(result.errors, "Hint: X is defined with -D on the command line too\n");
}

}  // namespace
}  // namespace kestral
