// libFuzzer target: the whole three-pass assembly, in-process, on arbitrary bytes.
// An input whose first byte is below 80h is a source as it stands (so plain .asm
// files are seeds); otherwise that byte chooses the option word, whether the rest
// is the source, an include file named by a fixed source, or both, and how the
// boot sector behaves. Every run must end in one of the program's own reports,
// a source that assembles is also run with --run (or --trace) for 2000 steps,
// pass 3 reading every statement from its text must give what it gives from
// the codes pass 2 settled, and where it can, a second run with CR LF line ends and the listing switched
// on or off must give the same bytes and console.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/assembly_state.h"
#include "driver/pass_driver.h"
#include "platform/console.h"
#include "platform/program_io.h"

namespace {

// Bits of the mode byte.
constexpr std::uint8_t kModeByte = 0x80;
constexpr std::uint8_t kOptionMask = 0x03;  // "", "P", "B:A", "PB:B"
constexpr std::uint8_t kLayoutShift = 2;    // two bits, see Layout
constexpr std::uint8_t kEndLabel = 0x10;    // append a label line: pass 3 checks the total length
constexpr std::uint8_t kReadFails = 0x20;   // the boot sector cannot be read
constexpr std::uint8_t kWriteFails = 0x40;  // nor written back

enum Layout : std::uint8_t {
  kSourceOnly = 0,
  kIncludeOnly = 1,   // the rest is the file D, included by kIncludeSource
  kSplit = 2,         // the next byte is the length of D, then D, then the source
  kSourceIsData = 3,  // the rest is the source and also the file D
};

constexpr std::string_view kIncludeSource =
    "S: DBE D\n"
    "E: DW OFFSET(S)\n"
    "DW OFFSET(E)\n"
    "DWE D\n";

constexpr char kEndLabelLine[] = "\nQZ9END:\n";

// libFuzzer reads its corpus and writes its findings in the folder it was started
// in; each run goes into the scratch folder and comes back.
int home_folder = -1;
int scratch_folder = -1;

void RemoveFiles() {
  unlink("T.ASM");
  unlink("T.COM");
  unlink("prn");
  unlink("D");
}

// The files a run program made, by any name: the scratch folder is emptied.
void RemoveProgramFiles() {
  DIR* folder = opendir(".");
  if (folder == nullptr) return;
  while (dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      unlink(entry->d_name);
    }
  }
  closedir(folder);
}

bool sector_read_fails = false;
bool sector_write_fails = false;

bool ReadFakeSector(std::uint8_t, std::uint8_t* sector) {
  if (sector_read_fails) return false;
  std::memset(sector, 0, 512);
  sector[0] = 0xEB;  // JMP SHORT 003E, as a DOS boot sector opens
  sector[1] = 0x3C;
  sector[2] = 0x90;
  return true;
}

bool WriteFakeSector(std::uint8_t, std::uint8_t*) { return !sector_write_fails; }

void WriteWhole(const char* name, const std::uint8_t* data, std::size_t size) {
  int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(name);
    std::abort();
  }
  while (size > 0) {
    ssize_t wrote = write(fd, data, size);
    if (wrote <= 0) {
      std::perror(name);
      std::abort();
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  close(fd);
}

void Fail(const char* what, const std::string& console) {
  std::fprintf(stderr, "fuzz_assembler: %s\n--- console ---\n%s\n---\n", what, console.c_str());
  std::abort();
}

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The message of an error report: the line before "Error in line N:".
std::string MessageLine(const std::string& console) {
  std::size_t report = console.rfind("\nError in line ");
  if (report == std::string::npos) return {};
  std::size_t start = console.rfind('\n', report - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return console.substr(start, report - start);
}

// The console must close with the report that belongs to the exit code.
void CheckConsole(int code, const std::string& console) {
  if (code == 0) {
    if (!EndsWith(console, "\nDone!\n")) Fail("exit 0 without Done!", console);
  } else if (code == 1) {
    if (!EndsWith(console, "\nAssembling NOT completed succesfully.\n")) {
      Fail("exit 1 without the error report", console);
    }
    // Pass 2 and pass 3 disagreeing on a length is a sizing fault, not a source error.
    std::string message = MessageLine(console);
    if (message.rfind("Label ", 0) == 0 && EndsWith(message, " in pass 3")) {
      Fail("pass 2 and pass 3 disagree on a length", console);
    }
  } else if (code == 2 || code == 5 || code == 100) {
    // An include file that is missing in pass 3 (no labels, so pass 2 did not
    // open it), a folder, or empty.
    char tail[32];
    std::snprintf(tail, sizeof tail, "Runtime error %03d at ", code);
    std::size_t at = console.rfind(tail);
    if (at == std::string::npos || !EndsWith(console, ".\n")) Fail("bad run-time report", console);
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "unexpected exit code %d", code);
    Fail(text, console);
  }
}

// What one run left: its exit code, its console and the .COM file.
struct Outcome {
  int code = 0;
  std::string console;
  std::string errors;  // standard error: warnings, hints, the run-time cause
  std::string com;
};

// Runs `kestral [run options] T.ASM [option]` on `source` in the scratch folder.
Outcome Assemble(const std::string& source, const char* option, bool run = false,
                 bool trace = false) {
  WriteWhole("T.ASM", reinterpret_cast<const std::uint8_t*>(source.data()), source.size());
  char program[] = "kestral";
  char name[] = "T.ASM";
  char option_text[8] = {};
  char run_word[] = "--run", trace_word[] = "--trace", steps_word[] = "--max-steps", steps[] = "2000";
  char* argv[8] = {program};
  int argc = 1;
  if (run) {
    argv[argc++] = trace ? trace_word : run_word;
    argv[argc++] = steps_word;
    argv[argc++] = steps;
  }
  argv[argc++] = name;
  if (option != nullptr) {
    std::strcpy(option_text, option);
    argv[argc++] = option_text;
  }
  Outcome outcome;
  kestral::platform::ConsoleCapture(&outcome.console, &outcome.errors);
  outcome.code = kestral::RunKestral(argc, argv);
  kestral::platform::ConsoleCapture(nullptr);
  if (FILE* com = std::fopen("T.COM", "rb")) {
    char block[4096];
    while (std::size_t got = std::fread(block, 1, sizeof block, com))
      outcome.com.append(block, got);
    std::fclose(com);
  }
  unlink("T.COM");
  unlink("prn");
  return outcome;
}

bool ContainsIgnoringCase(const std::string& text, std::string_view word) {
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    std::size_t i = 0;
    while (i < word.size() && (text[at + i] & ~0x20) == word[i]) ++i;
    if (i == word.size()) return true;
  }
  return false;
}

bool IsComparable(const std::string& source) {
  return source.find('\r') == std::string::npos && !ContainsIgnoringCase(source, "DBE") &&
         !ContainsIgnoringCase(source, "DWE") && !ContainsIgnoringCase(source, "PRN");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A private folder, on a RAM file system when there is one.
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  if (const char* tmp = std::getenv("TMPDIR")) base = tmp;
  std::string pattern = std::string(base) + "/kestral_fuzz_XXXXXX";
  home_folder = open(".", O_RDONLY | O_DIRECTORY);
  if (mkdtemp(pattern.data()) == nullptr || home_folder < 0) {
    std::perror("kestral_fuzz");
    std::abort();
  }
  scratch_folder = open(pattern.c_str(), O_RDONLY | O_DIRECTORY);
  static std::string folder = pattern;
  std::atexit([] {
    if (fchdir(scratch_folder) == 0) RemoveFiles();
    if (fchdir(home_folder) != 0) return;
    rmdir(folder.c_str());
  });
  kestral::state.ReadSector = ReadFakeSector;
  kestral::state.WriteSector = WriteFakeSector;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t mode = 0;
  if (size > 0 && data[0] >= kModeByte) {
    mode = data[0];
    ++data;
    --size;
  }
  if (fchdir(scratch_folder) != 0) std::abort();
  std::string source;
  switch (static_cast<Layout>((mode >> kLayoutShift) & 3)) {
    case kSourceOnly:
      source.assign(reinterpret_cast<const char*>(data), size);
      break;
    case kIncludeOnly:
      WriteWhole("D", data, size);
      source = kIncludeSource;
      break;
    case kSplit: {
      std::size_t length = 0;
      if (size > 0) {
        length = data[0] < size - 1 ? data[0] : size - 1;
        ++data;
        --size;
      }
      WriteWhole("D", data, length);
      source.assign(reinterpret_cast<const char*>(data + length), size - length);
      break;
    }
    case kSourceIsData:
      WriteWhole("D", data, size);
      source.assign(reinterpret_cast<const char*>(data), size);
      break;
  }
  // Names without a "/" reach only this folder, never a device such as /dev/zero.
  if (source.find('/') != std::string::npos) {
    RemoveFiles();
    if (fchdir(home_folder) != 0) std::abort();
    return -1;
  }
  if (mode & kEndLabel) source += kEndLabelLine;

  static constexpr const char* kOptions[] = {nullptr, "P", "B:A", "PB:B"};
  const char* option = kOptions[mode & kOptionMask];
  sector_read_fails = (mode & kReadFails) != 0;
  sector_write_fails = (mode & kWriteFails) != 0;
  Outcome first = Assemble(source, option);
  CheckConsole(first.code, first.console);
  // A run-time report is followed on standard error by its file and cause.
  if (first.code > 1 && first.errors.rfind("kestral: cannot ") == std::string::npos) {
    Fail("run-time report without its cause on standard error", first.console + first.errors);
  }

  // Pass 3 reading every statement from its text, instead of writing the code
  // pass 2 settled, must leave the same (the boot sector a run wrote back
  // would be the next run's input).
  if ((option == nullptr || std::strcmp(option, "P") == 0) && IsComparable(source)) {
    kestral::state.WriteFromCodes = false;
    Outcome text = Assemble(source, option);
    kestral::state.WriteFromCodes = true;
    if (text.code != first.code || text.console != first.console || text.errors != first.errors ||
        text.com != first.com) {
      Fail("the settled codes and the texts give different outcomes",
           first.console + first.errors + "\n--- from the texts ---\n" + text.console +
               text.errors);
    }
  }

  // The same source with CR LF line ends, and with the listing switched on or
  // off, must give the same bytes and the same console. Sources that could read
  // a file the runs write, or that hold a CR already, are left out.
  if ((option == nullptr || std::strcmp(option, "P") == 0) && IsComparable(source)) {
    std::string crlf;
    for (char c : source) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    Outcome second = Assemble(crlf, option == nullptr ? "P" : nullptr);
    if (second.code != first.code || second.console != first.console || second.com != first.com) {
      Fail("CR LF line ends or the listing change the outcome",
           first.console + "\n--- the second run ---\n" + second.console);
    }
  }
  // What assembles also runs, briefly: no program may crash or hang kestral.
  // In .COM mode the sector bits, which mean nothing there, ask for --trace.
  if (first.code == 0) {
    static const std::string no_input;
    kestral::platform::ProgramInputFrom(&no_input);
    Outcome run = Assemble(source, option, true, (mode & kReadFails) != 0);
    kestral::platform::ProgramInputFrom(nullptr);
    if (run.console.find("\nDone!\n") == std::string::npos) Fail("a run without Done!", run.console);
    RemoveProgramFiles();
  }
  RemoveFiles();
  if (fchdir(home_folder) != 0) std::abort();
  return 0;
}
