// The error report, printed from the state as it stands when the error is found.
#include "driver/error_report.h"

#include "core/assembly_state.h"
#include "platform/console.h"
#include "platform/files.h"

namespace kestral {

void PrintErrorReport(const AssemblyError& error) {
  platform::ConsoleSettleCounter();
  if (!platform::ConsoleInColumnOne()) platform::ConsoleEndLine();
  platform::ConsoleWrite(error.message);
  platform::ConsoleEndLine();
  if (state.SourceOpen && state.LineNumber > 0) {
    platform::ConsoleWrite("Error in line " + std::to_string(state.LineNumber) + ":");
    platform::ConsoleEndLine();
    platform::ConsoleWrite(state.Fields.LineText);
    platform::ConsoleEndLine();
  }
  platform::ConsoleWrite("Assembling NOT completed succesfully.");
  platform::ConsoleEndLine();
}

std::string GnuErrorLine(std::string_view message) {
  // The name of the file as it is on the disk, which an editor can open: the
  // source may have been found with .ASM added or with its letters' case
  // ignored (`t` finds t.asm).
  std::string line =
      state.SourceOpen ? platform::ResolveFileName(state.SourceName) : state.SourceArgument;
  if (state.SourceOpen && state.LineNumber > 0) {
    line += ':';
    line += std::to_string(state.LineNumber);
  }
  line += ": error: ";
  for (char c : message) {
    if (c != '\a' && c != '\n') line += c;
  }
  return line;
}

}  // namespace kestral
