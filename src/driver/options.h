// The command line: options stand before or after SOURCE, in the forms GNU tools
// take them (-o FILE, -oFILE, --map FILE, --map=FILE); the words that are no
// option are SOURCE and the optional option word, read as they always were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestral {

/// What the command line asked for. Empty names were not given.
struct CommandLine {
  enum class Stop { None, Help, Version, Error };
  Stop stop = Stop::None;
  std::string error;                 // for Stop::Error: what was wrong
  std::vector<std::string> words;    // SOURCE and the option word: the words that are no option
  std::string com_name;              // -o FILE
  std::string listing_name;          // -l FILE
  std::string dependency_name;       // -MD FILE
  std::string map_name;              // --map FILE
  std::vector<std::string> defines;  // -D NAME=TEXT, in the order given
  std::vector<std::string> include_folders;  // -I DIR, searched in the order given
  bool gnu_errors = false;                   // -Xgnu
  bool quiet = false;                        // -q, --quiet
  bool no_warnings = false;                  // -w
  bool warnings_are_errors = false;          // -Werror
  // A run of the program after Done! (machine/run.h); each run option asks for one.
  bool run = false;                          // a run option was given
  bool run_word = false;                     // --run
  bool trace = false;                        // --trace
  bool screen = false;                       // --screen
  std::string png_name;                      // --png FILE
  std::string expect_name;                   // --expect FILE
  std::string max_steps_text;                // --max-steps N, as given
  std::uint64_t max_steps = 1'000'000'000;
  /// With a run, the words after "--" that follow SOURCE (and the option
  /// word) are the program's command tail.
  std::vector<std::string> tail;
};

/// Reads the options and the words from the process arguments. A word that
/// begins with "-" is an option, wherever it stands, until the first "--".
CommandLine ReadCommandLine(int argc, char** argv);

/// Prints the help screen that lists every option.
void PrintHelp();

/// Prints a command-line error and the pointer to the help screen, also in
/// quiet mode; returns the exit code, 1.
int CommandLineError(const std::string& message);

}  // namespace kestral
