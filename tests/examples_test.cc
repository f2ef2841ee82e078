// The programs in examples/: each assembles to exactly the bytes below. Every
// row was checked once against `objdump -D -b binary -m i8086 -M intel
// --adjust-vma=0x100`, whose reading stands beside the bytes; data rows say
// what they hold. Where DOSBox is installed the programs are also run under
// DOS and their output compared.
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/program_io.h"
#include "test_support.h"

namespace kestral {
namespace {

namespace fs = std::filesystem;

// A run of bytes that belongs together, one instruction or one data item. Only hex is compared;
// the rows of a program are joined with blanks and must equal its whole .COM file, so they stand
// in address order with no gap and no overlap.
struct Row {
  // Upper-case pairs with one blank between them, the form ToHex returns. Words are low byte
  // first, and branch distances count from the next instruction: E8 13 00 at 105h ends at 108h,
  // and 108h + 13h is 11Bh; 76 ED at 114h ends at 116h, and EDh is -13h, which gives 103h. An
  // inserted instruction therefore changes the rows of branches across it and of references to
  // labels behind it.
  const char* hex;
  // For the reader alone, no test looks at it. It begins with the address, counted from 100h,
  // where DOS loads a .COM program.
  const char* meaning;
};

struct Example {
  // The stem of the .asm, .expected, .COM and .TXT names. DOS allows eight characters before the
  // dot, and "dispatch" uses them all.
  const char* name;
  std::vector<Row> rows;
  // Checked against both the .expected file and the output captured from DOSBox, so line ends are
  // written out as CR LF.
  const char* dos_output;  // what the program prints under DOS
};

// The table is built on the first call and shared by the tests. The boot sector is not in it, as
// it has no byte rows and no DOS output.
const std::vector<Example>& Examples() {
  // The outputs follow from the data rows. In "dispatch", FIND leaves the index of the command in
  // BX, doubled to pick a word of TABLE: 'D' is index 1, so 181h + 2 holds 0123h, DOUBLE. 'Z'
  // matches nothing and leaves 5, so 181h + 0Ah holds 0160h, UNKNOWN, which prints the '?'. In
  // "strings" the final 9 is the count of lower-case letters changed, four in "Hello" and five in
  // "world".
  static const std::vector<Example> kExamples = {
      {"hello",
       {
           {"BA 0C 01", "100 mov dx,0x10c (MESSAGE)"},
           {"B4 09", "103 mov ah,0x9"},
           {"CD 21", "105 int 0x21"},
           {"B8 00 4C", "107 mov ax,0x4c00"},
           {"CD 21", "10a int 0x21"},
           {"48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 21 0D 0A 24", "10c 'Hello, world!' CR LF '$'"},
       },
       "Hello, world!\r\n"},
      {"numbers",
       {
           {"BB 01 00", "100 mov bx,0x1"},
           {"89 D8", "103 mov ax,bx (NEXT)"},
           {"E8 13 00", "105 call 0x11b (DECIMAL)"},
           {"BA 39 01", "108 mov dx,0x139 (NEWLINE)"},
           {"B4 09", "10b mov ah,0x9"},
           {"CD 21", "10d int 0x21"},
           {"43", "10f inc bx"},
           {"81 FB 14 00", "110 cmp bx,0x14"},
           {"76 ED", "114 jbe 0x103 (NEXT)"},
           {"B8 00 4C", "116 mov ax,0x4c00"},
           {"CD 21", "119 int 0x21"},
           {"B9 00 00", "11b mov cx,0x0 (DECIMAL)"},
           {"BA 00 00", "11e mov dx,0x0 (DIGIT)"},
           {"F7 36 37 01", "121 div WORD PTR ds:0x137 (TEN)"},
           {"52", "125 push dx"},
           {"41", "126 inc cx"},
           {"3D 00 00", "127 cmp ax,0x0"},
           {"75 F2", "12a jne 0x11e (DIGIT)"},
           {"5A", "12c pop dx (SHOW)"},
           {"80 C2 30", "12d add dl,0x30"},
           {"B4 02", "130 mov ah,0x2"},
           {"CD 21", "132 int 0x21"},
           {"E2 F6", "134 loop 0x12c (SHOW)"},
           {"C3", "136 ret"},
           {"0A 00", "137 TEN: word 000A"},
           {"0D 0A 24", "139 NEWLINE: CR LF '$'"},
       },
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n13\r\n14\r\n15\r\n16\r\n"
       "17\r\n18\r\n19\r\n20\r\n"},
      {"strings",
       {
           {"FC", "100 cld"},
           {"BE 4F 01", "101 mov si,0x14f (GREETING)"},
           {"BF 5F 01", "104 mov di,0x15f (COPY)"},
           {"B9 10 00", "107 mov cx,0x10"},
           {"F3", "10a rep (its own line)"},
           {"A4", "10b movs BYTE PTR es:[di],BYTE PTR ds:[si]"},
           {"E8 1F 00", "10c call 0x12e (UPCASE)"},
           {"BA 4F 01", "10f mov dx,0x14f (GREETING)"},
           {"E8 35 00", "112 call 0x14a (PRINT)"},
           {"BA 5F 01", "115 mov dx,0x15f (COPY)"},
           {"E8 2F 00", "118 call 0x14a (PRINT)"},
           {"8B 06 6F 01", "11b mov ax,WORD PTR ds:0x16f (CHANGED)"},
           {"BB 71 01", "11f mov bx,0x171 (DIGITS)"},
           {"D7", "122 xlat BYTE PTR ds:[bx]"},
           {"88 C2", "123 mov dl,al"},
           {"B4 02", "125 mov ah,0x2"},
           {"CD 21", "127 int 0x21"},
           {"B8 00 4C", "129 mov ax,0x4c00"},
           {"CD 21", "12c int 0x21"},
           {"BE 5F 01", "12e mov si,0x15f (UPCASE, COPY)"},
           {"B9 10 00", "131 mov cx,0x10"},
           {"8A 04", "134 mov al,BYTE PTR [si] (UPNEXT)"},
           {"3C 61", "136 cmp al,0x61"},
           {"72 0C", "138 jb 0x146 (KEEP)"},
           {"3C 7A", "13a cmp al,0x7a"},
           {"77 08", "13c ja 0x146 (KEEP)"},
           {"2C 20", "13e sub al,0x20"},
           {"88 04", "140 mov BYTE PTR [si],al"},
           {"FF 06 6F 01", "142 inc WORD PTR ds:0x16f (CHANGED)"},
           {"46", "146 inc si (KEEP)"},
           {"E2 EB", "147 loop 0x134 (UPNEXT)"},
           {"C3", "149 ret"},
           {"B4 09", "14a mov ah,0x9 (PRINT)"},
           {"CD 21", "14c int 0x21"},
           {"C3", "14e ret"},
           {"48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 21 0D 0A 24", "14f GREETING"},
           {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "15f COPY: 10h zero bytes"},
           {"00 00", "16f CHANGED: word 0000"},
           {"30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46", "171 DIGITS '0'..'F'"},
       },
       "Hello, world!\r\nHELLO, WORLD!\r\n9"},
      {"dispatch",
       {
           {"BE 92 01", "100 mov si,0x192 (PROGRAM)"},
           {"AC", "103 lods al,BYTE PTR ds:[si] (NEXT)"},
           {"BB 00 00", "104 mov bx,0x0"},
           {"3A 87 8D 01", "107 cmp al,BYTE PTR [bx+0x18d] (FIND, NAMES)"},
           {"74 07", "10b je 0x114 (FOUND)"},
           {"43", "10d inc bx"},
           {"81 FB 05 00", "10e cmp bx,0x5 (COMMANDS)"},
           {"72 F3", "112 jb 0x107 (FIND)"},
           {"D1 E3", "114 shl bx,1 (FOUND, SAL)"},
           {"8D 9F 81 01", "116 lea bx,[bx+0x181] (TABLE)"},
           {"FF 27", "11a jmp WORD PTR [bx]"},
           {"FF 06 9F 01", "11c inc WORD PTR ds:0x19f (ADDONE, NUMBER)"},
           {"E9 E0 FF", "120 jmp 0x103 (NEXT)"},
           {"D1 26 9F 01", "123 shl WORD PTR ds:0x19f,1 (DOUBLE, SAL)"},
           {"E9 D9 FF", "127 jmp 0x103 (NEXT)"},
           {"8B 06 9F 01", "12a mov ax,WORD PTR ds:0x19f (SWAP)"},
           {"87 06 A1 01", "12e xchg WORD PTR ds:0x1a1,ax (OTHER)"},
           {"89 06 9F 01", "132 mov WORD PTR ds:0x19f,ax"},
           {"E9 CA FF", "136 jmp 0x103 (NEXT)"},
           {"8B 06 9F 01", "139 mov ax,WORD PTR ds:0x19f (PRINT)"},
           {"BB 0A 00", "13d mov bx,0xa"},
           {"B9 00 00", "140 mov cx,0x0"},
           {"BA 00 00", "143 mov dx,0x0 (DIGIT)"},
           {"F7 F3", "146 div bx"},
           {"52", "148 push dx"},
           {"41", "149 inc cx"},
           {"3D 00 00", "14a cmp ax,0x0"},
           {"75 F4", "14d jne 0x143 (DIGIT)"},
           {"5A", "14f pop dx (SHOW)"},
           {"80 C2 30", "150 add dl,0x30"},
           {"E8 26 00", "153 call 0x17c (PUTCHAR)"},
           {"E2 F7", "156 loop 0x14f (SHOW)"},
           {"B2 20", "158 mov dl,0x20"},
           {"E8 1F 00", "15a call 0x17c (PUTCHAR)"},
           {"E9 A3 FF", "15d jmp 0x103 (NEXT)"},
           {"B2 3F", "160 mov dl,0x3f (UNKNOWN)"},
           {"B6 20", "162 mov dh,0x20"},
           {"E8 15 00", "164 call 0x17c (PUTCHAR)"},
           {"86 F2", "167 xchg dl,dh"},
           {"E8 10 00", "169 call 0x17c (PUTCHAR)"},
           {"E9 94 FF", "16c jmp 0x103 (NEXT)"},
           {"8D 16 A3 01", "16f lea dx,ds:0x1a3 (FINISH, NEWLINE)"},
           {"B4 09", "173 mov ah,0x9"},
           {"CD 21", "175 int 0x21"},
           {"B8 00 4C", "177 mov ax,0x4c00"},
           {"CD 21", "17a int 0x21"},
           {"B4 02", "17c mov ah,0x2 (PUTCHAR)"},
           {"CD 21", "17e int 0x21"},
           {"C3", "180 ret"},
           {"1C 01 23 01 2A 01 39 01 6F 01 60 01",
            "181 TABLE: ADDONE DOUBLE SWAP PRINT FINISH UNKNOWN"},
           {"2B 44 58 50 2E", "18d NAMES '+DXP.'"},
           {"2B 2B 2B 50 44 50 58 2B 50 58 50 5A 2E", "192 PROGRAM '+++PDPX+PXPZ.'"},
           {"00 00", "19f NUMBER: word 0000"},
           {"00 00", "1a1 OTHER: word 0000"},
           {"0D 0A 24", "1a3 NEWLINE: CR LF '$'"},
       },
       "3 6 1 6 ? \r\n"},
  };
  return kExamples;
}

// Two steps up from this source: the first parent is tests/, the second the folder that holds both
// tests/ and examples/. It relies on the path the compiler was given; a relative one would be
// looked up from the current folder.
fs::path ExamplesFolder() { return fs::path(__FILE__).parent_path().parent_path() / "examples"; }

// Binary mode keeps CR LF as stored. A file that cannot be opened reads as an empty string, which
// then fails the comparison with dos_output.
std::string ReadFileAt(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ExamplesTest : public testing::AssemblerTest {
 protected:
  // Assembles examples/NAME.asm in the scratch folder; returns the .COM bytes as hex.
  std::string AssembleExample(const std::string& name) {
    // Without overwrite_existing, copy_file reports an error when the target is already there.
    fs::copy_file(ExamplesFolder() / (name + ".asm"), name + ".asm",
                  fs::copy_options::overwrite_existing);
    testing::RunResult result = Run({name + ".asm"});
    // EXPECT and not ASSERT: the fatal form returns without a value, which a function returning a
    // string cannot do.
    EXPECT_EQ(result.exit_code, 0) << result.console;
    std::string bytes = ReadFile(name + ".COM");
    return testing::ToHex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
};

TEST_F(ExamplesTest, AssembleToTheDisassembledBytes) {
  for (const Example& example : Examples()) {
    SCOPED_TRACE(example.name);
    std::string expected;
    for (const Row& row : example.rows) {
      // The blank goes before each row but the first, so "BA 0C 01" and "B4 09" give "BA 0C 01 B4
      // 09" with none at the end.
      if (!expected.empty()) expected += ' ';
      expected += row.hex;
    }
    EXPECT_EQ(AssembleExample(example.name), expected);
  }
}

// Each example runs on the built-in 8086 and prints what NAME.expected holds,
// which is what DOS prints (the rows above) and, for the boot sector, what the
// BIOS shows on the screen.
TEST_F(ExamplesTest, RunToTheirExpectedOutput) {
  // "boot" is added by hand because it has no entry in Examples().
  std::vector<std::string> names = {"boot"};
  for (const Example& example : Examples()) {
    names.push_back(example.name);
    std::string expected = ReadFileAt(ExamplesFolder() / (std::string(example.name) + ".expected"));
    // Ties the two copies of the expected text together: the built-in run below compares with the
    // file, the DOSBox test with dos_output.
    EXPECT_EQ(expected, example.dos_output) << example.name;
  }
  const std::string no_input;
  // Takes the address of no_input, which is declared outside the loop so that it outlives the
  // runs, up to the call with nullptr at the end.
  platform::ProgramInputFrom(&no_input);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (const char* extension : {".asm", ".expected"}) {
      fs::copy_file(ExamplesFolder() / (name + extension), name + extension,
                    fs::copy_options::overwrite_existing);
    }
    std::vector<std::string> args = {"--run", "--expect", name + ".expected", name + ".asm"};
    if (name == "boot") {
      // A formatted floppy: the sector opens with EB 3C 90.
      std::string image(1474560, '\0');
      // Replaces three bytes by three, so the image keeps its 1474560 bytes, 2880 sectors of 512.
      image.replace(0, 3, "\xEB\x3C\x90");
      WriteFile("a.img", image);
      // The extra argument follows the source name and is passed for "boot" alone.
      args.push_back("B:A");
    }
    testing::RunResult result = Run(args);
    EXPECT_EQ(result.exit_code, 0) << result.console << result.errors;
    EXPECT_EQ(result.errors, "");
  }
  // The checks in the loop are EXPECT and do not leave the test, so a failed comparison still gets
  // here.
  platform::ProgramInputFrom(nullptr);
}

// DOSBox runs the programs as DOS would; without it the byte check above stands alone.
TEST_F(ExamplesTest, RunUnderDosBox) {
  // The shell's "command -v" exits with 0 only when it finds the program; its output is discarded.
  if (std::system("command -v dosbox > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "dosbox is not installed";
  }
  std::string commands;
  for (const Example& example : Examples()) {
    // Called for the NAME.COM it leaves in the scratch folder, which DOSBox mounts as drive C. The
    // returned hex is not needed here.
    AssembleExample(example.name);
    // Adds one DOS command per program, such as -c "hello > hello.txt"; they run in one DOSBox
    // session, in table order.
    commands += " -c \"" + std::string(example.name) + " > " + example.name + ".txt\"";
  }
  // DOSBox keeps its settings under HOME; the scratch folder takes them.
  std::string command = "HOME=" + folder_ +
                        " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox"
                        " -c \"mount c " +
                        folder_ + "\" -c c:" + commands + " -c exit > dosbox.log 2>&1";
  // Fatal, since without a finished session there are no output files to compare. A session that
  // runs past 120 seconds also fails here, because timeout then exits with a nonzero status.
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile("dosbox.log");
  for (const Example& example : Examples()) {
    SCOPED_TRACE(example.name);
    // DOS names the file in capitals.
    std::string name = std::string(example.name) + ".TXT";
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first. "hello.TXT" becomes "HELLO.TXT", which matters where the host's file names are
    // case-sensitive.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(ReadFile(name), example.dos_output);
  }
}

}  // namespace
}  // namespace kestral
