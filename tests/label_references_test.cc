// Operands that name labels, rewritten as pass 2 (placeholders) and pass 3
// (addresses) see them, with the texts that pass through unchanged and the
// stops of both passes.
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/assembly_state.h"
#include "driver/error_report.h"
#include "labels/label_passes.h"
#include "labels/operand_rewrites.h"

namespace kestral {
namespace {

using C = InstructionClass;

// What a rewrite gives: the new text, or "error: " and the message.
template <typename Rewrite>
std::string Rewritten(std::string operand, Rewrite rewrite) {
  try {
    rewrite(operand);
  } catch (const AssemblyError& error) {
    return "error: " + error.message;
  }
  return operand;
}

void AddLabel(std::string_view name, LabelKind kind, std::uint16_t address,
              std::string_view equate = "") {
  int at = state.Labels.Append(name, kind, equate);
  state.Labels[static_cast<std::size_t>(at)].address = address;
}

// COUNT DW at 0123h, BUF DB at 0200h, START a code label at 0150h, E EQU 5
// and LOW DB at 000Ah, as in a boot sector.
void DefineLabels() {
  AddLabel("COUNT", LabelKind::WordData, 0x0123);
  AddLabel("BUF", LabelKind::ByteData, 0x0200);
  AddLabel("START", LabelKind::CodeLabel, 0x0150);
  AddLabel("E", LabelKind::EquateLabel, 0, "5");
  AddLabel("LOW", LabelKind::ByteData, 0x000A);
}

struct Case {
  C instruction_class;
  std::string_view operand;
  std::string_view result;  // or "error: " and the message
};

TEST(MarkLabelReference, PlaceholdersOfPassTwo) {
  constexpr Case kCases[] = {
      {C::TwoOperand, "COUNT", "WORD [FFFF]"},
      {C::TwoOperand, "BUF", "BYTE [FFFF]"},
      {C::TwoOperand, "OFFSET(BUF)", "FFFF"},
      {C::TwoOperand, "OFFSET(BUF)+10", "FFFF"},
      // What follows the ")" is an operator, or nothing.
      {C::TwoOperand, "OFFSET(BUF)/2", "FFFF"},
      {C::TwoOperand, "OFFSET(BUF) 5",
       "error: Only an operator may follow OFFSET(NAME): OFFSET(BUF) 5"},
      {C::TwoOperand, "OFFSET(START)", "FFFF"},
      // Pass 2 does not look the name up.
      {C::TwoOperand, "OFFSET(NONAME)", "FFFF"},
      // Not the whole operand, or inside explicit brackets: left as written.
      {C::TwoOperand, "COUNT ", "COUNT "},
      {C::TwoOperand, " COUNT", " COUNT"},
      {C::TwoOperand, "[BUF]", "[BUF]"},
      {C::TwoOperand, "BYTE [BUF]", "BYTE [BUF]"},
      {C::TwoOperand, "[OFFSET(BUF)+SI]", "[OFFSET(BUF)+SI]"},
      {C::TwoOperand, "COUNTER", "COUNTER"},
      {C::TwoOperand, "", ""},
      // Code labels and equates belong to jumps and calls only.
      {C::TwoOperand, "START", "error: \aWrong usage of label"},
      {C::TwoOperand, "E", "error: \aWrong usage of label"},
      {C::DataDirective, "START", "error: \aWrong usage of label"},
      {C::StackOp, "START", "error: \aWrong usage of label"},
      {C::ShortJump, "START", "START"},
      {C::NearTransfer, "START", "START"},
      {C::FarTransfer, "START", "START"},
      {C::ShortJump, "COUNT", "WORD [FFFF]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.operand);
    ResetAssemblyState();
    state.Pass = 2;
    DefineLabels();
    current.Class = c.instruction_class;
    EXPECT_EQ(Rewritten(std::string(c.operand), MarkLabelReference), c.result);
  }
}

TEST(MarkLabelReference, CountOfDsMustBeKnown) {
  ResetAssemblyState();
  DefineLabels();
  current.Class = C::DataDirective;
  current.Fields.Mnemonic = "DS";
  EXPECT_EQ(Rewritten("OFFSET(BUF)", MarkLabelReference),
            "error: DS count cannot be an OFFSET( term");
}

TEST(MarkLabelReference, ALabelNamedLikeARegisterCapturesIt) {
  ResetAssemblyState();
  AddLabel("AX", LabelKind::WordData, 0x0300);
  AddLabel("BX", LabelKind::CodeLabel, 0x0310);
  current.Class = C::TwoOperand;
  EXPECT_EQ(Rewritten("AX", MarkLabelReference), "WORD [FFFF]");
  EXPECT_EQ(Rewritten("BX", MarkLabelReference), "error: \aWrong usage of label");
  EXPECT_EQ(Rewritten("[BX]", MarkLabelReference), "[BX]");
  EXPECT_EQ(Rewritten("AX", ResolveLabelReference), "WORD [0300]");
}

TEST(ResolveLabelReference, AddressesOfPassThree) {
  constexpr Case kCases[] = {
      {C::TwoOperand, "COUNT", "WORD [0123]"},
      {C::TwoOperand, "BUF", "BYTE [0200]"},
      {C::TwoOperand, "LOW", "BYTE [000A]"},
      {C::TwoOperand, "START", "START"},
      {C::NearTransfer, "START", "START"},
      {C::TwoOperand, "OFFSET(BUF)", "0200"},
      {C::TwoOperand, "OFFSET(LOW)", "000A"},
      {C::TwoOperand, "OFFSET(START)", "0150"},
      {C::TwoOperand, "OFFSET(COUNT)", "0123"},
      // The tail: a number added or taken off in 16 bits, a register kept, the rest refused.
      {C::TwoOperand, "OFFSET(BUF)+10", "0210"},
      {C::TwoOperand, "OFFSET(BUF)-1", "01FF"},
      {C::TwoOperand, "OFFSET(BUF)+E", "0205"},
      {C::TwoOperand, "OFFSET(BUF)-E", "01FB"},
      {C::TwoOperand, "OFFSET(BUF)+FF00", "0100"},
      {C::TwoOperand, "OFFSET(BUF)-0201", "FFFF"},
      {C::TwoOperand, "OFFSET(BUF)+-1", "01FF"},
      {C::TwoOperand, "OFFSET(BUF)+", "0200"},
      // Any other tail is an expression, read whole where its value is taken.
      {C::TwoOperand, "OFFSET(BUF)/2", "OFFSET(BUF)/2"},
      {C::TwoOperand, "OFFSET(BUF)*2", "OFFSET(BUF)*2"},
      {C::TwoOperand, "[OFFSET(BUF) 7]", "[OFFSET(BUF) 7]"},
      {C::TwoOperand, "OFFSET(BUF)+SI", "0200+SI"},
      // The bracket forms come off and go back on.
      {C::TwoOperand, "[OFFSET(BUF)]", "[0200]"},
      {C::TwoOperand, "[OFFSET(BUF)+10]", "[0210]"},
      {C::TwoOperand, "[OFFSET(BUF)+SI]", "[0200+SI]"},
      // With a number beside the registers: the expression reader's, as written.
      {C::TwoOperand, "[OFFSET(BUF)+SI+4]", "[OFFSET(BUF)+SI+4]"},
      {C::TwoOperand, "[OFFSET(LOW)+BX+SI]", "[000A+BX+SI]"},
      {C::TwoOperand, "BYTE [OFFSET(BUF)+BX+4]", "BYTE [OFFSET(BUF)+BX+4]"},
      {C::TwoOperand, "WORD [OFFSET(COUNT)+DI]", "WORD [0123+DI]"},
      {C::TwoOperand, "WORD [OFFSET(BUF)-2]", "WORD [01FE]"},
      // Only a leading OFFSET( is resolved here; a later one is the memory
      // analysis's, and a name inside brackets is not looked up.
      {C::TwoOperand, "[BX+OFFSET(BUF)]", "[BX+OFFSET(BUF)]"},
      {C::TwoOperand, "[BUF]", "[BUF]"},
      {C::TwoOperand, "BYTE [BUF]", "BYTE [BUF]"},
      {C::TwoOperand, "4+OFFSET(BUF)", "4+OFFSET(BUF)"},
      {C::TwoOperand, "COUNT ", "COUNT "},
      // Not bracketed: left for the memory analysis to reject.
      {C::TwoOperand, "[OFFSET(BUF)+SI", "[OFFSET(BUF)+SI"},
      {C::TwoOperand, "OFFSET(BUF", "error: Missing close bracket"},
      {C::TwoOperand, "OFFSET()", "error: Missing close bracket"},
      {C::TwoOperand, "OFFSET(", "error: Missing close bracket"},
      {C::TwoOperand, "[OFFSET(BUF]", "error: Missing close bracket"},
      {C::TwoOperand, "OFFSET(NONAME)", "error: Undefined label"},
      {C::TwoOperand, "OFFSET(BUF )", "error: Undefined label"},
      // An equate has no address.
      {C::TwoOperand, "OFFSET(E)", "error: Undefined label"},
      // A longer tail is an expression, left for the memory analysis or the
      // expression reader.
      {C::TwoOperand, "[OFFSET(BUF)+4+SI]", "[OFFSET(BUF)+4+SI]"},
      {C::TwoOperand, "OFFSET(BUF)+XYZ", "OFFSET(BUF)+XYZ"},
      {C::TwoOperand, "OFFSET(BUF)-SI", "OFFSET(BUF)-SI"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.operand);
    ResetAssemblyState();
    state.Pass = 3;
    DefineLabels();
    current.Class = c.instruction_class;
    EXPECT_EQ(Rewritten(std::string(c.operand), ResolveLabelReference), c.result);
  }
}

// DB and DW value their OFFSET( items one by one, among the others: the
// rewriting leaves their operand to them, in both passes. A data label's name
// is still rewritten, and a code label still refused.
TEST(LabelReferences, LeaveOffsetItemsOfDbAndDw) {
  for (std::string_view mnemonic : {"DB", "DW"}) {
    SCOPED_TRACE(mnemonic);
    ResetAssemblyState();
    DefineLabels();
    current.Class = C::DataDirective;
    current.Fields.Mnemonic = mnemonic;
    state.Pass = 2;
    EXPECT_EQ(Rewritten("OFFSET(BUF) 1", MarkLabelReference), "OFFSET(BUF) 1");
    EXPECT_EQ(Rewritten("COUNT", MarkLabelReference), "WORD [FFFF]");
    EXPECT_EQ(Rewritten("START", MarkLabelReference), "error: \aWrong usage of label");
    state.Pass = 3;
    EXPECT_EQ(Rewritten("OFFSET(BUF) 1", ResolveLabelReference), "OFFSET(BUF) 1");
  }
  EXPECT_EQ(OffsetItemValue("OFFSET(BUF)+2"), 0x0202);
  EXPECT_EQ(OffsetItemValue("OFFSET(COUNT)"), 0x0123);
}

TEST(ResolveLabelReference, WithoutLabels) {
  ResetAssemblyState();
  state.Pass = 3;
  current.Class = C::TwoOperand;
  EXPECT_EQ(Rewritten("OFFSET(BUF)", ResolveLabelReference), "error: Undefined label");
  EXPECT_EQ(Rewritten("BUF", ResolveLabelReference), "BUF");
  EXPECT_EQ(Rewritten("[BX+12]", ResolveLabelReference), "[BX+12]");
}

TEST(ResolveLabelReference, ResolvesOnceAndStandsByItself) {
  // PUSH and POP resolve their operand again: the second call finds nothing to do.
  ResetAssemblyState();
  state.Pass = 3;
  DefineLabels();
  current.Class = C::StackOp;
  std::string operand = "COUNT";
  ResolveLabelReference(operand);
  ResolveLabelReference(operand);
  EXPECT_EQ(operand, "WORD [0123]");
  operand = "WORD [OFFSET(BUF)+SI]";
  ResolveLabelReference(operand);
  ResolveLabelReference(operand);
  EXPECT_EQ(operand, "WORD [0200+SI]");
}

}  // namespace
}  // namespace kestral
