// Warnings: what the assembler accepts although it is likely not what was
// meant. A warning goes to standard error as GNU tools write it and never
// changes a byte, a console line or the exit code; -w silences warnings, and
// -Werror makes the first one an error that stops the run.
#pragma once

#include <string>
#include <string_view>

namespace kestral {

/// "FILE:LINE" of the current line, FILE the source as it is on the disk; just
/// FILE before the source is open or a pass has read its first line.
std::string SourcePlace();

/// Warns about the current line: "FILE:LINE: warning: MESSAGE" and the line,
/// once per line and message, in pass 3 only (the pass that writes, so each
/// line warns once); they wait for FlushWarnings. With -Werror it stops the run
/// with `message` as the error; with -w it does nothing.
void Warn(std::string_view message);

/// Writes the warnings that wait to standard error. Called when the pass-3
/// line of the console has ended, so that a log of both streams never holds a
/// warning after a pass prompt on its line.
void FlushWarnings();

}  // namespace kestral
