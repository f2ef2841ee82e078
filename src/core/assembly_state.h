// The one state of an assembly run: options, counters, the statements and
// their codes, the label table and the open files; and, apart from it, the
// statement a pass has in hand. Every part of the assembler reads and changes
// this state; a run starts it afresh.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/label_table.h"
#include "core/statement_code.h"
#include "core/tables.h"
#include "platform/files.h"

namespace kestral {

enum class InstructionClass : std::uint8_t {
  AsciiAdjust = 0,
  TwoOperand = 1,
  NearTransfer = 2,
  FarTransfer = 3,
  OneByte = 4,
  PortIO = 5,
  IncDec = 6,
  Interrupt = 7,
  ShortJump = 8,
  DataDirective = 9,
  LoadPointer = 10,
  Equate = 11,
  UnaryGroup = 12,
  StackOp = 13,
  Return = 14,
  Shift = 15,
  Exchange = 16,
};

enum class OperandKind : std::uint8_t {
  ByteRegister = 0,
  WordRegister = 1,
  ByteMemory = 2,
  WordMemory = 3,
  Immediate = 4,
  SegmentRegister = 5,
};

/// Room for a line of 255 characters and the blocks a scan writes past its end.
inline constexpr std::size_t kLineRoom = 256 + 64;

/// The current statement as text; overwritten by every ReadSourceLine. The label,
/// the mnemonic and the line's text are views into Text; the operands are
/// rewritten as labels are resolved, so they are strings of their own.
struct LineFields {
  std::string_view Label;
  std::string_view Mnemonic;
  std::string FirstOperand;   // destination, before the comma
  std::string SecondOperand;  // source, after the comma
  bool HasComma = false;      // a comma stands after the mnemonic, even with nothing after it
  std::string_view LineText;  // comment removed, upper-cased outside quotes
  std::array<char, kLineRoom> Text{};
};

/// Where a field stands in its line's text: `at` characters from its start.
struct TextSpan {
  std::uint8_t at = 0;
  std::uint8_t length = 0;
};

/// The places of a statement's label, mnemonic and operands in its line's text.
struct StatementSpans {
  TextSpan label;
  TextSpan mnemonic;
  TextSpan first;   // the destination, before the comma
  TextSpan second;  // the source, after the comma
  /// The prefix bytes before the mnemonic (REP MOVSB), in the order written;
  /// a statement that has them is kept among the wide ones.
  std::uint8_t prefix_count = 0;
  std::array<std::uint8_t, 4> prefixes{};
};

/// A statement as its line's split gives it: the length of its text (comment
/// removed, upper-cased outside quotes), its class, the mnemonic's entry in the
/// mnemonic index, its flags and the places of its fields.
struct StatementRead {
  static constexpr std::uint16_t kNoMnemonicSlot = 0x3FF;
  std::uint8_t length = 0;
  InstructionClass klass = InstructionClass::Equate;
  std::uint16_t mnemonic_slot = kNoMnemonicSlot;
  bool has_comma = false;   // a comma stands after the mnemonic
  bool output_off = false;  // the "-" line: no bytes are stored from here on
  StatementSpans spans;
};

/// A statement as pass 1 keeps it, which passes 2 and 3 take instead of the
/// file: a StatementRead in one word. The texts follow one another in
/// StatementText, so a statement's text starts where the one before it ends.
/// A field's place is kept as its distance from the end of the field before
/// it, in a few bits; a statement whose places do not fit keeps them whole
/// among the run's WideSpans, in order (source/line_reader.cc packs them).
struct Statement {
  std::uint64_t word = 0;

  // Where each part stands in the word, from bit 0 up, and its bits.
  // clang-format off
  enum Shift : unsigned {
    kLength         =  0,  // 8
    kClass          =  8,  // 8
    kMnemonicSlot   = 16,  // 10
    kHasComma       = 26,  // 1
    kOutputOff      = 27,  // 1
    kWide           = 28,  // 1: the places are among the WideSpans
    kLabelGap       = 29,  // 4, as every gap
    kLabelLength    = 33,  // 4
    kMnemonicGap    = 37,
    kMnemonicLength = 41,  // 3
    kFirstGap       = 44,
    kFirstLength    = 48,  // 6
    kSecondGap      = 54,
    kSecondLength   = 58,  // 6, to the word's last bit
  };
  // clang-format on

  unsigned Part(Shift at, unsigned bits) const {
    return static_cast<unsigned>(word >> at) & ((1u << bits) - 1);
  }
  unsigned Length() const { return Part(kLength, 8); }
  bool OutputOff() const { return Part(kOutputOff, 1) != 0; }
  bool Wide() const { return Part(kWide, 1) != 0; }
};
static_assert(sizeof(Statement) == 8 && Statement::kSecondLength + 6 == 64);
static_assert(StatementRead::kNoMnemonicSlot < (1u << 10));

/// Where a walk of the kept statements stands: the next one's text in
/// StatementText and its place among the WideSpans.
struct StatementPlace {
  std::size_t text = 0;
  std::size_t wide = 0;
};

/// Where pass 3 began a source line, for the trace and the stops of --run.
struct LineStart {
  std::uint16_t address;
  std::int64_t line;
};

/// Reads or writes one boot sector; replaced by tests to stand for a drive.
using SectorOperation = bool (*)(std::uint8_t drive, std::uint8_t* sector);

struct AssemblyState {
  std::string SourceName;
  std::uint16_t Origin = 0x0100;
  std::uint16_t LocationCounter = 0;  // arithmetic on it wraps at 10000h
  std::int64_t LineNumber = 0;
  int Pass = 0;
  bool ListingEnabled = false;
  bool BootSectorMode = false;
  bool SourceOpen = false;
  bool LabelsCollected = false;
  bool OutputEnabled = false;
  std::uint8_t LineByteCount = 0;
  std::uint8_t BootDrive = 0;
  std::uint64_t BytesEmitted = 0;  // every byte produced in pass 3, stored or not
  bool CounterPastEnd = false;     // pass 2 has counted up to 10000h or beyond

  /// Every statement of the source, in order, and the texts of their lines:
  /// what pass 1 read is what passes 2 and 3 assemble.
  std::vector<Statement> Statements;
  std::vector<char> StatementText;
  std::vector<StatementSpans> WideSpans;

  /// Per statement, the code pass 2 settled for pass 3 (core/statement_code.h);
  /// empty when pass 2 did not size the source.
  std::vector<StatementCode> Codes;
  /// The units of every settled DB and DW, one after the other, and the DW
  /// units among them that are labels' addresses, in the same order.
  std::vector<std::uint8_t> DataUnits;
  std::vector<DataLabel> DataLabels;
  /// A test seam, kept over a reset: false makes pass 3 read every statement
  /// from its text, so that a test can compare both roads.
  bool WriteFromCodes = true;
  /// The source names a label or equate like four hexadecimal digits, which an
  /// address written as text could name: no code keeps a label then
  /// (KeptLabelUse).
  bool NamesLikeAddresses = false;

  LabelTable Labels;
  std::array<std::uint8_t, 512> BootSectorImage{};
  SectorOperation ReadSector = nullptr;
  SectorOperation WriteSector = nullptr;

  std::string OutputName;  // the .COM file
  std::string ListingName = "prn";
  std::string DependencyName;  // the make rule, when asked for
  std::string MapName;         // the label map, when asked for
  std::string SourceArgument;  // SOURCE as the command line gave it
  bool GnuErrors = false;      // an error also gives FILE:LINE: error: MESSAGE on standard error

  bool NoWarnings = false;             // -w
  bool WarningsAreErrors = false;      // -Werror
  std::size_t CommandLineEquates = 0;  // the first entries of Labels, from -D
  std::int64_t WarnedLine = 0;         // the line and message of the last warning
  std::string WarnedMessage;
  std::vector<std::string> PendingWarnings;  // lines for standard error, not yet written
  /// The folders searched for a DBE or DWE file not found where it is named (-I).
  std::vector<std::string> IncludeFolders;
  /// Every file the run writes (the .COM file or the floppy image, the listing,
  /// the make rule, the map), named at start-up before any is created.
  std::vector<std::string> Outputs;
  /// The DBE and DWE files read, each once, under the names found on the disk.
  std::vector<std::string> IncludeNames;
  /// The DBE or DWE file being sized or read, in a folder of -I too, for the
  /// report of a failed read.
  std::string IncludeName;
  std::string PictureName;      // --png FILE, the final screen of a run
  /// With --run: the .COM's bytes as pass 3 writes them, and where each line begins.
  std::vector<std::uint8_t>* ProgramCopy = nullptr;
  std::vector<LineStart>* LineStarts = nullptr;
  platform::TextReader Source;
  platform::ByteWriter Output;
  platform::ByteWriter Listing;
  platform::ByteWriter DependencyFile;  // opened with the others, written after pass 3
  platform::ByteWriter MapFile;
  platform::ByteWriter PictureFile;  // --png: opened with the others, written after the run
  /// Called right before pass 3 opens the outputs; a test seam that changes
  /// the folder at that point (nullptr: nothing is called).
  void (*BeforeOutputsOpen)() = nullptr;
  /// Called in pass 3 between the name check of a DBE/DWE file and its open;
  /// a test seam as above.
  void (*BeforeIncludeOpen)() = nullptr;
};

extern AssemblyState state;

/// The statement a pass has in hand: its fields as its record gives them, its
/// class and row, its prefixes, its operand kinds and what their analysis
/// found. Each pass loads it afresh for every statement; nothing of it is kept
/// from one statement to the next.
struct CurrentStatement {
  std::uint16_t StatementAddress = 0;  // $: where the statement's first byte goes
  LineFields Fields;
  InstructionClass Class = InstructionClass::Equate;
  /// The mnemonic's row in its class's table (AluTable, OneByteTable and the
  /// like), as the line reader found it; nullptr for a class without a table.
  const WordByteRow* MnemonicRow = nullptr;
  /// The prefix bytes written before the statement's own: REP, LOCK and
  /// segment overrides on its line (REP MOVSB) or in its operand ([ES:BX]).
  std::array<std::uint8_t, 4> Prefixes{};
  std::uint8_t PrefixCount = 0;
  OperandKind FirstKind = OperandKind::Immediate;
  OperandKind SecondKind = OperandKind::Immediate;
  std::uint16_t Displacement = 0;
  /// Operand texts whose displacement came from an OFFSET( term resolved on this
  /// line; such a displacement always takes 16 bits.
  std::array<std::string, 2> OffsetOperands;
  /// Pass 2 met in the current statement what pass 3 reads from its text
  /// again: a label's address or $, which pass 2 does not know as pass 3 does;
  /// or it held a warning back.
  bool LeftToText = false;
  bool WarningWithheld = false;
  /// The segment register (1 + its number) of an override an operand gave,
  /// 0 for none.
  std::uint8_t OperandOverride = 0;
  /// Pass 2: the label whose OFFSET( term is the whole displacement of the
  /// memory operand ([OFFSET(TABLE)+BX]), or the data label alone in its
  /// brackets ([COUNT]), as the memory analysis found it.
  LabelUse AddressLabel;
};

extern CurrentStatement current;

/// The use of the label at `at` as a statement's code may keep it; none, with
/// the statement left to its text, where the source names a label like four
/// hexadecimal digits, which an address the text road writes could capture.
inline LabelUse KeptLabelUse(std::int32_t at, LabelUse::How how, std::uint16_t addend = 0) {
  if (state.NamesLikeAddresses) {
    current.LeftToText = true;
    return {};
  }
  return {at, how, addend};
}

/// Puts the state, and the statement in hand, back to how a run starts.
void ResetAssemblyState();

}  // namespace kestral
