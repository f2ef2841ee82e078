// The error report, printed from the state as it stands when the error is found.
#include "driver/error_report.h"

#include "core/assembly_state.h"
#include "core/warnings.h"
#include "platform/console.h"
#include "platform/files.h"

namespace kestral {

// Only the message comes from `error`; the line number and the line's text are read from the
// global state, so nothing may read another line between the failure and this call.
void PrintErrorReport(const AssemblyError& error) {
  platform::ConsoleSettleCounter();
  // A pass counter may have left the cursor inside a line. The message must begin in column one,
  // and the test avoids an empty line when the cursor already stands there.
  if (!platform::ConsoleInColumnOne()) platform::ConsoleEndLine();
  platform::ConsoleWrite(error.message);
  platform::ConsoleEndLine();
  // Before a pass has read its first line the number is 0 and there is no source line to show, so
  // the report is then just the message and the closing sentence.
  if (state.SourceOpen && state.LineNumber > 0) {
    platform::ConsoleWrite("Error in line " + std::to_string(state.LineNumber) + ":");
    platform::ConsoleEndLine();
    platform::ConsoleWrite(current.Fields.LineText);
    platform::ConsoleEndLine();
  }
  platform::ConsoleWrite("Assembling NOT completed succesfully.");
  platform::ConsoleEndLine();
}

// The prefix comes from SourcePlace, as in warnings and hints, so an editor finds the same
// FILE:LINE in all three.
std::string GnuErrorLine(std::string_view message) {
  std::string line = SourcePlace() + ": error: ";
  for (char c : message) {
    // The report has to stay on one line for the programs that parse it, so line feeds go as well
    // as the bell.
    if (c != '\a' && c != '\n') line += c;
  }
  return line;
}

namespace {

// `File` is a function because the names are known only at run time, while the table is a
// constant. With a function, `Doing` ends in a blank for the name to follow; with nullptr it is
// the whole phrase.
struct SiteRow {
  std::uint32_t Site;
  std::string_view Doing;  // what failed, before the file's name
  std::string (*File)();   // the file; nullptr for none
};

// Before the source is open, the name the command line gave; the files that
// are read, as they are on the disk (`t` finds t.asm, a DBE file a folder of -I).
std::string Source() {
  return state.SourceName.empty() ? state.SourceArgument
                                  : platform::ResolveFileName(state.SourceName);
}
std::string Output() { return state.OutputName; }
std::string Listing() { return state.ListingName; }
std::string Include() { return platform::ResolveFileName(state.IncludeName); }
std::string Rule() { return state.DependencyName; }
std::string Map() { return state.MapName; }
std::string Picture() { return state.PictureName; }

// clang-format off
constexpr SiteRow kSiteList[] = {
    {site::kConsoleWrite,     "cannot write to standard output", nullptr},
    {site::kSourceOpen,       "cannot open ",   Source},
    {site::kSourceRead,       "cannot read ",   Source},
    {site::kOutputCreate,     "cannot create ", Output},
    {site::kOutputWrite,      "cannot write ",  Output},
    {site::kOutputClose,      "cannot write ",  Output},
    {site::kListingOpen,      "cannot create ", Listing},
    {site::kListingWrite,     "cannot write ",  Listing},
    {site::kIncludeOpen,      "cannot open ",   Include},
    {site::kIncludeSize,      "cannot read ",   Include},
    {site::kIncludeRead,      "cannot read ",   Include},
    {site::kIncludeClose,     "cannot read ",   Include},
    {site::kLabelMemory,      "cannot keep the labels", nullptr},
    {site::kUnexpected,       "stopped", nullptr},
    {site::kDependencyCreate, "cannot create ", Rule},
    {site::kDependencyWrite,  "cannot write ",  Rule},
    {site::kMapCreate,        "cannot create ", Map},
    {site::kMapWrite,         "cannot write ",  Map},
    {site::kPictureCreate,    "cannot create ", Picture},
    {site::kPictureWrite,     "cannot write ",  Picture},
};

// A failure's number in words; RuntimeCauseLine puts them after the colon.
struct CauseRow { int Number; std::string_view Words; };
constexpr CauseRow kCauseList[] = {
    {io_error::kFileNotFound,      "no such file"},
    {io_error::kPathNotFound,      "no such folder"},
    {io_error::kTooManyOpenFiles,  "too many open files"},
    {io_error::kAccessDenied,      "access denied"},
    {io_error::kDiskReadError,     "fewer bytes read than asked for"},
    {io_error::kDiskWriteError,    "the disk is full"},
    {io_error::kHeapOverflow,      "out of memory"},
    {io_error::kWriteFault,        "write fault"},
    {io_error::kGeneralFailure,    "general failure"},
};
// clang-format on

}  // namespace

// Two lookups make the line: the location gives what failed and on which file, the number gives
// why. With kMapCreate, kPathNotFound and the map name X.MAP it reads "kestral: cannot create
// X.MAP: no such folder".
std::string RuntimeCauseLine(const RuntimeFailure& failure) {
  std::string line = "kestral: ";
  for (const SiteRow& row : kSiteList) {
    if (row.Site != failure.location) continue;
    line += row.Doing;
    if (row.File != nullptr) line += row.File();
    break;
  }
  for (const CauseRow& row : kCauseList) {
    if (row.Number == failure.number) return line + ": " + std::string(row.Words);
  }
  // A number without a row is still reported, in decimal, so the cause is not lost.
  return line + ": error " + std::to_string(failure.number);
}

}  // namespace kestral
