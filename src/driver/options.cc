// Each option is a row: its spellings, whether a file name follows it as the
// next word, and where that name or flag goes. An option given twice, an
// unknown one or a missing file name is refused, never dropped.
#include "driver/options.h"

#include <string_view>

#include "platform/console.h"

namespace kestral {
namespace {

// Turns the process arguments into a CommandLine and prints the help and error texts.
// ReadCommandLine looks up each leading word with FindOption, then stops, sets the flag or stores
// the next word through the row's Target. A refused line still carries what was read before the
// error, so the caller must look at stop first.
struct OptionRow {
  std::string_view Short;  // "" when the option has one spelling only
  std::string_view Long;
  // Points into the CommandLine passed in, so the result is valid only while that object lives.
  std::string* (*Target)(CommandLine&);  // the name it sets; nullptr for a flag or a stop
};

// clang-format off
constexpr OptionRow kOptionList[] = {
    {"-h", "--help",    nullptr},
    {"-v", "--version", nullptr},
    {"",   "-Xgnu",     nullptr},
    {"",   "-o",        [](CommandLine& c) { return &c.com_name; }},
    {"",   "-l",        [](CommandLine& c) { return &c.listing_name; }},
    {"",   "-MD",       [](CommandLine& c) { return &c.dependency_name; }},
    {"",   "--map",     [](CommandLine& c) { return &c.map_name; }},
};
// clang-format on

const OptionRow* FindOption(std::string_view word) {
  for (const OptionRow& row : kOptionList) {
    // Without the empty test, an empty word would match the first row that has no short spelling.
    if (word == row.Long || (!row.Short.empty() && word == row.Short)) return &row;
  }
  return nullptr;
}

void PrintLine(std::string_view text) {
  platform::ConsoleWrite(text);
  platform::ConsoleEndLine();
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
  CommandLine line;
  // Returns a copy of line, with the options read so far still in it.
  auto refuse = [&line](std::string message) {
    line.stop = CommandLine::Stop::Error;
    line.error = std::move(message);
    return line;
  };
  int at = 1;
  // A lone "-" enters the loop and is refused as unknown; an empty word ends the options.
  while (at < argc && argv[at][0] == '-') {
    const std::string_view word = argv[at++];
    if (word == "--") break;
    const OptionRow* row = FindOption(word);
    if (row == nullptr) return refuse("Unknown option " + std::string(word));
    // Later words stay unread: "-h -bad" shows the help, but "-bad -h" is refused.
    if (row->Long == "--help") {
      line.stop = CommandLine::Stop::Help;
      return line;
    }
    if (row->Long == "--version") {
      line.stop = CommandLine::Stop::Version;
      return line;
    }
    // The help and version rows also have no Target but have returned above; another flag row
    // needs its own branch before this one.
    if (row->Target == nullptr) {  // -Xgnu
      if (line.gnu_errors) return refuse("The option " + std::string(word) + " is given twice");
      line.gnu_errors = true;
      continue;
    }
    std::string* name = row->Target(line);
    // A non-empty name marks the option as given, which holds because empty file names are refused
    // below.
    if (!name->empty()) return refuse("The option " + std::string(word) + " is given twice");
    // The bound is tested before argv[at] is read. A leading "-" is accepted here: "-o -l" names
    // the file "-l".
    if (at == argc || argv[at][0] == '\0') {
      return refuse("The option " + std::string(word) + " needs a file name");
    }
    *name = argv[at++];
  }
  // For "-o x.com a.asm P", at is 3 here, so words holds "a.asm" and "P"; Run checks the count.
  line.words.assign(argv + at, argv + argc);
  return line;
}

// The text is separate from kOptionList, so a new option must be added in both.
void PrintHelp() {
  // clang-format off
  static constexpr std::string_view kHelpLines[] = {
      "Usage: kestral [OPTIONS] SOURCE [OPTION WORD]",
      "",
      "SOURCE is tried as given, then with .ASM added; the program goes to the",
      "source's name up to its first \".\" and .COM, beside it. The option word may",
      "hold P (a listing to the file prn), B:A or B:B (assemble into the boot sector",
      "of the floppy image a.img or b.img instead of a .COM file).",
      "",
      "Options, before SOURCE:",
      "  -h, --help     show this screen and stop",
      "  -v, --version  show the title with the version and stop",
      "  -o FILE        write the .COM program to FILE (not with B:A or B:B)",
      "  -l FILE        write the listing to FILE instead of prn (implies P)",
      "  -MD FILE       after Done!, write a make rule to FILE: the program (or the",
      "                 floppy image) depends on the source and every DBE/DWE file",
      "  --map FILE     after Done!, write every label with its kind and address,",
      "                 sorted by address, and every equate with its text to FILE",
      "  -Xgnu          after an error report, also print FILE:LINE: error: MESSAGE",
      "                 on standard error, for editors and build logs",
      "  --             end of the options: the next word is SOURCE",
      "",
      "No output file may be the source, a DBE/DWE file, the floppy image or",
      "another output. Exit codes: 0 done, 1 usage or assembly error, 255 Ctrl-C,",
      "128 plus the signal for SIGTERM, SIGHUP and SIGQUIT (143, 129, 131), else",
      "the number of a failed file operation (Runtime error NNN).",
  };
  // clang-format on
  for (std::string_view text : kHelpLines) PrintLine(text);
}

int CommandLineError(const std::string& message) {
  PrintLine(message);
  PrintLine("kestral --help lists the options.");
  return 1;
}

}  // namespace kestral
