// Operand kinds: one operand by its text, the two of a statement together, and
// the register numbers that the encoder takes from the names.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/assembly_state.h"
#include "driver/error_report.h"
#include "operands/operand_kinds.h"
#include "test_support.h"

namespace kestral {
namespace {

using testing::ErrorOf;

using K = OperandKind;

// Each row starts from the preset Immediate, so an Immediate result covers both a plain number and
// a text that matched nothing. Matching is exact: "BYTE [" already counts as ByteMemory because
// the size word, one blank and the bracket are enough, while "BYTE[BX]" is not.
TEST(ClassifyOperand, KindOfOneText) {
  struct Case {
    std::string_view text;
    K kind;
  };
  constexpr Case kCases[] = {
      {"AL", K::ByteRegister},     {"CL", K::ByteRegister},   {"AH", K::ByteRegister},
      {"BH", K::ByteRegister},     {"AX", K::WordRegister},   {"SP", K::WordRegister},
      {"BP", K::WordRegister},     {"DI", K::WordRegister},   {"ES", K::SegmentRegister},
      {"CS", K::SegmentRegister},  {"SS", K::SegmentRegister}, {"DS", K::SegmentRegister},
      {"BYTE [BX]", K::ByteMemory}, {"BYTE [", K::ByteMemory}, {"WORD [1234]", K::WordMemory},
      {"WORD [BX+SI+12]", K::WordMemory},
      // Everything else keeps the preset: registers with a blank, IP, pieces of names,
      // size words not followed by exactly one blank and a bracket, bare brackets.
      {"IP", K::Immediate},        {"AL:", K::Immediate},     {"A", K::Immediate},
      {" BX", K::Immediate},       {"BX ", K::Immediate},     {"al", K::Immediate},
      {"AXX", K::Immediate},       {"BYTE  [BX]", K::Immediate}, {"BYTE[BX]", K::Immediate},
      {"WORD 5", K::Immediate},    {"[BX]", K::Immediate},    {"", K::Immediate},
      {"1234", K::Immediate},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // The preset must be set again for each row, since ClassifyOperand writes kind only when it
    // recognises the text.
    K kind = K::Immediate;
    ClassifyOperand(c.text, kind);
    EXPECT_EQ(kind, c.kind);
  }
}

// Presetting a kind other than Immediate shows that an unrecognised text writes nothing. The table
// above cannot tell this apart from storing Immediate.
TEST(ClassifyOperand, LeavesAnUnrecognisedTextAlone) {
  K kind = K::WordMemory;
  ClassifyOperand("[BX]", kind);
  EXPECT_EQ(kind, K::WordMemory);
  // The same variable goes in still holding WordMemory, so a recognised text must overwrite
  // whatever was there.
  ClassifyOperand("CX", kind);
  EXPECT_EQ(kind, K::WordRegister);
}

// ClassifyOperands takes no arguments: it reads both texts from current.Fields and leaves the
// kinds in current.
TEST(AdjustOperandKinds, BothOperandsTogether) {
  struct Case {
    // Only labels the failure trace; no expectation depends on it.
    std::string_view rule;
    std::string_view first;
    std::string_view second;
    K first_kind;
    K second_kind;
  };
  // A bare "[BX]" gets its size from a register beside it: with AL it becomes ByteMemory, with AX
  // or a segment register WordMemory. The looser size-word match holds for the first operand only:
  // "WORD 5" is WordMemory there, but stays Immediate as the source beside AX.
  constexpr Case kCases[] = {
      {"byte register sizes the source", "AL", "[BX]", K::ByteRegister, K::ByteMemory},
      {"word register sizes the source", "AX", "[BX]", K::WordRegister, K::WordMemory},
      {"byte register sizes the destination", "[BX]", "AL", K::ByteMemory, K::ByteRegister},
      {"word register sizes the destination", "[BX]", "AX", K::WordMemory, K::WordRegister},
      {"segment register source", "[BX]", "DS", K::WordMemory, K::SegmentRegister},
      {"segment register destination", "ES", "[BX]", K::SegmentRegister, K::WordMemory},
      {"BYTE and one blank", "BYTE [BX]", "5", K::ByteMemory, K::Immediate},
      {"BYTE and two blanks", "BYTE  [BX]", "5", K::ByteMemory, K::Immediate},
      {"BYTE without brackets", "BYTE 5", "", K::ByteMemory, K::Immediate},
      {"WORD without brackets", "WORD 5", "", K::WordMemory, K::Immediate},
      {"WORD beside a byte register", "WORD 5", "AL", K::WordMemory, K::ByteRegister},
      // Nothing sizes these: the bracketed operands stay Immediate.
      {"memory and a number", "[BX]", "5", K::Immediate, K::Immediate},
      {"memory alone", "[BX]", "", K::Immediate, K::Immediate},
      {"memory on both sides", "[BX]", "[SI]", K::Immediate, K::Immediate},
      {"a size word on the source", "AX", "WORD 5", K::WordRegister, K::Immediate},
      {"a blank before the register", "[BX]", " AX", K::Immediate, K::Immediate},
      {"a blank before the bracket", "AX", " [BX]", K::WordRegister, K::Immediate},
      {"a written size stands", "AL", "WORD [BX]", K::ByteRegister, K::WordMemory},
      {"registers only", "AX", "BX", K::WordRegister, K::WordRegister},
      {"an absent operand", "", "", K::Immediate, K::Immediate},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.rule) + ": " + std::string(c.first) + "," + std::string(c.second));
    // The rows share current, so each one starts from a reset state instead of the operands and
    // kinds of the row before.
    ResetAssemblyState();
    current.Fields.FirstOperand = c.first;
    current.Fields.SecondOperand = c.second;
    ClassifyOperands();
    EXPECT_EQ(current.FirstKind, c.first_kind);
    EXPECT_EQ(current.SecondKind, c.second_kind);
  }
}

TEST(RegisterNumber, NumbersAreTablePositions) {
  // The order of these tables is the expectation itself, as the index is the number. Number 4 is
  // thus AH among the byte registers and SP among the word registers.
  constexpr std::string_view kBytes[] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
  constexpr std::string_view kWords[] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
  constexpr std::string_view kSegments[] = {"ES", "CS", "SS", "DS"};
  for (int n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ByteRegisterNumber(kBytes[n]), n);
    EXPECT_EQ(WordRegisterNumber(kWords[n]), n);
    // There are only four segment registers, so a higher n would read past the end of kSegments.
    if (n < 4) {
      EXPECT_EQ(SegmentRegisterNumber(kSegments[n]), n);
    }
  }
}

TEST(RegisterNumber, OtherTextsStop) {
  ResetAssemblyState();
  // Valid names of another register class, such as AL and ES, are refused just like blanks, lower
  // case and the empty text.
  constexpr std::string_view kNotWords[] = {"AL", "IP", "ES", " AX", "AX ", "ax", ""};
  for (std::string_view text : kNotWords) {
    SCOPED_TRACE(text);
    // The lookup is passed as a lambda so that it runs inside ErrorOf, which gives back the
    // message to compare.
    EXPECT_EQ(ErrorOf([&] { WordRegisterNumber(text); }), "Unkown register");
  }
  constexpr std::string_view kNotBytes[] = {"AX", "BX", "DS", " AL", "al", ""};
  for (std::string_view text : kNotBytes) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorOf([&] { ByteRegisterNumber(text); }), "Unkown register");
  }
}

}  // namespace
}  // namespace kestral
