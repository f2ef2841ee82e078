// --run: the program the assembly made, executed on the built-in 8086 with
// the DOS and BIOS services of this folder, after "Done!". The driver hands
// over the bytes, the address of each source line and what the options ask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace kestral::machine {

/// Where pass 3 began a source line.
struct LineAddress {
  std::uint16_t address;
  std::uint32_t line;
};

struct RunRequest {
  std::vector<std::uint8_t> program;  // the .COM's bytes, or the 512 bytes of the sector
  bool boot_sector = false;           // booted at 0000:7C00 instead of loaded behind a PSP
  std::uint8_t drive = 0;             // the boot drive, 0 for A: and 1 for B:
  std::string tail;                   // the command tail, without its blank and CR
  std::uint64_t max_steps = 1'000'000'000;
  bool trace = false;    // each step on standard error
  bool screen = false;   // the final text screen on standard output
  platform::ByteWriter* picture = nullptr;  // the final screen as a PNG, opened already
  bool expect = false;   // compare the program's standard output with `expected`
  std::string expect_name;
  std::string expected;
  std::string source_name;         // for the lines of the trace and the stops
  bool gnu_errors = false;         // stops also as FILE:LINE: error: MESSAGE
  std::vector<LineAddress> lines;  // in the order pass 3 met them
};

/// The longest command tail that fits the PSP (80h holds its length, a CR ends it).
inline constexpr std::size_t kTailLimit = 126;

/// Runs the program and returns the exit code: the program's own (AL of INT 21h
/// AH=4Ch, 0 for INT 20h or a RET), 1 when the run was stopped (an unhandled
/// service, a divide overflow, the step limit) or, with --expect, 0 when the
/// output is the one expected and 1 when it differs.
int RunProgram(const RunRequest& request);

}  // namespace kestral::machine
