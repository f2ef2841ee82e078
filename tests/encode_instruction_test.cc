// The two-operand instructions, row by row of their forms, and the encoder
// frame. Sources without a label reach pass 3 unsized, so a statement without a
// form is reported there; with a label, pass 2 stops it first.
#include <string>
#include <string_view>

#include "test_support.h"

namespace kestral::testing {
namespace {

class EncodeTwoOperand : public AssemblerTest {};
class EncodeInstruction : public AssemblerTest {};
class EncodeExchange : public AssemblerTest {};

TEST_F(EncodeTwoOperand, RegisterToRegister) {
  // The source register goes into the reg field, the destination into r/m.
  constexpr EncodeCase kRows[] = {
      {"ADD AL,CL", "00 C8"}, {"OR BL,DH", "08 F3"},   {"ADC CH,AH", "10 E5"},
      {"SBB DL,BH", "18 FA"}, {"AND AH,AL", "20 C4"},  {"SUB BH,CL", "28 CF"},
      {"XOR DH,DL", "30 D6"}, {"CMP CL,BL", "38 D9"},  {"TEST AL,BL", "84 D8"},
      {"MOV AL,CL", "88 C8"}, {"MOV CL,AL", "88 C1"},  {"ADD AX,BX", "01 D8"},
      {"OR CX,DX", "09 D1"},  {"ADC SP,BP", "11 EC"},  {"SBB SI,DI", "19 FE"},
      {"AND DI,SI", "21 F7"}, {"SUB BX,AX", "29 C3"},  {"XOR DX,DX", "31 D2"},
      {"CMP BP,SP", "39 E5"}, {"TEST SI,CX", "85 CE"}, {"MOV AX,BX", "89 D8"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeTwoOperand, MemorySource) {
  // The direction bit is set and the destination register is in the reg field;
  // TEST has no direction bit and keeps 84h/85h.
  constexpr EncodeCase kRows[] = {
      {"ADD AL,[BX]", "02 07"},
      {"OR CL,[SI]", "0A 0C"},
      {"ADC DL,[BX+SI]", "12 10"},
      {"SBB BL,[BP+DI+12]", "1A 5B 12"},
      {"AND AH,[DI]", "22 25"},
      {"SUB CH,BYTE [1234]", "2A 2E 34 12"},
      {"XOR DH,[BP]", "32 76 00"},
      {"CMP BH,[BX+1234]", "3A BF 34 12"},
      {"TEST CL,BYTE [BX]", "84 0F"},
      {"MOV AL,[BP]", "8A 46 00"},
      {"ADD AX,[BX]", "03 07"},
      {"OR CX,[BX+DI]", "0B 09"},
      {"ADC DX,[BP+SI]", "13 12"},
      {"SBB BX,[BP+DI]", "1B 1B"},
      {"AND SP,[SI+12]", "23 64 12"},
      {"SUB BP,WORD [1234]", "2B 2E 34 12"},
      {"XOR SI,[DI+FF80]", "33 75 80"},
      {"CMP DI,[BX+100]", "3B BF 00 01"},
      {"TEST SI,WORD [BX]", "85 37"},
      {"MOV AX,[BX]", "8B 07"},
      {"MOV AX,[BX+1234]", "8B 87 34 12"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeTwoOperand, ImmediateToRegister) {
  // AL and AX take the short accumulator forms, except under MOV and TEST; MOV
  // has B0h+r and B8h+r for every register.
  constexpr EncodeCase kRows[] = {
      {"ADD AL,5", "04 05"},          {"OR AL,80", "0C 80"},           {"ADC AL,1", "14 01"},
      {"SBB AL,2", "1C 02"},          {"AND AL,0F", "24 0F"},          {"SUB AL,1", "2C 01"},
      {"XOR AL,FF", "34 FF"},         {"CMP AL,41", "3C 41"},          {"ADD CL,5", "80 C1 05"},
      {"OR BL,1", "80 CB 01"},        {"ADC DL,2", "80 D2 02"},        {"SBB AH,3", "80 DC 03"},
      {"AND CH,4", "80 E5 04"},       {"SUB DH,5", "80 EE 05"},        {"XOR BH,6", "80 F7 06"},
      {"CMP BL,7", "80 FB 07"},       {"MOV AL,5", "B0 05"},           {"MOV BH,12", "B7 12"},
      {"TEST AL,0F", "F6 C0 0F"},     {"TEST BL,1", "F6 C3 01"},       {"ADD AX,5", "05 05 00"},
      {"OR AX,1234", "0D 34 12"},     {"ADC AX,1", "15 01 00"},        {"SBB AX,1", "1D 01 00"},
      {"AND AX,FF00", "25 00 FF"},    {"SUB AX,1", "2D 01 00"},        {"XOR AX,FFFF", "35 FF FF"},
      {"CMP AX,1234", "3D 34 12"},    {"ADD BX,5", "81 C3 05 00"},     {"OR CX,1", "81 C9 01 00"},
      {"ADC DX,1", "81 D2 01 00"},    {"SBB SP,1", "81 DC 01 00"},     {"AND BP,1", "81 E5 01 00"},
      {"SUB BX,1234", "81 EB 34 12"}, {"XOR SI,1", "81 F6 01 00"},     {"CMP DI,-1", "81 FF FF FF"},
      {"MOV AX,1234", "B8 34 12"},    {"MOV CX,1234", "B9 34 12"},     {"MOV DI,-1", "BF FF FF"},
      {"TEST AX,0F", "F7 C0 0F 00"},  {"TEST DX,8000", "F7 C2 00 80"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeTwoOperand, ImmediateValues) {
  // A byte destination takes the low byte without a range check; a quoted
  // character is its code; "-1" is the two's complement.
  constexpr EncodeCase kRows[] = {
      {"MOV AL,1234", "B0 34"},
      {"MOV AL,'A'", "B0 41"},
      {"MOV AL,-1", "B0 FF"},
      {"MOV AX,-1", "B8 FF FF"},
      {"MOV AX,123456", "B8 56 34"},
      {"FIVE EQU 5\nADD CL,FIVE", "80 C1 05"},
      {"MOV AX,XYZ", "error: Undefinied label: XYZ"},
      {"ADD BYTE [BX],1G", "error: Undefinied label: 1G"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeTwoOperand, MemoryDestination) {
  constexpr EncodeCase kRows[] = {
      {"ADD [BX],AL", "00 07"},
      {"OR BYTE [SI],CL", "08 0C"},
      {"ADC [BX+12],DL", "10 57 12"},
      {"SBB [1234],BL", "18 1E 34 12"},
      {"AND [DI],AH", "20 25"},
      {"SUB [BP],CH", "28 6E 00"},
      {"XOR [BX+SI+1234],DH", "30 B0 34 12"},
      {"CMP [BP+DI],BH", "38 3B"},
      {"TEST [BX],CL", "84 0F"},
      {"MOV [BX],AL", "88 07"},
      {"ADD [BX],AX", "01 07"},
      {"OR WORD [SI],CX", "09 0C"},
      {"ADC [BP+12],DX", "11 56 12"},
      {"SBB [1234],BX", "19 1E 34 12"},
      {"AND [DI],SP", "21 25"},
      {"SUB [BX+DI],BP", "29 29"},
      {"XOR [BP+SI],SI", "31 32"},
      {"CMP [BX+SI],DI", "39 38"},
      {"TEST [BX],SI", "85 37"},
      {"MOV [BX],AX", "89 07"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeTwoOperand, ImmediateToMemory) {
  // Opcode, ModRM, displacement, then the immediate.
  constexpr EncodeCase kRows[] = {
      {"ADD BYTE [BX],5", "80 07 05"},
      {"OR BYTE [SI],1", "80 0C 01"},
      {"ADC BYTE [DI],1", "80 15 01"},
      {"SBB BYTE [BP],1", "80 5E 00 01"},
      {"AND BYTE [BX+SI],1", "80 20 01"},
      {"SUB BYTE [1234],1", "80 2E 34 12 01"},
      {"XOR BYTE [BX+12],1", "80 77 12 01"},
      {"CMP BYTE [BX],5", "80 3F 05"},
      {"MOV BYTE [1234],5", "C6 06 34 12 05"},
      {"TEST BYTE [BX],1", "F6 07 01"},
      {"ADD WORD [BX+SI+12],5", "81 40 12 05 00"},
      {"OR WORD [BX],1", "81 0F 01 00"},
      {"ADC WORD [BX],1", "81 17 01 00"},
      {"SBB WORD [BX],1", "81 1F 01 00"},
      {"AND WORD [BX],1", "81 27 01 00"},
      {"SUB WORD [BX],1", "81 2F 01 00"},
      {"XOR WORD [BX],1", "81 37 01 00"},
      {"CMP WORD [1234],5", "81 3E 34 12 05 00"},
      {"MOV WORD [BX],1234", "C7 07 34 12"},
      {"TEST WORD [BX],1", "F7 07 01 00"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeTwoOperand, SegmentRegisters) {
  // Only MOV moves segment registers, to or from a word register or memory; a
  // byte memory source is read as the word at that address.
  constexpr EncodeCase kRows[] = {
      {"MOV AX,CS", "8C C8"},           {"MOV BX,ES", "8C C3"},
      {"MOV DX,SS", "8C D2"},           {"MOV SI,DS", "8C DE"},
      {"MOV WORD [BX],DS", "8C 1F"},    {"MOV [BX],ES", "8C 07"},
      {"MOV [1234],CS", "8C 0E 34 12"}, {"MOV DS,AX", "8E D8"},
      {"MOV ES,BX", "8E C3"},           {"MOV SS,SP", "8E D4"},
      {"MOV ES,[BX]", "8E 07"},         {"MOV DS,WORD [1234]", "8E 1E 34 12"},
      {"MOV SS,[BP+2]", "8E 56 02"},    {"MOV DS,BYTE [BX]", "8E 1F"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeTwoOperand, DataLabelsAndOffsets) {
  // A data label is the memory at its address, OFFSET( its address as a number.
  constexpr EncodeCase kRows[] = {
      {"NEXT: MOV AX,COUNT\nCOUNT DW 1234", "8B 06 04 01 34 12"},
      {"MOV AL,BUF\nADD BUF,AL\nBUF DB 7", "8A 06 08 01 00 06 08 01 07"},
      {"MOV SI,OFFSET(BUF)\nBUF DB 7", "BE 03 01 07"},
      {"MOV WORD [BX+OFFSET(T)],1\nT DW 0", "C7 87 06 01 01 00 00 00"},
  };
  ExpectRows(kRows);
}

// Pairs without a form: pass 2 stops them when the source has a label, pass 3
// when it has none, and no byte of the statement is written.
TEST_F(EncodeTwoOperand, PairsWithoutForm) {
  constexpr std::string_view kStatements[] = {
      "ADD AL,AX",        "MOV AX,AL",     "MOV AX,BYTE [BX]",
      "MOV BYTE [BX],AX", "MOV [BX],[SI]", "MOV WORD [BX],WORD [SI]",
      "MOV [BX],5",       "MOV 5,AL",      "ADD AX,DS",
      "ADD DS,AX",        "ADD [BX],DS",   "CMP ES,[BX]",
      "MOV DS,5",         "MOV DS,AL",     "MOV DS,ES",
      "MOV CS,SS",        "TEST AX,ES",    "MOV BYTE [BX],DS",
  };
  for (std::string_view statement : kStatements) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(AssembleToHex(statement), "error: Can't create code");
    EXPECT_EQ(AssembleToHex("L: " + std::string(statement)), "error: Illigal combination");
  }
}

TEST_F(EncodeTwoOperand, StopsAfterTheBytesBeforeIt) {
  // The .COM file keeps what was written before the stop, and nothing of the
  // statement without a form.
  RunResult result = Assemble("NOP\nMOV DS,5\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(ToHex(result.com), "90");
}

TEST_F(EncodeExchange, Forms) {
  constexpr EncodeCase kRows[] = {
      // A word register with AX: one byte, 90h + reg, in either order.
      {"XCHG AX,AX", "90"}, {"XCHG AX,CX", "91"}, {"XCHG DX,AX", "92"},
      {"XCHG BX,AX", "93"}, {"XCHG AX,BX", "93"}, {"XCHG AX,SP", "94"},
      {"XCHG BP,AX", "95"}, {"XCHG AX,SI", "96"}, {"XCHG DI,AX", "97"},
      // Other registers: the ModRM as MOV builds it, source in the reg field.
      {"XCHG BX,CX", "87 CB"}, {"XCHG SI,DI", "87 FE"}, {"XCHG SP,BP", "87 EC"},
      {"XCHG AL,CL", "86 C8"}, {"XCHG CL,AL", "86 C1"}, {"XCHG AH,AL", "86 C4"},
      {"XCHG BH,DL", "86 D7"},
      // A register and memory, in either order.
      {"XCHG AX,[BX]", "87 07"},
      {"XCHG [BX],AX", "87 07"},
      {"XCHG SI,WORD [1234]", "87 36 34 12"},
      {"XCHG WORD [BP+SI+12],DX", "87 52 12"},
      {"XCHG CL,[DI+1234]", "86 8D 34 12"},
      {"XCHG BYTE [BP],AH", "86 66 00"},
      {"XCHG AL,B\nB DB 5", "86 06 04 01 05"},
      {"XCHG W,BX\nW DW 5", "87 1E 04 01 05 00"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeExchange, PairsWithoutForm) {
  constexpr std::string_view kStatements[] = {
      "XCHG AX,5", "XCHG AL,BX", "XCHG AX,DS", "XCHG ES,AX", "XCHG [BX],[SI]",
      "XCHG [BX],5", "XCHG AL,WORD [BX]", "XCHG WORD [BX],CL", "XCHG AX", "XCHG",
  };
  for (std::string_view statement : kStatements) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(AssembleToHex(statement), "error: Can't create code");
    EXPECT_EQ(AssembleToHex("L: " + std::string(statement)), "error: Illigal combination");
  }
}

TEST_F(EncodeInstruction, EquateAndEmptyLinesWriteNothing) {
  EXPECT_EQ(AssembleToHex("X EQU 5\n\n; comment\nL:\nMOV AL,X"), "B0 05");
  RunResult result = Assemble("X EQU 5\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(result.com_written);
  EXPECT_TRUE(result.com.empty());
}

TEST_F(EncodeInstruction, MemoryOperandMessages) {
  constexpr EncodeCase kRows[] = {
      {"MOV AX,[BX+SI+DI]", "error: To many identifiers in adress"},
      {"MOV AX,[BX+BP]", "error: Registers cannot be combined in address: [BX+BP]"},
      {"MOV AX,[BX+]", "error: Missing number in address: [BX+]"},
      {"L: MOV AX,[BX+SI+DI]", "error: To many identifiers in adress"},
  };
  ExpectRows(kRows);
}

}  // namespace
}  // namespace kestral::testing
