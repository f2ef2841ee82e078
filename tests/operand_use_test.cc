// Every operand a statement is given is either used or refused: text that the
// statement would ignore stops the run with a message that names it, in pass 2
// in a source with labels, in pass 3 (before any byte of the statement) in one
// without. Beside the refusals, the operands that are used: the size operand
// of INC/DEC and the unary group, a shift's count, RET's count, AAM's and
// AAD's base. Bytes checked with objdump -D -b binary -m i8086.
#include <string_view>

#include "test_support.h"

namespace kestral::testing {
namespace {

// A source and its bytes (pass 0), or the message and the pass that stops it.
struct UseCase {
  std::string_view source;
  std::string_view expected;
  int pass;
};

class SelectForm : public AssemblerTest {
 protected:
  template <std::size_t N>
  void ExpectCases(const UseCase (&rows)[N]) {
    for (const UseCase& row : rows) {
      SCOPED_TRACE(row.source);
      RunResult result = Assemble(row.source);
      if (row.pass == 0) {
        EXPECT_EQ(result.exit_code, 0) << ErrorMessageIn(result.console);
        EXPECT_EQ(ToHex(result.com), row.expected);
        continue;
      }
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(ErrorMessageIn(result.console), row.expected);
      // The output file is created when pass 3 begins.
      EXPECT_EQ(result.com_written ? 3 : 2, row.pass);
      EXPECT_TRUE(result.com.empty());  // nothing of the statement is written
    }
  }
};

TEST_F(SelectForm, OperandsNotUsed) {
  constexpr UseCase kRows[] = {
      {"NOP X", "Operand not used: X", 3},
      {"L: NOP X", "Operand not used: X", 2},
      {"CBW 1", "Operand not used: 1", 3},
      {"CLD X,Y", "Operand not used: X", 3},
      {"STOSB ,Y", "Operand not used: Y", 3},
      {"PUSH AX,BX", "Operand not used: BX", 3},
      {"L: POP DS,ES", "Operand not used: ES", 2},
      {"INT 21,5", "Operand not used: 5", 3},
      {"L: INT 21,5", "Operand not used: 5", 2},
      {"L: JMP L,X", "Operand not used: X", 2},
      {"CALL 100,X", "Operand not used: X", 3},
      {"L: JMPS L,5", "Operand not used: 5", 2},
      {"L: LOOP L,X", "Operand not used: X", 2},
      {"JZ 100,X", "Operand not used: X", 3},
      {"JMPF 0:100,5", "Operand not used: 5", 3},
      {"L: CALLF WORD [0200],5", "Operand not used: 5", 2},
      {"RET 4,5", "Operand not used: 5", 3},
      {"INC AX,BX", "Operand not used: BX", 3},
      {"L: DEC AL,BL", "Operand not used: BL", 2},
      {"NOT AX,BX", "Operand not used: BX", 3},
      {"L: NEG WORD [BX],AX", "Operand not used: AX", 2},  // the size word decides
      {"AAM 5,6", "Operand not used: 6", 3},
      // A comma with nothing after it asks for an operand too.
      {"PUSH AX,", "Operand not used: nothing after the comma", 3},
      {"L: INC AX, ", "Operand not used: nothing after the comma", 2},
      {"INT 21,", "Operand not used: nothing after the comma", 3},
      {"NOP ,", "Operand not used: nothing after the comma", 3},
      {"L: RET ,", "Operand not used: nothing after the comma", 2},
      {"AAM , ; base", "Operand not used: nothing after the comma", 3},
      // An instruction after a prefix keeps its checks.
      {"REP MOVSB ,", "Operand not used: nothing after the comma", 3},
  };
  ExpectCases(kRows);
}

TEST_F(SelectForm, OperandsUsed) {
  constexpr UseCase kRows[] = {
      {"INC [BX],AL", "FE 07", 0},        // inc byte [bx]
      {"DEC [BX+2],AX", "FF 4F 02", 0},   // dec word [bx+2]
      {"NOT [BX],AX", "F7 17", 0},        // not word [bx]
      {"SHL AX,1", "D1 E0", 0},           // shl ax,1
      {"SHR BL,CL", "D2 EB", 0},          // shr bl,cl
      {"IN AL,DX", "EC", 0},              // in al,dx
      {"OUT 20,AL", "E6 20", 0},          // out 0x20,al
      {"LDS SI,[BX]", "C5 37", 0},        // lds si,[bx]
      {"RET", "C3", 0},                   // ret
      {"RET 4", "C2 04 00", 0},           // ret 0x4
      {"AAM", "D4 0A", 0},                // aam
      {"AAD", "D5 0A", 0},                // aad
      {"AAM 5", "D4 05", 0},              // aam 0x5
      {"AAD 5", "D5 05", 0},              // aad 0x5
      {"L: AAM 10", "D4 10", 0},          // aam 0x10, counted two bytes in pass 2
  };
  ExpectCases(kRows);
}

TEST_F(SelectForm, FarTransferThroughMemoryTakesADirectAddress) {
  constexpr UseCase kRows[] = {
      {"JMPF WORD [DI]", "Far transfer through memory takes a direct address: WORD [DI]", 3},
      {"L: JMPF WORD [DI]", "Far transfer through memory takes a direct address: WORD [DI]", 2},
      {"CALLF WORD [BX]", "Far transfer through memory takes a direct address: WORD [BX]", 3},
      {"L: CALLF WORD [BX]", "Far transfer through memory takes a direct address: WORD [BX]",
       2},
      {"JMPF WORD [BX+SI+4]",
       "Far transfer through memory takes a direct address: WORD [BX+SI+4]", 3},
      {"L: JMPF WORD [BX+SI+4]",
       "Far transfer through memory takes a direct address: WORD [BX+SI+4]", 2},
      {"CALLF BYTE [4+BP]", "Far transfer through memory takes a direct address: BYTE [4+BP]",
       3},
      {"JMPF WORD [AX]", "Far transfer through memory takes a direct address: WORD [AX]", 3},
      // A direct address, a word data label: FF 26 / FF 16 and the address.
      {"JMPF WORD [0200]", "FF 26 00 02", 0},        // jmp word [0x200]
      {"CALLF VEC\nVEC DW 0", "FF 16 04 01 00 00", 0},  // call word [0x104]
  };
  ExpectCases(kRows);
}

}  // namespace
}  // namespace kestral::testing
