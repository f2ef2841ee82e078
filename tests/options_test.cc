// The options before SOURCE, end to end in-process on real files: the help and
// version screens, the refusals of the command line, each option's output, and
// the outputs that would write a file the run reads or another output. Without
// options every command line means what it meant before (driver_test.cc).
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/program_io.h"
#include "test_support.h"

namespace kestral {
namespace {

using testing::BootImage;
using testing::AssemblerTest;
using testing::RunResult;

constexpr char kTitle[] = "KESTRAL 1.0 - assembler for the 8086\n\n";

class OptionsTest : public AssemblerTest {
 protected:
  void EmptyFolder() {
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
  }
  // A formatted floppy: EB 3C 90, the code from 003Eh on.
  void WriteImage(const std::string& name) { WriteFile(name, BootImage('i')); }
};

TEST_F(OptionsTest, HelpListsEveryOptionAndStops) {
  // Every spelling the command line takes, as the help screen shows it.
  const std::vector<std::string> kShown = {
      "-h, --help", "-v, --version", "-o FILE",     "-l FILE",          "-MD FILE",
      "--map FILE", "-Xgnu",         "--run",       "--trace",          "--screen",
      "--png FILE", "--expect FILE", "--max-steps N", "--"};
  WriteFile("T.ASM", " NOP\n");
  for (const char* word : {"-h", "--help"}) {
    SCOPED_TRACE(word);
    // Whatever follows the help option is not read.
    RunResult result = Run({word, "T.ASM", "-q"});
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_EQ(result.console.rfind(kTitle, 0), 0u) << result.console;
    EXPECT_NE(result.console.find("Usage: kestral [OPTIONS] SOURCE [OPTION WORD]"),
              std::string::npos);
    for (const std::string& shown : kShown) {
      EXPECT_NE(result.console.find("\n  " + shown + " "), std::string::npos) << shown;
    }
    EXPECT_EQ(Files(), std::vector<std::string>{"T.ASM"});
  }
}

TEST_F(OptionsTest, VersionShowsTheTitleAndStops) {
  WriteFile("T.ASM", " NOP\n");
  for (const char* word : {"-v", "--version"}) {
    SCOPED_TRACE(word);
    RunResult result = Run({word, "T.ASM"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.console, kTitle);
    EXPECT_EQ(Files(), std::vector<std::string>{"T.ASM"});
  }
}

TEST_F(OptionsTest, CommandLineMistakesAreRefusedWithExitCode1) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> kCases = {
      {{"-x", "T.ASM"}, "Unknown option -x"},
      {{"-", "T.ASM"}, "Unknown option -"},
      {{"-xgnu", "T.ASM"}, "Unknown option -xgnu"},  // options are spelled exactly
      {{"-O", "OUT", "T.ASM"}, "Unknown option -O"},
      {{"--help=M", "T.ASM"}, "Unknown option --help=M"},
      {{"-qx", "T.ASM"}, "Unknown option -qx"},  // one-letter flags do not combine
      {{"T.ASM", "-P"}, "Unknown option -P"},    // never the option word
      {{"T.ASM", "-o"}, "The option -o needs a file name"},
      {{"--map=", "T.ASM"}, "The option --map needs a file name"},
      {{"-I"}, "The option -I needs a folder name"},
      {{"-D", "X", "T.ASM"}, "The option -D needs NAME=TEXT"},
      {{"-D=1", "T.ASM"}, "The option -D needs NAME=TEXT"},
      {{"-DX=", "T.ASM"}, "The option -D needs NAME=TEXT"},
      {{"-DX=  ", "T.ASM"}, "The option -D needs NAME=TEXT"},    // blanks and a comment
      {{"-DX=;ONE", "T.ASM"}, "The option -D needs NAME=TEXT"},  // are no text
      {{"-DX='A", "T.ASM"}, "The text of -D X='A has a quote without its partner"},
      {{"-DNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN=1", "T.ASM"},
       "The name of -D NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN=1 is longer than 31 characters"},
      {{"-DX=11111111111111111111111111111111111111111111111111111111111111111", "T.ASM"},
       "The text of -D X=11111111111111111111111111111111111111111111111111111111111111111 "
       "is longer than 64 characters"},
      {{"-DX=1", "-Dx=2", "T.ASM"}, "The option -D defines X twice"},
      {{"-w", "T.ASM", "-w"}, "The option -w is given twice"},
      {{"T.ASM", "-oA", "-o", "B"}, "The option -o is given twice"},
      {{"-o"}, "The option -o needs a file name"},
      {{"-l"}, "The option -l needs a file name"},
      {{"-MD"}, "The option -MD needs a file name"},
      {{"--map"}, "The option --map needs a file name"},
      {{"-o", "", "T.ASM"}, "The option -o needs a file name"},
      {{"-o", "A", "-o", "B", "T.ASM"}, "The option -o is given twice"},
      {{"-Xgnu", "-l", "A", "-l", "A", "T.ASM"}, "The option -l is given twice"},
      {{"-Xgnu", "-Xgnu", "T.ASM"}, "The option -Xgnu is given twice"},
      {{"-o", "OUT", "T.ASM", "B:A"},
       "The option -o names a .COM file, but B:A writes a boot sector and no .COM file"},
      {{"-o", "OUT", "T.ASM", "pb:b"},
       "The option -o names a .COM file, but B:B writes a boot sector and no .COM file"},
      {{"--png"}, "The option --png needs a file name"},
      {{"T.ASM", "--expect"}, "The option --expect needs a file name"},  // after SOURCE too
      {{"--max-steps"}, "The option --max-steps needs a number"},
      {{"--max-steps", "1e6", "T.ASM"},
       "The option --max-steps needs a number of steps from 1 up, in decimal"},
      {{"T.ASM", "--max-steps", "0"},
       "The option --max-steps needs a number of steps from 1 up, in decimal"},
      {{"--trace", "T.ASM", "--trace"}, "The option --trace is given twice"},
      {{"--run", "--trace", "T.ASM", "--run"}, "The option --run is given twice"},
      {{"--run", "-x", "T.ASM"}, "Unknown option -x"},
      {{"--run", "T.ASM", "--", std::string(126, 'w')},
       "The command tail after -- is longer than 126 characters"},
  };
  WriteFile("T.ASM", " NOP\n");
  WriteImage("a.img");
  WriteImage("b.img");
  const std::string image = ReadFile("a.img");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    RunResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.console, std::string(kTitle) + c.message +
                                  "\nkestral --help lists the options.\n");
    EXPECT_EQ(Files(), (std::vector<std::string>{"T.ASM", "a.img", "b.img"}));
    EXPECT_EQ(ReadFile("a.img"), image);
    EXPECT_EQ(ReadFile("b.img"), image);
  }
}

TEST_F(OptionsTest, OptionsAloneAreTheUsageScreen) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-Xgnu"}, {"-o", "X"}, {"--"}, {"-Xgnu", "A", "B", "C"}}) {
    SCOPED_TRACE(args.size());
    RunResult result = Run(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.console, std::string(kTitle) + "Syntax: KESTRAL [FILE.ASM]           \n\n");
  }
}

// The run options stand before or after SOURCE and the option word, as every
// option, and take their values joined too.
TEST_F(OptionsTest, RunOptionsStandAnywhereAndTakeJoinedValues) {
  WriteFile("T.ASM", " MOV AX,4C07\n INT 21\n");
  const std::string no_input;
  platform::ProgramInputFrom(&no_input);
  RunResult run = Run({"T.ASM", "p", "--run"});
  EXPECT_EQ(run.exit_code, 7) << run.console;
  EXPECT_TRUE(FileExists("prn"));
  WriteFile("H.ASM", " MOV DX,OFFSET(T)\n MOV AH,09\n INT 21\n INT 20\nT: DB 'hi$'\n");
  EXPECT_EQ(Run({"-q", "--run", "H.ASM"}).console, "hi");  // -q leaves the program's output
  RunResult limited = Run({"--max-steps=1", "T.ASM"});
  EXPECT_EQ(limited.exit_code, 1) << limited.console;
  EXPECT_EQ(limited.errors, "Run stopped at 0800:0100, line 1: the step limit of 1 was reached (--max-steps)\n");
  platform::ProgramInputFrom(nullptr);
}

TEST_F(OptionsTest, DoubleDashEndsTheOptions) {
  WriteFile("-dash.asm", " INT 20\n");
  RunResult result = Run({"-Xgnu", "--", "-dash.asm"});
  EXPECT_EQ(result.exit_code, 0) << result.console;
  EXPECT_EQ(ReadFile("-dash.COM"), "\xCD\x20");
}

// Alone, kestral keeps its usage screen and points at the help on standard error.
TEST_F(OptionsTest, NoArgumentsPointAtTheHelp) {
  RunResult result = Run({});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.console, std::string(kTitle) + "Syntax: KESTRAL [FILE.ASM]           \n\n");
  EXPECT_EQ(result.errors, "kestral --help lists the options.\n");
}

// Options stand before or after SOURCE and the option word, their values apart
// or joined; a word that begins with "-" is never the option word.
TEST_F(OptionsTest, OptionsStandAnywhereAndTakeJoinedValues) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;  // besides hi.asm
  };
  const std::vector<Case> kCases = {
      {{"hi.asm", "-o", "x.com"}, {"x.com"}},
      {{"hi.asm", "-ox.com"}, {"x.com"}},
      {{"hi.asm", "P", "-ox.com"}, {"prn", "x.com"}},
      {{"-lhi.lst", "hi.asm"}, {"hi.COM", "hi.lst"}},
      {{"hi.asm", "--map=hi.map"}, {"hi.COM", "hi.map"}},
      {{"hi.asm", "--map", "hi.map", "-MD", "hi.d"}, {"hi.COM", "hi.d", "hi.map"}},
      {{"hi.asm", "-Xgnu", "P"}, {"hi.COM", "prn"}},
      {{"hi.asm", "--", "P"}, {"hi.COM", "prn"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.back());
    EmptyFolder();
    WriteFile("hi.asm", " INT 20\n");
    RunResult result = Run(c.args);
    ASSERT_EQ(result.exit_code, 0) << result.console;
    std::vector<std::string> files = c.files;
    files.insert(files.begin(), "hi.asm");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(Files(), files);
  }
  // The help option after SOURCE shows the help; it is no option word with a P.
  EmptyFolder();
  WriteFile("hi.asm", " INT 20\n");
  RunResult help = Run({"hi.asm", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.console.find("Usage: kestral"), std::string::npos);
  EXPECT_EQ(Files(), std::vector<std::string>{"hi.asm"});
}

// Quiet: nothing when done; on failure only the report, without the title and
// the pass prompts.
TEST_F(OptionsTest, QuietPrintsOnlyTheReport) {
  WriteFile("T.ASM", " NOP\n");
  for (const char* word : {"-q", "--quiet"}) {
    SCOPED_TRACE(word);
    RunResult done = Run({"T.ASM", word});
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_EQ(done.console, "");
    EXPECT_EQ(done.errors, "");
    EXPECT_EQ(ReadFile("T.COM"), "\x90");
  }
  WriteFile("T.ASM", " NOP\n XYZ AX\n");
  RunResult failed = Run({"-q", "-Xgnu", "T.ASM"});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.console,
            "Unknown command: AX\nError in line 2:\n XYZ AX\nAssembling NOT completed succesfully.\n");
  EXPECT_EQ(failed.errors.rfind("T.ASM:2: error: Unknown command: AX\n", 0), 0u) << failed.errors;
  RunResult missing = Run({"-q", "missing"});
  EXPECT_EQ(missing.console, "File not found\nAssembling NOT completed succesfully.\n");
  RunResult refused = Run({"-q", "-x"});
  EXPECT_EQ(refused.console, "Unknown option -x\nkestral --help lists the options.\n");
  std::filesystem::create_directory("prn");
  WriteFile("T.ASM", " NOP\n");
  RunResult runtime = Run({"-q", "T.ASM", "P"});
  EXPECT_EQ(runtime.exit_code, 5);
  EXPECT_EQ(runtime.console, "Runtime error 005 at 0003:0010.\n");
}

// A run-time report keeps its line and names the file and the cause on
// standard error.
TEST_F(OptionsTest, RunTimeReportNamesTheFileAndTheCause) {
  struct Case {
    std::vector<std::string> args;
    const char* report;
    const char* cause;
  };
  const std::vector<Case> kCases = {
      {{"hi.asm", "-o", "/nonexistent/x.com"}, "Runtime error 003 at 0002:0010.",
       "kestral: cannot create /nonexistent/x.com: no such folder"},
      {{"hi.asm", "P"}, "Runtime error 005 at 0003:0010.", "kestral: cannot create prn: access denied"},
      {{"hi.asm", "-MD", "dir/x.d"}, "Runtime error 005 at 0007:0010.",
       "kestral: cannot create dir/x.d: access denied"},
      {{"hi.asm", "-l", "dir/x.d"}, "Runtime error 005 at 0003:0010.",
       "kestral: cannot create dir/x.d: access denied"},
      {{"hi.asm", "--map=dir/x.d"}, "Runtime error 005 at 0008:0010.",
       "kestral: cannot create dir/x.d: access denied"},
#ifdef KESTRAL_HAVE_PNG
      {{"hi.asm", "--run", "--png", "dir/x.d"}, "Runtime error 005 at 0009:0010.",
       "kestral: cannot create dir/x.d: access denied"},
#endif
      // A file that is read is named as it was found: in a folder of -I, in
      // the case of its letters on the disk.
      {{"empty.asm", "-I", "inc"}, "Runtime error 100 at 0004:0030.",
       "kestral: cannot read inc/EMPTY.BIN: fewer bytes read than asked for"},
      {{"folder.asm"}, "Runtime error 005 at 0004:0010.", "kestral: cannot open sub: access denied"},
  };
  WriteFile("hi.asm", " INT 20\n");
  std::filesystem::create_directory("prn");
  std::filesystem::create_directories("dir/x.d");
  WriteFile("empty.asm", " DBE EMPTY.BIN\n");
  std::filesystem::create_directory("inc");
  WriteFile("inc/EMPTY.BIN", "");
  WriteFile("folder.asm", " DBE SUB\n");
  std::filesystem::create_directory("sub");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cause);
    RunResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, std::stoi(std::string(c.report).substr(14, 3)));
    EXPECT_EQ(result.console.substr(result.console.rfind('\n', result.console.size() - 2) + 1),
              std::string(c.report) + "\n");
    EXPECT_EQ(result.errors, std::string(c.cause) + "\n");
  }
}

// -D NAME=TEXT is an equate, as if NAME EQU TEXT stood before the first line:
// the source may use it, and may not define the name again.
TEST_F(OptionsTest, MinusDDefinesAnEquate) {
  WriteFile("T.ASM", "FIVE EQU COUNT\n MOV AL,COUNT\n DB MSG\n");
  RunResult result = Run({"-DCOUNT=5", "T.ASM", "-D", "msg='hi'"});
  ASSERT_EQ(result.exit_code, 0) << result.console;
  EXPECT_EQ(ReadFile("T.COM"), "\xB0\x05hi");
  // The text as an EQU line takes it: the blanks around it and a comment go.
  RunResult spaced = Run({"-DCOUNT= 5 ;five", "T.ASM", "-D", "MSG=\t'h i' "});
  ASSERT_EQ(spaced.exit_code, 0) << spaced.console;
  EXPECT_EQ(ReadFile("T.COM"), "\xB0\x05h i");
  WriteFile("T.ASM", " NOP\nCOUNT EQU 6\n");
  RunResult again = Run({"-DCOUNT=5", "T.ASM"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(testing::ErrorMessageIn(again.console), "Duplicate label");
  EXPECT_NE(again.console.find("Error in line 2:\nCOUNT EQU 6\n"), std::string::npos);
}

// -I DIR: a DBE or DWE file not found where it is named is looked for in each
// folder in turn; the make rule names the file found.
TEST_F(OptionsTest, MinusIFindsIncludedFiles) {
  std::filesystem::create_directories("one");
  std::filesystem::create_directories("two");
  WriteFile("two/data.bin", "2");
  WriteFile("one/other.bin", "1");
  WriteFile("T.ASM", " DBE DATA.BIN\n DBE OTHER.BIN\n");
  RunResult result = Run({"T.ASM", "-I", "one", "-Itwo/", "-MD", "T.d"});
  ASSERT_EQ(result.exit_code, 0) << result.console;
  EXPECT_EQ(ReadFile("T.COM"), "21");
  EXPECT_EQ(ReadFile("T.d").substr(0, ReadFile("T.d").find('\n')),
            "T.COM: T.ASM two/data.bin one/other.bin");
  // The place named comes first.
  WriteFile("data.bin", "0");
  ASSERT_EQ(Run({"T.ASM", "-Ione", "-Itwo"}).exit_code, 0);
  EXPECT_EQ(ReadFile("T.COM"), "01");
  // Found nowhere: the message names the file as the source does.
  WriteFile("T.ASM", "L: DBE NONE.BIN\n");
  RunResult none = Run({"T.ASM", "-Ione"});
  EXPECT_EQ(testing::ErrorMessageIn(none.console), "NONE.BIN does not exist");
}

TEST_F(OptionsTest, OutputNameGoesWhereMinusOSays) {
  struct Case {
    std::vector<std::string> args;
    const char* written;
  };
  const std::vector<Case> kCases = {
      {{"-o", "prog.bin", "T.ASM"}, "prog.bin"},
      {{"-o", "out/T.COM", "T.ASM"}, "out/T.COM"},
      {{"-o", "OUT/x", "T"}, "out/x"},  // folders match ignoring case, as always
      {{"-o", "prog.bin", "T.ASM", "P"}, "prog.bin"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.written);
    std::filesystem::remove_all("out");
    std::filesystem::create_directory("out");
    std::filesystem::remove("prog.bin");
    WriteFile("T.ASM", " INT 20\n");
    RunResult result = Run(c.args);
    ASSERT_EQ(result.exit_code, 0) << result.console;
    EXPECT_EQ(ReadFile(c.written), "\xCD\x20");
    EXPECT_FALSE(FileExists("T.COM"));
    EXPECT_EQ(FileExists("prn"), c.args.size() == 4);
    std::filesystem::remove("prn");
  }
}

TEST_F(OptionsTest, ListingGoesWhereMinusLSays) {
  WriteFile("T.ASM", " NOP\n");
  for (const char* option : {"", "P"}) {
    SCOPED_TRACE(option);
    std::filesystem::remove("t.lst");
    std::vector<std::string> args = {"-l", "t.lst", "T.ASM"};
    if (*option) args.push_back(option);
    RunResult result = Run(args);
    ASSERT_EQ(result.exit_code, 0) << result.console;
    EXPECT_EQ(ReadFile("t.lst"), "0100 90             NOP\n");
    EXPECT_FALSE(FileExists("prn"));
    EXPECT_EQ(ReadFile("T.COM"), "\x90");
  }
  // In the boot sector too, with the sector offsets.
  WriteImage("a.img");
  RunResult boot = Run({"-l", "boot.lst", "T.ASM", "B:A"});
  ASSERT_EQ(boot.exit_code, 0) << boot.console;
  EXPECT_EQ(ReadFile("boot.lst"), "003E 90             NOP\n");
}

// An editor opens the file the line names: the source as it is on the disk,
// also when it was found with .ASM added and its case ignored.
TEST_F(OptionsTest, GnuErrorLineNamesTheFileOnTheDisk) {
  WriteFile("t.asm", " NOP\n XYZ AX\n");
  EXPECT_EQ(Run({"-Xgnu", "t"}).errors, "t.asm:2: error: Unknown command: AX\n");
  EXPECT_EQ(Run({"-Xgnu", "T.ASM"}).errors, "t.asm:2: error: Unknown command: AX\n");
}

// The console is the same with and without -Xgnu; the one more line goes to
// standard error only.
TEST_F(OptionsTest, GnuErrorLineFollowsTheReport) {
  struct Case {
    const char* source;      // nullptr: no source file
    const char* argument;
    const char* gnu_line;
  };
  constexpr Case kCases[] = {
      {" NOP\nA: NOP\nA: NOP\n", "T.ASM", "T.ASM:3: error: Duplicate label"},
      {" NOP\n XYZ AX\n", "T", "T.ASM:2: error: Unknown command: AX"},  // found with .ASM added
      {" NOP\n DB START\nSTART: NOP\n", "T.ASM", "T.ASM:2: error: Wrong usage of label"},  // no bell
      {" NOP\n MOV AX,[BX+]\n", "./T.ASM", "./T.ASM:2: error: Missing number in address: [BX+]"},
      {nullptr, "missing", "missing: error: File not found"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.gnu_line);
    std::filesystem::remove("T.ASM");
    if (c.source != nullptr) WriteFile("T.ASM", c.source);
    RunResult plain = Run({c.argument});
    RunResult gnu = Run({"-Xgnu", c.argument});
    EXPECT_EQ(gnu.exit_code, 1);
    EXPECT_EQ(gnu.console, plain.console);
    EXPECT_EQ(plain.errors, "");
    EXPECT_EQ(gnu.errors, std::string(c.gnu_line) + "\n");
  }
}

TEST_F(OptionsTest, GnuErrorLineAlsoFollowsARunTimeReport) {
  std::filesystem::create_directory("prn");
  WriteFile("T.ASM", " NOP\n");
  RunResult result = Run({"-Xgnu", "T.ASM", "P"});
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(result.errors,
            "T.ASM: error: Runtime error 005 at 0003:0010.\n"
            "kestral: cannot create prn: access denied\n");
  // A run that is Done! says nothing there.
  RunResult done = Run({"-Xgnu", "T.ASM"});
  EXPECT_EQ(done.exit_code, 0);
  EXPECT_EQ(done.errors, "");
}

TEST_F(OptionsTest, DependencyRuleNamesTheProgramTheSourceAndEveryIncludedFile) {
  WriteFile("data.bin", "\x01\x02");
  std::filesystem::create_directory("my dir");
  WriteFile("my dir/w$#.bin", "\x03\x04");
  WriteFile("T.ASM", " DBE data.bin\n DWE my dir/w$#.bin\n DBE DATA.BIN\n");
  RunResult result = Run({"-MD", "T.d", "-o", "out.com", "T.ASM"});
  ASSERT_EQ(result.exit_code, 0) << result.console;
  EXPECT_EQ(ReadFile("out.com"), "\x01\x02\x03\x04\x01\x02");
  // Names as found on the disk, each once, quoted for make.
  EXPECT_EQ(ReadFile("T.d"),
            "out.com: T.ASM data.bin my\\ dir/w$$\\#.bin\n"
            "\n"
            "data.bin:\n"
            "\n"
            "my\\ dir/w$$\\#.bin:\n");

  WriteFile("t.asm", " NOP\n");
  std::filesystem::remove("T.ASM");
  ASSERT_EQ(Run({"-MD", "T.d", "t"}).exit_code, 0);
  EXPECT_EQ(ReadFile("T.d"), "t.COM: t.asm\n");

  WriteImage("b.img");
  ASSERT_EQ(Run({"-MD", "T.d", "t", "B:B"}).exit_code, 0);
  EXPECT_EQ(ReadFile("T.d"), "b.img: t.asm\n");
}

TEST_F(OptionsTest, MapListsLabelsByAddressThenEquates) {
  // In a boot sector, after a "-" line, DS FFBA takes the counter past FFFFh:
  // the label after it is at 0000h.
  WriteImage("a.img");
  WriteFile("T.ASM",
            "START: MOV AX,COUNT\n"
            "TEN EQU 0A\n"
            "MSG DB 'Hi'\n"
            "COUNT DW 1\n"
            "NAME EQU 'A B'\n"
            "-\n"
            " DS FFBA\n"
            "WRAP: NOP\n"
            "ALSO NOP\n");
  RunResult result = Run({"--map", "T.map", "T.ASM", "B:A"});
  ASSERT_EQ(result.exit_code, 0) << result.console;
  EXPECT_EQ(ReadFile("T.map"),
            "0000 code WRAP\n"
            "0001 code ALSO\n"
            "003E code START\n"
            "0042 byte MSG\n"
            "0044 word COUNT\n"
            "     equ  TEN      0A\n"
            "     equ  NAME     'A B'\n");
  // A source without labels gives an empty map.
  WriteFile("N.ASM", " NOP\n");
  ASSERT_EQ(Run({"--map", "N.map", "N.ASM"}).exit_code, 0);
  EXPECT_EQ(ReadFile("N.map"), "");
}

TEST_F(OptionsTest, RuleAndMapAreWrittenOnlyWhenDone) {
  // No label: the mistake surfaces in pass 3, after the first byte.
  WriteFile("T.ASM", " NOP\n MOV AX,[BX+]\n");
  RunResult result = Run({"-MD", "T.d", "--map", "T.map", "T.ASM"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_FALSE(FileExists("T.d"));
  EXPECT_FALSE(FileExists("T.map"));
  EXPECT_EQ(ReadFile("T.COM"), "\x90");  // the partial program stays, as always
  // Both are open from the start of pass 3 on, and emptied only when it is done.
  WriteFile("T.d", "OLD RULE");
  WriteFile("T.map", "OLD MAP");
  EXPECT_EQ(Run({"-MD", "T.d", "--map", "T.map", "T.ASM"}).exit_code, 1);
  EXPECT_EQ(ReadFile("T.d"), "OLD RULE");
  EXPECT_EQ(ReadFile("T.map"), "OLD MAP");
}

TEST_F(OptionsTest, DependencyRuleQuotesWhatMakeCanReadAndRefusesTheRest) {
  WriteFile("A:B", "\x01");
  WriteFile("T.ASM", " DBE A:B\n");
  ASSERT_EQ(Run({"-MD", "T.d", "T.ASM"}).exit_code, 0);
  EXPECT_EQ(ReadFile("T.d"), "T.COM: T.ASM A\\:B\n\nA\\:B:\n");
  // make reads a name with a line end as two lines: such a rule is refused
  // before pass 1, and nothing is written.
  WriteFile("n\nl.asm", " NOP\n");
  RunResult result = Run({"-MD", "n.d", "n\nl.asm"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.console.find("\nThe make rule cannot name a file whose name holds a line end: "
                                "n\nl.COM\n"),
            std::string::npos)
      << result.console;
  EXPECT_EQ(result.console.find("Searching"), std::string::npos);
  EXPECT_FALSE(FileExists("n.d"));
  EXPECT_FALSE(FileExists("n\nl.COM"));
}

// No output may be a file the run reads or another output, whatever name or
// link leads there; the refusal comes before anything is created, and every
// file stays as it was.
TEST_F(OptionsTest, OutputsThatWouldWriteAnInputOrEachOtherAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> kCases = {
      {{"-o", "T.ASM", "T.ASM"}, "The output file T.ASM would overwrite the source T.ASM"},
      {{"-o", "./t.asm", "T.ASM"}, "The output file ./t.asm would overwrite the source T.ASM"},
      {{"-o", "link.asm", "T.ASM"}, "The output file link.asm would overwrite the source T.ASM"},
      {{"-o", "sub/../T.ASM", "T"},
       "The output file sub/../T.ASM would overwrite the source T.ASM"},
      {{"-l", "T.ASM", "T.ASM"}, "The listing T.ASM would overwrite the source T.ASM"},
      {{"-MD", "T.ASM", "T.ASM"}, "The make rule T.ASM would overwrite the source T.ASM"},
      {{"--map", "link.asm", "T.ASM"}, "The map link.asm would overwrite the source T.ASM"},
      {{"-l", "a.img", "T.ASM", "B:A"}, "The listing a.img would overwrite the disk image a.img"},
      {{"-MD", "T.COM", "T.ASM"}, "The make rule T.COM would overwrite the output file T.COM"},
      {{"-l", "new.txt", "--map", "./new.txt", "T.ASM"},
       "The map ./new.txt would overwrite the listing new.txt"},
      {{"-o", "dangling", "-l", "new.txt", "T.ASM"},
       "The listing new.txt would overwrite the output file dangling"},
      {{"-MD", "x.d", "--map", "x.d", "T.ASM", "B:A"}, "The map x.d would overwrite the make rule x.d"},
      {{"T.ASM", "B:A"}, "The disk image a.img would overwrite the source T.ASM"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    EmptyFolder();
    std::filesystem::create_directory("sub");
    const std::string source = " NOP\n";
    WriteFile("T.ASM", source);
    WriteFile("T.COM", "old");
    WriteImage("a.img");
    const std::string image = ReadFile("a.img");
    std::filesystem::create_symlink("T.ASM", "link.asm");
    std::filesystem::create_symlink("new.txt", "dangling");
    if (c.args.front() == "T.ASM") {  // the source is the image itself
      std::filesystem::remove("a.img");
      std::filesystem::create_symlink("T.ASM", "a.img");
      WriteFile("T.ASM", image);
    }
    const std::vector<std::string> before = Files();
    RunResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.console,
              std::string(kTitle) + c.message + "\nAssembling NOT completed succesfully.\n");
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(ReadFile("T.COM"), "old");
    EXPECT_EQ(ReadFile("a.img"), image);
    if (c.args.front() != "T.ASM") {
      EXPECT_EQ(ReadFile("T.ASM"), source);
    }
  }
}

// A DBE or DWE file that is an output: refused on its line, before it is read.
TEST_F(OptionsTest, IncludedFileThatIsAnOutputIsRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> kCases = {
      {{"-l", "inc.bin", "T.ASM"}, "The listing inc.bin would overwrite the include file INC.BIN"},
      {{"-l", "link.bin", "T.ASM"},
       "The listing link.bin would overwrite the include file INC.BIN"},
      {{"--map", "inc.bin", "T.ASM"}, "The map inc.bin would overwrite the include file INC.BIN"},
      {{"-MD", "inc.bin", "T.ASM"},
       "The make rule inc.bin would overwrite the include file INC.BIN"},
      {{"-o", "inc.bin", "T.ASM"},
       "The output file inc.bin would overwrite the include file INC.BIN"},
      {{"T.ASM", "B:A"}, "The disk image a.img would overwrite the include file A.IMG"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.front() + " " + c.args[1]);
    EmptyFolder();
    WriteFile("inc.bin", "\x01\x02");
    std::filesystem::create_symlink("inc.bin", "link.bin");
    WriteImage("a.img");
    const std::string image = ReadFile("a.img");
    const bool boot = c.args.back() == "B:A";
    WriteFile("T.ASM", boot ? "L: NOP\n DBE a.img\n" : "L: NOP\n DBE inc.bin\n");
    RunResult result = Run(c.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(testing::ErrorMessageIn(result.console), c.message) << result.console;
    EXPECT_NE(result.console.find("Locating labels: 2\n"), std::string::npos) << result.console;
    EXPECT_EQ(ReadFile("inc.bin"), "\x01\x02");
    EXPECT_EQ(ReadFile("a.img"), image);
  }
}

}  // namespace
}  // namespace kestral
