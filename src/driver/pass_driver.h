// The driver: title, command line, option word, the three passes over the
// source, the outputs, and the exit code.
#pragma once

#include <string>
#include <string_view>

namespace kestral {

/// Runs the assembler on the process arguments and returns the exit code: 0
/// done, 1 usage or assembly error, 255 Ctrl-C, else a run-time error number.
int RunKestral(int argc, char** argv);

/// The name up to its first "."; the whole name when it holds none.
std::string StripExtension(std::string_view name);

/// True when `pattern` occurs in `text`, ignoring the case of a to z outside quotes.
bool ContainsIgnoringCase(std::string_view text, std::string_view pattern);

/// The .COM file's name for a source name: in the source's folder, the last
/// component up to its first "." followed by ".COM".
std::string OutputNameFor(std::string_view source_name);

}  // namespace kestral
