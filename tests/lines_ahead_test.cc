// Reading the lines ahead on threads of their own against reading them in
// turn: whole runs of programs longer than the ring, with every kind of line
// the readers treat apart, and with errors that the pass meets, or that a
// reader meets first, deep in a pass.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include <string>
#include <string_view>

#include "platform/worker.h"
#include "source/lines_ahead.h"
#include "test_support.h"

namespace kestral {
namespace {

#if defined(__linux__)
// The first `count` processors of `from`.
cpu_set_t FirstProcessors(const cpu_set_t& from, int count) {
  cpu_set_t first;
  CPU_ZERO(&first);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&first) < count; ++cpu) {
    if (CPU_ISSET(cpu, &from)) CPU_SET(cpu, &first);
  }
  return first;
}
#endif

class LinesAheadTest : public testing::AssemblerTest {
 protected:
  // Short sources are read ahead too, here.
  void SetUp() override {
    AssemblerTest::SetUp();
    LinesAhead::SetLeastLines(0);
  }
  void TearDown() override {
    LinesAhead::SetLeastLines(LinesAhead::kLeastLines);
    AssemblerTest::TearDown();
  }

  // The outcome of `source` (with the listing) read ahead, after checking
  // that reading it in turn gives the same.
  testing::RunResult BothWays(const std::string& source) {
    LinesAhead::Allow(false);
    testing::RunResult in_turn = Assemble(source, "P");
    LinesAhead::Allow(true);
    testing::RunResult ahead = Assemble(source, "P");
    ExpectSame(ahead, in_turn);
#if defined(__linux__)
    // On two processors a single reader reads, and the passes take their
    // steps on the operands themselves.
    cpu_set_t before;
    if (sched_getaffinity(0, sizeof before, &before) == 0 && CPU_COUNT(&before) > 2) {
      const cpu_set_t two = FirstProcessors(before, 2);
      if (sched_setaffinity(0, sizeof two, &two) == 0) {
        testing::RunResult one_reader = Assemble(source, "P");
        sched_setaffinity(0, sizeof before, &before);
        SCOPED_TRACE("one reader");
        ExpectSame(one_reader, in_turn);
      }
    }
#endif
    return ahead;
  }

  static void ExpectSame(const testing::RunResult& ahead, const testing::RunResult& in_turn) {
    EXPECT_EQ(ahead.exit_code, in_turn.exit_code);
    EXPECT_EQ(ahead.console, in_turn.console);
    EXPECT_EQ(ahead.com, in_turn.com);
    EXPECT_EQ(ahead.listing, in_turn.listing);
  }
};

// A program of about 40 lines a round: labels of every kind, equates and a
// chain of them, OFFSET( terms, quoted characters, size words, comments with
// quotes, CR LF and tab, a line past 64 characters and one past the limit.
std::string Program(int from, int to) {
  std::string text = from == 0 ? "E0 EQU E1\nE1 EQU 1\n" : "";
  for (int i = from; i < to; ++i) {
    const std::string n = std::to_string(i);
    text += "C" + n + ": MOV AX,E0\n";
    text += "\tJMP S" + n + "\n";
    text += "S" + n + " NOP ; a comment with 'quotes'\n";
    text += "B" + n + " DB 'x' 5 'ab' ; text\r\n";
    text += "W" + n + ": DW 1234 ABCD\n";
    text += "  mov byte[bx+si],'A'\n";
    text += "  MOV AX,W" + n + "\n";
    text += "  MOV BL,B" + n + "\n";
    text += "  MOV DX,OFFSET(B" + n + ")+2\n";
    text += "  MOV CX,[OFFSET(W" + n + ")+SI]\n";
    text += "  CALL C" + n + "\n";
    text += "Q" + n + " EQU [BX+" + std::to_string(i % 100) + "]\n";
    text += "  MOV AX,Q" + n + "\n";
    text += "  ADD WORD[BX],5; a line past 64 characters" + std::string(40, '.') + "\n";
    text += "  INC DI;" + std::string(300, '-') + "\n";
    text += "\n";
    text += "  JNE C" + n + "\n";
  }
  return text;
}

std::string Filler(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "; a line of nothing but a comment\n";
  return text;
}

TEST_F(LinesAheadTest, GivesWhatReadingInTurnGives) {
  const std::string program = Program(0, 120);  // about 2,000 lines
  struct Case {
    const char* what;
    std::string source;
    int exit_code;
    const char* message;  // in the console
  };
  const Case cases[] = {
      {"whole program", program, 0, "Done!"},
      // A resolved OFFSET( term in brackets keeps a 16-bit displacement, also
      // for an address that would fit in 8 bits as a signed number.
      {"OFFSET( near the top",
       Filler(2000) + "  DS FE80\nX DB 1\n  MOV CX,[OFFSET(X)+SI]\n  PUSH [OFFSET(X)+DI]\n", 0,
       "Done!"},
      {"the - line", program + "-\n" + Program(120, 123), 0, "Done!"},
      {"end mark in a line", program + "NOP\x1A" + "JUNK\n", 0, "Done!"},
      // Met by pass 1, by a reader and by the pass itself.
      {"unknown command", program + "  FOO AX\n" + Program(120, 240), 1,
       "Unknown command: AX\nError in line 2043:\n  FOO AX\n"},
      {"unknown command first", "  FOO AX\n" + program, 1,
       "Unknown command: AX\nError in line 1:\n  FOO AX\n"},
      // Pass 1's readers hand lines without a label over as a count.
      {"unknown command after comments", Filler(3000) + "  FOO AX\n" + program, 1,
       "Searching for labels: 3001\nUnknown command: AX\nError in line 3001:\n  FOO AX\n"},
      {"label defined twice", program + "C5: NOP\n" + Program(120, 240), 1,
       "Duplicate label\nError in line 2043:\nC5: NOP\n"},
      // Met by pass 2 after the reader has gone on.
      {"code label as data", program + "  MOV AX,C7\n" + Program(120, 240), 1,
       "Wrong usage of label\nError in line 2043:\n  MOV AX,C7\n"},
      {"DS count as an OFFSET( term", program + "  DS OFFSET(C1)\n" + Program(120, 240), 1,
       "DS count cannot be an OFFSET( term\nError in line 2043:\n  DS OFFSET(C1)\n"},
      // Met by pass 3 only.
      {"OFFSET( of no label", program + "  MOV AX,OFFSET(NOWHERE)\n" + Program(120, 125), 1,
       "Undefined label\nError in line 2043:\n  MOV AX,OFFSET(NOWHERE)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::RunResult ahead = BothWays(c.source);
    EXPECT_EQ(ahead.exit_code, c.exit_code);
    EXPECT_NE(ahead.console.find(c.message), std::string::npos) << ahead.console;
  }
}

#if defined(__linux__)
// A process held to one processor (taskset, a container's share) reads in
// turn: a second thread could only take turns with the first.
TEST(ProcessorsToUse, CountsOnlyThoseTheProcessMayUse) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  const cpu_set_t one = FirstProcessors(before, 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(platform::ProcessorsToUse(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(platform::ProcessorsToUse(), static_cast<unsigned>(CPU_COUNT(&before)));
}
#endif

}  // namespace
}  // namespace kestral
