// Each option is a row: its spellings, what must follow it when it takes a
// value, and what it sets. A value follows as the next word, or joined: -oFILE
// for a one-letter option, --map=FILE for a long one. An option given twice, an
// unknown one or a missing value is refused, never dropped.
#include "driver/options.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "platform/console.h"

namespace kestral {
namespace {

using Setter = bool (*)(CommandLine&, std::string_view value);  // false: given twice

// `Needs` does two jobs: it ends the refusal "The option -o needs a file name", and when empty it
// marks the row as a flag, which neither takes the next word nor accepts a joined value.
struct OptionRow {
  std::string_view Spelling;
  std::string_view Other;  // a second spelling, "" for none
  std::string_view Needs;  // what the value is, for the refusal; "" for no value
  Setter Set;
};

// An empty string means "not given yet". That holds because ReadCommandLine refuses an empty value
// before it calls the setter. With -o A -o B the second call returns false and A stays.
bool SetOnce(std::string& name, std::string_view value) {
  if (!name.empty()) return false;
  name = value;
  return true;
}

// The exchange yields the flag's old value: false the first time, so the result is true; true the
// second time, so the result is false and the option is refused as a repeat.
bool SetFlag(bool& flag) { return !std::exchange(flag, true); }

// A run option asks for the run, and its words after "--" become the command tail.
CommandLine& Runs(CommandLine& c) {
  // Set by every option that goes through here, so --trace or --png alone also asks for the run.
  // ReadCommandLine reads it at "--" to choose between the tail and the ordinary words.
  c.run = true;
  return c;
}

// clang-format off
constexpr OptionRow kOptionList[] = {
    {"-h",      "--help",    "",            [](CommandLine& c, std::string_view) { c.stop = CommandLine::Stop::Help; return true; }},
    {"-v",      "--version", "",            [](CommandLine& c, std::string_view) { c.stop = CommandLine::Stop::Version; return true; }},
    {"-q",      "--quiet",   "",            [](CommandLine& c, std::string_view) { return SetFlag(c.quiet); }},
    {"-w",      "",          "",            [](CommandLine& c, std::string_view) { return SetFlag(c.no_warnings); }},
    {"-Werror", "",          "",            [](CommandLine& c, std::string_view) { return SetFlag(c.warnings_are_errors); }},
    {"-Xgnu",   "",          "",            [](CommandLine& c, std::string_view) { return SetFlag(c.gnu_errors); }},
    {"-o",      "",          "a file name", [](CommandLine& c, std::string_view v) { return SetOnce(c.com_name, v); }},
    {"-l",      "",          "a file name", [](CommandLine& c, std::string_view v) { return SetOnce(c.listing_name, v); }},
    {"-MD",     "",          "a file name", [](CommandLine& c, std::string_view v) { return SetOnce(c.dependency_name, v); }},
    {"--map",   "",          "a file name", [](CommandLine& c, std::string_view v) { return SetOnce(c.map_name, v); }},
    {"-D",      "",          "NAME=TEXT",   [](CommandLine& c, std::string_view v) { c.defines.emplace_back(v); return true; }},
    {"-I",      "",          "a folder name", [](CommandLine& c, std::string_view v) { c.include_folders.emplace_back(v); return true; }},
    {"--run",       "", "",            [](CommandLine& c, std::string_view) { return SetFlag(Runs(c).run_word); }},
    {"--trace",     "", "",            [](CommandLine& c, std::string_view) { return SetFlag(Runs(c).trace); }},
    {"--screen",    "", "",            [](CommandLine& c, std::string_view) { return SetFlag(Runs(c).screen); }},
    {"--png",       "", "a file name", [](CommandLine& c, std::string_view v) { return SetOnce(Runs(c).png_name, v); }},
    {"--expect",    "", "a file name", [](CommandLine& c, std::string_view v) { return SetOnce(Runs(c).expect_name, v); }},
    {"--max-steps", "", "a number",    [](CommandLine& c, std::string_view v) { return SetOnce(Runs(c).max_steps_text, v); }},
};
// clang-format on

// The row `word` names, and the value joined to it in `joined` (-oFILE,
// --map=FILE); nullptr for no option.
const OptionRow* FindOption(std::string_view word, std::string_view* joined, bool* has_joined) {
  *has_joined = false;
  // Whole spellings are tried first, with `has_joined` left false, so that the caller takes the
  // next word as the value. Without this pass a plain -o would match below as a joined value that
  // is empty, and "-o FILE" would be refused.
  for (const OptionRow& row : kOptionList) {
    if (word == row.Spelling || (!row.Other.empty() && word == row.Other)) return &row;
  }
  for (const OptionRow& row : kOptionList) {
    // Flags take no joined value, so -qx and --quiet=1 match no row and are refused as unknown
    // options.
    if (row.Needs.empty() || !word.starts_with(row.Spelling)) continue;
    std::string_view rest = word.substr(row.Spelling.size());
    // For --map=FILE the rest is "=FILE" and the sign is dropped. An empty rest, as in --map=,
    // still counts as joined, so the caller refuses it instead of taking the next word.
    if (row.Spelling.starts_with("--") && rest.starts_with('=')) {
      rest.remove_prefix(1);  // --map=FILE
    } else if (row.Spelling.size() != 2) {
      // This also leaves out -MD, whose value must be the next word, and --mapFILE without the
      // sign. A one-letter option keeps an equals sign as part of its value: -o=X names the file
      // "=X".
      continue;  // only a one-letter option takes its value joined: -oFILE
    }
    *joined = rest;
    *has_joined = true;
    return &row;
  }
  return nullptr;
}

// A count of steps in decimal, at least 1; false for anything else.
bool ReadStepCount(std::string_view text, std::uint64_t* count) {
  // Eighteen digits are at most 10^18 - 1, which fits in 64 bits, so the sum below cannot
  // overflow. Leading zeros count towards the eighteen.
  if (text.empty() || text.size() > 18) return false;
  std::uint64_t value = 0;
  for (char digit : text) {
    if (digit < '0' || digit > '9') return false;
    // For "25" the value goes from 0 to 2, then to 2 * 10 + 5 = 25.
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
  }
  *count = value;
  // Zero is refused here, "000" included, although `count` has been written by then; a caller must
  // use it only when the result is true.
  return value != 0;
}

// NAME=TEXT with a name and a text.
bool IsDefinition(std::string_view value) {
  // The first sign divides name from text, so A=B=C is the name A with the text B=C, while "=X",
  // "A=" and "A" are refused. The test for npos must come before the addition, since npos + 1
  // wraps to 0 and would pass as a position inside the value.
  const std::size_t equals = value.find('=');
  return equals != 0 && equals != std::string_view::npos && equals + 1 < value.size();
}

void PrintLine(std::string_view text) {
  platform::ConsoleWrite(text);
  platform::ConsoleEndLine();
}

}  // namespace

// Reads the words once from left to right and returns at the first refusal, help or version, so
// what stands later is not looked at: -h before an unknown option shows the help, after it the
// refusal. The caller must check `stop` before it uses the rest, which is then only partly filled.
CommandLine ReadCommandLine(int argc, char** argv) {
  CommandLine line;
  auto refuse = [&line](std::string message) {
    // Marks the captured line as refused and returns a copy of it, so each check can leave the
    // function in one statement.
    line.stop = CommandLine::Stop::Error;
    line.error = std::move(message);
    return line;
  };
  for (int at = 1; at < argc; ++at) {
    const std::string_view word = argv[at];
    if (word == "--") {
      // The first "--" ends the options; after SOURCE, for a program that is
      // run, the words past it are the program's own.
      auto& rest = line.run && !line.words.empty() ? line.tail : line.words;
      // The remaining words are taken over unread, a further "--" among them. With "--run A.ASM --
      // X Y" the tail is X and Y; with "-- -A.ASM" the word goes to the ordinary words, which lets
      // a source name begin with a hyphen. A run option must stand before the "--" to have an
      // effect here.
      rest.insert(rest.end(), argv + at + 1, argv + argc);
      break;
    }
    // A lone "-" does not pass here; it goes to FindOption, matches no row and is refused.
    if (!word.starts_with('-')) {
      line.words.emplace_back(word);
      continue;
    }
    std::string_view value;
    bool has_value = false;
    const OptionRow* row = FindOption(word, &value, &has_value);
    if (row == nullptr) return refuse("Unknown option " + std::string(word));
    // A joined word holds the value too, so the row's spelling is used: -oFILE is reported as -o.
    // Otherwise the word as typed is kept, which tells --quiet from -q.
    const std::string spelling(has_value ? row->Spelling : word);
    if (!row->Needs.empty() && !has_value) {
      // The next word is the value whatever it begins with, and the increment keeps the loop from
      // reading it again as an option. At the end of the words `value` stays empty and is refused
      // just below.
      if (at + 1 < argc) value = argv[++at];
    }
    if (!row->Needs.empty()) {
      // SetOnce depends on this check, because an empty name would look as if the option had not
      // been given.
      const bool fits = row->Spelling == "-D" ? IsDefinition(value) : !value.empty();
      if (!fits) return refuse("The option " + spelling + " needs " + std::string(row->Needs));
    }
    // Flags come here with an empty value, which their setters ignore. Rows for -D and -I append
    // and return true, so these two may be repeated.
    if (!row->Set(line, value)) return refuse("The option " + spelling + " is given twice");
    // Help or version was asked for: the words after it are not checked.
    if (line.stop != CommandLine::Stop::None) return line;
  }
  // The number is read only after the loop, because SetOnce needs the text to notice a repeat.
  // Without the option the text is empty and `max_steps` keeps the value it started with.
  if (!line.max_steps_text.empty() && !ReadStepCount(line.max_steps_text, &line.max_steps)) {
    return refuse("The option --max-steps needs a number of steps from 1 up, in decimal");
  }
  return line;
}

// The screen is written out by hand and not built from kOptionList, so a change to a row there
// needs the matching change here.
void PrintHelp() {
  // clang-format off
  static constexpr std::string_view kHelpLines[] = {
      "Usage: kestral [OPTIONS] SOURCE [OPTION WORD] [OPTIONS]",
      "",
      "SOURCE is tried as given, then with .ASM added; the program goes to the",
      "source's name up to its first \".\" and .COM, beside it. The option word may",
      "hold P (a listing to the file prn), B:A or B:B (assemble into the boot sector",
      "of the floppy image a.img or b.img instead of a .COM file). A word that",
      "begins with - is an option, before or after SOURCE, never the option word.",
      "",
      "Options:",
      "  -h, --help     show this screen and stop",
      "  -v, --version  show the title with the version and stop",
      "  -q, --quiet    print nothing when done, only the report when it stops",
      "  -o FILE        write the .COM program to FILE (not with B:A or B:B)",
      "  -l FILE        write the listing to FILE instead of prn (implies P)",
      "  -MD FILE       after Done!, write a make rule to FILE: the program (or the",
      "                 floppy image) depends on the source and every DBE/DWE file",
      "  --map FILE     after Done!, write every label with its kind and address,",
      "                 sorted by address, and every equate with its text to FILE",
      "  -D NAME=TEXT   define the equate NAME, as NAME EQU TEXT before the first",
      "                 line would; the source may not define NAME again",
      "  -I DIR         look for DBE/DWE files in DIR too, after the place named;",
      "                 may be given more than once, searched in the order given",
      "  -w             print no warnings",
      "  -Werror        stop at the first warning, as at an error",
      "  -Xgnu          after an error report, also print FILE:LINE: error: MESSAGE",
      "                 on standard error, for editors and build logs",
      "  --run          after Done!, run the program on the built-in 8086 with DOS",
      "                 and BIOS services: its text goes to standard output, the",
      "                 keys it reads come from standard input; the exit code is",
      "                 the program's (1 when the run is stopped)",
      "  --trace        run, and write each step to standard error: the address,",
      "                 the bytes, the instruction, the registers it changed and",
      "                 the source line",
      "  --screen       run, then print the final 80x25 text screen",
      "  --png FILE     run, then write the final screen to FILE as a PNG picture",
      "  --expect FILE  run, and compare its standard output with FILE: exit code",
      "                 0 when they are the same, else 1 and the first line that",
      "                 differs on standard error",
      "  --max-steps N  run, and stop it after N instructions (1000000000)",
      "  --             end of the options: the words after it are no options;",
      "                 with a run, those after SOURCE are the program's command tail",
      "",
      "A value may also be joined to its option: -oFILE, -DNAME=TEXT, --map=FILE.",
      "Warnings (FILE:LINE: warning: ...) and hints (note: ...) go to standard",
      "error and never change the program or the exit code.",
      "",
      "No output file may be the source, a DBE/DWE file, the floppy image or",
      "another output. Exit codes: 0 done, 1 usage or assembly error, 255 Ctrl-C,",
      "128 plus the signal for SIGTERM, SIGHUP and SIGQUIT (143, 129, 131), else",
      "the number of a failed file operation (Runtime error NNN).",
  };
  // clang-format on
  for (std::string_view text : kHelpLines) PrintLine(text);
}

// The result is the exit code for a usage error, which the help screen gives as 1.
int CommandLineError(const std::string& message) {
  platform::ConsoleQuiet(false);  // the refusal is printed with -q too
  PrintLine(message);
  PrintLine("kestral --help lists the options.");
  return 1;
}

}  // namespace kestral
