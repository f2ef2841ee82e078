// The run: title, command line and option word, the source opened and the
// outputs named, the three passes (driver/passes.h), the make rule and the map;
// and the one place that catches what stops a run and turns it into the report
// and the exit code.
#include "driver/pass_driver.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "core/assembly_state.h"
#include "core/file_guard.h"
#include "core/warnings.h"
#include "driver/error_report.h"
#include "driver/hints.h"
#include "driver/options.h"
#include "driver/outputs.h"
#include "driver/passes.h"
#include "driver/run_after_assembly.h"
#include "output/boot_image.h"
#include "output/code_target.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "platform/failures.h"
#include "platform/file_registry.h"
#include "source/line_reader.h"
#include "source/line_scan.h"

namespace kestral {
namespace {

constexpr std::string_view kTitle = "KESTRAL 1.0 - assembler for the 8086";

// The text of -D NAME=TEXT as an EQU line gives it: without a comment and
// without the blanks around it.
std::string_view EquateTextOf(std::string_view text) {
  text = text.substr(0, CommentStart(text.data(), text.size()));
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// The equates of -D NAME=TEXT, as EQU lines before the first line define them.
std::string DefineEquates(const std::vector<std::string>& defines) {
  for (const std::string& define : defines) {
    const std::size_t equals = define.find('=');
    const std::string name = UpperCaseOutsideQuotes(std::string_view(define).substr(0, equals));
    const std::string_view given = std::string_view(define).substr(equals + 1);
    if (std::count(given.begin(), given.end(), '\'') % 2 != 0) {
      return "The text of -D " + define + " has a quote without its partner";
    }
    const std::string text = UpperCaseOutsideQuotes(EquateTextOf(given));
    if (text.empty()) return "The option -D needs NAME=TEXT";
    if (name.size() > kLabelNameLimit) {
      return "The name of -D " + define + " is longer than 31 characters";
    }
    if (text.size() > kEquateTextLimit) {
      return "The text of -D " + define + " is longer than 64 characters";
    }
    if (state.Labels.Holds(name)) return "The option -D defines " + name + " twice";
    state.Labels.Append(name, LabelKind::EquateLabel, text);
  }
  state.CommandLineEquates = defines.size();
  return "";
}

int Run(int argc, char** argv) {
  const CommandLine line = ReadCommandLine(argc, argv);
  // Quiet drops the title too; the help and the version are asked for.
  platform::ConsoleQuiet(line.quiet && line.stop != CommandLine::Stop::Help &&
                         line.stop != CommandLine::Stop::Version);
  platform::ConsoleWrite(kTitle);
  platform::ConsoleEndLine();
  platform::ConsoleEndLine();
  state.Origin = 0x0100;
  state.SourceOpen = false;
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
    platform::ConsoleQuiet(false);
    platform::ConsoleWrite("Syntax: KESTRAL [FILE.ASM]           ");
    platform::ConsoleEndLine();
    platform::ConsoleEndLine();
    platform::ConsoleWriteErrorLine("kestral --help lists the options.");
    return 1;
  }
  if (const std::string refused = DefineEquates(line.defines); !refused.empty()) {
    return CommandLineError(refused);
  }
  state.NoWarnings = line.no_warnings;
  state.WarningsAreErrors = line.warnings_are_errors;
  state.IncludeFolders = line.include_folders;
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
    const std::string image = platform::DriveImageName(state.BootDrive);
    RegisterInput("disk image", image);
    platform::FileIdentity identity;
    if (platform::DriveImageIdentity(&identity)) RegisterOpenInput("disk image", image, identity);
    // The sector opens with a short jump; its target is the entry offset.
    state.Origin = static_cast<std::uint16_t>(state.BootSectorImage[1] + 2);
    state.BootSectorMode = true;
  }
  ChooseCodeTarget();
  RunCapture capture;
  if (int code = PrepareRun(line, &capture)) return code;
  OpenSource(line.words[0].c_str());
  if (!state.BootSectorMode) {
    state.OutputName = line.com_name.empty() ? OutputNameFor(state.SourceName) : line.com_name;
  }
  // Every output is made known before any is created: a clash stops the run
  // while every file is as it was.
  NameOutputs();
  if (state.BootSectorMode) CheckBootSectorJump();
  state.SourceOpen = true;

  CollectLabels();
  LocateLabels();
  Assemble();
  FinishOutputs();
  platform::ConsoleEndLine();
  FlushWarnings();
  platform::ConsoleWrite("Done!");
  platform::ConsoleEndLine();
  if (line.run) return RunAfterAssembly(line, &capture);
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
    platform::ConsoleQuiet(false);
    try {
      PrintErrorReport(error);
      platform::ConsoleFlush();
      FlushWarnings();
      if (state.GnuErrors) platform::ConsoleWriteErrorLine(GnuErrorLine(error.message));
      if (const std::string hint = HintFor(error.message); !hint.empty()) {
        platform::ConsoleWriteErrorLine(HintLine(hint));
      }
      code = 1;
    } catch (const RuntimeFailure& failure) {
      platform::ConsoleWriteRaw(RuntimeReport(failure));
      platform::ConsoleWriteErrorLine(RuntimeCauseLine(failure));
      code = failure.number;
    } catch (const BreakRequested& stop) {
      code = EndStopped(stop);
    }
  } catch (const RuntimeFailure& failure) {
    ChosenTarget().Abandon();
    platform::ConsoleQuiet(false);
    EndCounterLine();
    platform::ConsoleWriteRaw(RuntimeReport(failure));
    FlushWarnings();
    if (state.GnuErrors) platform::ConsoleWriteErrorLine(GnuErrorLine(RuntimeReport(failure)));
    platform::ConsoleWriteErrorLine(RuntimeCauseLine(failure));
    code = failure.number;
  } catch (const BreakRequested& stop) {
    ChosenTarget().Abandon();
    platform::ConsoleQuiet(false);
    code = EndStopped(stop);
  }
  platform::ConsoleQuiet(false);
  ChosenTarget().Abandon();
  state.Listing.Abandon();
  state.DependencyFile.Abandon();
  state.MapFile.Abandon();
  state.PictureFile.Abandon();
  state.Source.Close();
  platform::CloseDriveImage();
  return code;
}

}  // namespace kestral
