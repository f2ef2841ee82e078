// The DOS and BIOS services of --run, end to end in-process: each row is a
// small program, the keys it gets on standard input, and what it must print
// and exit with. Most rows print registers in hexadecimal through HEX (below),
// so a wrong register, flag or memory word shows as a wrong digit.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/program_io.h"
#include "test_support.h"

namespace kestral {
namespace {

// Prints AX as four hexadecimal digits and a blank; keeps every register.
constexpr char kHexRoutine[] = R"(
 MOV AX,4C00
 INT 21
HEX: PUSH AX
 PUSH CX
 PUSH DX
 MOV CX,4
HEXN: PUSH CX
 MOV CL,4
 ROL AX,CL
 POP CX
 PUSH AX
 AND AL,0F
 ADD AL,30
 CMP AL,39
 JBE HEXP
 ADD AL,07
HEXP: MOV DL,AL
 MOV AH,02
 INT 21
 POP AX
 LOOP HEXN
 MOV DL,20
 MOV AH,02
 INT 21
 POP DX
 POP CX
 POP AX
 RET
)";

// The result of one run, split so that a test can compare the program's own output without the
// assembler's messages that come before it on the console.
struct RunOutcome {
  int exit_code;
  std::string output;  // what the program printed: the console after "Done!"
  // Holds the run's stop messages and the --expect differences, so a failing row prints it as the
  // likely reason.
  std::string errors;
};

// Runs small programs through the whole path of assemble, run and capture. A test may call
// RunProgram many times: each call replaces T.ASM, while other files made by an earlier call in
// the same test stay in the folder.
class RunServicesTest : public testing::AssemblerTest {
 protected:
  // Appends kHexRoutine to the source, so a program can CALL HEX, and one that runs off its last
  // line meets MOV AX,4C00 and INT 21 there and exits with 0. The source therefore must not define
  // HEX, HEXN or HEXP itself. `args` must name T.ASM, since that is the file written here.
  RunOutcome RunProgram(const std::string& source, const std::string& input,
                        std::vector<std::string> args = {"--run", "T.ASM"}) {
    // The routine goes after the source, not before it, so the program still starts at its own
    // first line and the line numbers in stop messages count from there.
    WriteFile("T.ASM", source + kHexRoutine);
    // The input is handed over by pointer, so it must outlive the run. It is taken back right
    // after Run, before the caller's string, often a temporary, can go away.
    platform::ProgramInputFrom(&input);
    testing::RunResult result = Run(args);
    platform::ProgramInputFrom(nullptr);
    // Everything up to this mark is the assembler's own report. A source that does not assemble
    // gives no mark, which is recorded as a failure with the console as its text.
    const std::size_t done = result.console.find("Done!\n");
    EXPECT_NE(done, std::string::npos) << result.console;
    // The 6 is the length of "Done!" and its newline. The npos case needs its own branch: npos + 6
    // wraps round to 5 and would cut the console at a meaningless place, or throw if it were
    // shorter than that.
    return {result.exit_code, done == std::string::npos ? "" : result.console.substr(done + 6),
            result.errors};
  }
};

// One row of the service table. Numbers in the program text are hexadecimal without a suffix, so
// MOV CX,10 asks for sixteen bytes, while exit_code is an ordinary C++ decimal.
struct ServiceCase {
  const char* what;
  // Data inside a program is jumped over with JMP E so that it is not executed. In the 0Ah row the
  // buffer's first byte, 4, counts the closing CR, so "hello" is cut to "hel": the word at B+1 is
  // 6803 (count 3, then 'h') and the word at B+4 is 0D6C ('l', then CR).
  const char* source;
  // The keys, ended by the string's NUL, so a NUL key cannot be given. A newline stands for Enter:
  // the key services return it as 0D, as in 080D and 1C0D, while the 3Fh row reads it as 0A,
  // giving 0A62 for the second and third bytes of "ab" and its line end.
  const char* input;
  // The program's output and the HEX digits run together, with a blank after each HEX value.
  // "A0241 " is the letter written by 02h, then AX with 02 still in AH and 41 in AL.
  const char* output;
  // For example 42 for MOV AX,4C2A, as 2Ah is 42. Rows that fall through into the appended routine
  // give 0.
  int exit_code;
};

// clang-format off
const ServiceCase kServiceCases[] = {
    {"02h writes DL and leaves it in AL", " MOV DL,41\n MOV AH,02\n INT 21\n CALL HEX\n", "", "A0241 ", 0},
    {"09h writes up to the $ and leaves it in AL",
     " MOV DX,OFFSET(T)\n MOV AH,09\n INT 21\n CALL HEX\n JMP E\nT: DB 'ab' 0D 0A '$'\nE: NOP\n", "",
     "ab\r\n0924 ", 0},
    {"01h reads a key with its echo", " MOV AH,01\n INT 21\n CALL HEX\n", "x", "x0178 ", 0},
    {"07h reads a key without an echo", " MOV AH,07\n INT 21\n CALL HEX\n", "%", "0725 ", 0},
    {"08h reads a key without an echo, LF as Enter", " MOV AH,08\n INT 21\n CALL HEX\n", "\n", "080D ", 0},
    {"06h with DL=FF: no key sets ZF", " MOV DL,0FF\n MOV AH,06\n INT 21\n LAHF\n AND AH,40\n CALL HEX\n", "", "4000 ", 0},
    {"06h with DL=FF: a key clears ZF", " MOV DL,0FF\n MOV AH,06\n INT 21\n LAHF\n AND AH,40\n CALL HEX\n", "k", "006B ", 0},
    {"0Bh: status of the input", " MOV AH,0B\n INT 21\n CALL HEX\n", "z", "0BFF ", 0},
    {"0Bh: nothing waits", " MOV AH,0B\n INT 21\n CALL HEX\n", "", "0B00 ", 0},
    {"0Ah reads a line into the buffer, counts it and ends it with CR",
     " MOV DX,OFFSET(B)\n MOV AH,0A\n INT 21\n MOV AX,[OFFSET(B)+1]\n CALL HEX\n MOV AX,[OFFSET(B)+4]\n CALL HEX\n JMP E\nB: DB 4 0 0 0 0 0 0\nE: NOP\n",
     "hello\nrest", "hel\r6803 0D6C ", 0},
    {"0Ah: a backspace takes back a character and wipes it from the screen",
     " MOV DX,OFFSET(B)\n MOV AH,0A\n INT 21\n MOV AX,[OFFSET(B)+2]\n CALL HEX\n JMP E\nB: DB 4 0 0 0 0 0 0\nE: NOP\n",
     "\bab\bc\n", "ab\b \bc\r6361 ", 0},
    {"0Ch calls the function in AL", " MOV AX,0C08\n INT 21\n CALL HEX\n", "q", "0871 ", 0},
    {"3Fh on handle 0 reads standard input up to its line end",
     " MOV BX,0\n MOV CX,10\n MOV DX,OFFSET(B)\n MOV AH,3F\n INT 21\n CALL HEX\n MOV AX,[OFFSET(B)+1]\n CALL HEX\n JMP E\nB: DS 10\nE: NOP\n",
     "ab\ncd", "0003 0A62 ", 0},
    {"40h on handle 1 writes standard output; handle 3 is closed",
     " MOV BX,1\n MOV CX,2\n MOV DX,OFFSET(T)\n MOV AH,40\n INT 21\n CALL HEX\n MOV BX,3\n MOV AH,40\n INT 21\n CALL HEX\n JMP E\nT: DB 'ok'\nE: NOP\n",
     "", "ok0002 0006 ", 0},
    {"30h: DOS 5.0", " MOV AH,30\n INT 21\n CALL HEX\n", "", "0005 ", 0},
    {"25h sets a vector and 35h reads it back",
     " MOV DX,1234\n MOV AX,2560\n INT 21\n MOV AX,3560\n INT 21\n MOV AX,BX\n CALL HEX\n MOV AX,ES\n MOV BX,DS\n SUB AX,BX\n CALL HEX\n", "",
     "1234 0000 ", 0},
    {"a hooked INT 21h is called through the vector",
     " MOV DX,OFFSET(H)\n MOV AX,2560\n INT 21\n INT 60\n CALL HEX\n MOV AX,4C05\n INT 21\nH: MOV AX,0BEEF\n IRET\n", "",
     "BEEF ", 5},
    {"4Ch ends with AL as the exit code", " MOV AX,4C2A\n INT 21\n", "", "", 42},
    {"INT 20h ends with 0", " MOV AL,7\n INT 20\n", "", "", 0},
    {"RET goes to INT 20h at the PSP", " RET\n", "", "", 0},
    {"the PSP: INT 20h at 0, the top of memory at 2, a zero word on the stack",
     " MOV AX,[0000]\n CALL HEX\n MOV AX,[0002]\n CALL HEX\n MOV BX,SP\n MOV AX,[BX]\n CALL HEX\n", "",
     "20CD A000 0000 ", 0},
    {"the registers at the start", " CALL HEX\n MOV AX,BX\n CALL HEX\n MOV AX,CX\n CALL HEX\n MOV AX,SI\n CALL HEX\n MOV AX,DI\n CALL HEX\n MOV AX,SP\n CALL HEX\n MOV AX,DX\n MOV BX,CS\n SUB AX,BX\n CALL HEX\n", "",
     "0000 0000 00FF 0100 FFFE FFFE 0000 ", 0},
    {"2Ah and 2Ch: a date and a time that can be", " MOV AH,2A\n INT 21\n CMP CX,07C6\n JB BAD\n MOV AH,2C\n INT 21\n CMP CH,17\n JA BAD\n MOV AX,1\n CALL HEX\nBAD: NOP\n", "", "0001 ", 0},
    {"48h fails while the .COM owns all memory, 4Ah gives some back, 48h and 49h then work",
     " MOV BX,10\n MOV AH,48\n INT 21\n CALL HEX\n MOV BX,1000\n MOV AH,4A\n INT 21\n MOV BX,10\n MOV AH,48\n INT 21\n MOV BX,CS\n SUB AX,BX\n CALL HEX\n", "",
     "0008 1000 ", 0},
    {"INT 10h AH=0Eh goes to standard output", " MOV AX,0E21\n INT 10\n", "", "!", 0},
    {"INT 10h AH=02h and 03h: the cursor", " MOV DX,0C22\n MOV AH,02\n INT 10\n MOV AH,03\n INT 10\n MOV AX,DX\n CALL HEX\n", "", "0C22 ", 0},
    {"INT 10h AH=13h writes a string at a place, to standard output too",
     " MOV AX,1301\n MOV BX,0007\n MOV CX,2\n MOV DX,0503\n MOV BP,OFFSET(S)\n INT 10\n MOV AH,03\n INT 10\n MOV AX,DX\n CALL HEX\n JMP E\nS: DB 'hi'\nE: NOP\n", "",
     "hi0505 ", 0},
    {"INT 10h AH=0Ch and 0Dh: a pixel of mode 13h",
     " MOV AX,0013\n INT 10\n MOV AX,0C2A\n MOV CX,13F\n MOV DX,0C7\n INT 10\n MOV AX,0D00\n INT 10\n CALL HEX\n", "",
     "0D2A ", 0},
    {"INT 10h AH=0Fh: mode 3, 80 columns", " MOV AH,0F\n INT 10\n CALL HEX\n", "", "5003 ", 0},
    {"INT 16h AH=00h: the scan code and the character", " MOV AH,00\n INT 16\n CALL HEX\n MOV AH,10\n INT 16\n CALL HEX\n", "a\n", "1E61 1C0D ", 0},
    {"INT 16h AH=01h: no key sets ZF", " MOV AH,01\n INT 16\n LAHF\n AND AH,40\n CALL HEX\n", "", "4000 ", 0},
    {"INT 16h AH=11h: as 01h", " MOV AH,11\n INT 16\n LAHF\n AND AH,40\n CALL HEX\n MOV AH,11\n INT 16\n CALL HEX\n", "1", "0031 0231 ", 0},
    {"INT 16h AH=01h: a key is shown and left", " MOV AH,01\n INT 16\n CALL HEX\n MOV AH,00\n INT 16\n CALL HEX\n", "Q", "1051 1051 ", 0},
    {"INT 1Ah: the ticks move on with the steps",
     " MOV AH,00\n INT 1A\n MOV BX,DX\n MOV CX,0\nW: LOOP W\n MOV CX,0\nW2: LOOP W2\n MOV AH,00\n INT 1A\n SUB DX,BX\n MOV AX,DX\n CMP AX,3\n JB BAD\n CMP AX,9\n JA BAD\n MOV AX,1\n CALL HEX\nBAD: NOP\n", "",
     "0001 ", 0},
    {"the timer's port 40h counts down", " MOV AL,0\n OUT 43,AL\n IN AL,40\n MOV AH,AL\n IN AL,40\n XCHG AL,AH\n MOV BX,AX\n NOP\n NOP\n MOV AL,0\n OUT 43,AL\n IN AL,40\n MOV AH,AL\n IN AL,40\n XCHG AL,AH\n SUB BX,AX\n MOV AX,BX\n CALL HEX\n", "",
     "0024 ", 0},
    {"the user's INT 1Ch runs at a tick and wakes a HLT",
     " MOV DX,OFFSET(T)\n MOV AX,251C\n INT 21\n STI\n HLT\n MOV AX,CNT\n CALL HEX\n MOV AX,4C00\n INT 21\nT: INC CNT\n IRET\nCNT: DW 0\n", "",
     "0001 ", 0},
    {"a HLT that nothing can wake ends the run", " MOV AX,1\n CALL HEX\n CLI\n HLT\n CALL HEX\n", "", "0001 ", 0},
    {"port writes without an effect are ignored", " MOV AL,0FF\n OUT 80,AL\n MOV DX,3F8\n OUT DX,AL\n MOV AX,1\n CALL HEX\n", "", "0001 ", 0},
};
// clang-format on

TEST_F(RunServicesTest, ServicesGiveWhatDosAndTheBiosGive) {
  for (const ServiceCase& row : kServiceCases) {
    SCOPED_TRACE(row.what);
    // The row's input becomes a temporary std::string that lives until this statement ends, which
    // covers the whole run.
    RunOutcome outcome = RunProgram(row.source, row.input);
    EXPECT_EQ(outcome.output, row.output) << outcome.errors;
    EXPECT_EQ(outcome.exit_code, row.exit_code) << outcome.errors;
  }
}

TEST_F(RunServicesTest, FilesAreWrittenReadSoughtAndDeletedInTheCurrentFolder) {
  // R is four zero bytes and then '$', so the four bytes read from position 1 fill it exactly and
  // function 09h prints ELLO, with no blank since HEX is not involved. The seek from the end uses
  // CX:DX = FFFF:FFFE, which is -2, and lands at 5 - 2 = 3. SBB AX,AX turns the carry into a
  // printable word: 0000 when the delete succeeded, FFFF when it failed.
  const char* kSource =
      " MOV DX,OFFSET(N)\n MOV CX,0\n MOV AH,3C\n INT 21\n CALL HEX\n MOV BX,AX\n"
      " MOV DX,OFFSET(D)\n MOV CX,5\n MOV AH,40\n INT 21\n CALL HEX\n"
      " MOV AX,4200\n MOV CX,0\n MOV DX,1\n INT 21\n CALL HEX\n"
      " MOV DX,OFFSET(R)\n MOV CX,10\n MOV AH,3F\n INT 21\n CALL HEX\n"
      " MOV AX,4202\n MOV CX,0FFFF\n MOV DX,0FFFE\n INT 21\n CALL HEX\n"
      " MOV AH,3E\n INT 21\n MOV AH,3E\n INT 21\n CALL HEX\n"
      " MOV DX,OFFSET(R)\n MOV AH,09\n INT 21\n"
      " MOV DX,OFFSET(G)\n MOV AH,41\n INT 21\n SBB AX,AX\n CALL HEX\n"
      " JMP E\nN: DB 'out.txt' 0\nG: DB 'GONE.TXT' 0\nD: DB 'HELLO'\nR: DB 0 0 0 0 '$'\nE: NOP\n";
  // The name is in lower case here and in upper case in the program, so the delete succeeds only
  // if the lookup ignores case.
  WriteFile("gone.txt", "x");
  RunOutcome outcome = RunProgram(kSource, "");
  // Handle 5; five bytes written; at 1; four read; at the end less two; a second
  // close of the handle is error 6; the name to delete is found ignoring case.
  EXPECT_EQ(outcome.output, "0005 0005 0001 0004 0003 0006 ELLO0000 ") << outcome.errors;
  EXPECT_EQ(ReadFile("out.txt"), "HELLO");
  EXPECT_FALSE(FileExists("gone.txt"));
}

TEST_F(RunServicesTest, AFilePositionWrapsAt32BitsAsInDos) {
  // A seek returns the position in DX:AX. HEX keeps every register, so DX still holds the high
  // word after AX has been printed, and each position shows as its low word, then its high word.
  // The 'C' is written at the wrapped position 1, over the 'B'.
  const char* kSource =
      " MOV DX,OFFSET(N)\n MOV CX,0\n MOV AH,3C\n INT 21\n MOV BX,AX\n"
      " MOV DX,OFFSET(D)\n MOV CX,2\n MOV AH,40\n INT 21\n"
      " MOV AX,4200\n MOV CX,0FFFF\n MOV DX,0FFFF\n INT 21\n"
      " MOV AX,4201\n MOV CX,0\n MOV DX,2\n INT 21\n CALL HEX\n MOV AX,DX\n CALL HEX\n"
      " MOV DX,OFFSET(D)+2\n MOV CX,1\n MOV AH,40\n INT 21\n"
      " MOV AX,4202\n MOV CX,0FFFF\n MOV DX,0FFF0\n INT 21\n CALL HEX\n MOV AX,DX\n CALL HEX\n"
      " JMP E\nN: DB 'wrap.dat' 0\nD: DB 'ABC'\nE: NOP\n";
  RunOutcome outcome = RunProgram(kSource, "");
  // FFFFFFFFh and 2 more is 1; 16 before the end of two bytes is FFFFFFF2h.
  EXPECT_EQ(outcome.output, "0001 0000 FFF2 FFFF ") << outcome.errors;
  // The size is asserted before the file is read: a position that did not wrap would put the 'C'
  // beyond 4 GiB, and ReadFile would then have to load a file of that length.
  ASSERT_EQ(std::filesystem::file_size("wrap.dat"), 2u);
  EXPECT_EQ(ReadFile("wrap.dat"), "AC");
}

// One attempt to open, create or delete a file. The test builds a whole program around `name` and
// `call`.
struct NameCase {
  const char* name;
  // Sets AH or AX only: the program around it has already put the name's address in DX and 0 in
  // CX, the plain attribute that 3Ch expects.
  const char* call;    // how the program opens it
  // The DOS errors here are 0002 file not found, 0003 path not found, 0005 access denied and 000C
  // invalid access mode. MISSING with mode 3 gives 000C and not 0002, so the mode's error wins
  // over the missing file's.
  const char* result;  // 0000 when it opens, else the DOS error
};

TEST_F(RunServicesTest, AProgramWritesOnlyFilesOfItsOwnByPlainName) {
  // clang-format off
  const NameCase kNames[] = {
      {"NEW.DAT",  "MOV AH,3C", "0000 "},
      {"T.ASM",    "MOV AH,3C", "0005 "},   // the source
      {"t.com",    "MOV AX,3D01", "0005 "}, // the program itself
      {"T.ASM",    "MOV AX,3D00", "0000 "}, // reading the source is harmless
      {"T.COM",    "MOV AH,41", "0005 "},
      {"link.txt", "MOV AH,3C", "0005 "},   // a link to the source
      {"LINK.TXT", "MOV AH,41", "0005 "},
      {"sub/x",    "MOV AH,3C", "0003 "},
      {"..\\x",  "MOV AH,3C", "0003 "},
      {"A:X",      "MOV AH,3C", "0003 "},
      {"CON",      "MOV AH,3C", "0005 "},
      {"nul.txt",  "MOV AX,3D00", "0005 "},
      {"",         "MOV AX,3D00", "0002 "},
      {"MISSING",  "MOV AX,3D00", "0002 "},
      {"MISSING",  "MOV AX,3D03", "000C "},
  };
  // clang-format on
  std::filesystem::create_directory("sub");
  // The target need not exist yet: RunProgram writes T.ASM before each run, and the link then
  // leads to the source being run.
  std::filesystem::create_symlink("T.ASM", "link.txt");
  for (const NameCase& row : kNames) {
    SCOPED_TRACE(std::string(row.name) + " " + row.call);
    // When the carry is set, AX already holds the error and the jump keeps it. Otherwise AX is
    // replaced by 0, so the rows do not depend on which handle number an open returns.
    const std::string source = " MOV DX,OFFSET(N)\n MOV CX,0\n " + std::string(row.call) +
                               "\n INT 21\n JC ERR\n MOV AX,0\nERR: CALL HEX\n JMP E\nN: DB '" +
                               row.name + "' 0\nE: NOP\n";
    RunOutcome outcome = RunProgram(source, "");
    EXPECT_EQ(outcome.output, row.result) << outcome.errors;
  }
  // Every row's source starts with the same ten characters, so the check holds whichever row ran
  // last. A create that had gone through to the source would have emptied it.
  EXPECT_EQ(ReadFile("T.ASM").substr(0, 10), " MOV DX,OF");
  // The folder sub does exist, so the 0003 for sub/x cannot come from a missing folder.
  EXPECT_FALSE(FileExists("sub/x"));
}

TEST_F(RunServicesTest, AFileTheProgramReadsIsNotWrittenByIt) {
  WriteFile("data.txt", "keep");
  // The handle from 3D00 is still open when 3Ch asks to create, and so empty, the same file. Only
  // the AX of that second call is printed.
  RunOutcome outcome = RunProgram(
      " MOV DX,OFFSET(N)\n MOV AX,3D00\n INT 21\n"
      " MOV DX,OFFSET(N)\n MOV CX,0\n MOV AH,3C\n INT 21\n"
      " CALL HEX\n JMP E\nN: DB 'DATA.TXT' 0\nE: NOP\n",
      "");
  EXPECT_EQ(outcome.output, "0005 ");
  EXPECT_EQ(ReadFile("data.txt"), "keep");
}

TEST_F(RunServicesTest, TheCommandTailFollowsTheDoubleDash) {
  // Byte 80h of the PSP is the tail's length and its text starts at 81h. The program prints the
  // length, puts a '$' just behind the text and lets function 09h print it. An empty tail gets its
  // '$' at 81h and prints nothing.
  const char* kSource =
      " MOV AL,[0080]\n MOV AH,0\n CALL HEX\n MOV BX,AX\n MOV BYTE [BX+81],'$'\n"
      " MOV DX,0081\n MOV AH,09\n INT 21\n";
  struct Case {
    std::vector<std::string> args;
    // The length, the blank from HEX and then the tail, which keeps its own leading blank. " one
    // --trace" is 1 + 3 + 1 + 7 = 12 characters, hence 000C and two blanks before "one".
    const char* output;
  };
  const Case kCases[] = {
      {{"--run", "T.ASM"}, "0000 "},
      {{"--run", "T.ASM", "--", "one", "--trace"}, "000C  one --trace"},
      {{"T.ASM", "--run", "--", "x"}, "0002  x"},
      {{"--run", "--", "T.ASM", "y"}, "0000 "},  // SOURCE after "--": no tail
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.output);
    RunOutcome outcome = RunProgram(kSource, "", row.args);
    EXPECT_EQ(outcome.output, row.output);
    // An option-like word after the double dash, such as --trace, must reach the program as text
    // and not act on the run.
    EXPECT_EQ(outcome.errors, "");
  }
}

TEST_F(RunServicesTest, DiskReadsComeFromTheImageAndWritesAreRefused) {
  // 80 cylinders x 2 heads x 18 sectors x 512 bytes = 1474560, the size of a 1.44 MB floppy disk.
  std::string image(1474560, '\0');
  // Sectors count from 1, so offset 512 is the start of sector 2, which the program reads with CL
  // = 2. As a little-endian word "XY" prints as 5958.
  image.replace(512, 2, "XY");
  WriteFile("a.img", image);
  const char* kSource =
      " MOV AH,08\n MOV DL,0\n INT 13\n MOV AX,CX\n CALL HEX\n MOV AX,DX\n CALL HEX\n"
      " MOV AX,0201\n MOV CX,0002\n MOV DX,0000\n MOV BX,OFFSET(B)\n INT 13\n SBB BX,BX\n"
      " MOV AX,BX\n CALL HEX\n MOV AX,[OFFSET(B)]\n CALL HEX\n"
      " MOV AX,0301\n MOV CX,0001\n MOV BX,OFFSET(B)\n INT 13\n CALL HEX\n"
      " MOV AX,0201\n MOV CX,0001\n MOV DX,0001\n INT 13\n CALL HEX\n"
      " JMP E\nB: DS 200\nE: NOP\n";
  // Function 08h returns the highest numbers and not counts for cylinder and head: CH = 4F is
  // cylinder 79, CL = 12 is sector 18 and DH = 1 is the second head. DL = 1 is the number of
  // drives. The 0000 after them is the carry of the read, spread over BX by SBB.
  RunOutcome outcome = RunProgram(kSource, "");
  // 80 cylinders of 18 sectors, 2 heads; sector 2 read; the write and the
  // drive without an image fail, with their status in AH.
  EXPECT_EQ(outcome.output, "4F12 0101 0000 5958 0301 8001 ") << outcome.errors;
  // The image is compared whole, so a write to any of its sectors would show.
  EXPECT_EQ(ReadFile("a.img"), image);
}

// An image that is a FIFO is a drive without a disk: the read fails at once
// instead of waiting for a writer.
TEST_F(RunServicesTest, AnImageThatIsAFifoIsADriveWithoutADisk) {
  // This has to be an assertion: with no a.img at all the drive has no image, which gives the same
  // status 80h, and the test would pass without ever meeting a FIFO.
  ASSERT_EQ(mkfifo("a.img", 0600), 0);
  RunOutcome outcome = RunProgram(
      " MOV AX,0201\n MOV CX,0001\n MOV DX,0000\n MOV BX,OFFSET(B)\n INT 13\n CALL HEX\n"
      " JMP E\nB: DS 200\nE: NOP\n",
      "");
  EXPECT_EQ(outcome.output, "8001 ") << outcome.errors;
}

TEST_F(RunServicesTest, ExpectNamesTheFirstLineThatDiffers) {
  const char* kSource = " MOV DX,OFFSET(T)\n MOV AH,09\n INT 21\n JMP E\nT: DB 'ab' 0D 0A 'cd$'\nE: NOP\n";
  // All rows run the same program, which exits with 0 by itself, so an exit code of 1 comes from
  // the comparison alone.
  struct Case {
    const char* expected;
    // The line number counts lines of the expected file. A line end is spelled out as \n only in
    // the last row, where the visible text is equal and the missing newline is the whole
    // difference.
    const char* errors;
    int exit_code;
  };
  // clang-format off
  const Case kCases[] = {
      {"ab\r\ncd",     "", 0},
      {"ab\r\nce",     "E.TXT:2: error: the program's output differs from this line\n"
                       "  expected: ce\n  actual:   cd\n", 1},
      {"ab\r\n",       "E.TXT:2: error: the program's output differs from this line\n"
                       "  expected: (the end of the output)\n  actual:   cd\n", 1},
      {"ab\r\ncd\n",   "E.TXT:2: error: the program's output differs from this line\n"
                       "  expected: cd\\n\n  actual:   cd (the end of the output)\n", 1},
  };
  // clang-format on
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.expected);
    // Rewritten for each row before the run, as --expect reads it from the folder.
    WriteFile("E.TXT", row.expected);
    RunOutcome outcome = RunProgram(kSource, "", {"--run", "--expect", "E.TXT", "T.ASM"});
    EXPECT_EQ(outcome.errors, row.errors);
    EXPECT_EQ(outcome.exit_code, row.exit_code);
  }
}

TEST_F(RunServicesTest, ExpectShowsTheStartOfALongLineThatDiffers) {
  // Four times 8000h bytes of "a", more than the expected output and the part
  // of the output kept beyond it.
  const char* kSource =
      " MOV DI,OFFSET(B)\n MOV CX,8000\n MOV AL,'a'\n REP\n STOSB\n MOV SI,4\n"
      "W: MOV AH,40\n MOV BX,1\n MOV CX,8000\n MOV DX,OFFSET(B)\n INT 21\n DEC SI\n JNZ W\n"
      " JMP E\nE: NOP\n";
  WriteFile("E.TXT", "b");
  RunOutcome outcome =
      RunProgram(std::string(kSource) + "B: NOP\n", "", {"--run", "--expect", "E.TXT", "T.ASM"});
  // The actual line is cut to its first 160 characters and marked with "...", while the short
  // expected line is shown whole.
  EXPECT_EQ(outcome.errors,
            "E.TXT:1: error: the program's output differs from this line\n  expected: b\n"
            "  actual:   " + std::string(160, 'a') + "...\n");
  EXPECT_EQ(outcome.exit_code, 1);
}

TEST_F(RunServicesTest, AnExpectedOutputThatCannotBeReadIsSaidWithQuietToo) {
  WriteFile("T.ASM", " INT 20\n");
  // Calls Run directly, because RunProgram requires "Done!" on the console and here the console
  // holds the one message and nothing else. There is no --run either: --expect by itself is enough
  // to have the file read.
  testing::RunResult result = Run({"-q", "--expect", "MISSING.TXT", "T.ASM"});
  EXPECT_EQ(result.console, "Cannot read the expected output MISSING.TXT\n");
  EXPECT_EQ(result.exit_code, 1);
}

// One way for a run to end early. Each row brings its own arguments, since some stops need an
// option such as --max-steps.
struct StopCase {
  const char* what;
  const char* source;
  std::vector<std::string> args;
  const char* errors;
  // Most stops give 1. Running out of keys is only a note and gives 0, whether the program waits
  // in AH=00h or keeps polling with AH=01h. A single poll does not end the run, as the ZF rows of
  // the service table show.
  int exit_code;
};

TEST_F(RunServicesTest, AStopNamesTheLineAndEndsWithExitCode1) {
  // clang-format off
  const StopCase kStops[] = {
      {"an unhandled DOS function", " NOP\n MOV AH,5A\n INT 21\n", {"--run", "T.ASM"},
       "Run stopped at 0800:0103, line 3: unhandled service INT 21h AH=5Ah\n", 1},
      {"an interrupt without a service", " INT 33\n", {"--run", "T.ASM"},
       "Run stopped at 0800:0100, line 1: unhandled service INT 33h\n", 1},
      {"a divide overflow, also for editors", " MOV AX,1\n MOV BL,0\n DIV BL\n",
       {"-Xgnu", "--run", "T.ASM"},
       "Run stopped at 0800:0105, line 3: divide overflow\nT.ASM:3: error: divide overflow\n", 1},
      {"the step limit", "L: JMP L\n", {"T.ASM", "--max-steps", "5", "--run"},
       "Run stopped at 0800:0100, line 1: the step limit of 5 was reached (--max-steps)\n", 1},
      {"a key after the end of the input", " MOV AH,0\n INT 16\n", {"--run", "T.ASM"},
       "T.ASM:2: note: the program waits for a key after the end of its input; the run ends here\n", 0},
      {"a key looked for again and again after the end of the input",
       "W: MOV AH,01\n INT 16\n JZ W\n", {"--run", "T.ASM"},
       "T.ASM:2: note: the program waits for a key after the end of its input; the run ends here\n", 0},
  };
  // clang-format on
  for (const StopCase& row : kStops) {
    SCOPED_TRACE(row.what);
    // The appended routine follows the row's source, so it moves neither the addresses nor the
    // line numbers in the messages.
    RunOutcome outcome = RunProgram(row.source, "", row.args);
    EXPECT_EQ(outcome.errors, row.errors);
    EXPECT_EQ(outcome.exit_code, row.exit_code);
  }
}

TEST_F(RunServicesTest, TheScreenShowsTeletypeScrollsAndCellWrites) {
  // The text fills rows 0 and 1. DX = 0205 then moves the cursor to row 2, column 5, where AH=09h
  // writes character C9h three times. The scroll's window runs from CX = 0000 to DX = 0010, a
  // single row, so moving it up one line just blanks it.
  const char* kSource =
      " MOV DX,OFFSET(T)\n MOV AH,09\n INT 21\n"
      " MOV DX,0205\n MOV AH,02\n INT 10\n MOV AX,09C9\n MOV BX,001F\n MOV CX,3\n INT 10\n"
      " MOV AX,0601\n MOV BH,07\n MOV CX,0000\n MOV DX,0010\n INT 10\n"
      " JMP E\nT: DB 'one' 0D 0A 'two$'\nE: NOP\n";
  // With --screen the final screen is printed behind the program's output. The cells written
  // through AH=09h appear only in that screen part, unlike teletype output, which also goes to
  // standard output.
  RunOutcome outcome = RunProgram(kSource, "", {"--run", "--screen", "T.ASM"});
  // The window of row 0, columns 0-16, scrolled up a line: "one" is gone;
  // the three cells written at row 2, column 5 stay. The screen follows the
  // program's output on a line of its own.
  std::string screen = "\ntwo\n     ╔╔╔\n";
  // Rows 3 to 24 are blank, and each still gives a newline, so the screen is 25 lines with no
  // trailing blanks on any of them.
  for (int row = 3; row < 25; ++row) screen += "\n";
  EXPECT_EQ(outcome.output, "one\r\ntwo\n" + screen);
}

}  // namespace
}  // namespace kestral
