// The spellings other assemblers taught, end to end: each row's source is
// assembled by kestral and gives its bytes; where NASM has the form, the row
// also holds NASM's spelling (cpu 8086, org 100h), and where nasm is installed
// it must give the same bytes, so the table is checked against an assembler
// that is not this one.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace kestral::testing {
namespace {

struct SpellingRow {
  std::string_view source;
  std::string_view nasm;  // the same program for NASM, or "" where it has no such form
  std::string_view hex;   // the .COM bytes, or "error: " and the message
};

class Spellings : public AssemblerTest {
 protected:
  static bool HasNasm() { return std::system("command -v nasm > /dev/null 2>&1") == 0; }

  // The bytes NASM makes of `source`, or "nasm failed".
  std::string NasmHex(std::string_view source) {
    WriteFile("N.ASM", "cpu 8086\norg 100h\n" + std::string(source) + "\n");
    if (std::system("nasm -f bin -o N.BIN N.ASM > /dev/null 2>&1") != 0) return "nasm failed";
    const std::string bytes = ReadFile("N.BIN");
    return ToHex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }

  template <std::size_t N>
  void ExpectSpellings(const SpellingRow (&rows)[N]) {
    const bool nasm = HasNasm();
    for (const SpellingRow& row : rows) {
      SCOPED_TRACE(row.source);
      EXPECT_EQ(AssembleToHex(row.source), row.hex);
      if (nasm && !row.nasm.empty()) {
        EXPECT_EQ(NasmHex(row.nasm), row.hex) << row.nasm;
      }
    }
    if (!nasm) std::fputs("nasm is not installed: the rows are not checked against it\n", stderr);
  }
};

TEST_F(Spellings, ConstantExpressions) {
  constexpr SpellingRow kRows[] = {
      {"N EQU 10\nMOV CX,N+1", "n equ 10h\nmov cx,n+1", "B9 11 00"},
      {"CMP DL,'9'+1", "cmp dl,'9'+1", "80 FA 3A"},
      {"MOV AX,(10-2)*4/2", "mov ax,(10h-2)*4/2", "B8 1C 00"},
      {"MOV AX,-(3)", "mov ax,-(3)", "B8 FD FF"},
      {"MOV AX, 2 * 3 + 1", "mov ax, 2 * 3 + 1", "B8 07 00"},
      {"W EQU 4*(2+1)\nMOV BYTE [BX+W],W/2", "w equ 4*(2+1)\nmov byte [bx+w],w/2", "C6 47 0C 06"},
      {"DW OFFSET(E)-OFFSET(S)\nS: DB 1 2 3\nE:", "dw e-s\ns: db 1,2,3\ne:", "03 00 01 02 03"},
      {"MOV CX,(OFFSET(E)-OFFSET(S))/2\nS: DW 1 2\nE:", "mov cx,(e-s)/2\ns: dw 1,2\ne:",
       "B9 02 00 01 00 02 00"},
      {"L: JMPS $", "l: jmp short $", "EB FE"},
      {"NOP\nJMP $+3", "nop\njmp near $+3", "90 E9 00 00"},
      {"MOV AX,$", "mov ax,$", "B8 00 01"},
      {"MOV AX,[BX+12+34]", "mov ax,[bx+12h+34h]", "8B 47 46"},
      {"MOV AL,[OFFSET(BUF)+4+SI]\nBUF DB 0", "mov al,[buf+4+si]\nbuf db 0", "8A 84 08 01 00"},
      {"RET 2*2", "ret 2*2", "C2 04 00"},
      {"INT 10+11", "int 10h+11h", "CD 21"},
      {"IN AL,20*3", "in al,20h*3", "E4 60"},
      {"OUT 20*3,AL", "out 20h*3,al", "E6 60"},
      {"JMPF 1000+1:2*8", "jmp 1001h:10h", "EA 10 00 01 10"},
      {"A: JMPF OFFSET(A):OFFSET(B) * 2\nB:", "a: jmp a:(b-$$+100h)*2\nb:", "EA 0A 02 00 01"},
      {"A: CALLF OFFSET(A)+1:5\nB:", "a: call a+1:5\nb:", "9A 05 00 01 01"},
      {"JMPF OFFSET(B)-OFFSET(A):$\nA: NOP\nB:", "jmp b-a:$\na: nop\nb:", "EA 00 01 01 00 90"},
      {"DS 2*2\nDB 1", "times 4 db 0\ndb 1", "00 00 00 00 01"},
      {"DS 105-$\nDB 1", "times 5-($-$$) db 0\ndb 1", "00 00 00 00 00 01"},
      {"DS OFFSET(E)-$\nE:", "", "error: DS count cannot be an OFFSET( term"},
      {"DB 1+2 'A'*2 (1 + 1)", "db 1+2, 'A'*2, 2", "03 82 02"},
      {"DW 'A'+1", "dw 'A'+1", "42 00"},
      {"MOV AX,FFFF*FFFF", "mov ax,(0FFFFh*0FFFFh) & 0FFFFh", "B8 01 00"},
      {"MOV AX,4/0", "", "error: Division by zero: 4/0"},
      {"MOV AX,4/(N-N)\nN EQU 3", "", "error: Division by zero: 4/(N-N)"},
      // Pass 2 reads OFFSET( as FFFF and does not stop at a division by it.
      {"MOV AX,2/(OFFSET(B)-OFFSET(A))\nA: NOP\nB: NOP", "", "B8 02 00 90 90"},
      {"A: NOP\nB: NOP\nMOV AX,2/(OFFSET(B)-OFFSET(A))", "a: nop\nb: nop\nmov ax,2/(b-a)",
       "90 90 B8 02 00"},
      {"MOV AX,2/(OFFSET(A)-OFFSET(A))\nA: NOP", "",
       "error: Division by zero: 2/(OFFSET(A)-OFFSET(A))"},
  };
  ExpectSpellings(kRows);
}

TEST_F(Spellings, RefusalsSayWhatToWrite) {
  constexpr SpellingRow kRows[] = {
      {"MOV AX,COUNT+2\nCOUNT DW 1", "",
       "error: A data label in an expression is memory or an address: write OFFSET(COUNT)+2 for "
       "the address, or WORD [OFFSET(COUNT)+2] for the word there"},
      {"MOV AX,WORD [OFFSET(COUNT)+2]\nCOUNT DW 1 2", "", "8B 06 06 01 01 00 02 00"},
      {"MOV AX,START+2\nSTART: NOP", "",
       "error: A code label in an expression: write OFFSET(START)+2 for its address"},
      {"MSG DB 'Hi'\nLEN EQU $-OFFSET(MSG)\nMOV CX,LEN", "",
       "error: $ in an equate is read where the equate is used, not where it stands: put a "
       "label after the data and write OFFSET(END)-OFFSET(START)"},
      {"MSG DB 'Hi'\nLEN EQU 2+$\nDW LEN+1", "",
       "error: $ in an equate is read where the equate is used, not where it stands: put a "
       "label after the data and write OFFSET(END)-OFFSET(START)"},
      // An equate's text may hold up to 64 characters, $ inside quotes is a character.
      {"N EQU (OFFSET(END)-OFFSET(MSG))+(OFFSET(END)-OFFSET(MSG))*2-'$'+100\nMOV CX,N\nMSG DB "
       "'Hi'\nEND:",
       "", "B9 E2 00 48 69"},
      {"N EQU 1234567890123456789012345678901234567890123456789012345678901234X\nMOV CX,N", "",
       "error: Equate text longer than 64 characters"},
  };
  ExpectSpellings(kRows);
}

TEST_F(Spellings, NumbersOfOtherAssemblers) {
  constexpr SpellingRow kRows[] = {
      {"MOV AX,0x1F", "mov ax,0x1f", "B8 1F 00"},
      {"MOV AX,1FH", "mov ax,1fh", "B8 1F 00"},
      {"INT 21H", "int 21h", "CD 21"},
      {"MOV AX,0FFFFH", "mov ax,0ffffh", "B8 FF FF"},
      {"MOV AL,0x7F+1FH", "mov al,0x7f+1fh", "B0 9E"},
      // A bare number stays hexadecimal: 10D is 10Dh, not ten.
      {"MOV AX,10D", "mov ax,10dh", "B8 0D 01"},
      // A label of such a name is the label, as labels shadow hex names.
      {"0x1F EQU 5\nMOV AX,0x1F", "", "B8 05 00"},
      {"1FH EQU 7\nMOV AX,1FH+1", "", "B8 08 00"},
      {"$ EQU 3\nMOV AX,$", "", "B8 03 00"},
      {"1FH: NOP\nJMP 1FH", "", "90 E9 FC FF"},
      {"NOP\n$: NOP\nJMP $", "", "90 90 E9 FC FF"},
      {"NOP\n$ DW 5\nMOV AX,$", "", "90 05 00 8B 06 01 01"},
      {"MOV AX,1FHH", "", "error: Undefinied label: 1FHH"},
  };
  ExpectSpellings(kRows);
}

TEST_F(Spellings, LongAndLocalLabels) {
  constexpr SpellingRow kRows[] = {
      {"A_LABEL_OF_THIRTY_ONE_CHARS_XYZ: JMPS A_LABEL_OF_THIRTY_ONE_CHARS_XYZ",
       "a_label_of_thirty_one_chars_xyz: jmp short a_label_of_thirty_one_chars_xyz", "EB FE"},
      {"A_LABEL_OF_THIRTY_TWO_CHARS_XYZW: NOP", "", "error: Label longer than 31 characters"},
      {"A: JMPS .L\n.L: NOP\nB: JMPS .L\n.L: NOP",
       "a: jmp short .l\n.l: nop\nb: jmp short .l\n.l: nop", "EB 00 90 EB 00 90"},
      // Defined once, a local label is found from anywhere, as any label is.
      {"A: NOP\n.L: NOP\nB: JMPS .L", "a: nop\n.l: nop\nb: jmp short a.l", "90 90 EB FD"},
      {"A: NOP\n.V DW 5\nB: MOV BX,.V\n.V DW 6", "a: nop\n.v dw 5\nb: mov bx,[b.v]\n.v dw 6",
       "90 05 00 8B 1E 07 01 06 00"},
      {"A: NOP\n.L: NOP\nB: NOP\n.L: NOP\nC: JMPS .L", "",
       "error: The local label .L stands under more than one label, and this statement under "
       "none of them"},
      {"A: NOP\n.L: NOP\n.L: NOP", "", "error: Duplicate label"},
      // Before the first label, and again under one: each pass starts outside.
      {".L: NOP\nB: NOP\n.L: JMPS .L", "", "90 90 EB FE"},
      // A local equate too, also on the line of the label it stands under.
      {"A: NOP\n.N EQU 1\nB: MOV AX,.N\n.N EQU 2\nMOV BX,.N", "", "90 B8 02 00 BB 02 00"},
  };
  ExpectSpellings(kRows);
}

// Long and local names stand whole in the map, and in a message.
TEST_F(Spellings, LongAndLocalNamesInTheMapAndMessages) {
  WriteFile("T.ASM",
            "PRINT_THE_STRING_AT_SI: NOP\n"
            ".NEXT: LOOP .NEXT\n"
            "OTHER: JMPS .NEXT\n"
            ".NEXT: RET\n"
            "A_LONG_EQUATE_NAME EQU 5\n");
  RunResult result = Run({"--map", "T.MAP", "T.ASM"});
  ASSERT_EQ(result.exit_code, 0) << result.console;
  const std::string bytes = ReadFile("T.COM");
  EXPECT_EQ(ToHex(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), "90 E2 FE EB 00 C3");
  EXPECT_EQ(ReadFile("T.MAP"),
            "0100 code PRINT_THE_STRING_AT_SI\n"
            "0101 code .NEXT\n"
            "0103 code OTHER\n"
            "0105 code .NEXT\n"
            "     equ  A_LONG_EQUATE_NAME 5\n");
  EXPECT_EQ(
      AssemblyErrorOf("A_LABEL_OF_THIRTY_ONE_CHARS_XYZ: NOP\nA_LABEL_OF_THIRTY_ONE_CHARS_XYZ: NOP"),
      "Duplicate label");
  EXPECT_EQ(ListingOf("A_LABEL_OF_THIRTY_ONE_CHARS_XYZ: NOP"),
            "0100 90            A_LABEL_OF_THIRTY_ONE_CHARS_XYZ: NOP\n");
}

TEST_F(Spellings, CommentsAndBlanksInBrackets) {
  constexpr SpellingRow kRows[] = {
      {"MOV AL,'A' ; it's the letter", "mov al,'A'", "B0 41"},
      {"NOP ; don't ; stop", "nop", "90"},
      {"DB ';' ; a 'quoted' one", "db ';'", "3B"},
      {"MOV AX,[BX + 2]", "mov ax,[bx + 2]", "8B 47 02"},
      {"MOV AX,[ BP + SI + 4 ]", "mov ax,[ bp + si + 4 ]", "8B 42 04"},
      {"MOV AL,'A ; open", "", "error: String not closed"},
  };
  ExpectSpellings(kRows);
}

TEST_F(Spellings, PrefixesOnTheInstructionsLine) {
  constexpr SpellingRow kRows[] = {
      {"REP MOVSB", "rep movsb", "F3 A4"},
      {"REPNE SCASB", "repne scasb", "F2 AE"},
      {"REPE CMPSW", "repe cmpsw", "F3 A7"},
      {"LOCK INC WORD [BX]", "lock inc word [bx]", "F0 FF 07"},
      {"ES: MOV AX,[BX]", "es mov ax,[bx]", "26 8B 07"},
      {"MOV AX,[ES:BX+2]", "mov ax,[es:bx+2]", "26 8B 47 02"},
      {"MOV AX,ES:[BX]", "mov ax,[es:bx]", "26 8B 07"},
      {"MOV BYTE [CS:DI],1", "mov byte [cs:di],1", "2E C6 05 01"},
      {"MOV BYTE[ES:BX],1", "mov byte [es:bx],1", "26 C6 07 01"},
      {"NOT WORD[SS:SI+2]", "not word [ss:si+2]", "36 F7 54 02"},
      {"MOV AL,BYTE[ES:BX]", "mov al,byte [es:bx]", "26 8A 07"},
      {"MOV AX,[ ES:BX + 2 ]", "mov ax,[ es:bx + 2 ]", "26 8B 47 02"},
      {"MOV WORD [\tCS : DI],AX", "mov word [ cs : di],ax", "2E 89 05"},
      {"MOV AX,[ES :BX]", "mov ax,[es :bx]", "26 8B 07"},
      {"JMPF [CS:PTR]\nPTR DW 0 0", "jmp far [cs:ptr]\nptr dw 0,0", "2E FF 2E 05 01 00 00 00 00"},
      {"CALLF [BX]", "call far [bx]", "FF 1F"},
      {"L: REP STOSB\nLOOP L", "l: rep stosb\nloop l", "F3 AA E2 FC"},
      {"X:REP MOVSB\nJMPS X", "x: rep movsb\njmp short x", "F3 A4 EB FC"},
      {"::: REP MOVSB", "", "F3 A4"},
      {"X EQU ES:[BX+2]\nMOV AX,X", "mov ax,[es:bx+2]", "26 8B 47 02"},
  };
  ExpectSpellings(kRows);
}

// The listing shows the prefix's byte with its instruction's; past six bytes
// the columns are not padded, as for every line.
TEST_F(Spellings, ThePrefixIsListedWithItsInstruction) {
  EXPECT_EQ(ListingOf("REP MOVSB\nES: MOV WORD [1234],5678"),
            "0100 F3A4          REP MOVSB\n"
            "0102 26C70634127856ES: MOV WORD [1234],5678\n");
}

TEST_F(Spellings, DataItemsSeparatedByCommas) {
  constexpr SpellingRow kRows[] = {
      {"DB 'AB',0D,0A", "db 'AB',0dh,0ah", "41 42 0D 0A"},
      {"DB 'Hello',0D,0A,'$'", "db 'Hello',0dh,0ah,'$'", "48 65 6C 6C 6F 0D 0A 24"},
      {"DW 1,2 3", "dw 1,2,3", "01 00 02 00 03 00"},
      {"DB 1, 2 ,3", "db 1, 2 ,3", "01 02 03"},
      {"DB 1,", "", "error: An item is missing after the last comma: 1,"},
      {"DB 1,,2", "", "error: An item is missing before a comma: 1,,2"},
  };
  ExpectSpellings(kRows);
}

}  // namespace
}  // namespace kestral::testing
