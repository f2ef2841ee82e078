// Helpers for the unit tests: a fixture that gives every test a fresh state and
// a scratch folder as the current directory, and runs of the whole assembler
// in-process on a source text.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/error_report.h"

namespace kestral::testing {

/// What one in-process run left behind.
struct RunResult {
  int exit_code = 0;
  std::string console;           // everything printed
  std::string errors;            // what went to standard error
  std::vector<std::uint8_t> com; // the .COM file, if one was written
  bool com_written = false;
  std::string listing;           // the prn file, if one was written
};

/// One row of a byte table: a source and its .COM bytes as AssembleToHex gives
/// them, or "error: " and the message that stops it.
struct EncodeCase {
  std::string_view source;
  std::string_view hex;
};

/// Upper-case hexadecimal digits of `bytes`, two per byte, separated by blanks.
std::string ToHex(const std::vector<std::uint8_t>& bytes);

/// A formatted floppy image of `size` bytes filled with `fill`, its boot sector
/// opening with EB 3C 90: code goes in at 003Eh.
std::string BootImage(char fill, std::size_t size = 1024);

/// Fresh state and a scratch folder as the current directory for each test.
class AssemblerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Writes `contents` to `name` in the scratch folder.
  void WriteFile(const std::string& name, std::string_view contents);
  std::string ReadFile(const std::string& name) const;
  bool FileExists(const std::string& name) const;
  /// Every file and folder under the scratch folder, sorted, as relative paths.
  std::vector<std::string> Files() const;

  /// Runs kestral with the given arguments (without the program name).
  RunResult Run(const std::vector<std::string>& args);
  /// Writes `source` to T.ASM and runs `kestral T.ASM option`.
  RunResult Assemble(std::string_view source, const std::string& option = "");

  /// The .COM bytes of `source` as hex ("B4 09 CD 21"), or "error: " and the message.
  std::string AssembleToHex(std::string_view source);
  /// The message of the error that stops `source`, or "" when it assembles.
  std::string AssemblyErrorOf(std::string_view source);
  /// The prn listing of `source` assembled with the option P.
  std::string ListingOf(std::string_view source);

  /// Checks every row of a byte table, each under its source as trace.
  template <std::size_t N>
  void ExpectRows(const EncodeCase (&rows)[N]) {
    for (const EncodeCase& row : rows) {
      SCOPED_TRACE(row.source);
      EXPECT_EQ(AssembleToHex(row.source), row.hex);
    }
  }

  std::string folder_;
  std::string previous_folder_;
};

/// The message of the assembly error that `run` stops with, or "" when it returns.
template <typename Run>
std::string ErrorOf(Run run) {
  try {
    run();
  } catch (const AssemblyError& error) {
    return error.message;
  }
  return "";
}

/// Reads `line` through ReadStatement, as the one line of a source file, into
/// the state's fields and class; the state is otherwise left as it is. A CR, LF
/// or 1Ah in `line` ends it there, as in any source.
void ReadOneLine(std::string_view line);

/// The message line of an error report in a console transcript.
std::string ErrorMessageIn(const std::string& console);

}  // namespace kestral::testing
