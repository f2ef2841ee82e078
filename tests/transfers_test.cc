// Jumps, calls, returns and interrupts. The code starts at 0100h, so a numeric
// target is an absolute address there; a displacement counts from the next
// instruction.
#include <string>
#include <string_view>

#include "test_support.h"

namespace kestral::testing {
namespace {

// `count` zero bytes as AssembleToHex writes them.
std::string Zeros(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += i == 0 ? "00" : " 00";
  return text;
}

class EncodeNearTransfer : public AssemblerTest {};
class EncodeFarTransfer : public AssemblerTest {};
class EncodeShortJump : public AssemblerTest {};
class EncodeReturn : public AssemblerTest {};
class EncodeInterrupt : public AssemblerTest {};

TEST_F(EncodeNearTransfer, DisplacementFromNextInstruction) {
  constexpr EncodeCase kRows[] = {
      {"L: JMP L", "E9 FD FF"},
      {"JMP 100", "E9 FD FF"},
      {"CALL X\nX: NOP", "E8 00 00 90"},
      {"CALL 200", "E8 FD 00"},
      {"NOP\nJMP 100", "90 E9 FC FF"},
      {"JMP 0", "E9 FD FE"},  // no range test: the difference wraps at 16 bits
      {"T EQU 105\nJMP T", "E9 02 00"},
      {"CALL NOWHERE", "error: Undefinied label: NOWHERE"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeNearTransfer, ThroughAWord) {
  // FF /2 (CALL) and FF /4 (JMP), with the operand's ModRM and displacement.
  constexpr EncodeCase kRows[] = {
      {"CALL AX", "FF D0"},
      {"CALL BX", "FF D3"},
      {"JMP SI", "FF E6"},
      {"JMP DI", "FF E7"},
      {"JMP [BX]", "FF 27"},  // a bracketed operand is the word there
      {"CALL [SI]", "FF 14"},
      {"JMP WORD [DI]", "FF 25"},
      {"CALL WORD [BX+SI+4]", "FF 50 04"},
      {"JMP [BP]", "FF 66 00"},
      {"JMP [BX+DI+1234]", "FF A1 34 12"},
      {"CALL WORD [1234]", "FF 16 34 12"},
      {"JMP [1234]", "FF 26 34 12"},
      {"JMP [OFFSET(T)+BX]\nT DW 0", "FF A7 04 01 00 00"},
      // A DW label's name is the word at its address.
      {"JMP T\nT DW 105", "FF 26 04 01 05 01"},
      {"CALL T\nT DW 105", "FF 16 04 01 05 01"},
      // A register's name is no label's name: the operand keeps meaning the register.
      {"JMP AX\nAX: NOP", "error: Label AX is the name of a register"},
      {"CALL AL\nAL: NOP", "error: Label AL is the name of a register"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeNearTransfer, NotThroughAByte) {
  constexpr EncodeCase kRows[] = {
      {"JMP BYTE [BX]", "error: A jump or call goes through a word, not a byte"},
      {"CALL AL", "error: A jump or call goes through a word, not a byte"},
      {"L: JMP BH", "error: A jump or call goes through a word, not a byte"},
      {"JMP B\nB DB 0", "error: A jump or call goes through a word, not a byte"},
      {"CALL S\nS DS 2", "error: A jump or call goes through a word, not a byte"},
      {"JMP WORD 1234", "error: Memory operand not in brackets: WORD 1234"},
      {"L: CALL [BX+BP]", "error: Registers cannot be combined in address: [BX+BP]"},
      {"JMP [BX],AX", "error: Operand not used: AX"},
      {"JMP ES", "error: Undefinied label: ES"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeNearTransfer, FarAhead) {
  EXPECT_EQ(AssembleToHex("CALL T\nDS 200\nT: RET"), "E8 00 02 " + Zeros(0x200) + " C3");
}

TEST_F(EncodeFarTransfer, DirectAndThroughMemory) {
  constexpr EncodeCase kRows[] = {
      // Direct: opcode, offset, segment.
      {"JMPF 1234:5678", "EA 78 56 34 12"},
      {"CALLF 0:100", "9A 00 01 00 00"},
      {"JMPF F000:FFF0", "EA F0 FF 00 F0"},
      // Through the word at a direct address: FF /2 and FF /4.
      {"CALLF WORD [0200]", "FF 16 00 02"},
      {"JMPF WORD [0200]", "FF 26 00 02"},
      {"CALLF BYTE [0200]", "FF 16 00 02"},
      {"CALLF VEC\nVEC DW 0 0", "FF 16 04 01 00 00 00 00"},
      {"JMPF VEC\nVEC DW 0 0", "FF 26 04 01 00 00 00 00"},
      {"JMPF VEC\nVEC DB 0", "FF 26 04 01 00"},
  };
  ExpectRows(kRows);
}

// Brackets without a size word hold a far pointer: FF /3 and FF /5, with any
// memory operand.
TEST_F(EncodeFarTransfer, ThroughAFarPointer) {
  constexpr EncodeCase kRows[] = {
      {"CALLF [0200]", "FF 1E 00 02"},
      {"JMPF [0200]", "FF 2E 00 02"},
      {"JMPF [BX]", "FF 2F"},
      {"CALLF [BP+SI+10]", "FF 5A 10"},
      {"JMPF [CS:VEC]\nVEC DW 0 0", "2E FF 2E 05 01 00 00 00 00"},
      {"CALLF [OFFSET(VEC)+4]\nVEC DW 0 0", "FF 1E 08 01 00 00 00 00"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeFarTransfer, OperandsWithoutForm) {
  // A direct target needs a colon after its first character, in both passes.
  constexpr EncodeCase kRows[] = {
      {"JMPF 1234", "error: Far target must read SEGMENT:OFFSET"},
      {"L: JMPF 1234", "error: Far target must read SEGMENT:OFFSET"},
      {"L: CALLF L", "error: Far target must read SEGMENT:OFFSET"},
      {"CALLF :100", "error: Far target must read SEGMENT:OFFSET"},
      {"CALLF", "error: Far target must read SEGMENT:OFFSET"},
      {"CALLF WORD 0200", "error: Memory operand not in brackets: WORD 0200"},
      {"L: JMPF BYTE 0200", "error: Memory operand not in brackets: BYTE 0200"},
      {"CALLF WORD [BX]", "error: Far transfer through memory takes a direct address: WORD [BX]"},
      {"JMPF 12X4:0", "error: Undefinied label: 12X4"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeShortJump, EveryMnemonic) {
  // A jump to itself: the next instruction is two bytes on, FEh back.
  constexpr EncodeCase kRows[] = {
      {"JO 100", "70 FE"},   {"JNO 100", "71 FE"},  {"JB 100", "72 FE"},     {"JC 100", "72 FE"},
      {"JNAE 100", "72 FE"}, {"JNB 100", "73 FE"},  {"JAE 100", "73 FE"},    {"JNC 100", "73 FE"},
      {"JZ 100", "74 FE"},   {"JE 100", "74 FE"},   {"JNZ 100", "75 FE"},    {"JNE 100", "75 FE"},
      {"JBE 100", "76 FE"},  {"JNA 100", "76 FE"},  {"JA 100", "77 FE"},     {"JNBE 100", "77 FE"},
      {"JS 100", "78 FE"},   {"JNS 100", "79 FE"},  {"JPE 100", "7A FE"},    {"JP 100", "7A FE"},
      {"JPO 100", "7B FE"},  {"JNP 100", "7B FE"},  {"JL 100", "7C FE"},     {"JNGE 100", "7C FE"},
      {"JGE 100", "7D FE"},  {"JNL 100", "7D FE"},  {"JLE 100", "7E FE"},    {"JNG 100", "7E FE"},
      {"JG 100", "7F FE"},   {"JNLE 100", "7F FE"}, {"LOOPNZ 100", "E0 FE"}, {"LOOPZ 100", "E1 FE"},
      {"LOOP 100", "E2 FE"}, {"JCXZ 100", "E3 FE"}, {"JMPS 100", "EB FE"},
      {"LOOPNE 100", "E0 FE"}, {"LOOPE 100", "E1 FE"},
  };
  static_assert(std::size(kRows) == 37);
  ExpectRows(kRows);
}

TEST_F(EncodeShortJump, Targets) {
  constexpr EncodeCase kRows[] = {
      {"L: JZ L", "74 FE"},
      {"JMPS X\nNOP\nX: NOP", "EB 01 90 90"},
      {"X: NOP\nLOOP X", "90 E2 FD"},
      {"T EQU 104\nJNZ T", "75 02"},
      {"JZ 181", "74 7F"},
      {"JZ 182", "error: JUMP to far"},
      {"JZ 0", "error: JUMP to far"},
      {"JZ D\nD DB 0", "error: Undefinied label: BYTE [0102]"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeShortJump, BothEndsOfTheRange) {
  // Forward: the target 127 bytes past the next instruction, then 128.
  EXPECT_EQ(AssembleToHex("JZ T\nDS 7F\nT:"), "74 7F " + Zeros(0x7F));
  EXPECT_EQ(AssembleToHex("JZ T\nDS 80\nT:"), "error: JUMP to far");
  // Backward: the target 128 bytes before the next instruction, then 129.
  EXPECT_EQ(AssembleToHex("T: NOP\nDS 7D\nJZ T"), "90 " + Zeros(0x7D) + " 74 80");
  EXPECT_EQ(AssembleToHex("T: NOP\nDS 7E\nJZ T"), "error: JUMP to far");
  // The opcode is written before the distance is found too long.
  RunResult result = Assemble("JZ 182\n");
  EXPECT_EQ(ToHex(result.com), "74");
}

TEST_F(EncodeReturn, WithAndWithoutCount) {
  constexpr EncodeCase kRows[] = {
      {"RET", "C3"},
      {"RET 4", "C2 04 00"},
      {"RET 1234", "C2 34 12"},
      {"RET X", "error: Undefinied label: X"},
      {"RETF", "CB"},
      {"RETF 4", "CA 04 00"},
      {"RETF 1234", "CA 34 12"},
      // Alone on a line it is the instruction, not a label.
      {"NOP\nRETF\nNOP", "90 CB 90"},
      {"L: RETF", "CB"},
      {"RETF: RETF", "CB"},
      {"RETF 4,2", "error: Operand not used: 2"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeInterrupt, AlwaysTwoBytes) {
  constexpr EncodeCase kRows[] = {
      {"INT 21", "CD 21"},  {"INT 3", "CD 03"},  // no CCh form
      {"INT 121", "CD 21"}, {"DOS EQU 21\nINT DOS", "CD 21"},
      {"INTO", "CE"},
  };
  ExpectRows(kRows);
}

}  // namespace
}  // namespace kestral::testing
