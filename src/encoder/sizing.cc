// Every length here is the number of bytes the encoder writes for the same
// statement: a difference would move every label after it.
#include "encoder/sizing.h"

#include "assembly_state.h"
#include "driver/error_report.h"
#include "encoder/data_directives.h"
#include "encoder/fixed_forms.h"
#include "encoder/transfers.h"
#include "operands/memory_operands.h"
#include "operands/operand_kinds.h"

namespace kestral {
namespace {

using K = OperandKind;

// `base` plus the displacement bytes of the memory operand `text`.
std::uint16_t WithDisplacement(std::uint16_t base, const std::string& text) {
  // The analysis must run first: it sets the address code from which DisplacementLength works out
  // how many bytes to add to `base`.
  std::uint8_t address_code = 0;
  AnalyseMemoryOperand(text, address_code);
  DisplacementLength(address_code, base);
  return base;
}

// Picks the length from the pair of operand kinds, in step with the forms of SelectTwoOperand:
// opcode and ModRM make 2, and an immediate adds its own size. A 0 marks a pair without a form,
// which InstructionLength turns into an error.
std::uint16_t TwoOperandLength() {
  const LineFields& f = state.Fields;
  const bool mov = f.Mnemonic == "MOV";
  const bool test = f.Mnemonic == "TEST";
  const K fk = state.FirstKind;
  const K sk = state.SecondKind;
  switch (fk) {
    case K::ByteRegister:
      if (sk == K::ByteRegister) return 2;
      if (sk == K::ByteMemory) return WithDisplacement(2, f.SecondOperand);
      if (sk == K::Immediate) {
        // MOV holds the register in the opcode (B0+reg), so there is no ModRM byte to count. TEST
        // gets no short form even for AL: F6, ModRM and ib make 3.
        if (mov) return 2;
        if (test) return 3;
        return f.FirstOperand == "AL" ? 2 : 3;
      }
      return 0;
    case K::WordRegister:
      if (sk == K::WordRegister) return 2;
      if (sk == K::WordMemory) return WithDisplacement(2, f.SecondOperand);
      if (sk == K::Immediate) {
        if (mov) return 3;
        if (test) return 4;
        // The accumulator form has no ModRM byte: ADD AX,5 is op+5 and a word, 3 bytes, while ADD
        // BX,5 is 81, ModRM and a word, 4 bytes. A small number still takes the full word.
        return f.FirstOperand == "AX" ? 3 : 4;
      }
      if (sk == K::SegmentRegister && mov) return 2;
      return 0;
    case K::ByteMemory:
      if (sk == K::ByteRegister) return WithDisplacement(2, f.FirstOperand);
      if (sk == K::Immediate) return WithDisplacement(3, f.FirstOperand);
      return 0;
    case K::WordMemory:
      if (sk == K::WordRegister) return WithDisplacement(2, f.FirstOperand);
      if (sk == K::Immediate) return WithDisplacement(4, f.FirstOperand);
      if (sk == K::SegmentRegister && mov) return WithDisplacement(2, f.FirstOperand);
      return 0;
    case K::SegmentRegister:
      if (!mov) return 0;
      if (sk == K::WordRegister) return 2;
      if (IsMemoryKind(sk)) return WithDisplacement(2, f.SecondOperand);
      return 0;  // a number, a byte register or a segment register has no form
    case K::Immediate:
      return 0;
  }
  return 0;
}

// INC/DEC, the NOT..IDIV group and the shifts: register 2 bytes (INC/DEC of a
// word register 1), memory 2 plus the displacement.
std::uint16_t SingleOperandLength(std::uint16_t word_register) {
  // A shift's count is not looked at here: 1 or CL is part of the opcode and adds no byte.
  switch (state.FirstKind) {
    case K::ByteRegister: return 2;
    case K::WordRegister: return word_register;
    case K::ByteMemory:
    case K::WordMemory: return WithDisplacement(2, state.Fields.FirstOperand);
    case K::Immediate:
    case K::SegmentRegister: return 0;
  }
  return 0;
}

std::uint16_t StackOpLength() {
  if (IsStackRegister()) return 1;
  if (!IsStackMemory()) return 0;
  std::uint8_t address_code = 0;
  AnalyseMemoryOperand(state.Fields.FirstOperand, address_code, /*wide=*/true);
  return 4;  // opcode, ModRM and a 16-bit displacement or direct address
}

}  // namespace

std::uint16_t StatementLength() {
  const LineFields& f = state.Fields;
  switch (state.Class) {
    case InstructionClass::AsciiAdjust: return 2;
    case InstructionClass::TwoOperand: return TwoOperandLength();
    case InstructionClass::NearTransfer: return 3;
    case InstructionClass::FarTransfer:
      CheckFarTarget();
      // Through memory: FF, ModRM and a 16-bit address, 4 bytes. Direct: opcode, offset and
      // segment, 1 + 2 + 2 = 5.
      return IsMemoryKind(state.FirstKind) ? 4 : 5;
    case InstructionClass::OneByte:
      RefusePrefixOperand();
      return 1;
    case InstructionClass::PortIO:
      // A port written as a number takes a byte of its own; with DX the opcode is enough. Both
      // operands are tested because IN names the port second and OUT first.
      return state.FirstKind == K::Immediate || state.SecondKind == K::Immediate ? 2 : 1;
    case InstructionClass::IncDec: return SingleOperandLength(1);
    case InstructionClass::Interrupt: return 2;
    case InstructionClass::ShortJump: return 2;
    case InstructionClass::DataDirective:
      return FormLength(SelectDataDirective());
    case InstructionClass::LoadPointer:
      return IsMemoryKind(state.SecondKind) ? WithDisplacement(2, f.SecondOperand) : 0;
    case InstructionClass::Equate: return 0;
    case InstructionClass::UnaryGroup: return SingleOperandLength(2);
    case InstructionClass::StackOp: return StackOpLength();
    case InstructionClass::Return: return f.FirstOperand.empty() ? 1 : 3;
    case InstructionClass::Shift:
      // A bare [BX] has the kind Immediate and counts as 2, matching counted_only in SelectShift;
      // SingleOperandLength would give 0 and stop here in pass 2.
      return state.FirstKind == K::Immediate ? 2 : SingleOperandLength(2);
  }
  return 0;
}

// PlaceLabel has to read the LocationCounter before this moves it, or the label would point past
// its own statement. The sum wraps at 16 bits: FFFEh + 3 gives 0001h.
void InstructionLength() {
  std::uint16_t length = StatementLength();
  if (length == 0 && state.Class != InstructionClass::Equate) ReportError("Illigal combination");
  state.LocationCounter = static_cast<std::uint16_t>(state.LocationCounter + length);
}

}  // namespace kestral
