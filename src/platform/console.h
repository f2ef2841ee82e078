// The console: all text goes to standard output through one buffer. A pass
// prompt carries a line counter; on a terminal it is redrawn in place at most
// about 30 times a second, elsewhere only its final value is printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestral::platform {

/// Prints text; first settles a running counter. Throws BreakRequested after Ctrl-C.
void ConsoleWrite(std::string_view text);
/// Ends the current console line.
void ConsoleEndLine();
/// True when nothing stands on the current console line.
bool ConsoleInColumnOne();
/// Prints `prompt` and starts a line counter right after it.
void ConsoleStartCounter(std::string_view prompt);
/// Sets the counter's value; redraws it on a terminal when enough time has passed.
void ConsoleCounter(std::int64_t value);
/// Prints the counter's final value, if a counter runs, and stops it.
void ConsoleSettleCounter();
/// Hands the buffered console text to standard output.
void ConsoleFlush();
/// Writes a run-time report straight to standard output, ignoring failures.
void ConsoleWriteRaw(std::string_view text);
/// Writes text to standard error after handing on what waits for standard
/// output, ignoring failures.
void ConsoleWriteError(std::string_view text);
/// Writes a line to standard error after handing on what waits for standard
/// output, ignoring failures (the line repeats a report already printed).
void ConsoleWriteErrorLine(std::string_view text);

/// Makes Ctrl-C, SIGTERM, SIGHUP and SIGQUIT request a break instead of killing
/// the process (a signal ignored when the program starts stays ignored), and a
/// console whose reader has gone fail its write instead of raising SIGPIPE.
void InstallBreakHandler();
/// Throws BreakRequested when such a signal came since the run began.
void CheckBreak();
/// True when such a signal came and CheckBreak has not answered it yet.
bool BreakPending();
/// The final writes begin: throws BreakRequested when a signal to stop came,
/// and from here to the end of the run no signal stops it. A console write
/// that waits is then given up on such a signal, and the run goes on.
void HoldStops();
/// The final writes are done and a program is run after them: signals stop the
/// run again (one that came while they were held is answered at the next check).
void ReleaseStops();

/// What a run stopped by a signal prints after the pass counter, and its exit
/// code: "^C" and 255 for Ctrl-C; for SIGTERM, SIGHUP and SIGQUIT a line of
/// its own and 128 plus the signal's number.
struct StopNotice {
  std::string_view text;
  bool own_line;
  int exit_code;
};
StopNotice StopNoticeFor(int signal_number);

/// Test seam: console text goes to `sink` instead of standard output, and the
/// lines for standard error to `errors` (nullptr restores).
void ConsoleCapture(std::string* sink, std::string* errors = nullptr);
/// Quiet mode: while on, console text is dropped and counters draw nothing;
/// turning it off forgets a running counter, so a report starts on a clean line.
void ConsoleQuiet(bool quiet);

/// Forgets all console state (counter, column, pending break) for a new run.
void ConsoleReset();

}  // namespace kestral::platform
