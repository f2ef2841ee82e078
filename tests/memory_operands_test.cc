// Memory operands: the ModRM byte and displacement of each text, the bytes
// counted in pass 2 against the bytes written in pass 3 (OFFSET( terms at low
// and high addresses included), the texts that stop, and every addressing form
// of the 8086 through the whole assembler.
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/assembly_state.h"
#include "core/hex_text.h"
#include "driver/error_report.h"
#include "labels/operand_rewrites.h"
#include "operands/memory_operands.h"
#include "output/code_target.h"
#include "output/emit.h"
#include "test_support.h"

namespace kestral::testing {
namespace {

// Equates as a source might define them; AUDIO, P10, SIZE, BXX and DIS hold the
// letters of registers without being registers.
void DefineEquates() {
  constexpr std::string_view kEquates[][2] = {
      {"CNT10", "10"}, {"CNT100", "100"}, {"AUDIO", "10"}, {"P10", "20"},
      {"SIZE", "4"},   {"NEG", "-5"},     {"BXX", "3"},    {"DIS", "7"},
  };
  for (const auto& equate : kEquates) {
    state.Labels.Append(equate[0], LabelKind::EquateLabel, equate[1]);
  }
}

// Emission into a boot-sector image from offset 0, where the bytes can be read back.
void StartEmission() {
  state.BootSectorMode = true;
  ChooseCodeTarget();
  state.OutputEnabled = true;
  state.LocationCounter = 0;
}

std::string EmittedBytes() {
  std::vector<std::uint8_t> bytes(state.BootSectorImage.begin(),
                                  state.BootSectorImage.begin() + state.LocationCounter);
  return ToHex(bytes);
}

// The AddressCode of `text` followed by the displacement bytes written for it,
// as an instruction shows them after its opcode ("47 12"), or "error: " and the
// message. Also checks that the count of the sizing equals the bytes written.
std::string AddressBytes(std::string_view text) {
  try {
    std::uint8_t address_code = 0xEE;
    AnalyseMemoryOperand(text, address_code);
    std::uint16_t length = 0;
    DisplacementLength(address_code, length);
    StartEmission();
    EmitDisplacement(address_code, address_code == 6 ? DirectAddress(text) : current.Displacement);
    EXPECT_EQ(length, state.LocationCounter) << "counted and written bytes differ";
    std::string written = EmittedBytes();
    return HexByte(address_code) + (written.empty() ? "" : " " + written);
  } catch (const AssemblyError& error) {
    return "error: " + error.message;
  }
}

struct Case {
  std::string_view text;
  std::string_view bytes;  // AddressCode and displacement, or "error: " and the message
};

void ExpectAddressBytes(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->text);
    ResetAssemblyState();
    state.Pass = 3;
    DefineEquates();
    EXPECT_EQ(AddressBytes(c->text), c->bytes);
  }
}

TEST(AnalyseMemoryOperand, AddressCodesAndDisplacements) {
  constexpr Case kCases[] = {
      // The eight r/m numbers without a displacement; [BP] needs one.
      {"[BX+SI]", "00"}, {"[SI+BX]", "00"}, {"[BX+DI]", "01"}, {"[BP+SI]", "02"},
      {"[BP+DI]", "03"}, {"[DI+BP]", "03"}, {"[SI]", "04"},    {"[DI]", "05"},
      {"[BX]", "07"},    {"[BP]", "46 00"}, {"WORD [BP]", "46 00"},
      // A direct address is valued again from the text.
      {"[1234]", "06 34 12"}, {"WORD [1234]", "06 34 12"}, {"BYTE [1234]", "06 34 12"},
      {"[0000]", "06 00 00"}, {"[-1]", "06 FF FF"},        {"[12345]", "06 45 23"},
      // One byte from FF80h to 007Fh, two bytes from 0080h to FF7Fh.
      {"[BP+12]", "46 12"},      {"[BP+1234]", "86 34 12"}, {"[BX+7F]", "47 7F"},
      {"[BX+80]", "87 80 00"},   {"[BX+FF7F]", "87 7F FF"}, {"[BX+FF80]", "47 80"},
      {"[BX+0080]", "87 80 00"}, {"[BX+00000012]", "47 12"},
      {"[BX-1]", "47 FF"},       {"[BX-80]", "47 80"},      {"[BX-81]", "87 7F FF"},
      {"[-5+BX]", "47 FB"},      {"[BX+SI-2]", "40 FE"},    {"[SI-1234]", "84 CC ED"},
      {"[BX+SI+12]", "40 12"},   {"[BX+SI+0]", "40 00"},    {"[BP+DI+1234]", "83 34 12"},
      {"BYTE [DI+5]", "45 05"},  {"WORD [SI+BX+4]", "40 04"},
      // The displacement may stand first.
      {"[12+SI]", "44 12"}, {"[12+BX+SI]", "40 12"},
      // Equates inside the brackets; a name holding a register's letters is no register.
      {"[BX+CNT10]", "47 10"},   {"[BX+CNT100]", "87 00 01"}, {"[CNT10+DI]", "45 10"},
      {"[BX+AUDIO]", "47 10"},   {"[BX+P10]", "47 20"},       {"[BX+SIZE]", "47 04"},
      {"[SI+AUDIO]", "44 10"},   {"[BX+SI+BXX]", "40 03"},    {"[SI+DIS]", "44 07"},
      {"[BP+NEG]", "46 FB"},     {"[AUDIO]", "06 10 00"},     {"[P10]", "06 20 00"},
  };
  ExpectAddressBytes(std::begin(kCases), std::end(kCases));
}

TEST(AnalyseMemoryOperand, TextsThatStop) {
  constexpr Case kCases[] = {
      {"[BX+SI+DI]", "error: To many identifiers in adress"},
      {"[BX+BP+SI]", "error: To many identifiers in adress"},
      // No 8086 form combines these.
      {"[BX+BP]", "error: Registers cannot be combined in address: [BX+BP]"},
      {"[BP+BX+4]", "error: Registers cannot be combined in address: [BP+BX+4]"},
      {"[SI+DI]", "error: Registers cannot be combined in address: [SI+DI]"},
      {"[DI+SI+12]", "error: Registers cannot be combined in address: [DI+SI+12]"},
      {"[BX+BX]", "error: Registers cannot be combined in address: [BX+BX]"},
      {"WORD [SI+SI+2]", "error: Registers cannot be combined in address: WORD [SI+SI+2]"},
      // A memory operand is "[" ... "]", after one optional size word and blank.
      {"[1234", "error: Memory operand not in brackets: [1234"},
      {"[BX+12", "error: Memory operand not in brackets: [BX+12"},
      {"[BX", "error: Memory operand not in brackets: [BX"},
      {"[BX+0080", "error: Memory operand not in brackets: [BX+0080"},
      {"BYTE  [BX]", "error: Memory operand not in brackets: BYTE  [BX]"},
      {"BYTE [BX", "error: Memory operand not in brackets: BYTE [BX"},
      {"WORD 5", "error: Memory operand not in brackets: WORD 5"},
      {"WORD [", "error: Memory operand not in brackets: WORD ["},
      {"BX]", "error: Memory operand not in brackets: BX]"},
      {" [BX]", "error: Memory operand not in brackets:  [BX]"},
      {"[BX] ", "error: Memory operand not in brackets: [BX] "},
      {"1234", "error: Memory operand not in brackets: 1234"},
      {"[", "error: Memory operand not in brackets: ["},
      {"", "error: Memory operand not in brackets: "},
      // An empty displacement.
      {"[BX+]", "error: Missing number in address: [BX+]"},
      {"[BX-]", "error: Missing number in address: [BX-]"},
      {"[BX+SI+]", "error: Missing number in address: [BX+SI+]"},
      {"[+BX]", "error: Missing number in address: [+BX]"},
      {"[BX++4]", "error: Missing number in address: [BX++4]"},
      // A displacement or address that is no number.
      {"[BX+ZZ]", "error: Undefinied label: ZZ"},
      {"[BX-SI]", "error: Undefinied label: -SI"},
      {"[BX+1G]", "error: Undefinied label: 1G"},
      {"[BX+2*SI]", "error: Undefinied label: 2*SI"},
      {"[BX+(SI)]", "error: Undefinied label: (SI)"},
      {"[BX+4/0]", "error: Division by zero: 4/0"},
  };
  ExpectAddressBytes(std::begin(kCases), std::end(kCases));
}

// Every term beside the registers adds up to the displacement, an expression;
// blanks may stand between the terms.
TEST(AnalyseMemoryOperand, ExpressionsAddUp) {
  constexpr Case kCases[] = {
      {"[BX+1-2]", "47 FF"},        {"[BX+12+34]", "47 46"},       {"[0200+SI+4]", "84 04 02"},
      {"[1+BX+2]", "47 03"},        {"[BX + 12]", "47 12"},        {"[ BX]", "07"},
      {"[12+34]", "06 46 00"},      {"[BX+12H]", "47 12"},         {"[BX+0X7F+1]", "87 80 00"},
      {"[BX+2*3]", "47 06"},        {"[BX+(10-2)/2]", "47 07"},    {"[SI-2*-3]", "44 06"},
      {"[BX+'A']", "47 41"},        {"[BP + DI - CNT10]", "43 F0"}, {"[ SI + CNT10*2 ]", "44 20"},
      {"WORD [BX+SI+1+1]", "40 02"}, {"[1+2*3]", "06 07 00"},     {"[-(4)+BX]", "47 FC"},
  };
  ExpectAddressBytes(std::begin(kCases), std::end(kCases));
}

TEST(AnalyseMemoryOperand, KeepsTheDisplacementWithoutOne) {
  ResetAssemblyState();
  current.Displacement = 0x5555;
  std::uint8_t address_code = 0;
  AnalyseMemoryOperand("[BX+SI]", address_code);
  EXPECT_EQ(address_code, 0x00);
  AnalyseMemoryOperand("[1234]", address_code);
  EXPECT_EQ(address_code, 0x06);
  EXPECT_EQ(current.Displacement, 0x5555);
}

// An OFFSET( term inside brackets as pass 2 counts it and pass 3 writes it, for
// a label T at 0010h (as in a boot sector), 0300h and FFF0h.
TEST(AnalyseMemoryOperand, OffsetTermsCountTheBytesTheyWrite) {
  struct OffsetCase {
    std::string_view text;
    std::string_view pass2;            // AddressCode counted in pass 2
    std::string_view pass3[3];         // written for T at 0010h, 0300h, FFF0h
  };
  constexpr std::uint16_t kAddresses[] = {0x0010, 0x0300, 0xFFF0};
  constexpr OffsetCase kCases[] = {
      {"[OFFSET(T)]", "06", {"06 10 00", "06 00 03", "06 F0 FF"}},
      {"WORD [OFFSET(T)+12]", "06", {"06 22 00", "06 12 03", "06 02 00"}},
      {"BYTE [OFFSET(T)-1]", "06", {"06 0F 00", "06 FF 02", "06 EF FF"}},
      {"[OFFSET(T)+SI]", "84", {"84 10 00", "84 00 03", "84 F0 FF"}},
      {"BYTE [OFFSET(T)+DI]", "85", {"85 10 00", "85 00 03", "85 F0 FF"}},
      {"[OFFSET(T)+BP]", "86", {"86 10 00", "86 00 03", "86 F0 FF"}},
      {"[OFFSET(T)+BX]", "87", {"87 10 00", "87 00 03", "87 F0 FF"}},
      {"[OFFSET(T)+BX+SI]", "80", {"80 10 00", "80 00 03", "80 F0 FF"}},
      {"WORD [OFFSET(T)+BP+DI]", "83", {"83 10 00", "83 00 03", "83 F0 FF"}},
      // A term after the registers holds the label's address too.
      {"[BX+OFFSET(T)]", "87", {"87 10 00", "87 00 03", "87 F0 FF"}},
      {"[SI+OFFSET(T)+BX]", "80", {"80 10 00", "80 00 03", "80 F0 FF"}},
      {"WORD [BP+DI+OFFSET(T)]", "83", {"83 10 00", "83 00 03", "83 F0 FF"}},
      // Expressions over the address: still 16 bits, whatever they come to.
      {"[OFFSET(T)+4+SI]", "84", {"84 14 00", "84 04 03", "84 F4 FF"}},
      {"[OFFSET(T)+SI+4]", "84", {"84 14 00", "84 04 03", "84 F4 FF"}},
      {"BYTE [OFFSET(T)+BX+4]", "87", {"87 14 00", "87 04 03", "87 F4 FF"}},
      {"[BX+OFFSET(T)-OFFSET(T)]", "87", {"87 00 00", "87 00 00", "87 00 00"}},
      {"[BX+OFFSET(T)*2]", "87", {"87 20 00", "87 00 06", "87 E0 FF"}},
      {"[OFFSET(T)/2]", "06", {"06 08 00", "06 80 01", "06 F8 7F"}},
      {"[OFFSET(T) + 1]", "06", {"06 11 00", "06 01 03", "06 F1 FF"}},
  };
  for (const OffsetCase& c : kCases) {
    for (int a = 0; a < 3; ++a) {
      SCOPED_TRACE(std::string(c.text) + " with T at " + HexWord(kAddresses[a]));
      ResetAssemblyState();
      int t = state.Labels.Append("T", LabelKind::ByteData, "");
      state.Labels[static_cast<std::size_t>(t)].address = kAddresses[a];
      current.Class = InstructionClass::TwoOperand;

      state.Pass = 2;
      std::string operand(c.text);
      MarkLabelReference(operand);
      std::uint8_t address_code = 0;
      AnalyseMemoryOperand(operand, address_code);
      std::uint16_t counted = 0;
      DisplacementLength(address_code, counted);
      EXPECT_EQ(HexByte(address_code), c.pass2);

      state.Pass = 3;
      operand = c.text;
      ResolveLabelReference(operand);
      std::string written = AddressBytes(operand);
      EXPECT_EQ(written, c.pass3[a]);
      // The AddressCode and the displacement bytes: "84 10 00" is three bytes.
      EXPECT_EQ(counted + 1u, (written.size() + 1) / 3) << "pass 2 counted " << counted;
    }
  }
}

TEST(AnalyseMemoryOperand, OffsetTermsThatStop) {
  struct StopCase {
    std::string_view text;
    std::string_view pass2;  // "" when pass 2 lets it through
    std::string_view pass3;
  };
  constexpr StopCase kCases[] = {
      // After the ")" stands an operator.
      {"[OFFSET(T) 2]", "Only an operator may follow OFFSET(NAME): [OFFSET(T) 2]",
       "Only an operator may follow OFFSET(NAME): [OFFSET(T) 2]"},
      {"[BX+OFFSET(T)2]", "Only an operator may follow OFFSET(NAME): [BX+OFFSET(T)2]",
       "Only an operator may follow OFFSET(NAME): [BX+OFFSET(T)2]"},
      {"[OFFSET(E)+SI]", "", "Undefined label"},
      {"[BX+OFFSET(E)]", "", "Undefined label"},
      {"[BX+OFFSET(NONE)]", "", "Undefined label"},
      {"[BX+OFFSET(T]", "Missing close bracket", "Missing close bracket"},
      {"[OFFSET(T)+SI", "Memory operand not in brackets: [OFFSET(T)+SI",
       "Memory operand not in brackets: [OFFSET(T)+SI"},
      {"WORD [BX+OFFSET(T)", "Memory operand not in brackets: WORD [BX+OFFSET(T)",
       "Memory operand not in brackets: WORD [BX+OFFSET(T)"},
  };
  for (const StopCase& c : kCases) {
    SCOPED_TRACE(c.text);
    for (int pass : {2, 3}) {
      ResetAssemblyState();
      int t = state.Labels.Append("T", LabelKind::ByteData, "");
      state.Labels[static_cast<std::size_t>(t)].address = 0x0200;
      state.Labels.Append("E", LabelKind::EquateLabel, "5");
      current.Class = InstructionClass::TwoOperand;
      state.Pass = pass;
      std::string message;
      try {
        std::string operand(c.text);
        if (pass == 2) MarkLabelReference(operand);
        if (pass == 3) ResolveLabelReference(operand);
        std::uint8_t address_code = 0;
        AnalyseMemoryOperand(operand, address_code);
        if (pass == 3) {
          EmitDisplacement(address_code,
                           address_code == 6 ? DirectAddress(operand) : current.Displacement);
        }
      } catch (const AssemblyError& error) {
        message = error.message;
      }
      EXPECT_EQ(message, pass == 2 ? c.pass2 : c.pass3) << "pass " << pass;
    }
  }
}

TEST(DisplacementLength, BytesOfEachAddressCode) {
  struct LengthCase {
    std::uint8_t address_code;
    std::uint16_t bytes;
  };
  constexpr LengthCase kCases[] = {
      {0x00, 0}, {0x05, 0}, {0x06, 2}, {0x07, 0}, {0x40, 1}, {0x46, 1},
      {0x47, 1}, {0x7F, 1}, {0x80, 2}, {0x86, 2}, {0x87, 2}, {0xFF, 2},
  };
  for (const LengthCase& c : kCases) {
    SCOPED_TRACE(HexByte(c.address_code));
    std::uint16_t length = 3;  // added to what the caller has counted
    DisplacementLength(c.address_code, length);
    EXPECT_EQ(length, 3 + c.bytes);
  }
}

TEST(EmitDisplacement, BytesOfEachAddressCode) {
  struct EmitCase {
    std::uint8_t address_code;
    std::string_view text;
    std::uint16_t displacement;
    std::string_view bytes;
  };
  constexpr EmitCase kCases[] = {
      {0x06, "[1234]", 0x5555, "34 12"},     {0x06, "WORD [ABCD]", 0, "CD AB"},
      {0x06, "BYTE [-2]", 0, "FE FF"},       {0x46, "[BP+12]", 0x0012, "12"},
      {0x47, "[BX-1]", 0x00FF, "FF"},        {0x86, "[BP+1234]", 0x1234, "34 12"},
      {0x80, "[BX+SI+FF7F]", 0xFF7F, "7F FF"}, {0x07, "[BX]", 0x1234, ""},
      {0x00, "[BX+SI]", 0x1234, ""},
  };
  for (const EmitCase& c : kCases) {
    SCOPED_TRACE(c.text);
    ResetAssemblyState();
    StartEmission();
    EmitDisplacement(c.address_code,
                     c.address_code == 6 ? DirectAddress(c.text) : c.displacement);
    EXPECT_EQ(EmittedBytes(), c.bytes);
  }
}

// Every addressing form through the whole assembler, in MOV both ways with a
// word and a byte register. The bytes were confirmed once with a disassembler.
class MemoryForms : public AssemblerTest {};

TEST_F(MemoryForms, MovInBothDirections) {
  struct FormCase {
    std::string_view form;
    std::string_view load_dx;   // MOV DX,form
    std::string_view store_di;  // MOV form,DI
    std::string_view load_bh;   // MOV BH,form
    std::string_view store_cl;  // MOV form,CL
  };
  constexpr FormCase kForms[] = {
      // mod 00: no displacement; r/m 6 is the direct address
      {"[BX+SI]", "8B 10", "89 38", "8A 38", "88 08"},
      {"[BX+DI]", "8B 11", "89 39", "8A 39", "88 09"},
      {"[BP+SI]", "8B 12", "89 3A", "8A 3A", "88 0A"},
      {"[BP+DI]", "8B 13", "89 3B", "8A 3B", "88 0B"},
      {"[SI]", "8B 14", "89 3C", "8A 3C", "88 0C"},
      {"[DI]", "8B 15", "89 3D", "8A 3D", "88 0D"},
      {"[1234]", "8B 16 34 12", "89 3E 34 12", "8A 3E 34 12", "88 0E 34 12"},
      {"[BX]", "8B 17", "89 3F", "8A 3F", "88 0F"},
      // mod 01: an 8-bit displacement
      {"[BX+SI+12]", "8B 50 12", "89 78 12", "8A 78 12", "88 48 12"},
      {"[BX+DI+7F]", "8B 51 7F", "89 79 7F", "8A 79 7F", "88 49 7F"},
      {"[BP+SI+1]", "8B 52 01", "89 7A 01", "8A 7A 01", "88 4A 01"},
      {"[BP+DI+12]", "8B 53 12", "89 7B 12", "8A 7B 12", "88 4B 12"},
      {"[SI+12]", "8B 54 12", "89 7C 12", "8A 7C 12", "88 4C 12"},
      {"[DI+12]", "8B 55 12", "89 7D 12", "8A 7D 12", "88 4D 12"},
      {"[BP+12]", "8B 56 12", "89 7E 12", "8A 7E 12", "88 4E 12"},
      {"[BX+12]", "8B 57 12", "89 7F 12", "8A 7F 12", "88 4F 12"},
      // mod 10: a 16-bit displacement
      {"[BX+SI+1234]", "8B 90 34 12", "89 B8 34 12", "8A B8 34 12", "88 88 34 12"},
      {"[BX+DI+80]", "8B 91 80 00", "89 B9 80 00", "8A B9 80 00", "88 89 80 00"},
      {"[BP+SI+1234]", "8B 92 34 12", "89 BA 34 12", "8A BA 34 12", "88 8A 34 12"},
      {"[BP+DI+1234]", "8B 93 34 12", "89 BB 34 12", "8A BB 34 12", "88 8B 34 12"},
      {"[SI+1234]", "8B 94 34 12", "89 BC 34 12", "8A BC 34 12", "88 8C 34 12"},
      {"[DI+1234]", "8B 95 34 12", "89 BD 34 12", "8A BD 34 12", "88 8D 34 12"},
      {"[BP+1234]", "8B 96 34 12", "89 BE 34 12", "8A BE 34 12", "88 8E 34 12"},
      {"[BX+1234]", "8B 97 34 12", "89 BF 34 12", "8A BF 34 12", "88 8F 34 12"},
      // negative displacements, as a signed byte down to -80h
      {"[BX+SI-2]", "8B 50 FE", "89 78 FE", "8A 78 FE", "88 48 FE"},
      {"[BP+DI-12]", "8B 53 EE", "89 7B EE", "8A 7B EE", "88 4B EE"},
      {"[BX-1]", "8B 57 FF", "89 7F FF", "8A 7F FF", "88 4F FF"},
      {"[BP-80]", "8B 56 80", "89 7E 80", "8A 7E 80", "88 4E 80"},
      {"[DI-81]", "8B 95 7F FF", "89 BD 7F FF", "8A BD 7F FF", "88 8D 7F FF"},
      {"[SI-1234]", "8B 94 CC ED", "89 BC CC ED", "8A BC CC ED", "88 8C CC ED"},
      // [BP] is [BP+00]; direct addresses at the ends of the segment
      {"[BP]", "8B 56 00", "89 7E 00", "8A 7E 00", "88 4E 00"},
      {"[0000]", "8B 16 00 00", "89 3E 00 00", "8A 3E 00 00", "88 0E 00 00"},
      {"[FFFF]", "8B 16 FF FF", "89 3E FF FF", "8A 3E FF FF", "88 0E FF FF"},
      {"[-2]", "8B 16 FE FF", "89 3E FE FF", "8A 3E FE FF", "88 0E FE FF"},
      // the displacement first, the registers in either order
      {"[12+SI]", "8B 54 12", "89 7C 12", "8A 7C 12", "88 4C 12"},
      {"[SI+BX+4]", "8B 50 04", "89 78 04", "8A 78 04", "88 48 04"},
  };
  for (const FormCase& c : kForms) {
    const std::string form(c.form);
    SCOPED_TRACE(form);
    EXPECT_EQ(AssembleToHex("MOV DX," + form), c.load_dx);
    EXPECT_EQ(AssembleToHex("MOV " + form + ",DI"), c.store_di);
    EXPECT_EQ(AssembleToHex("MOV BH," + form), c.load_bh);
    EXPECT_EQ(AssembleToHex("MOV " + form + ",CL"), c.store_cl);
  }
}

// Each statement's bytes are counted in pass 2 and written in pass 3: HERE
// lands at 0126h and T at 0128h, just after the bytes that stand before them.
TEST_F(MemoryForms, PassesTwoAndThreeAgree) {
  const std::string hex = AssembleToHex(
      "START: MOV AX,[BX+SI]\n"         // 8B 00
      " MOV AX,[BP]\n"                  // 8B 46 00
      " MOV [BX+12],DX\n"               // 89 57 12
      " MOV CL,[DI+1234]\n"             // 8A 8D 34 12
      " MOV AL,[BX-1]\n"                // 8A 47 FF
      " MOV AX,[BX+AUDIO]\n"            // 8B 47 10
      " MOV AX,[OFFSET(T)+SI]\n"        // 8B 84 lo hi
      " MOV [BX+OFFSET(T)],AL\n"        // 88 87 lo hi
      " MOV AX,[OFFSET(T)+BX+SI]\n"     // 8B 80 lo hi
      " MOV AX,WORD [OFFSET(T)]\n"      // 8B 06 lo hi
      " MOV AL,T\n"                     // 8A 06 lo hi
      "HERE: DW OFFSET(HERE)\n"
      "T DB 0\n"
      "AUDIO EQU 10\n");
  EXPECT_EQ(hex,
            "8B 00 8B 46 00 89 57 12 8A 8D 34 12 8A 47 FF 8B 47 10 "
            "8B 84 28 01 88 87 28 01 8B 80 28 01 8B 06 28 01 8A 06 28 01 "
            "26 01 00");
}

// In a boot sector the labels lie below 0080h: an OFFSET( term with a register
// still takes two bytes, as pass 2 counted, so HERE is 0046h and T 0048h.
TEST_F(MemoryForms, LowAddressesInABootSector) {
  WriteFile("a.img", BootImage('\0', 512));  // code from 003Eh on
  RunResult result = Assemble(
      " MOV AX,[OFFSET(T)+SI]\n"
      " MOV [BX+OFFSET(T)],AL\n"
      "HERE: DW OFFSET(HERE)\n"
      "T DB 7\n",
      "B:A");
  ASSERT_EQ(result.exit_code, 0) << result.console;
  const std::string sector = ReadFile("a.img");
  const std::vector<std::uint8_t> code(sector.begin() + 0x3E, sector.begin() + 0x3E + 11);
  EXPECT_EQ(ToHex(code), "8B 84 48 00 88 87 48 00 46 00 07");
}

// Malformed memory operands stop in pass 2 when the source has labels, and in
// pass 3 when it has none (pass 2 does not size it then).
TEST_F(MemoryForms, MalformedOperandsStopInBothPasses) {
  struct ErrorCase {
    std::string_view source;
    std::string_view message;
  };
  constexpr ErrorCase kCases[] = {
      {"MOV AX,[1234", "Memory operand not in brackets: [1234"},
      {"MOV AX,[BX+12", "Memory operand not in brackets: [BX+12"},
      {"MOV AX,[BX", "Memory operand not in brackets: [BX"},
      {"MOV AX,[BX+0080", "Memory operand not in brackets: [BX+0080"},
      {"MOV BYTE  [BX],AL", "Memory operand not in brackets: BYTE  [BX]"},
      {"INC WORD 5", "Memory operand not in brackets: WORD 5"},
      {"MOV AX,[BX+]", "Missing number in address: [BX+]"},
      {"MOV AX,[BX+BP]", "Registers cannot be combined in address: [BX+BP]"},
      {"MOV AX,[SI+DI]", "Registers cannot be combined in address: [SI+DI]"},
      {"MOV AX,[BX+SI+DI]", "To many identifiers in adress"},
  };
  for (const ErrorCase& c : kCases) {
    SCOPED_TRACE(c.source);
    RunResult unlabelled = Assemble(std::string(c.source) + "\n");
    EXPECT_EQ(ErrorMessageIn(unlabelled.console), c.message);
    EXPECT_NE(unlabelled.console.find("Assembling: "), std::string::npos);

    RunResult labelled = Assemble("L: " + std::string(c.source) + "\n");
    EXPECT_EQ(ErrorMessageIn(labelled.console), c.message);
    EXPECT_EQ(labelled.console.find("Assembling: "), std::string::npos) << "not stopped in pass 2";
  }
}

}  // namespace
}  // namespace kestral::testing
