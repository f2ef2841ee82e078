// The driver's part of a run: the options become a RunRequest for the machine
// layer, which is handed the bytes pass 3 wrote, in the same process.
#include "driver/run_after_assembly.h"

#include "core/file_guard.h"
#include "machine/run.h"
#include "platform/console.h"
#include "platform/picture.h"
#include "platform/program_io.h"

namespace kestral {
namespace {

int Refuse(const std::string& message) {
  platform::ConsoleQuiet(false);  // the refusal is printed with -q too
  platform::ConsoleWrite(message);
  platform::ConsoleEndLine();
  return 1;
}

std::string TailOf(const CommandLine& line) {
  std::string tail;
  for (const std::string& word : line.tail) tail += " " + word;
  return tail;
}

}  // namespace

int PrepareRun(const CommandLine& line, RunCapture* capture) {
  if (!line.run) return 0;
  if (TailOf(line).size() > machine::kTailLimit) {
    return CommandLineError("The command tail after -- is longer than 126 characters");
  }
  if (!line.png_name.empty()) {
    if (!platform::CanWritePictures()) {
      return CommandLineError(
          "The option --png needs libpng, which this kestral was built without");
    }
    state.PictureName = line.png_name;
  }
  if (!line.expect_name.empty()) {
    RegisterInput("expected output", line.expect_name);
    if (platform::ReadWholeFile(line.expect_name, &capture->expected) != 0) {
      return Refuse("Cannot read the expected output " + line.expect_name);
    }
  }
  state.ProgramCopy = &capture->program;
  state.LineStarts = &capture->lines;
  return 0;
}

int RunAfterAssembly(const CommandLine& line, RunCapture* capture) {
  // Quiet mode silences the assembler; what the program prints is shown.
  platform::ConsoleQuiet(false);
  // Every file of the assembly is written: Ctrl-C stops the program.
  platform::ReleaseStops();
  machine::RunRequest request;
  if (state.BootSectorMode) {
    request.program.assign(state.BootSectorImage.begin(), state.BootSectorImage.end());
    request.boot_sector = true;
    request.drive = state.BootDrive;
  } else {
    request.program = std::move(capture->program);
    // A .COM and its stack share one segment behind the PSP's 256 bytes.
    if (request.program.size() > 0xFF00) {
      platform::ConsoleWriteErrorLine(state.SourceName +
                                      ": error: the program is too large to run: a .COM holds at "
                                      "most 65280 bytes");
      return 1;
    }
  }
  request.tail = TailOf(line);
  request.max_steps = line.max_steps;
  request.trace = line.trace;
  request.screen = line.screen;
  if (!line.png_name.empty()) request.picture = &state.PictureFile;
  request.expect = !line.expect_name.empty();
  request.expect_name = line.expect_name;
  request.expected = std::move(capture->expected);
  request.source_name = state.SourceName;
  request.gnu_errors = state.GnuErrors;
  request.lines.reserve(capture->lines.size());
  for (const LineStart& start : capture->lines) {
    request.lines.push_back({start.address, static_cast<std::uint32_t>(start.line)});
  }
  state.ProgramCopy = nullptr;
  state.LineStarts = nullptr;
  return machine::RunProgram(request);
}

}  // namespace kestral
