// Pass 3 writes a statement from the code pass 2 settled, or reads it from its
// text again. Both roads must leave the same: bytes, listing, console, standard
// error and exit code; and the common statements must take the first.
#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/assembly_state.h"
#include "test_support.h"

namespace kestral {
namespace {

using testing::RunResult;

class StatementCodeTest : public testing::AssemblerTest {
 protected:
  void TearDown() override {
    state.WriteFromCodes = true;
    AssemblerTest::TearDown();
  }

  RunResult AssembleBy(bool codes, std::string_view source, const std::string& option) {
    state.WriteFromCodes = codes;
    RunResult result = Assemble(source, option);
    state.WriteFromCodes = true;
    return result;
  }
};

// Programs that take every use of a label a code keeps, each beside the uses
// it leaves to the text, the stops that only pass 3 finds, and warnings.
constexpr std::string_view kPrograms[] = {
    // Data labels, OFFSET( alone and in brackets, targets before and after.
    "START: MOV AX,COUNT\nMOV COUNT,BX\nINC BYTE [BUF+1]\nMOV SI,OFFSET(BUF)\n"
    "MOV AL,OFFSET(BUF)\nADD AX,[BX+OFFSET(BUF)]\nCALL SUB1\nJMPS START\n"
    "LOOP START\nJMP [BX]\nPUSH COUNT\nPOP COUNT\nMOV COUNT,OFFSET(BUF)\n"
    "SUB1: RET\nCOUNT: DW 5\nBUF: DB 1,2,3\n",
    // $, expressions, overrides, prefixes, and a label named like an address.
    "L: MOV AX,$\nMOV BX,$+2\nMOV AX,ES:[BX]\nMOV AX,[ES:DI+4]\nREP MOVSB\n"
    "MOV CX,(10+2)*3\nX EQU 7\nMOV DL,X\nJMP L\n",
    "0200: NOP\nL: JMP L\nMOV AX,W\nJMPS 0200\nW: DW 0\n",
    // Cut numbers warn in pass 3; an OFFSET( into a byte warns with its digits.
    "A: MOV AL,100\nMOV AX,12345\nMOV AL,OFFSET(A)\nMOV BL,-1\n",
    // OFFSET(NAME) with a number added or taken away, also through an equate.
    "A: MOV AX,OFFSET(B)+2\nMOV SI,OFFSET(B)-1\nMOV DX,OFFSET(B)+N\nMOV AL,OFFSET(B)-100\n"
    "MOV CX,OFFSET(B)+123456\nCMP AX,OFFSET(B)+\nMOV AX,OFFSET(B)+R\nN EQU 10\nR EQU BX\n"
    "B: DB 0\n",
    "A: MOV AX,OFFSET(B)+SIX\nSIX EQU 5\nB: DB 0\n",
    // An OFFSET( term as the displacement, beside registers or alone.
    "T: MOV AX,[OFFSET(W)+SI]\nMOV BYTE [OFFSET(B)+DI],7\nMOV CL,[BX+OFFSET(B)]\n"
    "MOV DX,[OFFSET(W)+BP]\nMOV AX,[OFFSET(W)+BX+SI]\nMOV AL,[OFFSET(B)]\n"
    "MOV WORD [OFFSET(W)],5\nJMP [OFFSET(W)+BX]\nCALL WORD [OFFSET(W)+DI]\n"
    "PUSH [OFFSET(W)+BX]\nPOP WORD [OFFSET(W)]\nCALLF [OFFSET(W)]\nLEA SI,[OFFSET(B)+BX]\n"
    "SHL WORD [OFFSET(W)+BX],1\nXCHG AX,[OFFSET(W)+SI]\nINC BYTE [OFFSET(B)+DI]\n"
    "MOV [OFFSET(W)+BX],AL\nMOV WORD [OFFSET(W)],OFFSET(B)\nMOV AX,[OFFSET(B)-2+BX]\n"
    "MOV AX,[-OFFSET(B)+BX]\nMOV AX,[OFFSET(B)+SI+2]\nMOV AX,[OFFSET(B)*2+SI]\n"
    "MOV AX,ES:[OFFSET(W)+DI]\nW: DW 0\nB: DB 0\n",
    "T: MOV AX,[OFFSET(E)+BX]\nE EQU 5\n",
    "T: MOV AX,[OFFSET(NOWHERE)+BX]\n",
    ".N: NOP\nL1: NOP\n.N: NOP\nL2: MOV AX,[OFFSET(.N)+SI]\n",
    "0200: NOP\nT: MOV AX,[OFFSET(T)+SI]\n",
    // Far transfers: SEGMENT:OFFSET, through a far pointer, through a word.
    "T: JMPF F000:FFF0\nCALLF 1234:5678\nJMPF 0:OFFSET(T)\nCALLF E+1:E*2\nJMPF 12345:1\n"
    "CALLF [W]\nJMPF WORD [W]\nCALLF W\nJMPF BYTE [W]\nE EQU 10\nW: DW 0,0\n",
    "T: JMPF 1:NOWHERE\n",
    // A data label alone in brackets is the memory there.
    "T: MOV AX,[W]\nMOV [B],AL\nINC WORD [W]\nMOV [W],OFFSET(T)\nMOV AX,[BEEF]\nPUSH [W]\n"
    "MOV AX,[.L]\n.L: DW 0\nW: DW 0\nB: DB 0\nBEEF: DW 0\n",
    ".N: DW 0\nL1: NOP\n.N: DW 0\nL2: MOV AX,[.N]\n",
    // A table of addresses, and OFFSET( items read as text.
    "T: DW OFFSET(H1) OFFSET(H2)+2,OFFSET(H1)-1 5 'A' OFFSET(H2)+N\nDW 1,OFFSET(T)*2\n"
    "DB OFFSET(H1),OFFSET(H2)\nH1: RET\nH2: RET\nN EQU 3\n",
    "T: DW OFFSET(H1)+SI\nH1: RET\n",
    // Segment overrides on the line and in an operand, with other prefixes.
    "T: MOV AX,ES:[BX]\nMOV [ES:DI+2],AL\nMOV BYTE [ CS : SI],1\nLOCK INC WORD [SS:BP+2]\n"
    "REP ES: MOVSB\nMOV AX,DS:[OFFSET(W)+BX]\nMOV AX,ES:W\nMOV AX,[ES:W]\nW: DW 0\n",
    "T: MOV AX,ES:[CS:BX]\n",
    "T: REP LOCK ES: DS: MOV AX,[BX]\n",
    "T: REP LOCK ES: MOV AX,CS:[BX]\n",
    "T: DW OFFSET(NOWHERE)\n",
    ".N: NOP\nL1: NOP\n.N: NOP\nL2: DW OFFSET(.N)\n",
    "0200: NOP\nT: DW OFFSET(T)\n",
    "A:B: NOP\nJMPF A:B\n",
    // Stops only pass 3 finds, on a settled line after earlier ones.
    "L: NOP\nJMPS FAR1\nDS 200\nFAR1: NOP\n",
    "L: MOV AX,OFFSET(NOWHERE)\n",
    "L: MOV AX,1\nJMP NOWHERE\n",
    "L: MOV AX,BX\nMOV AL,'A'\nCMP AH,'z'\nOUT 21,AL\nINT 21\nRET 4\nAAM\n",
    // Shifts by one are checked; a count of two is refused in pass 3.
    "L: SHL AX,1\nROR BYTE [BX],1\nSHR WORD [BX],01\nRCL W,1\nW: DW 0\n",
    "L: SHL AX,1\nSHL AX,2\n",
    "L: SHL AX,1\nSHL WORD [BX],2\n",
    "L: PUSH AX\nPUSH AL\n",
    "L: LDS SI,[BX]\nLEA [BX],W\nW: DW 0\n",
    // A local name under two labels, each taken under its own.
    "P1: NOP\n.X: JMPS .X\nP2: NOP\n.X: JMP .X\nMOV AX,W\nW: DW 0\n",
    // After the "-" line nothing is stored, but counted.
    "L: MOV AX,1\n-\nJMP L\nMOV AX,W\nW: DW 0\n",
    // Data: strings, items after a comma, words of characters, zeros, cuts.
    "M: DB 'HELLO',0D,0A,'$'\nDW 1234,'A',-1,?\nDS 3\nDB 1 2 3\nDW OFFSET(M)+1\n"
    "DB 300\nDW 12345\nDB OFFSET(M)\nDB (1+2)*3\n",
    // Near the end of a boot sector (code from 003Eh): a word at 01FEh fits,
    // at 01FFh it does not.
    "L: DS 1C0\nDW 1\n",
    "L: DS 1C0\nDB 'A'\nDW 'B'\n",
    "L: DS 1BF\nMOV AX,1\n",
};

TEST_F(StatementCodeTest, BothRoadsLeaveTheSame) {
  for (std::string_view source : kPrograms) {
    for (const std::string option : {"", "P", "-Werror", "-w", "PB:A"}) {
      SCOPED_TRACE(std::string(source) + " with " + option);
      WriteFile("a.img", testing::BootImage('\x5A'));
      const RunResult text = AssembleBy(false, source, option);
      const std::string text_image = ReadFile("a.img");
      WriteFile("a.img", testing::BootImage('\x5A'));
      const RunResult code = AssembleBy(true, source, option);
      EXPECT_EQ(ReadFile("a.img"), text_image);
      EXPECT_EQ(code.exit_code, text.exit_code);
      EXPECT_EQ(code.console, text.console);
      EXPECT_EQ(code.errors, text.errors);
      EXPECT_EQ(code.com, text.com);
      EXPECT_EQ(code.listing, text.listing);
    }
  }
}

TEST_F(StatementCodeTest, CommonStatementsAreSettled) {
  struct Row {
    std::string_view line;
    bool settled;
  };
  // Each line stands as line 2 of "L: NOP", LINE, "W: DW 0", "B: DB 0", "E EQU 5".
  constexpr Row kRows[] = {
      {"MOV AX,BX", true},           {"MOV AX,W", true},
      {"MOV B,AL", true},            {"INC W", true},
      {"MOV SI,OFFSET(B)", true},    {"JMP L", true},
      {"JNZ L", true},               {"CALL L", true},
      {"MOV AX,[BX+SI+4]", true},    {"MOV AX,[0200]", true},
      {"PUSH W", true},              {"INT 21", true},
      {"REP MOVSB", true},           {"X EQU 5", true},
      {"", true},                    {"MOV AX,[BX+OFFSET(B)]", true},
      {"MOV AX,OFFSET(B)+2", true}, {"MOV AX,$", false},
      {"MOV AX,ES:[BX]", true},     {"MOV AL,100", false},
      {"DB 1,2", true},              {"JMPF 0:0", true},
      {"DB 'AB',0D,0A", true},       {"DW 1234,'A'", true},
      {"DS 10", true},               {"DB 100", false},
      {"DW OFFSET(B)", true},       {"SHL AX,1", true},
      {"MOV AX,OFFSET(B)-1", true},  {"MOV AX,OFFSET(B)*2", false},
      {"MOV AX,OFFSET(B)+E", true},  {"MOV AX,OFFSET(B)+12345", false},
      {"MOV AX,[OFFSET(B)+SI]", true}, {"JMP [OFFSET(W)+BX]", true},
      {"MOV AL,[OFFSET(B)]", true},  {"MOV AX,[OFFSET(B)+SI+2]", false},
      {"MOV AX,[OFFSET(B)+OFFSET(W)+SI]", false},
      {"CALLF F000:FFF0", true},     {"JMPF [W]", true},
      {"MOV AX,[W]", true},          {"MOV WORD [W],OFFSET(L)", false},
      {"DW 1 OFFSET(B)+1,OFFSET(L)", true}, {"DB OFFSET(B)", false},
      {"DW OFFSET(B)*2", false},     {"REP ES: MOVSB", true},
      {"LOCK INC WORD [SS:BP+2]", true},
      {"JMPF WORD [W]", true},       {"CALLF W", true},
      {"JMPF WORD [0200]", true},    {"JMPF BYTE [W]", false},      {"CALLF 0:OFFSET(L)", false},
      {"ROR BYTE [BX],1", true},     {"SHR W,CL", true},       {"DB 'A'+1", true},
      {"MOV W,OFFSET(B)", false},    {"LDS SI,W", true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.line);
    const RunResult result =
        Assemble("L: NOP\n" + std::string(row.line) + "\nW: DW 0\nB: DB 0\nE EQU 5\n");
    ASSERT_EQ(result.exit_code, 0) << result.console;
    ASSERT_EQ(state.Codes.size(), 5u);
    EXPECT_EQ(state.Codes[1].settled, row.settled);
  }
}

// What pass 2 reads ahead for a code never stops it: the stops stay in pass 3.
TEST_F(StatementCodeTest, ReadingAheadLeavesTheStopsToPassThree) {
  constexpr std::string_view kSources[] = {
      // A local name under two labels, named where the line stands under neither.
      ".N: NOP\nL1: NOP\n.N: NOP\nL2: MOV AX,OFFSET(.N)\n",
      ".N: NOP\nL1: NOP\n.N: NOP\nL2: MOV AX,[.N]\n",
      ".N: NOP\nL1: NOP\n.N: NOP\nL2: MOV AX,[BX+OFFSET(.N)]\n",
      ".N: NOP\nL1: NOP\n.N: NOP\nL2: DW OFFSET(.N)\n",
      // Values that pass 3 refuses.
      "L: MOV AX,NOWHERE\n",
      "L: MOV AX,OFFSET(NOWHERE)\n",
      "L: MOV AX,1/0\n",
      "L: DB 1,NOWHERE\n",
      "L: MOV AX,[NOWHERE]\n",
      "L: SHL WORD [BX],2\n",
  };
  for (std::string_view source : kSources) {
    SCOPED_TRACE(source);
    const RunResult result = Assemble(source);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.console.find("Assembling: "), std::string::npos) << result.console;
  }
}

TEST_F(StatementCodeTest, LabelNamedLikeAnAddressKeepsEveryLabelToTheText) {
  const RunResult result = Assemble("0200: NOP\nL: JMP L\nMOV AX,W\nW: DW 0\n");
  ASSERT_EQ(result.exit_code, 0) << result.console;
  EXPECT_FALSE(state.Codes[1].settled);
  EXPECT_FALSE(state.Codes[2].settled);
}

}  // namespace
}  // namespace kestral
