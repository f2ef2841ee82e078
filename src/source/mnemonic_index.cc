// The classes as rows: the words of a table of rows take the table's class and
// their row; the data directives and the words of their own take a class alone.
// The sets are disjoint.
#include "source/mnemonic_index.h"

#include <span>

namespace kestral {
namespace {

// The span lets tables of different lengths share one loop; it only views the rows, which must
// outlive the index.
struct TableClass {
  std::span<const WordByteRow> rows;
  InstructionClass klass;
};

constexpr TableClass kTableClasses[] = {
    {AluTable, InstructionClass::TwoOperand},        {OneByteTable, InstructionClass::OneByte},
    {ShortJumpTable, InstructionClass::ShortJump},   {UnaryGroupTable, InstructionClass::UnaryGroup},
    {ShiftTable, InstructionClass::Shift},           {LoadPointerTable, InstructionClass::LoadPointer},
};

struct WordClass {
  std::string_view word;
  InstructionClass klass;
};

// These words get no row, so a lookup of "PUSH" gives StackOp with a null row pointer.
constexpr WordClass kWordClasses[] = {
    {"PUSH", InstructionClass::StackOp},      {"POP", InstructionClass::StackOp},
    {"RET", InstructionClass::Return},        {"RETF", InstructionClass::Return},
    {"EQU", InstructionClass::Equate},
    {"INT", InstructionClass::Interrupt},     {"CALL", InstructionClass::NearTransfer},
    {"JMP", InstructionClass::NearTransfer},  {"CALLF", InstructionClass::FarTransfer},
    {"JMPF", InstructionClass::FarTransfer},  {"INC", InstructionClass::IncDec},
    {"DEC", InstructionClass::IncDec},        {"IN", InstructionClass::PortIO},
    {"OUT", InstructionClass::PortIO},        {"AAD", InstructionClass::AsciiAdjust},
    {"AAM", InstructionClass::AsciiAdjust},   {"XCHG", InstructionClass::Exchange},
};

}  // namespace

constexpr MnemonicIndex::MnemonicIndex() {
  // At claims a free slot on a word's first use and returns that same slot later, so the loops
  // below add to this entry. A listed word that no loop classes keeps kNoClass.
  for (std::string_view word : MnemonicList) At(word).listed = true;
  for (const TableClass& table : kTableClasses) {
    for (const WordByteRow& row : table.rows) {
      MnemonicInfo& info = At(row.Word);
      info.klass = static_cast<std::uint8_t>(table.klass);
      // The index keeps the row's address, not a copy, so the loop must bind the table's own row
      // by reference.
      info.row = &row;
    }
  }
  for (std::string_view word : DataDirectiveNames) {
    At(word).klass = static_cast<std::uint8_t>(InstructionClass::DataDirective);
  }
  // A word also in a table would have its class replaced here but keep the old row, hence the need
  // for disjoint sets.
  for (const WordClass& word : kWordClasses) {
    At(word.word).klass = static_cast<std::uint8_t>(word.klass);
  }
}

// The header's extern declaration gives this constant external linkage, so other sources can link
// to it.
constexpr MnemonicIndex kMnemonics;

}  // namespace kestral
