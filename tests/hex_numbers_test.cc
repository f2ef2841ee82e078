// The number readers on their own: values, dropped leading digits, the minus
// sign, the texts that are not numbers, and equates followed in list order.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/assembly_state.h"
#include "driver/error_report.h"
#include "operands/hex_numbers.h"
#include "test_support.h"

namespace kestral {
namespace {

using testing::ErrorOf;

void AddEquate(std::string_view name, std::string_view text) {
  state.Labels.Append(name, LabelKind::EquateLabel, text);
}

TEST(ParseHexValue, ValuesOfNumberTexts) {
  ResetAssemblyState();
  struct Case {
    std::string_view text;
    std::uint16_t value;
    std::uint8_t byte;
  };
  constexpr Case kCases[] = {
      {"", 0x0000, 0x00},        {"-", 0x0000, 0x00},      {"-0", 0x0000, 0x00},
      {"0", 0x0000, 0x00},       {"F", 0x000F, 0x0F},      {"0F", 0x000F, 0x0F},
      {"12", 0x0012, 0x12},      {"1234", 0x1234, 0x34},   {"ABCD", 0xABCD, 0xCD},
      {"12345", 0x2345, 0x45},   {"FFFFF", 0xFFFF, 0xFF},  {"0000000012", 0x0012, 0x12},
      {"-1", 0xFFFF, 0xFF},      {"-12", 0xFFEE, 0xEE},    {"-8000", 0x8000, 0x00},
      {"-FFFF", 0x0001, 0x01},   {"-80", 0xFF80, 0x80},    {"-100", 0xFF00, 0x00},
      {"-12345", 0xDCBB, 0xBB},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseHexValue(c.text), c.value);
    EXPECT_EQ(ParseHexByte(c.text), c.byte);
  }
}

TEST(ParseHexValue, TextsThatAreNoNumberStop) {
  ResetAssemblyState();
  // The message shows the text as written, blanks and lower case included.
  constexpr std::string_view kTexts[] = {
      "ff", "1f", "1 2", "G", "[12]", "START", "12HH", "0X", "H", "1+", "(1", "'AB'",
  };
  for (std::string_view text : kTexts) {
    SCOPED_TRACE(text);
    const std::string expected = "Undefinied label: " + std::string(text);
    EXPECT_EQ(ErrorOf([&] { ParseHexValue(text); }), expected);
    EXPECT_EQ(ErrorOf([&] { ParseHexByte(text); }), expected);
  }
}

TEST(ParseHexValue, EquatesAreFollowedInListOrder) {
  struct Case {
    std::string_view name;
    std::vector<std::pair<std::string_view, std::string_view>> equates;  // in source order
    std::string_view text;
    std::uint16_t value;
    std::string_view error;  // "" when the text reads
  };
  const Case kCases[] = {
      {"plain", {{"COUNT", "10"}}, "COUNT", 0x0010, ""},
      {"negative text", {{"NEG", "-5"}}, "NEG", 0xFFFB, ""},
      {"chain downwards", {{"A", "B"}, {"B", "5"}}, "A", 0x0005, ""},
      {"chain of three", {{"A", "B"}, {"B", "C"}, {"C", "7"}}, "A", 0x0007, ""},
      // B stands before A: A becomes B, which is then the digit B.
      {"chain upwards", {{"B", "5"}, {"A", "B"}}, "A", 0x000B, ""},
      // A -> B -> C, but C stands first and is not visited again: the digit C.
      {"chain breaks midway", {{"C", "7"}, {"A", "B"}, {"B", "C"}}, "A", 0x000C, ""},
      {"chain to a name", {{"A", "X"}}, "A", 0, "Undefinied label: X"},
      // The message shows the text after the substitution.
      {"bad equate text", {{"X", "1G"}}, "X", 0, "Undefinied label: 1G"},
      {"a sign before a name", {{"COUNT", "10"}}, "-COUNT", 0xFFF0, ""},
      {"an expression", {{"N", "4*(2+1)"}}, "N", 0x000C, ""},
      {"an expression naming one", {{"A", "N+1"}, {"N", "10"}}, "A", 0x0011, ""},
      {"an expression naming itself", {{"A", "A+1"}}, "A", 0, "Undefinied label: A+1"},
      {"longer than a name", {{"COUNT", "10"}}, "COUNT1234", 0, "Undefinied label: COUNT1234"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetAssemblyState();
    for (const auto& [name, text] : c.equates) AddEquate(name, text);
    if (c.error.empty()) {
      EXPECT_EQ(ParseHexValue(c.text), c.value);
      EXPECT_EQ(ParseHexByte(c.text), c.value & 0xFF);
    } else {
      EXPECT_EQ(ErrorOf([&] { ParseHexValue(c.text); }), c.error);
      EXPECT_EQ(ErrorOf([&] { ParseHexByte(c.text); }), c.error);
    }
  }
}

TEST(ParseHexValue, OnlyEquatesAreSubstituted) {
  ResetAssemblyState();
  state.Labels.Append("START", LabelKind::CodeLabel, "");
  state.Labels.Append("BUF", LabelKind::ByteData, "");
  state.Labels.Append("COUNT", LabelKind::WordData, "");
  state.Labels.Append("AB", LabelKind::CodeLabel, "");
  // A label's name is no number: the message says what to write instead.
  EXPECT_EQ(ErrorOf([&] { ParseHexValue("START"); }),
            "A code label in an expression: write OFFSET(START) for its address");
  EXPECT_EQ(ErrorOf([&] { ParseHexValue("BUF"); }),
            "A data label in an expression is memory or an address: write OFFSET(BUF) for the "
            "address, or BYTE [OFFSET(BUF)] for the byte there");
  EXPECT_EQ(ErrorOf([&] { ParseHexValue("COUNT+2"); }),
            "A data label in an expression is memory or an address: write OFFSET(COUNT)+2 for "
            "the address, or WORD [OFFSET(COUNT)+2] for the word there");
  // A code label whose name is a number leaves the number as it is.
  EXPECT_EQ(ParseHexValue("AB"), 0x00AB);
}

TEST(ParseHexByte, IsTheLowByteOfTheValue) {
  ResetAssemblyState();
  AddEquate("WIDE", "1234");
  AddEquate("NEG", "-81");
  constexpr std::string_view kTexts[] = {"0", "7F", "80", "FF", "100", "1234", "FFFF", "-1",
                                         "-7F", "-81", "-FF", "-100", "WIDE", "NEG"};
  for (std::string_view text : kTexts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseHexByte(text), ParseHexValue(text) & 0xFF);
  }
}

}  // namespace
}  // namespace kestral
