// The emitter and the listing line, driven directly on the state: hexadecimal
// text, the padding of the byte columns, the "-" line and the wrap at FFFFh.
#include "output/emit.h"

#include <string>

#include "core/assembly_state.h"
#include "core/hex_text.h"
#include "output/code_target.h"
#include "platform/failures.h"
#include "test_support.h"

namespace kestral {
namespace {

// Checks how bytes become hexadecimal text, a .COM file and a listing, by setting the assembler
// state by hand and reading both files back. The fixture opens the files and starts the counter at
// 0100h; Line then takes one statement through begin, emit and end. Listing and ComHex flush
// before they read, so they may be called between steps. Only the last test goes through a whole
// assembly instead.
TEST(HexByte, TwoUpperCaseDigits) {
  struct Case {
    std::uint8_t value;
    const char* expected;
  };
  // 09h and 0Ah stand on either side of the change from digits to letters; 00h and 09h need their
  // leading zero.
  constexpr Case kCases[] = {{0x00, "00"}, {0x09, "09"}, {0x0A, "0A"}, {0xAB, "AB"}, {0xFF, "FF"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(HexByte(c.value), c.expected);
  }
}

TEST(HexWord, FourDigitsMostSignificantFirst) {
  struct Case {
    std::uint16_t value;
    const char* expected;
  };
  // 0100h and 00FEh each have one zero byte, so swapped halves or dropped zeros would show.
  constexpr Case kCases[] = {{0x0000, "0000"}, {0x0100, "0100"}, {0x00FE, "00FE"},
                             {0x1234, "1234"}, {0xBEEF, "BEEF"}, {0xFFFF, "FFFF"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(HexWord(c.value), c.expected);
  }
}

// Pass 3 as the driver runs it, with a .COM file and a listing open.
class EmissionTest : public testing::AssemblerTest {
 protected:
  // The base fixture is set up first and torn down last, so both files are open only while it is
  // in place.
  void SetUp() override {
    AssemblerTest::SetUp();
    ChooseCodeTarget();
    state.Output.Create("T.COM", site::kOutputCreate, site::kOutputWrite);
    state.Listing.Create("prn", site::kListingOpen, site::kListingWrite);
    state.ListingEnabled = true;
    state.OutputEnabled = true;
    state.LocationCounter = 0x0100;
  }
  void TearDown() override {
    state.Output.Abandon();
    state.Listing.Abandon();
    AssemblerTest::TearDown();
  }

  // One listing line: the address column, the bytes emitted, the padding and text.
  void Line(const std::string& mnemonic, InstructionClass klass, const std::string& text,
            const std::vector<std::uint8_t>& bytes) {
    current.Fields.Mnemonic = mnemonic;
    current.Fields.LineText = text;
    current.Class = klass;
    BeginListingLine();
    state.LineByteCount = 0;
    for (std::uint8_t b : bytes) EmitByte(b);
    EndListingLine();
  }

  std::string Listing() {
    state.Listing.Flush();
    return ReadFile("prn");
  }
  std::string ComHex() {
    state.Output.Flush();
    std::string bytes = ReadFile("T.COM");
    return testing::ToHex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
};

// Bytes and blanks fill 14 columns; from seven bytes on the text is pushed right.
TEST_F(EmissionTest, EndListingLinePadsUpToSevenBytes) {
  for (int count = 0; count <= 9; ++count) {
    SCOPED_TRACE(count);
    // Opened anew in each round, so the listing holds just the one line compared below.
    state.Listing.Create("prn", site::kListingOpen, site::kListingWrite);
    state.LocationCounter = 0x0100;
    Line("NOP", InstructionClass::OneByte, "X", std::vector<std::uint8_t>(count, 0xAB));
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += "AB";
    // Two digits a byte: 0 bytes leave 14 blanks, 6 leave 2, 7 leave none. The condition keeps 8
    // and 9 from giving a negative length, which would turn into a huge unsigned one.
    std::string padding(count <= 6 ? 2 * (7 - count) : 0, ' ');
    EXPECT_EQ(Listing(), "0100 " + bytes + padding + "X\n");
  }
}

TEST_F(EmissionTest, AddressColumnIsBlankForEquatesAndLinesWithoutMnemonic) {
  Line("", InstructionClass::Equate, "", {});
  Line("", InstructionClass::Equate, "START:", {});
  Line("EQU", InstructionClass::Equate, "X EQU 5", {});
  Line("NOP", InstructionClass::OneByte, " NOP", {0x90});
  Line("DB", InstructionClass::DataDirective, " DB 1 2", {0x01, 0x02});
  Line("MOV", InstructionClass::TwoOperand, " MOV AX,1234", {0xB8, 0x34, 0x12});
  // Text starts after 5 address columns and 14 byte columns. DB lists no bytes but moves the
  // counter by two, from 0101h to 0103h.
  EXPECT_EQ(Listing(),
            "                   \n"
            "                   START:\n"
            "                   X EQU 5\n"
            "0100 90             NOP\n"
            "0101                DB 1 2\n"
            "0103 B83412         MOV AX,1234\n");
  EXPECT_EQ(ComHex(), "90 01 02 B8 34 12");
  EXPECT_EQ(state.LocationCounter, 0x0106);
}

TEST_F(EmissionTest, DataDirectiveBytesAreNeitherListedNorCounted) {
  current.Class = InstructionClass::DataDirective;
  state.LineByteCount = 0;
  EmitByte(0x41);
  EmitWord(0x1234);
  EXPECT_EQ(state.LineByteCount, 0);
  EXPECT_EQ(Listing(), "");
  EXPECT_EQ(ComHex(), "41 34 12");
}

// After the "-" line the counter still advances, but nothing is stored or listed.
TEST_F(EmissionTest, OutputDisabledOnlyCountsAddresses) {
  Line("NOP", InstructionClass::OneByte, " NOP", {0x90});
  state.OutputEnabled = false;
  Line("", InstructionClass::Equate, "", {});
  Line("INT", InstructionClass::Interrupt, " INT 20", {0xCD, 0x20});
  state.LineByteCount = 0;
  EmitWord(0x1234);
  EXPECT_EQ(state.LineByteCount, 0);
  // 0100h plus 1 for NOP, 2 for INT and 2 for the word.
  EXPECT_EQ(state.LocationCounter, 0x0105);
  const std::string blanks(14, ' ');
  // INT keeps its address but gets all 14 blanks, as if it had no bytes.
  EXPECT_EQ(Listing(), "0100 90" + blanks.substr(2) + " NOP\n     " + blanks + "\n0101 " + blanks +
                           " INT 20\n");
  EXPECT_EQ(ComHex(), "90");
}

TEST_F(EmissionTest, ComModeWrapsFromFFFFToZero) {
  current.Class = InstructionClass::TwoOperand;
  state.LocationCounter = 0xFFFF;
  EmitWord(0xBEEF);
  EXPECT_EQ(state.LocationCounter, 0x0001);
  state.LocationCounter = 0xFFFF;
  EmitByte(0x90);
  EXPECT_EQ(state.LocationCounter, 0x0000);
  EXPECT_EQ(ComHex(), "EF BE 90");
}

// A whole program that would cross FFFFh: no byte is written past it.
TEST_F(EmissionTest, ProgramAcrossTheTopOfTheSegment) {
  state.Output.Abandon();
  state.Listing.Abandon();
  // A source without labels is not sized in pass 2: pass 3 finds the word
  // that would pass FFFFh, after the opcode at FFFEh, and writes nothing past it.
  testing::RunResult result = Assemble(" DS FEFE\n MOV AX,1234\n NOP\n", "P");
  ASSERT_EQ(result.exit_code, 1);
  EXPECT_EQ(testing::ErrorMessageIn(result.console),
            "Bytes past FFFF: a .COM program ends at offset FFFF");
  ASSERT_EQ(result.com.size(), 0xFEFEu + 1);
  EXPECT_EQ(testing::ToHex({result.com.end() - 2, result.com.end()}), "00 B8");
  EXPECT_EQ(result.listing,
            "0100                DS FEFE\n"
            "FFFE B8");
}

}  // namespace
}  // namespace kestral
