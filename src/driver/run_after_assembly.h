// --run from the driver's side: what is checked and made known before the
// assembly (the command tail, the picture, the expected output), what pass 3
// keeps for the run, and the run itself after "Done!".
#pragma once

#include <vector>

#include "core/assembly_state.h"
#include "driver/options.h"

namespace kestral {

/// What the run takes from the assembly. Pass 3 writes into it only while it
/// lives: a stop that leaves the assembly early must not reach it afterwards.
struct RunCapture {
  RunCapture() = default;
  RunCapture(const RunCapture&) = delete;
  RunCapture& operator=(const RunCapture&) = delete;
  ~RunCapture() {
    state.ProgramCopy = nullptr;
    state.LineStarts = nullptr;
  }
  std::vector<std::uint8_t> program;
  std::vector<LineStart> lines;
  std::string expected;  // the --expect file's bytes
};

/// Before the assembly: checks the run options, records the picture and the
/// expected output with the files of the run and reads the latter, and has pass
/// 3 keep the program's bytes and line addresses in `capture`. Returns 0, or the
/// exit code after a message that stops the run.
int PrepareRun(const CommandLine& line, RunCapture* capture);

/// After "Done!": runs the program and returns its exit code.
int RunAfterAssembly(const CommandLine& line, RunCapture* capture);

}  // namespace kestral
