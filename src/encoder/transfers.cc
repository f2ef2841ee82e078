// Jumps and calls, RET and INT. Pass 2 sees a code label's name as the target,
// pass 3 its address (labels/operand_rewrites.h): a name or an address is a
// direct target in either pass, so both choose the same form; a word register
// or a word in memory is the target of an indirect CALL or JMP.
#include "encoder/transfers.h"

#include <string>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/tables.h"
#include "core/warnings.h"
#include "operands/memory_operands.h"
#include "operands/operand_kinds.h"
#include "source/line_reader.h"

namespace kestral {
namespace {

// The far transfer through memory reads the target at a direct address: a
// register inside the brackets ([DI], [BX+SI+4]) has no form here.
void RefuseRegisterAddress() {
  const std::string_view target = current.Fields.FirstOperand;
  const std::string_view inner = StripSizeWord(target);
  std::size_t start = 1;
  for (std::size_t at = 1; at < inner.size(); ++at) {
    if (inner[at] != '+' && inner[at] != '-' && inner[at] != ']') continue;
    const std::string_view term = inner.substr(start, at - start);
    if (FindWord(WordRegisterNames, term) >= 0 || FindWord(ByteRegisterNames, term) >= 0 ||
        FindWord(SegmentRegisterNames, term) >= 0) {
      ReportError("Far transfer through memory takes a direct address: " + std::string(target));
    }
    start = at + 1;
  }
}

// A CALLF or JMPF operand must fit one of its forms: memory operands must be
// bracketed, direct targets must read SEGMENT:OFFSET.
void CheckFarTarget() {
  std::string_view target = current.Fields.FirstOperand;
  if (IsMemoryKind(current.FirstKind)) {
    if (!IsBracketed(target)) {
      ReportError("Memory operand not in brackets: " + std::string(target));
    }
  } else if (target.size() < 2 || target.find(':', 1) == std::string_view::npos) {
    ReportError("Far target must read SEGMENT:OFFSET");
  }
}

// True when the target of CALL or JMP is one of `names` and no label's name: a
// register's name that is a label's name means the label, as everywhere. Pass 2
// sees the name; pass 3 the label's address that replaced it.
template <std::size_t N>
bool IsRegisterTarget(const std::string_view (&names)[N]) {
  const std::string_view target = current.Fields.FirstOperand;
  return FindWord(names, target) >= 0 && state.Labels.Lookup(target) == nullptr;
}

// FF 16 and FF 26 go through the word at the address, whatever size the memory
// operand names, where CALL and JMP refuse a byte; a byte there is likely a mistake.
void WarnFarThroughByte() {
  Warn("CALLF and JMPF through memory go through a word, not a byte: " +
       std::string(current.Fields.FirstOperand));
}

}  // namespace

Form SelectNearTransfer() {
  RefuseOperandsPast(1);
  const bool call = current.Fields.Mnemonic == "CALL";
  const std::string_view target = current.Fields.FirstOperand;
  const OperandKind kind = current.FirstKind;
  if (kind == OperandKind::ByteMemory || IsRegisterTarget(ByteRegisterNames)) {
    ReportError("A jump or call goes through a word, not a byte");
  }
  const int reg = call ? 2 : 4;
  // CALL reg16 -> FF D0+reg, JMP reg16 -> FF E0+reg: to the address in the register
  if (IsRegisterTarget(WordRegisterNames)) {
    return RegisterForm(0xFF, RegisterModRM(reg, WordRegisterNumber(target)));
  }
  // CALL mem -> FF /2, JMP mem -> FF /4, AddressCode + 8*reg, displacement: to
  // the word in memory. A bracketed operand without a size word is that word.
  if (kind == OperandKind::WordMemory || BeginsWith(target, "[")) {
    return MemoryForm(0xFF, Operand::kFirst, reg);
  }
  // CALL -> E8, JMP -> E9, then target minus the address of the next instruction
  return WithTail(OpcodeForm(call ? 0xE8 : 0xE9), Tail::kNearDistance, Operand::kFirst);
}

Form SelectFarTransfer() {
  const bool call = current.Fields.Mnemonic == "CALLF";
  RefuseOperandsPast(1);
  // Through a far pointer in memory, its offset and then its segment, when the
  // brackets have no size word: CALLF -> FF /3, JMPF -> FF /5, AddressCode +
  // 8*reg, displacement. With WORD the memory form is the near one below.
  if (current.FirstKind == OperandKind::Immediate && BeginsWith(current.Fields.FirstOperand, "[")) {
    return MemoryForm(0xFF, Operand::kFirst, call ? 3 : 5);
  }
  CheckFarTarget();
  if (IsMemoryKind(current.FirstKind)) {  // in pass 3 the kind from before the lookup
    RefuseRegisterAddress();
    if (current.FirstKind == OperandKind::ByteMemory) WarnFarThroughByte();
    // Through a word at a direct address: CALLF -> FF 16, JMPF -> FF 26, address.
    Form form = OpcodeForm(0xFF, call ? 0x16 : 0x26);
    form.opcode_word = true;
    return WithTail(form, Tail::kDirectAddress, Operand::kFirst);
  }
  // Direct: CALLF -> 9A, JMPF -> EA, then the offset and the segment.
  return WithTail(OpcodeForm(call ? 0x9A : 0xEA), Tail::kFarPointer, Operand::kFirst);
}

Form SelectShortJump() {
  RefuseOperandsPast(1);
  // The opcode, then the distance from the next instruction in a byte.
  const WordByteRow* row = FindRow(ShortJumpTable, current.Fields.Mnemonic, current.MnemonicRow);
  return WithTail(row != nullptr ? OpcodeForm(row->Byte) : Form{}, Tail::kShortDistance,
                  Operand::kFirst);
}

Form SelectReturn() {
  RefuseOperandsPast(1);
  // The far return is the near one's opcode + 8.
  const std::uint8_t far = current.Fields.Mnemonic == "RETF" ? 0x08 : 0x00;
  // RET -> C3, RETF -> CB
  if (current.Fields.FirstOperand.empty()) return OpcodeForm(static_cast<std::uint8_t>(0xC3 + far));
  // RET n -> C2, iw; RETF n -> CA, iw
  return WithTail(OpcodeForm(static_cast<std::uint8_t>(0xC2 + far)), Tail::kWord, Operand::kFirst);
}

Form SelectInterrupt() {
  RefuseOperandsPast(1);
  // INT n -> CD, ib (also for 3)
  return WithTail(OpcodeForm(0xCD), Tail::kByte, Operand::kFirst);
}

}  // namespace kestral
