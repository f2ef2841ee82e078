// The command line: options in the form NASM users know stand before SOURCE
// (a first word that begins with "-" is an option); what follows them is the
// fixed command line, SOURCE and the optional option word, read as it always was.
#pragma once

#include <string>
#include <vector>

namespace kestral {

/// What the words before SOURCE asked for. Empty names were not given.
struct CommandLine {
  enum class Stop { None, Help, Version, Error };
  Stop stop = Stop::None;
  std::string error;               // for Stop::Error: what was wrong
  std::vector<std::string> words;  // SOURCE and the option word: the words after the options
  std::string com_name;            // -o FILE
  std::string listing_name;        // -l FILE
  std::string dependency_name;     // -MD FILE
  std::string map_name;            // --map FILE
  bool gnu_errors = false;         // -Xgnu
};

/// Reads the options from the process arguments; stops at the first word that
/// does not begin with "-", or after "--".
CommandLine ReadCommandLine(int argc, char** argv);

/// Prints the help screen that lists every option.
void PrintHelp();

/// Prints a command-line error and the pointer to the help screen; returns
/// the exit code, 1.
int CommandLineError(const std::string& message);

}  // namespace kestral
