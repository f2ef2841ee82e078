// The three passes over the source: pass 1 collects the labels, pass 2 sizes
// every statement and places the labels, pass 3 encodes and writes. Each pass
// reads the source again from its start; only the current line and the label
// table are held, and each pass checks that the source is the one pass 1 read.
#include "driver/passes.h"

#include <algorithm>
#include <string>

#include "core/assembly_state.h"
#include "core/errors.h"
#include "core/file_guard.h"
#include "core/hex_text.h"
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

namespace kestral {
namespace {

bool NotFound(int error) {
  return error == io_error::kFileNotFound || error == io_error::kPathNotFound;
}

// Opens `name` as the source; false when it cannot be opened. Each pass reads
// the source again from its start, which a pipe, a terminal or a device cannot
// give: only a plain file is taken.
bool TryOpenSource(const std::string& name, int* error) {
  *error = state.Source.Open(name);
  if (*error == platform::TextReader::kNotPlainFile) {
    ReportError("The source " + name + " is not a plain file");
  }
  if (*error != 0) return false;
  state.SourceName = name;
  state.SourceStamp = state.Source.Stamp(site::kSourceOpen);
  RegisterInput("source", state.SourceName);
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

[[noreturn]] void SourceChanged() {
  ReportError("The source " + state.SourceName + " changed during the assembly");
}

// The source a pass reads must be the file pass 1 read, as it was then.
void CheckSourceUnchanged(std::uint32_t site) {
  if (!(state.Source.Stamp(site) == state.SourceStamp)) SourceChanged();
}

void ReopenSource() {
  state.Source.Close();
  int error = state.Source.Open(state.SourceName);
  if (error == platform::TextReader::kNotPlainFile) SourceChanged();
  if (error != 0) throw RuntimeFailure{error, site::kSourceReopen};
  CheckSourceUnchanged(site::kSourceReopen);
}

// Passes 2 and 3 read the lines pass 1 counted, no more and no fewer.
void CheckLineCount() {
  if (state.LineNumber != state.SourceLines) SourceChanged();
}

void NextLine() {
  ++state.LineNumber;
  if (state.LabelsCollected && state.LineNumber > state.SourceLines) SourceChanged();
  platform::ConsoleCounter(state.LineNumber);
  ReadStatement();
}

// Pass 2 placed every label with the lengths it counted; pass 3 must arrive at
// the same address, or the program's jumps and data references would be off.
void CheckLabelPlacement() {
  if (state.Fields.Label.empty()) return;
  const LabelEntry* entry = FindLineLabel();
  if (entry == nullptr || entry->kind == LabelKind::EquateLabel) return;
  if (entry->address != state.LocationCounter) {
    ReportError("Label " + std::string(state.Fields.Label) + " placed at " +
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
  do {
    NextLine();
    if (!state.Fields.Label.empty()) DefineLabel();
  } while (!state.Source.AtEnd());
  state.SourceLines = state.LineNumber;
  state.LabelsCollected = true;
  ReopenSource();
  platform::ConsoleEndLine();
}

void LocateLabels() {
  state.Pass = 2;
  platform::ConsoleStartCounter("Locating labels: ");
  state.LineNumber = 0;
  state.LocationCounter = state.Origin;
  do {
    NextLine();
    if (!state.Fields.Label.empty()) PlaceLabel();
    // A source without labels has nothing to place and is not sized.
    if (!state.Labels.Empty()) {
      MarkLabelReference(state.Fields.SecondOperand);
      MarkLabelReference(state.Fields.FirstOperand);
      ClassifyOperands();
      InstructionLength();
    } else {
      CheckIncludeFileName();
    }
  } while (!state.Source.AtEnd());
  CheckLineCount();
  CheckSourceUnchanged(site::kSourceRead);
  state.Source.Close();
  platform::ConsoleEndLine();
}

void Assemble() {
  state.Pass = 3;
  platform::ConsoleStartCounter("Assembling: ");
  state.LineNumber = 0;
  ChosenTarget().Open();
  ReopenSource();
  state.LocationCounter = state.Origin;
  state.OutputEnabled = true;
  if (state.ListingEnabled) {
    state.Listing.Create(state.ListingName, site::kListingOpen, site::kListingWrite);
  }
  do {
    state.OffsetOperands[0].clear();
    state.OffsetOperands[1].clear();
    NextLine();
    CheckLabelPlacement();
    if (state.ListingEnabled) BeginListingLine();
    ResolveLabelReference(state.Fields.SecondOperand);
    ResolveLabelReference(state.Fields.FirstOperand);
    ClassifyOperands();
    ResolveAfterClassification();
    state.LineByteCount = 0;
    EncodeInstruction();
    if (state.ListingEnabled) EndListingLine();
  } while (!state.Source.AtEnd());
  CheckLineCount();
  CheckSourceUnchanged(site::kSourceRead);
  state.Source.Close();
  if (state.ListingEnabled) state.Listing.Flush();
  ChosenTarget().Close();
}

void ReadStatement() {
  ReadSourceLine();
  SubstituteOperandEquates();
  FinishOperands();
}

}  // namespace kestral
