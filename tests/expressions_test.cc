// The expression reader on its own: precedence, signs, the spellings of a
// number, quoted characters, equates, OFFSET( in pass 2 and 3, $, and what it
// refuses.
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/assembly_state.h"
#include "driver/error_report.h"
#include "operands/expressions.h"
#include "test_support.h"

namespace kestral {
namespace {

using testing::ErrorOf;

// Equates N = 10h and M = N*2, a byte label BUF at 0200h, a code label START
// at 0100h; the statement stands at 0150h, in pass 3.
void StartState(int pass = 3) {
  ResetAssemblyState();
  state.Labels.Append("N", LabelKind::EquateLabel, "10");
  state.Labels.Append("M", LabelKind::EquateLabel, "N*2");
  state.Labels.Append("BUF", LabelKind::ByteData, "");
  state.Labels[2].address = 0x0200;
  state.Labels.Append("START", LabelKind::CodeLabel, "");
  state.Labels[3].address = 0x0100;
  current.StatementAddress = 0x0150;
  state.Pass = pass;
}

TEST(EvaluateExpression, Values) {
  struct Case {
    std::string_view text;
    std::uint16_t value;
  };
  constexpr Case kCases[] = {
      {"1+2*3", 0x0007},        {"(1+2)*3", 0x0009},     {"10/3", 0x0005},
      {"10-2-1", 0x000D},       {"-1", 0xFFFF},          {"--1", 0x0001},
      {"+5", 0x0005},           {"2*-3", 0xFFFA},        {"-(2+3)", 0xFFFB},
      {"FFFF+2", 0x0001},       {"0-1", 0xFFFF},         {"8000*2", 0x0000},
      {"FFFE/2", 0x7FFF},       {"-4/2", 0x7FFE},        {" 1 + 2 ", 0x0003},
      {"0X1F", 0x001F},         {"1FH", 0x001F},         {"0FFFFH", 0xFFFF},
      {"12345", 0x2345},        {"'9'+1", 0x003A},       {"'a'", 0x0061},
      {"' '*2", 0x0040},        {"N+1", 0x0011},         {"M", 0x0020},
      {"M/N", 0x0002},          {"OFFSET(BUF)+N", 0x0210}, {"OFFSET(START)-OFFSET(BUF)", 0xFF00},
      {"$", 0x0150},            {"$+2", 0x0152},         {"OFFSET(BUF)-$", 0x00B0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    StartState();
    EXPECT_EQ(EvaluateExpression(c.text), c.value);
  }
}

TEST(EvaluateExpression, PassTwoDoesNotKnowAnAddressYet) {
  StartState(2);
  bool uses_address = false;
  EXPECT_EQ(EvaluateExpression("OFFSET(BUF)", false, &uses_address), 0xFFFF);
  EXPECT_TRUE(uses_address);
  // A division by what pass 2 cannot know does not stop there; pass 3 checks.
  EXPECT_EQ(ErrorOf([] { EvaluateExpression("4/(OFFSET(BUF)-OFFSET(BUF))"); }), "");
  StartState(3);
  EXPECT_EQ(ErrorOf([] { EvaluateExpression("4/(OFFSET(BUF)-OFFSET(BUF))"); }),
            "Division by zero: 4/(OFFSET(BUF)-OFFSET(BUF))");
  uses_address = false;
  EvaluateExpression("N*2", false, &uses_address);
  EXPECT_FALSE(uses_address);
}

TEST(EvaluateExpression, Refusals) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  constexpr Case kCases[] = {
      {"1 2", "Undefinied label: 1 2"},
      {"(1", "Undefinied label: (1"},
      {"1)", "Undefinied label: 1)"},
      {"1+", "Undefinied label: 1+"},
      {"'AB'", "Undefinied label: 'AB'"},
      {"X+1", "Undefinied label: X+1"},
      {"1FHH", "Undefinied label: 1FHH"},
      {"0X", "Undefinied label: 0X"},
      {"AX+1", "Undefinied label: AX+1"},
      {"5/0", "Division by zero: 5/0"},
      {"5/(N-10)", "Division by zero: 5/(N-10)"},
      {"OFFSET(NONE)", "Undefined label"},
      {"OFFSET(N)", "Undefined label"},
      {"OFFSET(BUF", "Missing close bracket"},
      {"BUF+1",
       "A data label in an expression is memory or an address: write OFFSET(BUF)+1 for the "
       "address, or BYTE [OFFSET(BUF)+1] for the byte there"},
      {"2*START", "A code label in an expression: write 2*OFFSET(START) for its address"},
      // A text that is no expression says so, whatever names it holds.
      {"START X", "Undefinied label: START X"},
      {"BUF+", "Undefinied label: BUF+"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    StartState();
    EXPECT_EQ(ErrorOf([&] { EvaluateExpression(c.text); }), c.message);
  }
}

TEST(EvaluateExpression, DollarInAnEquateIsRefused) {
  StartState();
  state.Labels.Append("HERE", LabelKind::EquateLabel, "$-2");
  const std::string message =
      "$ in an equate is read where the equate is used, not where it stands: put a label "
      "after the data and write OFFSET(END)-OFFSET(START)";
  EXPECT_EQ(ErrorOf([] { EvaluateExpression("HERE+1"); }), message);
  EXPECT_EQ(ErrorOf([] { EvaluateExpression("$-2", /*from_equate=*/true); }), message);
  // A label named $ is what $ names, as it always was.
  state.Labels.Append("$", LabelKind::EquateLabel, "7");
  EXPECT_EQ(EvaluateExpression("$+1"), 0x0008);
}

}  // namespace
}  // namespace kestral
