// A statement's code as pass 2 leaves it for pass 3: the form it selected with
// its operands read, so that pass 3 writes the bytes without reading the
// operands' text again. A label the operands name is kept by its place in the
// label table and its address taken there when the bytes are written.
#pragma once

#include <cstdint>

namespace kestral {

/// Where the ModRM byte comes from.
enum class ModRMSource : std::uint8_t {
  kNone,
  kRegister,  // `modrm` is the whole byte, C0h + 8 * reg + rm
  kMemory,    // the AddressCode of `memory` + 8 * `modrm`, then the displacement
};

/// What follows the displacement, and how its operand text becomes bytes: read
/// as pass 3 writes them, or, for a statement whose code pass 2 settled, read
/// by pass 2 into the code.
enum class Tail : std::uint8_t {
  kNone,
  kByte,           // the low byte of the value
  kWord,           // the value
  kNearDistance,   // target minus the address of the next instruction, 16 bits
  kShortDistance,  // the same in a byte; stops with "JUMP to far" beyond -128..127
  kFarPointer,     // SEGMENT:OFFSET as the offset word, then the segment word
  kDirectAddress,  // "[address]", after an optional size word: the address word
  // The data tails, last: their length is counted from the items.
  kDataBytes,      // DB items: a byte per character and per item
  kDataWords,      // DW items: a word per character and per item
  kZeroBytes,      // DS: the value's count of zero bytes
  kFileBytes,      // DBE, DWE: the bytes of the file the text names
};

/// How an operand names a label, as pass 2 finds it: a data label is the
/// memory at its address, OFFSET(NAME) alone or with a number added or taken
/// away is its address and that number, and the code label of a jump or call
/// is its target.
struct LabelUse {
  enum class How : std::uint8_t { kNone, kMemory, kAddress, kTarget };
  std::int32_t at = -1;  // the entry's place in the label table
  How how = How::kNone;
  std::uint16_t addend = 0;  // kAddress: added to the address, OFFSET(NAME)+2
};

/// A DW unit that is a label's address and a number (OFFSET(NAME)+2), kept
/// beside the units of DB and DW: `unit` is where it stands among them.
struct DataLabel {
  std::uint32_t unit = 0;
  std::int32_t label = -1;
  std::uint16_t addend = 0;
};

/// The code of one statement. A statement whose code pass 2 could not settle
/// (`settled` false) is written from its text in pass 3, as the text is read
/// there; so is every statement of a source without labels, which pass 2
/// does not size.
struct StatementCode {
  std::uint8_t opcode[2] = {0, 0};
  std::uint8_t opcode_count = 0;  // 0: no bytes (an EQU line, a line without a mnemonic)
  ModRMSource modrm_source = ModRMSource::kNone;
  std::uint8_t modrm = 0;         // the byte, or the reg field for memory
  std::uint8_t address_code = 0;  // memory: the ModRM byte with reg field 0
  Tail tail = Tail::kNone;        // any but DBE's and DWE's kFileBytes
  bool settled : 1 = false;
  bool opcode_word : 1 = false;       // the two opcode bytes are written as one word
  bool label_displacement : 1 = false;  // the direct address is the label's
  bool label_value : 1 = false;         // the tail's value is the label's address
  /// A segment override an operand gives ([ES:BX]), written after the line's
  /// own prefixes: 0 for none, else 1 + the segment register's number.
  std::uint8_t segment_override : 3 = 0;
  std::uint16_t displacement = 0;  // the displacement, the direct address, a far segment
  /// The immediate, a jump's target, the count of DB, DW, DS units; with
  /// `label_value`, what is added to the label's address.
  std::uint16_t value = 0;
  /// The label of `label_displacement` or `label_value`; for DB and DW, where
  /// their units start in the run's DataUnits.
  std::int32_t place = -1;
};
static_assert(sizeof(StatementCode) == 16);

}  // namespace kestral
