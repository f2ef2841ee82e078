// One switch over the classes, a case per class and no default, so that a new
// class cannot be left without a form. Both passes select the same form: pass 2
// counts it, pass 3 writes its bytes.
#include "encoder/encode_instruction.h"

#include "core/assembly_state.h"
#include "core/errors.h"
#include "encoder/data_directives.h"
#include "encoder/fixed_forms.h"
#include "encoder/groups.h"
#include "encoder/transfers.h"
#include "encoder/two_operand.h"
#include "output/code_target.h"

namespace kestral {

Form SelectForm() {
  switch (current.Class) {
    case InstructionClass::AsciiAdjust: return SelectAsciiAdjust();
    case InstructionClass::TwoOperand: return SelectTwoOperand();
    case InstructionClass::NearTransfer: return SelectNearTransfer();
    case InstructionClass::FarTransfer: return SelectFarTransfer();
    case InstructionClass::OneByte: return SelectOneByte();
    case InstructionClass::PortIO: return SelectPortIO();
    case InstructionClass::IncDec: return SelectIncDec();
    case InstructionClass::Interrupt: return SelectInterrupt();
    case InstructionClass::ShortJump: return SelectShortJump();
    case InstructionClass::DataDirective: return SelectDataDirective();
    case InstructionClass::LoadPointer: return SelectLoadPointer();
    case InstructionClass::Equate: return {};
    case InstructionClass::UnaryGroup: return SelectUnaryGroup();
    case InstructionClass::StackOp: return SelectStackOp();
    case InstructionClass::Return: return SelectReturn();
    case InstructionClass::Shift: return SelectShift();
    case InstructionClass::Exchange: return SelectExchange();
  }
  return {};
}

void InstructionLength(LabelUse first, LabelUse second, StatementCode* code) {
  const Form form = SelectForm();
  std::uint8_t address_code = 0;
  const std::uint16_t length = FormLength(form, &address_code);
  if (length == 0 && current.Class != InstructionClass::Equate) {
    // Pass 3 runs a form's check before its bytes (LDS, LES, LEA refuse their
    // destination, PUSH and POP a byte register): the same message here, so
    // that a label before the line changes nothing.
    if (form.check != nullptr) form.check();
    ReportError("Illigal combination");
  }
  CountCodeBytes(length);
  if (code != nullptr) SettleForm(form, address_code, first, second, *code);
  state.LocationCounter = static_cast<std::uint16_t>(state.LocationCounter + length);
}

void EncodeInstruction() {
  const std::uint64_t emitted = state.BytesEmitted;
  EmitForm(SelectForm());
  if (current.Class != InstructionClass::Equate && state.BytesEmitted == emitted) {
    ReportError("Can't create code");
  }
}

}  // namespace kestral
