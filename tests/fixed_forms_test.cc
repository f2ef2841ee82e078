// One-byte instructions and prefixes, AAD/AAM, IN/OUT, INC/DEC, LDS, the
// NOT..IDIV group, PUSH/POP and the shifts, as rows of source and expected hex.
// Error rows name the pass that stops them: a source with a label is sized in
// pass 2, a source without one reaches pass 3 unsized.
#include <string>
#include <string_view>

#include "test_support.h"

namespace kestral::testing {
namespace {

// A source that must fail to assemble, with the pass that rejects it and the message it gives. The
// rows often come in pairs, the same statement with and without a label, because the label decides
// whether sizing in pass 2 meets the fault first.
struct StopCase {
  std::string_view source;
  // Only 2 or 3 can match: ExpectStops derives the pass from whether an output file exists, so it
  // cannot tell an earlier stop from one in pass 2.
  int pass;
  // Compared as a whole and letter for letter with the message taken from the console, so the
  // spelling here must be the one the program prints.
  std::string_view message;
};

// Shares ExpectStops among the suites below, which add nothing of their own and serve to group the
// tests by instruction family.
class RowTest : public AssemblerTest {
 protected:
  // Taking the array by reference lets N be deduced, so a table needs no separate length and can
  // grow without a change here.
  template <std::size_t N>
  void ExpectStops(const StopCase (&rows)[N]) {
    for (const StopCase& row : rows) {
      // Names the failing row in the test output. The checks below do not abort, so one bad row
      // still lets the later ones run.
      SCOPED_TRACE(row.source);
      RunResult result = Assemble(row.source);
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(ErrorMessageIn(result.console), row.message);
      // The output file is created when pass 3 begins.
      EXPECT_EQ(result.com_written ? 3 : 2, row.pass);
      // Holds for both passes: no file after pass 2, an empty one after pass 3. A row must
      // therefore fail in the first statement that would emit anything, since bytes emitted before
      // an error stay in the file.
      EXPECT_TRUE(result.com.empty());  // nothing of the statement is written
    }
  }
};

class EncodeOneByte : public RowTest {};
class EncodeAsciiAdjust : public RowTest {};
class EncodePortIO : public RowTest {};
class EncodeIncDec : public RowTest {};
class EncodeLoadPointer : public RowTest {};
class EncodeUnaryGroup : public RowTest {};
class EncodeStackOp : public RowTest {};
class EncodeShift : public RowTest {};

// Each mnemonic must give exactly one byte. Some spellings share a byte: REP, REPE and REPZ are
// F3, REPNE and REPNZ are F2.
TEST_F(EncodeOneByte, EveryRow) {
  constexpr EncodeCase kRows[] = {
      {"ES:", "26"},   {"DAA", "27"},   {"CS:", "2E"},   {"DAS", "2F"},   {"SS:", "36"},
      {"AAA", "37"},   {"DS:", "3E"},   {"AAS", "3F"},   {"NOP", "90"},   {"CBW", "98"},
      {"CWD", "99"},   {"WAIT", "9B"},  {"PUSHF", "9C"}, {"POPF", "9D"},  {"SAHF", "9E"},
      {"LAHF", "9F"},  {"MOVSB", "A4"}, {"MOVSW", "A5"}, {"CMPSB", "A6"}, {"CMPSW", "A7"},
      {"STOSB", "AA"}, {"STOSW", "AB"}, {"LODSB", "AC"}, {"LODSW", "AD"}, {"SCASB", "AE"},
      {"SCASW", "AF"}, {"INTO", "CE"},  {"IRET", "CF"},  {"XLAT", "D7"},  {"LOCK", "F0"},
      {"REP", "F3"},   {"REPNZ", "F2"}, {"REPZ", "F3"},  {"HLT", "F4"},   {"CMC", "F5"},
      {"CLC", "F8"},   {"STC", "F9"},   {"CLI", "FA"},   {"STI", "FB"},   {"CLD", "FC"},
      {"STD", "FD"},   {"REPE", "F3"},  {"REPNE", "F2"},
  };
  // Breaks the build when a row is lost or added without updating the count, which a loop over the
  // table would not notice.
  static_assert(std::size(kRows) == 43);
  ExpectRows(kRows);
}

TEST_F(EncodeOneByte, PrefixesOnTheirOwnLineOrBeforeTheInstruction) {
  constexpr EncodeCase kRows[] = {
      {"REP\nMOVSB", "F3 A4"},
      {"ES:\nMOV AX,[BX]", "26 8B 07"},
      {"LOCK\nINC WORD [BX]", "F0 FF 07"},
      {"REP MOVSB", "F3 A4"},
      {"L: REPZ CMPSB", "F3 A6"},
      {"REPNZ SCASB", "F2 AE"},
      {"L: REPNE SCASW\nJMPS L", "F2 AF EB FC"},  // the jump goes back over the prefix
      {"ES: MOV AX,[BX]", "26 8B 07"},
      {"L: CS: MOV AX,[BX]", "2E 8B 07"},
      {"LOCK INC WORD [BX]", "F0 FF 07"},
      {"REP ES: MOVSB", "F3 26 A4"},
      // A segment override inside the operand, before or after the "[".
      {"MOV AX,[ES:BX+2]", "26 8B 47 02"},
      {"MOV AX,SS:[BP]", "36 8B 46 00"},
      {"MOV BYTE [CS:DI],1", "2E C6 05 01"},
      {"MOV WORD DS:[1234],AX", "3E 89 06 34 12"},
      {"ADD [ES:SI+BX],CL", "26 00 08"},
  };
  ExpectRows(kRows);
  // The line reader stops these, in pass 1.
  constexpr StopCase kStops[] = {
      {"SS: X", 2, "Unknown command: X"},
      {"L: REP DB 1", 2, "A prefix stands before an instruction, not before DB"},
      {"ES: MOV AX,[CS:BX]", 2, "A statement takes one segment override"},
      {"MOV [ES:BX],[DS:SI]", 2, "A statement takes one segment override"},
      {"REP REP REP REP REP MOVSB", 2, "A statement takes at most four prefixes"},
  };
  ExpectStops(kStops);
}

TEST_F(EncodeAsciiAdjust, BaseTenOrTheOperand) {
  // Without an operand the second byte is 0A, that is base ten; AAM 5 puts its operand there
  // instead.
  constexpr EncodeCase kRows[] = {{"AAM", "D4 0A"}, {"AAD", "D5 0A"}, {"AAM 5", "D4 05"}};
  ExpectRows(kRows);
}

TEST_F(EncodePortIO, Forms) {
  // Numbers are hexadecimal, and a port keeps only its low byte: 160 becomes 60. The lowest opcode
  // bit selects AX over AL, and the DX forms lie 8 above the immediate ones (E4 to EC, E6 to EE).
  // The XYZ row expects an error text in place of hex.
  constexpr EncodeCase kRows[] = {
      {"IN AL,60", "E4 60"},  {"IN AX,60", "E5 60"},
      {"IN AL,DX", "EC"},     {"IN AX,DX", "ED"},
      {"OUT 20,AL", "E6 20"}, {"OUT 20,AX", "E7 20"},
      {"OUT DX,AL", "EE"},    {"OUT DX,AX", "EF"},
      {"IN AL,160", "E4 60"}, {"IN AL,XYZ", "error: Undefinied label: XYZ"},
  };
  ExpectRows(kRows);
  // Pass 2 counts one or two bytes whatever the operands, so a pair without a
  // form is always stopped in pass 3.
  constexpr StopCase kStops[] = {
      {"OUT AX,DX", 3, "Can't create code"}, {"L: OUT AX,DX", 3, "Can't create code"},
      {"IN BL,60", 3, "Can't create code"},  {"L: IN BL,60", 3, "Can't create code"},
      {"IN AL,CX", 3, "Can't create code"},  {"OUT 60,BL", 3, "Can't create code"},
  };
  ExpectStops(kStops);
}

TEST_F(EncodeIncDec, Forms) {
  // Word registers take the one-byte forms 40 + register and 48 + register, so DEC DI is 48 + 7 =
  // 4F. Byte registers and memory use FE or FF with the operation in the reg field: DEC CL has mod
  // 11, reg 001, rm 001, which is C9.
  constexpr EncodeCase kRows[] = {
      {"INC AX", "40"},
      {"INC CX", "41"},
      {"INC DX", "42"},
      {"INC BX", "43"},
      {"INC SP", "44"},
      {"INC BP", "45"},
      {"INC SI", "46"},
      {"INC DI", "47"},
      {"DEC AX", "48"},
      {"DEC DI", "4F"},
      {"INC AL", "FE C0"},
      {"INC BH", "FE C7"},
      {"DEC CL", "FE C9"},
      {"DEC BYTE [BX]", "FE 0F"},
      {"INC BYTE [BX+12]", "FE 47 12"},
      {"INC WORD [BX+SI]", "FF 00"},
      {"DEC WORD [1234]", "FF 0E 34 12"},
      // The size may come from a register on the other side; the address stays.
      {"INC [BX],AL", "FE 07"},
      {"DEC [BX+2],AX", "FF 4F 02"},
  };
  ExpectRows(kRows);
  // A bare [BX] has no operand size, so no opcode can be chosen. The same fault reads differently
  // by pass: sizing reports the combination, encoding reports that no code can be made.
  constexpr StopCase kStops[] = {
      {"INC [BX]", 3, "Can't create code"}, {"L: INC [BX]", 2, "Illigal combination"},
      {"DEC DS", 3, "Can't create code"},   {"L: DEC DS", 2, "Illigal combination"},
      {"INC 5", 3, "Can't create code"},    {"L: INC 5", 2, "Illigal combination"},
  };
  ExpectStops(kStops);
}

TEST_F(EncodeLoadPointer, Forms) {
  constexpr EncodeCase kRows[] = {
      {"LDS SI,[BX]", "C5 37"},
      {"LDS SI,[1234]", "C5 36 34 12"},
      {"LDS SI,[BX+12]", "C5 77 12"},
      {"LDS DI,WORD [BP+SI]", "C5 3A"},
      {"LDS AX,[BX+1234]", "C5 87 34 12"},
      {"LDS BX,PTR\nPTR DW 0 0", "C5 1E 04 01 00 00 00 00"},
      // LES and LEA take the same operands.
      {"LES DI,[BX]", "C4 3F"},
      {"LES BX,[BP+12]", "C4 5E 12"},
      {"LES AX,WORD [1234]", "C4 06 34 12"},
      {"LES SI,PTR\nPTR DW 0 0", "C4 36 04 01 00 00 00 00"},
      {"LEA SI,[BX+SI+4]", "8D 70 04"},
      {"LEA DI,[BP]", "8D 7E 00"},
      {"LEA AX,[BX+1234]", "8D 87 34 12"},
      {"LEA DX,[DI-2]", "8D 55 FE"},
      {"LEA CX,WORD [1234]", "8D 0E 34 12"},
      {"LEA BX,[OFFSET(T)+SI]\nT DB 0", "8D 9C 04 01 00"},
      {"LEA DX,MSG\nMSG DB 0", "8D 16 04 01 00"},  // a byte label's address as well
  };
  ExpectRows(kRows);
  // LDS, LES and LEA take memory only, into a word register.
  constexpr StopCase kStops[] = {
      {"LDS AL,[BX]", 3, "Destination should be a registerword"},
      {"L: LDS AL,[BX]", 3, "Destination should be a registerword"},
      {"LDS ES,[BX]", 3, "Destination should be a registerword"},
      {"LDS SI,BX", 3, "Can't create code"},
      {"L: LDS SI,BX", 2, "Illigal combination"},
      {"LDS SI,1234", 3, "Can't create code"},
      {"L: LDS SI,1234", 2, "Illigal combination"},
      {"LDS SI,DS", 3, "Can't create code"},
      {"L: LDS SI,DS", 2, "Illigal combination"},
      {"LES CL,[BX]", 3, "Destination should be a registerword"},
      {"L: LEA BYTE [BX],WORD [SI]", 3, "Destination should be a registerword"},
      {"LEA DS,[BX]", 3, "Destination should be a registerword"},
      {"LEA SI,DI", 3, "Can't create code"},
      {"L: LEA SI,DI", 2, "Illigal combination"},
      {"L: LES SI,1234", 2, "Illigal combination"},
      // Neither operand has a form: the destination's message, after a label too.
      {"LDS [BX],[SI]", 3, "Destination should be a registerword"},
      {"L: LDS [BX],[SI]", 2, "Destination should be a registerword"},
      {"L: LES [BX],1234", 2, "Destination should be a registerword"},
      {"L: LEA AL,BL", 2, "Destination should be a registerword"},
  };
  ExpectStops(kStops);
}

TEST_F(EncodeUnaryGroup, Forms) {
  // F6 is the byte form and F7 the word form; the reg field runs from 2 for NOT to 7 for IDIV.
  // IDIV DI is mod 11, reg 111, rm 111, so FF. In NOT [BX],AX the register supplies only the word
  // size and does not appear in the code.
  constexpr EncodeCase kRows[] = {
      {"NOT AX", "F7 D0"},
      {"NEG AL", "F6 D8"},
      {"MUL BL", "F6 E3"},
      {"IMUL CX", "F7 E9"},
      {"DIV DH", "F6 F6"},
      {"IDIV DI", "F7 FF"},
      {"MUL BYTE [BX]", "F6 27"},
      {"IDIV WORD [BX]", "F7 3F"},
      {"NOT BYTE [1234]", "F6 16 34 12"},
      {"NEG WORD [BP+12]", "F7 5E 12"},
      {"IMUL BYTE [SI+1234]", "F6 AC 34 12"},
      {"DIV WORD [DI]", "F7 35"},
      {"NOT [BX],AX", "F7 17"},
      {"DIV [SI],AL", "F6 34"},
  };
  ExpectRows(kRows);
  // Each operand lacks a usable size or is of a kind this group cannot take, so both passes refuse
  // it, each with its own message.
  constexpr StopCase kStops[] = {
      {"NOT [BX]", 3, "Can't create code"}, {"L: NOT [BX]", 2, "Illigal combination"},
      {"NEG DS", 3, "Can't create code"},   {"L: NEG DS", 2, "Illigal combination"},
      {"MUL 5", 3, "Can't create code"},    {"L: MUL 5", 2, "Illigal combination"},
  };
  ExpectStops(kStops);
}

TEST_F(EncodeStackOp, Registers) {
  // General registers are 50 + number for PUSH and 58 + number for POP. Segment registers step by
  // 8 from 06 in the order ES, CS, SS, DS, with POP one higher: PUSH DS is 06 + 18h = 1E, POP DS
  // is 1F.
  constexpr EncodeCase kRows[] = {
      {"PUSH AX", "50"}, {"PUSH CX", "51"}, {"PUSH DX", "52"}, {"PUSH BX", "53"}, {"PUSH SP", "54"},
      {"PUSH BP", "55"}, {"PUSH SI", "56"}, {"PUSH DI", "57"}, {"POP AX", "58"},  {"POP CX", "59"},
      {"POP DX", "5A"},  {"POP BX", "5B"},  {"POP SP", "5C"},  {"POP BP", "5D"},  {"POP SI", "5E"},
      {"POP DI", "5F"},  {"PUSH ES", "06"}, {"PUSH CS", "0E"}, {"PUSH SS", "16"}, {"PUSH DS", "1E"},
      {"POP ES", "07"},  {"POP CS", "0F"},  {"POP SS", "17"},  {"POP DS", "1F"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeStackOp, MemoryTakesFourBytes) {
  // FF /6 and 8F /0 with a 16-bit displacement or a direct address: the four
  // bytes pass 2 counts for every memory operand.
  constexpr EncodeCase kRows[] = {
      {"PUSH [BX]", "FF B7 00 00"},
      {"PUSH WORD [1234]", "FF 36 34 12"},
      {"PUSH [1234]", "FF 36 34 12"},
      {"PUSH [BP]", "FF B6 00 00"},
      {"PUSH [BX+SI+12]", "FF B0 12 00"},
      {"PUSH BYTE [SI]", "FF B4 00 00"},
      {"POP [BX]", "8F 87 00 00"},
      {"POP WORD [1234]", "8F 06 34 12"},
      {"POP [DI-2]", "8F 85 FE FF"},
      {"PUSH COUNT\nCOUNT DW 5", "FF 36 04 01 05 00"},
      {"POP FLAG\nFLAG DB 1", "8F 06 04 01 01"},
  };
  ExpectRows(kRows);
}

TEST_F(EncodeStackOp, OperandsWithoutForm) {
  constexpr StopCase kStops[] = {
      {"PUSH AL", 3, "Cannot push registerbytes"},
      {"POP BH", 3, "Cannot push registerbytes"},
      {"L: PUSH AL", 2, "Cannot push registerbytes"},  // the same message after a label
      {"L: POP BH", 2, "Cannot push registerbytes"},
      {"PUSH 5", 3, "Can't create code"},
      {"L: PUSH 5", 2, "Illigal combination"},
      {"PUSH", 3, "Can't create code"},
      {"PUSH [BX", 3, "Memory operand not in brackets: [BX"},
      {"L: PUSH [BX+BP]", 2, "Registers cannot be combined in address: [BX+BP]"},
  };
  ExpectStops(kStops);
}

TEST_F(EncodeShift, Forms) {
  // D0 and D1 shift by one, D2 and D3 by CL; the odd opcode of each pair is the word form. SHR
  // BL,CL is D2 with mod 11, reg 101, rm 011, so EB. In RCR [BX],AL the register does two things:
  // it sets the byte size and, not being a number, stands for CL.
  constexpr EncodeCase kRows[] = {
      {"SHL AX,1", "D1 E0"},
      {"SHR BL,CL", "D2 EB"},
      {"SAR AX,CL", "D3 F8"},
      {"ROL AL,1", "D0 C0"},
      {"ROR CX,1", "D1 C9"},
      {"RCL DL,CL", "D2 D2"},
      {"RCR BX,CL", "D3 DB"},
      {"SHL BYTE [BX],1", "D0 27"},
      {"SHL WORD [BX],01", "D1 27"},  // a memory destination tests the value
      {"SHL BYTE [BX],CL", "D2 27"},
      {"SHR WORD [BX+12],CL", "D3 6F 12"},
      {"SAR BYTE [1234],1", "D0 3E 34 12"},
      {"RCR [BX],AL", "D2 1F"},
      {"SHL AX,DX", "D3 E0"},  // any count that is not a number means CL
      // SAL is SHL: reg field 4.
      {"SAL AX,1", "D1 E0"},
      {"SAL BL,CL", "D2 E3"},
      {"SAL BYTE [BX],1", "D0 27"},
      {"SAL WORD [BX+12],CL", "D3 67 12"},
  };
  ExpectRows(kRows);
  // Sizing does not check the count, so a wrong one stops in pass 3 even after a label. A segment
  // register is refused by sizing itself, hence pass 2 for "L: SHL DS,1".
  constexpr StopCase kStops[] = {
      {"ROL AL,2", 3, "Source should be one"},
      {"L: ROL AL,2", 3, "Source should be one"},
      {"SHL AX", 3, "Source should be one"},
      {"SHL AX,01", 3, "Source should be one"},  // a register destination tests the text
      {"SHL WORD [BX],2", 3, "Source should be one"},
      {"SHL DS,1", 3, "Can't create code"},
      {"L: SHL DS,1", 2, "Illigal combination"},
      {"SHL [BX],1", 3, "Can't create code"},  // no size word: a number
      {"L: SHL [BX],1", 3, "Can't create code"},
      {"SHL 5,1", 3, "Can't create code"},
  };
  ExpectStops(kStops);
}

}  // namespace
}  // namespace kestral::testing
