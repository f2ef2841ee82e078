// The run: start-up, pass 1 collects the labels, pass 2 sizes every statement
// and places the labels, pass 3 encodes and writes. Each pass reads the source
// again from its start; only the current line and the label table are held.
#include "driver/pass_driver.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>

#include "core/assembly_state.h"
#include "core/file_guard.h"
#include "core/hex_text.h"
#include "core/label_table.h"
#include "driver/error_report.h"
#include "driver/options.h"
#include "driver/outputs.h"
#include "encoder/data_directives.h"
#include "encoder/encode_instruction.h"
#include "labels/label_passes.h"
#include "labels/operand_rewrites.h"
#include "operands/operand_kinds.h"
#include "output/boot_image.h"
#include "output/code_target.h"
#include "output/emit.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/failures.h"
#include "platform/file_registry.h"
#include "source/line_reader.h"

namespace kestral {
namespace {

constexpr std::string_view kTitle = "KESTRAL 1.0 - assembler for the 8086";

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

int Run(int argc, char** argv) {
  platform::ConsoleWrite(kTitle);
  platform::ConsoleEndLine();
  platform::ConsoleEndLine();
  state.Origin = 0x0100;
  state.SourceOpen = false;
  const CommandLine line = ReadCommandLine(argc, argv);
  switch (line.stop) {
    case CommandLine::Stop::None:
      break;
    case CommandLine::Stop::Help:
      PrintHelp();
      return 0;
    case CommandLine::Stop::Version:
      return 0;
    case CommandLine::Stop::Error:
      return CommandLineError(line.error);
  }
  if (line.words.size() != 1 && line.words.size() != 2) {
    platform::ConsoleWrite("Syntax: KESTRAL [FILE.ASM]           ");
    platform::ConsoleEndLine();
    platform::ConsoleEndLine();
    return 1;
  }
  state.SourceArgument = line.words[0];
  state.GnuErrors = line.gnu_errors;
  const std::string_view option = line.words.size() == 2 ? line.words[1] : std::string_view();
  if (ContainsIgnoringCase(option, "P")) state.ListingEnabled = true;
  if (!line.listing_name.empty()) {
    state.ListingEnabled = true;
    state.ListingName = line.listing_name;
  }
  state.DependencyName = line.dependency_name;
  state.MapName = line.map_name;
  state.BootSectorMode = false;
  bool drive_a = ContainsIgnoringCase(option, "B:A");
  if (drive_a || ContainsIgnoringCase(option, "B:B")) {
    if (!line.com_name.empty()) {
      return CommandLineError("The option -o names a .COM file, but " +
                              std::string(drive_a ? "B:A" : "B:B") +
                              " writes a boot sector and no .COM file");
    }
    state.BootDrive = drive_a ? 0 : 1;
    ReadBootSector();
    RegisterInput("disk image", platform::DriveImageName(state.BootDrive));
    // The sector opens with a short jump; its target is the entry offset.
    state.Origin = static_cast<std::uint16_t>(state.BootSectorImage[1] + 2);
    state.BootSectorMode = true;
  }
  ChooseCodeTarget();
  OpenSource(line.words[0].c_str());
  if (!state.BootSectorMode) {
    state.OutputName = line.com_name.empty() ? OutputNameFor(state.SourceName) : line.com_name;
  }
  // Every output is made known before any is created: a clash stops the run
  // while every file is as it was.
  NameOutputs();
  state.SourceOpen = true;

  CollectLabels();
  LocateLabels();
  Assemble();
  WriteDependencyFile();
  WriteMapFile();
  platform::ConsoleEndLine();
  platform::ConsoleWrite("Done!");
  platform::ConsoleEndLine();
  return 0;
}

std::string RuntimeReport(const RuntimeFailure& failure) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\n", failure.number % 1000,
                static_cast<unsigned>(failure.location >> 16),
                static_cast<unsigned>(failure.location & 0xFFFF));
  return text;
}

// Ends a line that holds a pass counter, as far as the console still works.
void EndCounterLine() {
  try {
    platform::ConsoleSettleCounter();
    if (!platform::ConsoleInColumnOne()) platform::ConsoleEndLine();
    platform::ConsoleFlush();
  } catch (const RuntimeFailure&) {
  } catch (const BreakRequested&) {
  }
}

// Ends a run that a signal stopped: the notice after the counter, or on a line
// of its own; returns the exit code.
int EndStopped(const BreakRequested& stop) {
  const platform::StopNotice notice = platform::StopNoticeFor(stop.signal_number);
  if (notice.own_line) {
    EndCounterLine();
  } else {
    try {
      platform::ConsoleSettleCounter();
    } catch (...) {
    }
  }
  platform::ConsoleWriteRaw(std::string(notice.text) + "\n");
  return notice.exit_code;
}

}  // namespace

void ReadStatement() {
  ReadSourceLine();
  SubstituteOperandEquates();
  FinishOperands();
}

std::string StripExtension(std::string_view name) {
  return std::string(name.substr(0, name.find('.')));
}

bool ContainsIgnoringCase(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return true;
  if (text.size() < pattern.size()) return false;
  const std::string upper_pattern = UpperCaseOutsideQuotes(pattern);
  for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
    if (UpperCaseOutsideQuotes(text.substr(at, pattern.size())) == upper_pattern) return true;
  }
  return false;
}

std::string OutputNameFor(std::string_view source_name) {
  std::size_t cut = source_name.find_last_of('/');
#ifdef _WIN32
  std::size_t back = source_name.find_last_of("\\:");
  if (back != std::string_view::npos && (cut == std::string_view::npos || back > cut)) cut = back;
#endif
  std::size_t start = cut == std::string_view::npos ? 0 : cut + 1;
  return std::string(source_name.substr(0, start)) + StripExtension(source_name.substr(start)) +
         ".COM";
}

int RunKestral(int argc, char** argv) {
  ResetAssemblyState();
  ChooseCodeTarget();
  platform::ForgetRunFiles();
  platform::ConsoleReset();
  platform::InstallBreakHandler();
  int code = 0;
  try {
    try {
      code = Run(argc, argv);
      platform::ConsoleFlush();
    } catch (const std::bad_alloc&) {
      throw RuntimeFailure{io_error::kHeapOverflow, site::kLabelMemory};
    } catch (const std::exception&) {
      // Nothing else is expected from the library; if it comes, it ends the run
      // with a report of the program's own, never with the library's text.
      throw RuntimeFailure{io_error::kGeneralFailure, site::kUnexpected};
    }
  } catch (const AssemblyError& error) {
    ChosenTarget().Abandon();
    try {
      PrintErrorReport(error);
      platform::ConsoleFlush();
      if (state.GnuErrors) platform::ConsoleWriteErrorLine(GnuErrorLine(error.message));
      code = 1;
    } catch (const RuntimeFailure& failure) {
      platform::ConsoleWriteRaw(RuntimeReport(failure));
      code = failure.number;
    } catch (const BreakRequested& stop) {
      code = EndStopped(stop);
    }
  } catch (const RuntimeFailure& failure) {
    ChosenTarget().Abandon();
    EndCounterLine();
    platform::ConsoleWriteRaw(RuntimeReport(failure));
    if (state.GnuErrors) platform::ConsoleWriteErrorLine(GnuErrorLine(RuntimeReport(failure)));
    code = failure.number;
  } catch (const BreakRequested& stop) {
    ChosenTarget().Abandon();
    code = EndStopped(stop);
  }
  ChosenTarget().Abandon();
  state.Listing.Abandon();
  state.Source.Close();
  return code;
}

}  // namespace kestral
