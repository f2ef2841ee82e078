// Both uses of a form walk its parts in the same order; the memory operand is
// analysed before the first byte in either pass, so its errors stop the
// statement before anything of it is written.
#include "encoder/form.h"

#include "core/assembly_state.h"
#include "core/errors.h"
#include "encoder/data_directives.h"
#include "operands/hex_numbers.h"
#include "operands/memory_operands.h"
#include "output/emit.h"

namespace kestral {
namespace {

// The data tails stand last in Tail.
bool IsData(Tail tail) { return tail >= Tail::kDataBytes; }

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

void EmitTail(Tail tail, std::string_view text) {
  switch (tail) {
    case Tail::kNone: break;
    case Tail::kByte: EmitByte(ByteToWrite(ParseHexValue(text), text)); break;
    case Tail::kWord: EmitWord(ParseHexValue(text)); break;
    case Tail::kNearDistance:
      // The LocationCounter is past the opcode: the next instruction is 2 further.
      EmitWord(static_cast<std::uint16_t>(ParseHexValue(text) - state.LocationCounter - 2));
      break;
    case Tail::kShortDistance: {
      // A short jump reaches -128 to +127 bytes from the next instruction.
      auto distance = static_cast<std::int16_t>(
          static_cast<std::uint16_t>(ParseHexValue(text) - (state.LocationCounter + 1)));
      if (distance < -128 || distance > 127) ReportError("JUMP to far");
      EmitByte(static_cast<std::uint8_t>(distance & 0xFF));
      break;
    }
    case Tail::kFarPointer: {
      const std::size_t colon = text.find(':', 1);
      EmitWord(ParseHexValue(text.substr(colon + 1)));
      EmitWord(ParseHexValue(text.substr(0, colon)));
      break;
    }
    case Tail::kDirectAddress: EmitWord(DirectAddress(text)); break;
    case Tail::kDataBytes:
    case Tail::kDataWords:
    case Tail::kZeroBytes:
    case Tail::kFileBytes: EmitData(tail, text); break;
  }
}

std::string_view OperandText(bool second) {
  return second ? state.Fields.SecondOperand : state.Fields.FirstOperand;
}

}  // namespace

std::uint16_t FormLength(const Form& form) {
  if (IsData(form.tail)) return DataLength(form.tail, OperandText(form.value_is_second));
  if (form.counted_only != 0) return form.counted_only;
  std::uint16_t length = form.opcode_count;
  if (form.opcode_count > 0) length += state.PrefixCount;
  if (form.modrm_source != ModRMSource::kNone) ++length;
  if (form.modrm_source == ModRMSource::kMemory) {
    std::uint8_t address_code = 0;
    AnalyseMemoryOperand(OperandText(form.memory_is_second), address_code, form.wide);
    DisplacementLength(address_code, length);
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
  // The prefixes go before the opcode, once nothing of the statement can fail.
  if (form.opcode_count > 0) {
    for (std::uint8_t i = 0; i < state.PrefixCount; ++i) EmitByte(state.Prefixes[i]);
  }
  if (form.opcode_word) {
    EmitWord(static_cast<std::uint16_t>(form.opcode[0] | form.opcode[1] << 8));
  } else {
    if (form.opcode_count > 0) EmitByte(form.opcode[0]);
    if (form.opcode_count > 1) EmitByte(form.opcode[1]);
  }
  if (form.modrm_source == ModRMSource::kRegister) EmitByte(form.modrm);
  if (form.modrm_source == ModRMSource::kMemory) {
    EmitByte(MemoryModRM(address_code, form.modrm));
    EmitDisplacement(address_code, memory, state.Displacement);
  }
  EmitTail(form.tail, OperandText(form.value_is_second));
}

}  // namespace kestral
