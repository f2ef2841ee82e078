// The three passes over the source: pass 1 reads it, keeps every statement and
// collects the labels, pass 2 sizes every statement and places the labels,
// pass 3 encodes and writes. Passes 2 and 3 walk the statements pass 1 kept, so
// a file changed during the run cannot mix two versions of the source.
#include "driver/passes.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/file_guard.h"
#include "core/hex_text.h"
#include "driver/outputs.h"
#include "encoder/data_directives.h"
#include "encoder/encode_instruction.h"
#include "labels/label_passes.h"
#include "labels/operand_rewrites.h"
#include "operands/operand_kinds.h"
#include "output/code_target.h"
#include "output/emit.h"
#include "platform/console.h"
#include "platform/failures.h"
#include "source/line_reader.h"
#include "source/near_mnemonics.h"

namespace kestral {
namespace {

bool NotFound(int error) {
  return error == io_error::kFileNotFound || error == io_error::kPathNotFound;
}

// Opens `name` as the source; false when it cannot be opened. Only a plain
// file is taken: a pipe, a terminal or a device is refused.
bool TryOpenSource(const std::string& name, int* error) {
  *error = state.Source.Open(name);
  if (*error == platform::TextReader::kNotPlainFile) {
    ReportError("The source " + name + " is not a plain file");
  }
  if (*error != 0) return false;
  state.SourceName = name;
  RegisterInput("source", state.SourceName);
  RegisterOpenInput("source", state.SourceName, state.Source.Stamp(site::kSourceOpen).identity);
  return true;
}

}  // namespace

void OpenSource(const char* name) {
  int first = 0, second = 0;
  if (TryOpenSource(name, &first)) return;
  // The extension is added also when the name already has one: PROG.TXT.ASM.
  if (TryOpenSource(std::string(name) + ".ASM", &second)) return;
  // A source that exists but cannot be read (a folder, no permission) is not
  // "not found": the run-time report names what went wrong.
  if (!NotFound(second)) throw RuntimeFailure{second, site::kSourceOpen};
  if (!NotFound(first)) throw RuntimeFailure{first, site::kSourceOpen};
  ReportError("File not found");
}

namespace {

// Room for the statements of a source of `size` bytes: their texts are never
// longer than the source, and a line takes more than 8 characters but for rare
// sources, whose list grows as it goes. Room that is not used costs address
// space only, and room that is refused is not needed.
void ReserveStatements(std::uint64_t size) {
  const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(size, 1ull << 32));
  try {
    state.StatementText.reserve(room + 1);
    state.Statements.reserve(room / 8 + 1);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

// Pass 1 reads the next line from the source and keeps it.
void NextLine() {
  ++state.LineNumber;
  platform::ConsoleCounter(state.LineNumber);
  ReadStatement();
}

// Passes 2 and 3 take the next statement pass 1 kept, as every pass reads a
// line; its operands are read but for a statement whose code pass 2 settled.
void NextStatement(const Statement& statement, StatementPlace& place, bool operands = true) {
  ++state.LineNumber;
  platform::ConsoleCounter(state.LineNumber);
  platform::CheckBreak();
  current.StatementAddress = state.LocationCounter;
  current.LeftToText = false;
  current.WarningWithheld = false;
  current.AddressLabel = {};
  current.OperandOverride = 0;
  LoadStatement(statement, place, operands);
  // The line's own label is the one its operands' local names stand under.
  if (state.Labels.HasLocalLabels() && !current.Fields.Label.empty()) FindLineLabel();
  if (!operands) return;
  const std::uint8_t line_prefixes = current.PrefixCount;
  SubstituteOperandEquates();
  FinishOperands();
  // A segment override the operands give is no prefix of the kept line: the
  // statement's code keeps it.
  if (current.PrefixCount != line_prefixes) {
    current.OperandOverride =
        static_cast<std::uint8_t>(1 + SegmentRegisterNumberOf(current.Prefixes[line_prefixes]));
  }
}

// A code for every statement; where the room is refused, pass 3 reads every
// statement from its text, as it can.
void KeepRoomForCodes() {
  try {
    state.Codes.assign(state.Statements.size(), StatementCode{});
  } catch (const std::bad_alloc&) {
    state.Codes = {};
  } catch (const std::length_error&) {
    state.Codes = {};
  }
}

// True when the label table holds a name of four hexadecimal digits, such as
// an address written as text is.
bool HoldsNamesLikeAddresses() {
  for (std::size_t i = 0; i < state.Labels.Size(); ++i) {
    const std::string_view name = state.Labels[i].Name();
    if (name.size() == 4 && IsHexDigits(name)) return true;
  }
  return false;
}

// Pass 2 placed every label with the lengths it counted; pass 3 must arrive at
// the same address, or the program's jumps and data references would be off.
void CheckLabelPlacement() {
  if (current.Fields.Label.empty()) return;
  const LabelEntry* entry = FindLineLabel();
  if (entry == nullptr || entry->kind == LabelKind::EquateLabel) return;
  if (entry->address != state.LocationCounter) {
    ReportError("Label " + std::string(current.Fields.Label) + " placed at " +
                HexWord(entry->address) + " in pass 2 but reached at " +
                HexWord(state.LocationCounter) + " in pass 3");
  }
}

}  // namespace

void CollectLabels() {
  state.Pass = 1;
  platform::ConsoleStartCounter("Searching for labels: ");
  state.LineNumber = 0;
  state.LabelsCollected = false;
  // A line with a label takes a few dozen bytes: the list is given room for
  // as many labels as a source of this size is likely to hold, up to 4
  // million. Room that is not used costs address space only.
  const std::uint64_t size = state.Source.PlainFileSize();
  state.Labels.Reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size / 48, 1 << 22)));
  ReserveStatements(size);
  do {
    NextLine();
    if (!current.Fields.Label.empty()) DefineLabel();
  } while (!state.Source.AtEnd());
  state.LabelsCollected = true;
  state.Source.Close();
  platform::ConsoleEndLine();
}

void LocateLabels() {
  state.Pass = 2;
  state.Labels.BeginPass();
  platform::ConsoleStartCounter("Locating labels: ");
  state.LineNumber = 0;
  state.LocationCounter = state.Origin;
  state.CounterPastEnd = false;
  state.OutputEnabled = true;  // the bytes counted are to be written, until a "-" line
  // A source without labels has nothing to place and is not sized.
  const bool sized = !state.Labels.Empty();
  if (sized) KeepRoomForCodes();
  state.NamesLikeAddresses = HoldsNamesLikeAddresses();
  StatementPlace place;
  for (std::size_t i = 0; i < state.Statements.size(); ++i) {
    NextStatement(state.Statements[i], place);
    if (!current.Fields.Label.empty()) PlaceLabel();
    if (sized) {
      const LabelUse second = MarkLabelReference(current.Fields.SecondOperand);
      const LabelUse first = MarkLabelReference(current.Fields.FirstOperand);
      ClassifyOperands();
      InstructionLength(first, second, state.Codes.empty() ? nullptr : &state.Codes[i]);
    } else {
      CheckIncludeFileName();
    }
  }
  platform::ConsoleEndLine();
}

void Assemble() {
  state.Pass = 3;
  state.Labels.BeginPass();
  platform::ConsoleStartCounter("Assembling: ");
  state.LineNumber = 0;
  OpenOutputs();
  state.LocationCounter = state.Origin;
  state.OutputEnabled = true;
  StatementPlace place;
  const bool coded = state.WriteFromCodes && !state.Codes.empty();
  for (std::size_t i = 0; i < state.Statements.size(); ++i) {
    // A statement pass 2 settled is written from its code; any other is read
    // from its text, its labels resolved and its form selected again.
    const StatementCode* code = coded && state.Codes[i].settled ? &state.Codes[i] : nullptr;
    current.OffsetOperands[0].clear();
    current.OffsetOperands[1].clear();
    NextStatement(state.Statements[i], place, code == nullptr);
    if (current.Fields.Mnemonic.empty() && !current.Fields.Label.empty()) WarnAboutLoneWord();
    if (state.LineStarts != nullptr) {
      state.LineStarts->push_back({state.LocationCounter, state.LineNumber});
    }
    CheckLabelPlacement();
    if (state.ListingEnabled) BeginListingLine();
    state.LineByteCount = 0;
    if (code != nullptr) {
      EmitStatementCode(*code);
    } else {
      ResolveLabelReference(current.Fields.SecondOperand);
      ResolveLabelReference(current.Fields.FirstOperand);
      ClassifyOperands();
      ResolveAfterClassification();
      EncodeInstruction();
    }
    if (state.ListingEnabled) EndListingLine();
  }
}

void ReadStatement() {
  current.StatementAddress = state.LocationCounter;
  ReadSourceLine();
  SubstituteOperandEquates();
  FinishOperands();
}

}  // namespace kestral
