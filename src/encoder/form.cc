// Both uses of a form walk its parts in the same order; the memory operand is
// analysed before the first byte in either pass, so its errors stop the
// statement before anything of it is written.
#include "encoder/form.h"

#include <new>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/hex_text.h"
#include "core/tables.h"
#include "encoder/data_directives.h"
#include "operands/hex_numbers.h"
#include "operands/memory_operands.h"
#include "output/emit.h"

namespace kestral {
namespace {

// The data tails stand last in Tail.
bool IsData(Tail tail) { return tail >= Tail::kDataBytes; }

// Fixed lengths only. The data tails give 0 here because FormLength sends them to DataLength
// before it gets this far.
std::uint16_t TailLength(Tail tail) {
  switch (tail) {
    case Tail::kByte:
    case Tail::kShortDistance: return 1;
    case Tail::kWord:
    case Tail::kNearDistance:
    case Tail::kDirectAddress: return 2;
    case Tail::kFarPointer: return 4;
    case Tail::kNone:
    case Tail::kDataBytes:
    case Tail::kDataWords:
    case Tail::kZeroBytes:
    case Tail::kFileBytes: return 0;
  }
  return 0;
}

// The bytes of a tail that is one value, `text` the operand it was read from
// (the warning of a byte cut to fit names it).
void EmitValue(Tail tail, std::uint16_t value, std::string_view text) {
  switch (tail) {
    case Tail::kByte: EmitByte(ByteToWrite(value, text)); break;
    case Tail::kWord: EmitWord(value); break;
    case Tail::kNearDistance:
      // The LocationCounter is past the opcode: the next instruction is 2 further.
      EmitWord(static_cast<std::uint16_t>(value - state.LocationCounter - 2));
      break;
    case Tail::kShortDistance: {
      // A short jump reaches -128 to +127 bytes from the next instruction.
      auto distance = static_cast<std::int16_t>(
          static_cast<std::uint16_t>(value - (state.LocationCounter + 1)));
      if (distance < -128 || distance > 127) ReportError("JUMP to far");
      EmitByte(static_cast<std::uint8_t>(distance & 0xFF));
      break;
    }
    case Tail::kDirectAddress: EmitWord(value); break;
    default: break;
  }
}

// The tail read from its operand's text as its bytes are written.
void EmitTail(Tail tail, std::string_view text) {
  switch (tail) {
    case Tail::kNone: break;
    case Tail::kByte:
    case Tail::kWord:
    case Tail::kNearDistance:
    case Tail::kShortDistance: EmitValue(tail, ParseHexValue(text), text); break;
    case Tail::kFarPointer: {
      const std::size_t colon = text.find(':', 1);
      EmitWord(ParseHexValue(text.substr(colon + 1)));
      EmitWord(ParseHexValue(text.substr(0, colon)));
      break;
    }
    case Tail::kDirectAddress: EmitValue(tail, DirectAddress(text), text); break;
    case Tail::kDataBytes:
    case Tail::kDataWords:
    case Tail::kZeroBytes:
    case Tail::kFileBytes: EmitData(tail, text); break;
  }
}

// The prefixes, the opcode and the ModRM byte, as both roads write them; the
// prefixes go first, once nothing of the statement before its bytes can fail.
void EmitOpcodeAndModRM(const std::uint8_t (&opcode)[2], std::uint8_t opcode_count,
                        bool opcode_word, ModRMSource source, std::uint8_t modrm,
                        std::uint8_t address_code) {
  if (opcode_count > 0) {
    for (std::uint8_t i = 0; i < current.PrefixCount; ++i) EmitByte(current.Prefixes[i]);
  }
  if (opcode_word) {
    EmitWord(static_cast<std::uint16_t>(opcode[0] | opcode[1] << 8));
  } else {
    if (opcode_count > 0) EmitByte(opcode[0]);
    if (opcode_count > 1) EmitByte(opcode[1]);
  }
  if (source == ModRMSource::kRegister) EmitByte(modrm);
  if (source == ModRMSource::kMemory) EmitByte(MemoryModRM(address_code, modrm));
}

std::string_view OperandText(bool second) {
  return second ? current.Fields.SecondOperand : current.Fields.FirstOperand;
}

std::uint16_t LabelAddress(std::int32_t at) {
  return state.Labels[static_cast<std::size_t>(at)].address;
}

// True when `use`, a label an operand names, is read where a settled code
// keeps it: a data label as the memory operand, a label's address or a
// jump's target as the tail. Any other use leaves the statement to its text.
bool KeptInCode(LabelUse use, bool memory, bool value, const Form& form) {
  switch (use.how) {
    case LabelUse::How::kNone: return true;
    case LabelUse::How::kMemory: return memory || (value && form.tail == Tail::kDirectAddress);
    case LabelUse::How::kAddress:
      // The form of MOV, the ALU and TEST does not change with the value.
      return value && current.Class == InstructionClass::TwoOperand &&
             (form.tail == Tail::kByte || form.tail == Tail::kWord);
    case LabelUse::How::kTarget:
      return value && (form.tail == Tail::kNearDistance || form.tail == Tail::kShortDistance);
  }
  return false;
}

}  // namespace

std::uint16_t FormLength(const Form& form, std::uint8_t* address_code) {
  if (IsData(form.tail)) return DataLength(form.tail, OperandText(form.value_is_second));
  if (form.counted_only != 0) return form.counted_only;
  std::uint16_t length = form.opcode_count;
  if (form.opcode_count > 0) length += current.PrefixCount;
  if (form.modrm_source != ModRMSource::kNone) ++length;
  if (form.modrm_source == ModRMSource::kMemory) {
    std::uint8_t code = 0;
    AnalyseMemoryOperand(OperandText(form.memory_is_second), code, form.wide);
    DisplacementLength(code, length);
    if (address_code != nullptr) *address_code = code;
  }
  return static_cast<std::uint16_t>(length + TailLength(form.tail));
}

void EmitForm(const Form& form) {
  if (form.check != nullptr) form.check();
  const std::string_view memory = OperandText(form.memory_is_second);
  std::uint8_t address_code = 0;
  if (form.modrm_source == ModRMSource::kMemory) {
    AnalyseMemoryOperand(memory, address_code, form.wide);
  }
  EmitOpcodeAndModRM(form.opcode, form.opcode_count, form.opcode_word, form.modrm_source,
                     form.modrm, address_code);
  if (form.modrm_source == ModRMSource::kMemory) {
    EmitDisplacement(address_code,
                     address_code == 6 ? DirectAddress(memory) : current.Displacement);
  }
  EmitTail(form.tail, OperandText(form.value_is_second));
}

namespace {

// DB, DW and DS with their units read; DBE and DWE read their file in pass 3.
void SettleData(const Form& form, LabelUse first, LabelUse second, StatementCode& code) {
  if (form.tail == Tail::kFileBytes || first.how != LabelUse::How::kNone ||
      second.how != LabelUse::How::kNone) {
    return;
  }
  const std::size_t start = state.DataUnits.size();
  const std::size_t labels = state.DataLabels.size();
  code.tail = form.tail;
  code.place = static_cast<std::int32_t>(start);
  try {
    code.value = ReadDataUnits(form.tail, OperandText(form.value_is_second));
    code.settled = !current.LeftToText && !current.WarningWithheld && code.value != 0;
  } catch (const AssemblyError&) {
  } catch (const std::bad_alloc&) {
    // No room to keep them: pass 3 reads the items again.
  }
  if (!code.settled) {
    state.DataUnits.resize(start);
    state.DataLabels.resize(labels);
  }
}

// The memory operand's displacement or direct address, or the label whose
// address it is; false where the code cannot keep it.
bool SettleMemory(const Form& form, std::uint8_t address_code, LabelUse memory_use,
                  LabelUse value_use, StatementCode& code) {
  if (memory_use.how == LabelUse::How::kMemory) {
    code.label_displacement = true;
    code.place = memory_use.at;
  } else if (address_code == 6) {
    current.AddressLabel = {};
    code.displacement = DirectAddress(OperandText(form.memory_is_second));
    // A data label alone in the brackets, [COUNT], is the memory at its address.
    if (current.AddressLabel.how != LabelUse::How::kNone) {
      if (value_use.how != LabelUse::How::kNone) return false;
      code.label_displacement = true;
      code.place = current.AddressLabel.at;
    }
  } else {
    code.displacement = current.Displacement;
  }
  return true;
}

// The tail's value, or the label whose address it is and the number added;
// false where the code cannot keep it.
bool SettleValue(const Form& form, LabelUse value_use, StatementCode& code) {
  const std::string_view text = OperandText(form.value_is_second);
  if (value_use.how == LabelUse::How::kNone) {
    switch (form.tail) {
      case Tail::kDirectAddress:
        // The word at an address, [0200], or a data label alone in the brackets.
        current.AddressLabel = {};
        code.value = DirectAddress(text);
        value_use = current.AddressLabel;
        if (value_use.how == LabelUse::How::kNone) return true;
        break;
      case Tail::kFarPointer: {
        // SEGMENT:OFFSET, the offset written first; the segment kept where a
        // far pointer has no displacement.
        const std::size_t colon = text.find(':', 1);
        code.value = ParseHexValue(text.substr(colon + 1));
        code.displacement = ParseHexValue(text.substr(0, colon));
        return true;
      }
      default:
        code.value = ParseHexValue(text);
        if (form.tail == Tail::kByte) ByteToWrite(code.value, text);
        return true;
    }
  }
  code.label_value = true;
  code.place = value_use.at;
  code.value = value_use.addend;
  return true;
}

}  // namespace

void SettleForm(const Form& form, std::uint8_t address_code, LabelUse first, LabelUse second,
                StatementCode& code) {
  if (form.counted_only != 0) return;
  if (IsData(form.tail)) return SettleData(form, first, second, code);

  if (form.opcode_count == 0 && current.Class != InstructionClass::Equate) return;
  const bool has_memory = form.modrm_source == ModRMSource::kMemory;
  const bool has_value = form.tail != Tail::kNone;
  const bool first_memory = has_memory && !form.memory_is_second;
  const bool first_value = has_value && !form.value_is_second;
  if (!KeptInCode(first, first_memory, first_value, form) ||
      !KeptInCode(second, has_memory && !first_memory, has_value && !first_value, form)) {
    return;
  }
  // A data label is the memory at its address; an OFFSET( term the memory
  // analysis found alone as the displacement is the address too.
  LabelUse memory_use = form.memory_is_second ? second : first;
  if (has_memory && memory_use.how == LabelUse::How::kNone && !current.LeftToText) {
    memory_use = current.AddressLabel;
  }
  const LabelUse value_use = form.value_is_second ? second : first;
  // A code keeps one label.
  if (has_memory && has_value && memory_use.how != LabelUse::How::kNone &&
      value_use.how != LabelUse::How::kNone) {
    return;
  }

  code.segment_override = current.OperandOverride & 7;
  code.opcode[0] = form.opcode[0];
  code.opcode[1] = form.opcode[1];
  code.opcode_count = form.opcode_count;
  code.opcode_word = form.opcode_word;
  code.modrm_source = form.modrm_source;
  code.modrm = form.modrm;
  code.address_code = address_code;
  code.tail = form.tail;
  try {
    // The check reads what pass 3 reads; a check that refuses leaves it to pass 3.
    if (form.check != nullptr) form.check();
    if (has_memory && !SettleMemory(form, address_code, memory_use, value_use, code)) return;
    if (has_value && !SettleValue(form, value_use, code)) return;
  } catch (const AssemblyError&) {
    return;
  }
  // A value read from an address or $, or one that warns, is read again in pass 3.
  code.settled = !current.LeftToText && !current.WarningWithheld;
}

void EmitStatementCode(const StatementCode& code) {
  if (IsData(code.tail)) {
    EmitDataUnits(code.tail, static_cast<std::size_t>(code.place), code.value);
    return;
  }
  // The kept line gives its own prefixes; an operand's override follows them.
  if (code.segment_override != 0) {
    current.Prefixes[current.PrefixCount++] = SegmentOverrideByte(code.segment_override - 1);
  }
  EmitOpcodeAndModRM(code.opcode, code.opcode_count, code.opcode_word, code.modrm_source,
                     code.modrm, code.address_code);
  if (code.modrm_source == ModRMSource::kMemory) {
    EmitDisplacement(code.address_code,
                     code.label_displacement ? LabelAddress(code.place) : code.displacement);
  }
  if (code.tail == Tail::kNone) return;
  if (code.tail == Tail::kFarPointer) {
    EmitWord(code.value);
    EmitWord(code.displacement);
    return;
  }
  if (!code.label_value) {
    // Pass 2 read the value and found it fits: no warning can name its text.
    EmitValue(code.tail, code.value, {});
    return;
  }
  const auto address = static_cast<std::uint16_t>(LabelAddress(code.place) + code.value);
  // The text road reads the address as four digits, which a warning names.
  EmitValue(code.tail, address, code.tail == Tail::kByte ? HexWord(address) : std::string());
}

}  // namespace kestral
