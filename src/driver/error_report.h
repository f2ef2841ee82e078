// Assembly errors. Every error is fatal: ReportError throws, RunKestral prints
// the report (message, "Error in line N:", the line, the closing sentence) and
// ends the run with exit code 1.
#pragma once

#include <string>
#include <string_view>

namespace kestral {

/// An assembly error on its way to the report; not a std::exception.
struct AssemblyError {
  std::string message;
};

/// Stops the run with `message`; never returns.
[[noreturn]] void ReportError(std::string message);

/// Prints the report of an assembly error on the console: ends a line that holds
/// a pass counter, then the message, the line number and text (once the source
/// is open) and "Assembling NOT completed succesfully.".
void PrintErrorReport(const AssemblyError& error);

/// The report in the form editors and build logs read, "FILE:LINE: error:
/// MESSAGE" (FILE the source as the command line gave it, or with ".ASM" where
/// that found it), or "FILE: error: MESSAGE" before the source is open or a
/// pass has read its first line; the bell character is left out.
std::string GnuErrorLine(std::string_view message);

}  // namespace kestral
