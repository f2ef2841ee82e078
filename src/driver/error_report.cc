// The error report, printed from the state as it stands when the error is found.
#include "driver/error_report.h"

#include "core/assembly_state.h"
#include "platform/console.h"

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
  std::string line = state.SourceOpen ? state.SourceName : state.SourceArgument;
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
