// The printed report of an assembly error (core/errors.h): the message, "Error
// in line N:", the line and the closing sentence, and the same in the form
// editors read.
#pragma once

#include <string>
#include <string_view>

#include "core/errors.h"
#include "platform/failures.h"

namespace kestral {

/// Prints the report of an assembly error on the console: ends a line that holds
/// a pass counter, then the message, the line number and text (once the source
/// is open) and "Assembling NOT completed succesfully.".
void PrintErrorReport(const AssemblyError& error);

/// The report in the form editors and build logs read, "FILE:LINE: error:
/// MESSAGE" (FILE the source as the command line gave it, or with ".ASM" where
/// that found it), or "FILE: error: MESSAGE" before the source is open or a
/// pass has read its first line; the bell character is left out.
std::string GnuErrorLine(std::string_view message);

/// The run-time report in words, for standard error: "kestral: cannot create
/// NAME: no such folder", the file taken from the place that failed.
std::string RuntimeCauseLine(const RuntimeFailure& failure);

}  // namespace kestral
