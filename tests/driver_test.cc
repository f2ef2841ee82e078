// The driver end to end, in-process: the command line and its option word, how
// the source is found and the .COM named, the refusal to overwrite the source,
// and the run-time reports of files that cannot be written. The console
// transcripts of whole runs are the goldens in programs/driver_*.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/pass_driver.h"
#include "test_support.h"

namespace kestral {
namespace {

using testing::BootImage;
using testing::AssemblerTest;
using testing::RunResult;

constexpr char kTitle[] = "KESTRAL 1.0 - assembler for the 8086\n\n";

TEST(StripExtension, KeepsTheTextBeforeTheFirstDot) {
  struct Case {
    const char* name;
    const char* expected;
  };
  constexpr Case kCases[] = {
      {"PROG.ASM", "PROG"}, {"A.B.ASM", "A"},    {"PROG", "PROG"},
      {".ASM", ""},         {"./hello.asm", ""}, {"PROG.", "PROG"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StripExtension(c.name), c.expected);
  }
}

TEST(OutputNameFor, CutsTheLastComponentAndStaysBesideTheSource) {
  struct Case {
    const char* source;
    const char* expected;
  };
  constexpr Case kCases[] = {
      {"PROG.ASM", "PROG.COM"},
      {"hello.ASM", "hello.COM"},
      {"A.B.ASM", "A.COM"},
      {"PROG", "PROG.COM"},
      {"./hello.asm", "./hello.COM"},
      {"src/hello.asm", "src/hello.COM"},
      {"../v1.2/prog", "../v1.2/prog.COM"},
      {"/tmp/x.y/a.b.c", "/tmp/x.y/a.COM"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(OutputNameFor(c.source), c.expected);
  }
}

TEST(ContainsIgnoringCase, FindsThePatternAnywhereInEitherCase) {
  struct Case {
    const char* text;
    const char* pattern;
    bool expected;
  };
  constexpr Case kCases[] = {
      {"P", "P", true},
      {"p", "P", true},
      {"xp", "P", true},
      {"b:b", "B:B", true},
      {"B:AB:B", "B:A", true},
      {"pB:a", "B:A", true},
      {"", "P", false},
      {"B:", "B:A", false},
      {"BA", "B:A", false},
      {"Q", "P", false},
      {"b;a", "B:A", false},
      // Each slice is upper-cased alone: a quote inside the slice keeps what follows it.
      {"x'p", "X'P", false},
      {"X'P", "X'P", true},
      {"'p'", "P", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
    EXPECT_EQ(ContainsIgnoringCase(c.text, c.pattern), c.expected);
  }
}

class RunKestralTest : public AssemblerTest {};

TEST_F(RunKestralTest, UsageScreenForNoneOrMoreThanTwoParameters) {
  const std::vector<std::vector<std::string>> kArgs = {
      {}, {"A.ASM", "P", "X"}, {"A", "B", "C", "D"}};
  WriteFile("A.ASM", " NOP\n");
  for (const auto& args : kArgs) {
    SCOPED_TRACE(args.size());
    RunResult result = Run(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.console, std::string(kTitle) + "Syntax: KESTRAL [FILE.ASM]           \n\n");
    EXPECT_EQ(Files(), std::vector<std::string>{"A.ASM"});
  }
}

TEST_F(RunKestralTest, OptionWordSelectsListingAndDrive) {
  struct Case {
    const char* option;
    bool listing;
    char drive;  // 'A' or 'B' for the boot sector written, 0 for a .COM file
  };
  constexpr Case kCases[] = {
      {"p", true, 0},         {"xp", true, 0},        {"P", true, 0},      {"b:b", false, 'B'},
      {"B:AB:B", false, 'A'}, {"b:bb:a", false, 'A'}, {"pb:a", true, 'A'}, {"Q", false, 0},
      {"B:C", false, 0},      {"BA", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.option);
    WriteFile("a.img", BootImage('a'));
    WriteFile("b.img", BootImage('b'));
    RunResult result = Assemble(" NOP\n", c.option);
    ASSERT_EQ(result.exit_code, 0) << result.console;
    EXPECT_EQ(FileExists("prn"), c.listing);
    EXPECT_EQ(result.com_written, c.drive == 0);
    std::string a = ReadFile("a.img"), b = ReadFile("b.img");
    EXPECT_EQ(a[0x3E], c.drive == 'A' ? '\x90' : 'a');
    EXPECT_EQ(b[0x3E], c.drive == 'B' ? '\x90' : 'b');
    if (c.listing) {
      EXPECT_EQ(result.listing, std::string(c.drive ? "003E" : "0100") + " 90             NOP\n");
    }
  }
}

// Which file is assembled and which .COM comes out, for the files present.
TEST_F(RunKestralTest, FindsTheSourceAndNamesTheOutput) {
  struct Case {
    const char* present;
    const char* argument;
    const char* output;  // "" when nothing may be written
  };
  constexpr Case kCases[] = {
      {"PROG.ASM", "PROG", "PROG.COM"},
      {"PROG.ASM", "PROG.ASM", "PROG.COM"},
      {"hello.asm", "hello", "hello.COM"},
      {"hello.asm", "HELLO.ASM", "HELLO.COM"},
      {"PROG", "PROG", "PROG.COM"},  // the name as given comes first
      {"A.B.ASM", "A.B.ASM", "A.COM"},
      {"hello.asm", "./hello.asm", "hello.COM"},
      {"src/hello.asm", "src/hello.asm", "src/hello.COM"},
      {"src/hello.asm", "SRC/HELLO", "src/HELLO.COM"},  // folders match ignoring case
      {"v1.0/prog.asm", "v1.0/prog", "v1.0/prog.COM"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.present) + " <- " + c.argument);
    std::filesystem::path present(c.present);
    if (present.has_parent_path()) std::filesystem::create_directories(present.parent_path());
    WriteFile(c.present, " INT 20\n");
    RunResult result = Run({c.argument});
    EXPECT_EQ(result.exit_code, 0) << result.console;
    EXPECT_EQ(ReadFile(c.output), "\xCD\x20");
    std::vector<std::string> expected = {c.present, c.output};
    if (present.has_parent_path()) expected.push_back(present.parent_path().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected);
    std::filesystem::remove_all(std::filesystem::path(c.present).begin()->string());
    std::filesystem::remove(c.output);
  }
}

// Several files match the name ignoring case, none exactly: the first in
// byte order is the source.
TEST_F(RunKestralTest, FirstOfSeveralCaseVariantsIsAssembled) {
  WriteFile("t.asm", " INT 3\n");
  WriteFile("T.asm", " NOP\n");
  WriteFile("t.Asm", " HLT\n");
  RunResult result = Run({"T.ASM"});
  EXPECT_EQ(result.exit_code, 0) << result.console;
  EXPECT_EQ(ReadFile("T.COM"), "\x90");
}

TEST_F(RunKestralTest, ExtensionIsAddedEvenAfterAnotherOne) {
  WriteFile("PROG.ASM", " NOP\n");
  WriteFile("PROG.TXT.ASM", " CMC\n");
  RunResult found = Run({"PROG.TXT"});
  EXPECT_EQ(found.exit_code, 0);
  EXPECT_EQ(ReadFile("PROG.COM"), "\xF5");

  std::filesystem::remove("PROG.TXT.ASM");
  std::filesystem::remove("PROG.COM");
  RunResult missing = Run({"PROG.TXT"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.console,
            std::string(kTitle) + "File not found\nAssembling NOT completed succesfully.\n");
  EXPECT_FALSE(FileExists("PROG.COM"));
}

// A folder, or a file that cannot be read, exists: the run-time report says
// access was denied (005) instead of "File not found".
TEST_F(RunKestralTest, SourceThatCannotBeOpenedIsReported) {
  std::filesystem::create_directory("DIR.ASM");
  WriteFile("LOCKED.ASM", " NOP\n");
  std::filesystem::permissions("LOCKED.ASM", std::filesystem::perms::none);
  std::vector<std::string> names = {"DIR.ASM", "DIR"};
  // Permissions do not bind the superuser, who reads the file anyway.
  const bool root = geteuid() == 0;
  if (!root) names.push_back("LOCKED.ASM");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    RunResult result = Run({name});
    EXPECT_EQ(result.exit_code, 5);
    EXPECT_EQ(result.console, std::string(kTitle) + "Runtime error 005 at 0001:0020.\n");
  }
  EXPECT_FALSE(FileExists("DIR.COM"));
  EXPECT_FALSE(FileExists("LOCKED.COM"));
  if (root) GTEST_SKIP() << "running as root: the unreadable file was not tried";
}

// The .COM name of PROG.COM is the source itself; emptying it would lose the program.
TEST_F(RunKestralTest, RefusesToWriteOverItsOwnSource) {
  const std::vector<std::string> kNames = {"PROG.COM", "prog.com", "Prog.Com"};
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    WriteFile(name, " NOP\n INT 20\n");
    RunResult result = Run({name});
    EXPECT_EQ(result.exit_code, 1);
    std::string output = StripExtension(name) + ".COM";
    EXPECT_EQ(result.console, std::string(kTitle) + "The output file " + output +
                                  " would overwrite the source " + name + "\n"
                                  "Assembling NOT completed succesfully.\n");
    EXPECT_EQ(ReadFile(name), " NOP\n INT 20\n");
    EXPECT_EQ(Files(), std::vector<std::string>{name});
    std::filesystem::remove(name);
  }
}

TEST_F(RunKestralTest, EmptySourceGivesAnEmptyProgram) {
  RunResult result = Assemble("");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(
      result.console,
      std::string(kTitle) + "Searching for labels: 1\nLocating labels: 1\nAssembling: 1\nDone!\n");
  EXPECT_TRUE(result.com_written);
  EXPECT_TRUE(result.com.empty());
}

TEST_F(RunKestralTest, EndOfFileMarkEndsTheSourceMidLine) {
  RunResult result = Assemble(" NOP\n CLC\x1A STC\n CMC\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(testing::ToHex(result.com), "90 F8");
  EXPECT_NE(result.console.find("Assembling: 2\n"), std::string::npos);
}

TEST_F(RunKestralTest, ErrorInPassThreeKeepsTheBytesBefore) {
  RunResult result = Assemble(" NOP\n MOV AX,1234\n MOV AX,[BX+]\n NOP\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(testing::ToHex(result.com), "90 B8 34 12");
  EXPECT_EQ(result.console.substr(result.console.find("Assembling: ")),
            "Assembling: 3\nMissing number in address: [BX+]\nError in line 3:\n"
            " MOV AX,[BX+]\nAssembling NOT completed succesfully.\n");
}

TEST_F(RunKestralTest, FullDeviceAsOutputIsRunTimeError101) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  std::filesystem::create_symlink("/dev/full", "T.COM");
  WriteFile("T.ASM", " NOP\n INT 20\n");
  RunResult result = Run({"T.ASM"});
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_EQ(result.console.substr(result.console.find("Assembling: ")),
            "Assembling: 2\nRuntime error 101 at 0002:0020.\n");
}

// A file-size limit makes the write fail with EFBIG (the signal ignored): the
// bytes up to the limit stay in the file.
TEST_F(RunKestralTest, FileSizeLimitKeepsTheBytesWrittenBefore) {
  std::string source;
  for (int i = 0; i < 0x100; ++i) source += " DB 1 2 3 4 5 6 7 8 9 A B C D E F 10\n";
  WriteFile("T.ASM", source);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = 3000;
  auto previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  RunResult result = Run({"T.ASM"});
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);

  EXPECT_EQ(result.exit_code, 101);
  EXPECT_NE(result.console.find("Assembling: 256\nRuntime error 101 at 0002:0020.\n"),
            std::string::npos)
      << result.console;
  std::string bytes = ReadFile("T.COM");
  ASSERT_EQ(bytes.size(), 3000u);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ASSERT_EQ(static_cast<unsigned char>(bytes[i]), i % 16 + 1) << "at " << i;
  }
}

TEST_F(RunKestralTest, ListingThatCannotBeCreatedIsRunTimeError5) {
  std::filesystem::create_directory("prn");
  WriteFile("T.ASM", " NOP\n");
  RunResult result = Run({"T.ASM", "P"});
  EXPECT_EQ(result.exit_code, 5);
  // The report is the last thing printed; pass 3 stopped before its first line.
  EXPECT_EQ(result.console.substr(result.console.find("Locating")),
            "Locating labels: 1\nAssembling: \nRuntime error 005 at 0003:0010.\n");
  EXPECT_TRUE(std::filesystem::is_directory("prn"));
}

}  // namespace
}  // namespace kestral
