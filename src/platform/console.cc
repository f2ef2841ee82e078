// Console output is collected in a buffer and written with one system call per
// flush. The counter is redrawn with a carriage return and its prompt, which
// never leaves a partly overwritten line because the numbers only grow.
#include "platform/console.h"

#include <chrono>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>

#include "platform/failures.h"

namespace kestral::platform {
namespace {

// The number of the signal that asks the run to stop; 0 while none came.
volatile std::sig_atomic_t stop_signal = 0;
// From the final writes on, a stop no longer stops the run.
bool stops_held = false;

struct ConsoleState {
  std::string buffer;
  std::string* sink = nullptr;
  std::string* errors = nullptr;  // the capture of standard error
  bool at_line_start = true;
  bool quiet = false;
  bool counter_running = false;
  std::string prompt;
  std::int64_t value = 0;
  std::int64_t drawn = -1;
  unsigned updates = 0;
  std::chrono::steady_clock::time_point last_draw{};
  int terminal = -1;  // -1 not yet known
};

ConsoleState console;

bool IsTerminal() {
  if (console.terminal < 0) {
#ifdef _WIN32
    console.terminal = console.sink == nullptr && _isatty(1) ? 1 : 0;
#else
    console.terminal = console.sink == nullptr && isatty(1) ? 1 : 0;
#endif
  }
  return console.terminal == 1;
}

void WriteAll(std::string_view text, bool check, int fd = 1) {
  if (console.sink != nullptr) {
    (fd == 1 ? console.sink : console.errors)->append(text);
    return;
  }
#ifdef _WIN32
  // Line ends go out as LF, the same bytes as on every other system.
  static const bool binary = _setmode(1, _O_BINARY) != -1 && _setmode(2, _O_BINARY) != -1;
  (void)binary;
#endif
  while (!text.empty()) {
#ifdef _WIN32
    int written = _write(fd, text.data(), static_cast<unsigned>(text.size()));
#else
    ssize_t written = write(fd, text.data(), text.size());
#endif
    if (written < 0 && errno == EINTR) {
      // A console that does not take the text waits; a signal to stop ends
      // the wait (the report of a stop itself is then given up).
      if (check) CheckBreak();
      if (stop_signal == 0) continue;
      return;
    }
    if (written <= 0) {
      if (check) throw RuntimeFailure{ErrorNumberFromErrno(written < 0 ? errno : ENOSPC),
                                      site::kConsoleWrite};
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void Flush(bool check) {
  if (console.buffer.empty()) return;
  std::string pending;
  pending.swap(console.buffer);
  WriteAll(pending, check);
}

void Append(std::string_view text) {
  if (console.quiet) return;
  console.buffer.append(text);
  if (!text.empty()) console.at_line_start = text.back() == '\n';
  if (console.buffer.size() >= 1 << 16) Flush(true);
}

void DrawCounter() {
  if (console.quiet || !IsTerminal()) return;
  Append("\r");
  Append(console.prompt);
  Append(std::to_string(console.value));
  console.drawn = console.value;
  console.last_draw = std::chrono::steady_clock::now();
  Flush(true);
}

}  // namespace

void EndWaitOnBreak() {
  if (stop_signal != 0) {
    int number = stop_signal;
    stop_signal = 0;
    throw BreakRequested{number};
  }
}

void CheckBreak() {
  if (!stops_held) EndWaitOnBreak();
}

bool BreakPending() { return stop_signal != 0; }

void HoldStops() {
  CheckBreak();
  stops_held = true;
}

void ReleaseStops() { stops_held = false; }

StopNotice StopNoticeFor(int signal_number) {
  struct Row {
    int signal_number;
    StopNotice notice;
  };
  static constexpr Row kRows[] = {
      {SIGTERM, {"Stopped by SIGTERM", true, 128 + SIGTERM}},
#ifndef _WIN32
      {SIGHUP, {"Stopped by SIGHUP", true, 128 + SIGHUP}},
      {SIGQUIT, {"Stopped by SIGQUIT", true, 128 + SIGQUIT}},
#endif
  };
  for (const Row& row : kRows) {
    if (row.signal_number == signal_number) return row.notice;
  }
  return {"^C", false, 255};  // Ctrl-C, and Ctrl-Break on Windows
}

void ConsoleSettleCounter() {
  if (!console.counter_running) return;
  console.counter_running = false;
  // Line numbers start at 1: a pass stopped before its first line shows no number.
  if (console.value == 0) return;
  if (IsTerminal()) {
    if (console.drawn != console.value) DrawCounter();
  } else {
    Append(std::to_string(console.value));
  }
}

void ConsoleWrite(std::string_view text) {
  CheckBreak();
  ConsoleSettleCounter();
  Append(text);
}

void ConsoleEndLine() { ConsoleWrite("\n"); }

bool ConsoleInColumnOne() { return console.at_line_start && !console.counter_running; }

void ConsoleStartCounter(std::string_view prompt) {
  ConsoleWrite(prompt);
  console.prompt.assign(prompt);
  console.counter_running = true;
  console.value = 0;
  console.drawn = -1;
  console.updates = 0;
  if (!console.quiet) console.at_line_start = false;
}

void ConsoleCounter(std::int64_t value) {
  console.value = value;
  if (!IsTerminal()) return;
  // Reading the clock costs more than the line itself; look at it every 256 lines.
  if (console.drawn >= 0 && (++console.updates & 0xFF) != 0) return;
  auto now = std::chrono::steady_clock::now();
  if (console.drawn < 0 || now - console.last_draw >= std::chrono::milliseconds(33)) DrawCounter();
}

void ConsoleFlush() { Flush(true); }

void ConsoleWriteRaw(std::string_view text) {
  try {
    Flush(false);
  } catch (...) {
  }
  WriteAll(text, false);
}

void ConsoleWriteError(std::string_view text) {
  ConsoleWriteRaw("");
  WriteAll(text, false, 2);
}

void ConsoleWriteErrorLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  ConsoleWriteError(line);
}

extern "C" void KestralBreakSignal(int signal_number) {
  if (stop_signal == 0) stop_signal = signal_number;  // the first one is answered
#ifdef _WIN32
  std::signal(signal_number, KestralBreakSignal);  // Windows resets the handler each time
#endif
}

void InstallBreakHandler() {
#ifdef _WIN32
  std::signal(SIGINT, KestralBreakSignal);
  std::signal(SIGBREAK, KestralBreakSignal);  // Ctrl-Break itself
  std::signal(SIGTERM, KestralBreakSignal);
#else
  // No SA_RESTART: a read or an open that waits ends with EINTR, and the
  // caller stops instead of waiting on.
  struct sigaction action {};
  action.sa_handler = KestralBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // A signal ignored from the start (nohup, a background job) stays ignored.
    struct sigaction before {};
    if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
  // A console whose reader has gone fails its write; the run ends with the report.
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void ConsoleCapture(std::string* sink, std::string* errors) {
  console.sink = sink;
  console.errors = errors != nullptr ? errors : sink;
  console.terminal = -1;
}

void ConsoleQuiet(bool quiet) {
  if (console.quiet && !quiet) console.counter_running = false;
  console.quiet = quiet;
}

void ConsoleReset() {
  std::string* sink = console.sink;
  std::string* errors = console.errors;
  console = ConsoleState{};
  console.sink = sink;
  console.errors = errors;
  stop_signal = 0;
  stops_held = false;
}

}  // namespace kestral::platform
