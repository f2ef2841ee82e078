// Jumps and calls, RET and INT. A target that names a code label becomes the
// label's address; while the address, as a text, names a label defined later
// than the one just taken, it is replaced again, so a chain of such names ends
// where it would in list order.
#include "encoder/transfers.h"

#include <string>

#include "assembly_state.h"
#include "driver/emission.h"
#include "driver/error_report.h"
#include "operands/hex_numbers.h"
#include "operands/memory_operands.h"
#include "operands/operand_kinds.h"
#include "source/tables.h"

namespace kestral {
namespace {

// Replaces a code label's name in the first operand by its address.
void LookUpCodeLabel() {
  std::string& target = state.Fields.FirstOperand;
  int after = -1;
  for (const LabelEntry* entry = state.Labels.Lookup(target);
       entry != nullptr && state.Labels.Position(*entry) > after;
       entry = state.Labels.Lookup(target)) {
    if (entry->kind != LabelKind::CodeLabel) ReportError("Wrong usage of label");
    after = state.Labels.Position(*entry);
    target = HexWord(entry->address);
  }
}

// CALLF and JMPF: a code label becomes its address, any other label "[address]".
void LookUpFarLabel() {
  std::string& target = state.Fields.FirstOperand;
  int after = -1;
  for (const LabelEntry* entry = state.Labels.Lookup(target);
       entry != nullptr && state.Labels.Position(*entry) > after;
       entry = state.Labels.Lookup(target)) {
    after = state.Labels.Position(*entry);
    target = HexWord(entry->address);
    if (entry->kind != LabelKind::CodeLabel) target.insert(0, 1, '[').push_back(']');
  }
}

}  // namespace

void CheckFarTarget() {
  std::string_view target = state.Fields.FirstOperand;
  if (IsMemoryKind(state.FirstKind)) {
    if (!IsBracketed(target)) {
      ReportError("Memory operand not in brackets: " + std::string(target));
    }
  } else if (target.size() < 2 || target.find(':', 1) == std::string_view::npos) {
    ReportError("Far target must read SEGMENT:OFFSET");
  }
}

void EncodeNearTransfer() {
  LookUpCodeLabel();
  // CALL -> E8, JMP -> E9, then target minus the address of the next instruction
  EmitByte(state.Fields.Mnemonic == "CALL" ? 0xE8 : 0xE9);
  std::uint16_t target = ParseHexValue(state.Fields.FirstOperand);
  EmitWord(static_cast<std::uint16_t>(target - state.LocationCounter - 2));
}

void EncodeFarTransfer() {
  const bool call = state.Fields.Mnemonic == "CALLF";
  const bool memory = IsMemoryKind(state.FirstKind);  // the kind from before the lookup
  LookUpFarLabel();
  CheckFarTarget();
  std::string_view target = state.Fields.FirstOperand;
  if (memory) {
    // Through a word at a direct address: CALLF -> FF 16, JMPF -> FF 26, address.
    EmitWord(call ? 0x16FF : 0x26FF);
    target = StripSizeWord(target);
    EmitWord(ParseHexValue(target.substr(1, target.size() - 2)));
    return;
  }
  // Direct: CALLF -> 9A, JMPF -> EA, then the offset and the segment.
  EmitByte(call ? 0x9A : 0xEA);
  std::size_t colon = target.find(':', 1);
  EmitWord(ParseHexValue(target.substr(colon + 1)));
  EmitWord(ParseHexValue(target.substr(0, colon)));
}

void EncodeShortJump() {
  LookUpCodeLabel();
  if (const WordByteRow* row = FindRow(ShortJumpTable, state.Fields.Mnemonic, state.MnemonicRow))
    EmitByte(row->Byte);
  // A short jump reaches -128 to +127 bytes from the next instruction.
  auto distance = static_cast<std::int16_t>(static_cast<std::uint16_t>(
      ParseHexValue(state.Fields.FirstOperand) - (state.LocationCounter + 1)));
  if (distance < -128 || distance > 127) ReportError("JUMP to far");
  EmitByte(static_cast<std::uint8_t>(distance & 0xFF));
}

void EncodeReturn() {
  if (state.Fields.FirstOperand.empty()) {
    EmitByte(0xC3);  // RET -> C3
    return;
  }
  EmitByte(0xC2);  // RET n -> C2, iw
  EmitWord(ParseHexValue(state.Fields.FirstOperand));
}

void EncodeInterrupt() {
  EmitByte(0xCD);  // INT n -> CD, ib (also for 3)
  EmitByte(static_cast<std::uint8_t>(ParseHexValue(state.Fields.FirstOperand) & 0xFF));
}

}  // namespace kestral
