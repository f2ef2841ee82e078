// Warnings, end to end in-process: each source assembles to the bytes and the
// console it gives with -w, and standard error holds exactly the warning and
// the line; -w silences it, -Werror stops the run with it as the error.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace kestral {
namespace {

using testing::AssemblerTest;
using testing::RunResult;

class Warn : public AssemblerTest {};

struct WarnCase {
  const char* source;
  const char* hex;      // the .COM bytes, with or without the warning
  const char* warning;  // the message after "T.ASM:LINE: warning: ", "" for none
  int line;
};

// clang-format off
const WarnCase kWarnCases[] = {
    // A number cut to fit its byte or its word: the dialect keeps the last digits.
    {" MOV AL,100\n",         "B0 00",          "The number 100 is cut to fit a byte: 00 is written", 1},
    {" IN AL,300\n",          "E4 00",          "The number 300 is cut to fit a byte: 00 is written", 1},
    {" NOP\n DB 100\n",       "90 00",          "The number 100 is cut to fit a byte: 00 is written", 2},
    {" MOV BYTE [BX],-81\n",  "C6 07 7F",       "The number -81 is cut to fit a byte: 7F is written", 1},
    {" MOV AX,12345\n",       "B8 45 23",       "The number 12345 is cut to fit a word: 2345 is written", 1},
    {" DW -10000\n",          "00 00",          "The number -10000 is cut to fit a word: 0000 is written", 1},
    {"N EQU 1FF\n MOV CL,N\n", "B1 FF",         "The number 1FF is cut to fit a byte: FF is written", 2},
    // What fits says nothing: a negative byte, leading zeros.
    {" DB FF -1 FF80 -80\n",  "FF FF 80 80",    "", 0},
    {" MOV AX,000012\n",      "B8 12 00",       "", 0},
    {" MOV AL,-1\n",          "B0 FF",          "", 0},
    // A word alone on a line is a label, however like an instruction it looks.
    {" NOP\nSTOSBB\n",        "90",             "STOSBB alone on a line is a label: did you mean STOSB?", 2},
    {"RETN\n",                "",               "RETN alone on a line is a label: did you mean RET?", 1},
    {"MVO\n",                 "",               "MVO alone on a line is a label: did you mean MOV?", 1},
    {"PUSHA\n",               "",               "PUSHA alone on a line is a label: it is an instruction of the 80186, not of the 8086", 1},
    {"CPUID\n",               "",               "CPUID alone on a line is a label: it is an instruction of the Pentium, not of the 8086", 1},
    {"STOSBB:\n",             "",               "", 0},  // the colon says a label is meant
    {"START\n NOP\n",         "90",             "", 0},
    {"LOOP1\n LOOP LOOP1\n",  "E2 FE",          "", 0},  // a numbered label, as loops are named
    // A far transfer through a byte: the bytes of the word form.
    {" CALLF BYTE [0200]\n",  "FF 16 00 02",    "CALLF and JMPF through memory go through a word, not a byte: BYTE [0200]", 1},
    {" JMPF B\nB DB 0\n",     "FF 26 04 01 00", "CALLF and JMPF through memory go through a word, not a byte: BYTE [0104]", 1},
    {" JMPF WORD [0200]\n",   "FF 26 00 02",    "", 0},
};
// clang-format on

TEST_F(Warn, GoesToStandardErrorAndChangesNothingElse) {
  for (const WarnCase& c : kWarnCases) {
    SCOPED_TRACE(c.source);
    WriteFile("T.ASM", c.source);
    RunResult quiet = Run({"T.ASM", "-w"});
    const std::string silent_com = ReadFile("T.COM");
    RunResult warned = Run({"T.ASM"});
    EXPECT_EQ(warned.exit_code, 0);
    EXPECT_EQ(quiet.exit_code, 0);
    EXPECT_EQ(warned.console, quiet.console);
    EXPECT_EQ(quiet.errors, "");
    const std::string com = ReadFile("T.COM");
    EXPECT_EQ(testing::ToHex(std::vector<std::uint8_t>(com.begin(), com.end())), c.hex);
    EXPECT_EQ(com, silent_com);
    if (*c.warning == '\0') {
      EXPECT_EQ(warned.errors, "");
      continue;
    }
    // The line as the report shows it: comment removed, upper-cased.
    std::string line = c.source;
    for (int n = 1; n < c.line; ++n) line.erase(0, line.find('\n') + 1);
    line.erase(line.find('\n'));
    EXPECT_EQ(warned.errors,
              "T.ASM:" + std::to_string(c.line) + ": warning: " + c.warning + "\n" + line + "\n");
  }
}

TEST_F(Warn, MinusWerrorStopsAtTheFirst) {
  WriteFile("T.ASM", " NOP\n MOV AL,100\n DB 200\n");
  RunResult result = Run({"-Werror", "T.ASM"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.console,
            "KESTRAL 1.0 - assembler for the 8086\n\n"
            "Searching for labels: 3\nLocating labels: 3\nAssembling: 2\n"
            "The number 100 is cut to fit a byte: 00 is written\n"
            "Error in line 2:\n MOV AL,100\nAssembling NOT completed succesfully.\n");
  EXPECT_EQ(result.errors, "");
  // What was written before it stays, the opcode of its line too, as after an
  // error that pass 3 finds in a value (JUMP to far).
  EXPECT_EQ(ReadFile("T.COM"), "\x90\xB0");
  // With -Xgnu the error line, as for any error.
  RunResult gnu = Run({"-Werror", "-Xgnu", "T.ASM"});
  EXPECT_EQ(gnu.errors.substr(0, gnu.errors.find('\n')),
            "T.ASM:2: error: The number 100 is cut to fit a byte: 00 is written");
}

TEST_F(Warn, EachLineWarnsOnce) {
  // Pass 2 sizes what pass 3 writes; the warnings come in pass 3 only, in order.
  WriteFile("T.ASM", "L: MOV AL,100\n DB 100 200\nSTOSBB\n");
  RunResult result = Run({"T.ASM"});
  EXPECT_EQ(result.errors,
            "T.ASM:1: warning: The number 100 is cut to fit a byte: 00 is written\nL: MOV AL,100\n"
            "T.ASM:2: warning: The number 100 is cut to fit a byte: 00 is written\n DB 100 200\n"
            "T.ASM:2: warning: The number 200 is cut to fit a byte: 00 is written\n DB 100 200\n"
            "T.ASM:3: warning: STOSBB alone on a line is a label: did you mean STOSB?\nSTOSBB\n");
}

// Warnings wait for the end of the pass-3 console line, so that a log of both
// streams never holds one after a pass prompt; an error after them still shows them.
TEST_F(Warn, WaitsForTheConsoleLineToEnd) {
  // No label: the second line stops pass 3.
  WriteFile("T.ASM", " MOV AL,100\n MOV AX,[BX+]\n");
  RunResult result = Run({"-Xgnu", "T.ASM"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors,
            "T.ASM:1: warning: The number 100 is cut to fit a byte: 00 is written\n MOV AL,100\n"
            "T.ASM:2: error: Missing number in address: [BX+]\n");
}

// Ordinary correct programs warn of nothing: the examples, the programs of the
// end-to-end goldens that assemble (but those about warnings), the bench's.
TEST_F(Warn, NoneForCorrectPrograms) {
  namespace fs = std::filesystem;
  struct Program {
    fs::path path;
    std::vector<std::string> args;  // as the golden's first line gives them
  };
  const fs::path root = fs::path(__FILE__).parent_path().parent_path();
  std::vector<Program> programs;
  for (const fs::path& folder : {root / "examples", root / "tests" / "programs"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      fs::path path = entry.path();
      if (path.extension() != ".asm" || path.stem().string().starts_with("warn")) continue;
      fs::path beside = path;
      if (fs::exists(beside.replace_extension(".rc")) ||
          fs::exists(beside.replace_extension(".files")) ||
          fs::exists(beside.replace_extension(".in"))) {
        continue;  // stops, or needs files beside it or keys on standard input
      }
      Program program{path, {path.filename().string()}};
      std::ifstream in(path);
      std::string first;
      std::getline(in, first);
      if (first.starts_with("; kestral ")) {
        program.args.clear();
        std::istringstream words(first.substr(10));
        for (std::string word; words >> word;) program.args.push_back(word);
      }
      programs.push_back(program);
    }
  }
  EXPECT_GT(programs.size(), 10u);
  for (const std::string variant : {"mix", "chains"}) {
    const std::string command = "python3 '" + (root / "bench" / "generate.py").string() +
                                "' 5000 " + variant + " --variant " + variant + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3 cannot run bench/generate.py";
    programs.push_back({fs::current_path() / (variant + ".asm"), {variant + ".asm"}});
  }
  WriteFile("INC.BIN", "KESTRAL-BENCH-16");  // the 16 bytes the bench's DBE lines include
  for (const Program& program : programs) {
    SCOPED_TRACE(program.path.string());
    if (!fs::equivalent(program.path.parent_path(), fs::current_path())) {
      fs::copy_file(program.path, program.path.filename(), fs::copy_options::overwrite_existing);
    }
    const RunResult result = Run(program.args);
    EXPECT_EQ(result.exit_code, 0) << result.console;
    EXPECT_EQ(result.errors, "");
  }
}

}  // namespace
}  // namespace kestral
