// The run: the program loaded, the processor driven in slices up to the next
// tick of the timer (so a hooked INT 8 comes on time and Ctrl-C is heard), and
// then what the options ask of its end: the reason it stopped, the screen, the
// picture and the comparison with the expected output.
#include "machine/run.h"

#include <algorithm>
#include <memory>

#include "machine/machine.h"
#include "machine/trace.h"
#include "platform/console.h"
#include "platform/picture.h"
#include "platform/program_io.h"

namespace kestral::machine {
namespace {

constexpr std::uint64_t kLongestSlice = 1 << 20;
constexpr std::size_t kShownLineLimit = 160;  // of a line that differs, the first characters

// Takes the run's last step when the limit comes, to name it; passes the
// step on to the trace.
class LastStep final : public Tracer {
 public:
  explicit LastStep(Tracer* trace) : trace_(trace) {}
  void BeforeStep(const Cpu& c) override {
    cs = c.sreg[kCS];
    ip = c.ip;
    if (trace_ != nullptr) trace_->BeforeStep(c);
  }
  void AfterStep(const Cpu& c) override {
    if (trace_ != nullptr) trace_->AfterStep(c);
  }
  std::uint16_t cs = 0, ip = 0;

 private:
  Tracer* trace_;
};

// A line of the output as the difference shows it: control characters as \r, \xNN.
std::string Shown(std::string_view line) {
  std::string text;
  for (char ch : line) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\r') {
      text += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      text += "\\x" + Hex(byte, 2);
    } else {
      text += ch;
    }
  }
  return text;
}

// The first line where `actual` and `expected` part, reported; true when they agree.
bool SameOutput(const RunRequest& request, const std::string& actual) {
  const std::string& expected = request.expected;
  if (actual == expected) return true;
  std::size_t at = 0, line = 1;
  while (at < actual.size() && at < expected.size()) {
    const std::size_t a_end = actual.find('\n', at), e_end = expected.find('\n', at);
    if (a_end != e_end || actual.compare(at, a_end - at, expected, at, e_end - at) != 0) break;
    if (a_end == std::string::npos) break;
    at = a_end + 1;
    ++line;
  }
  auto line_from = [at](const std::string& text) -> std::string {
    if (at >= text.size()) return "(the end of the output)";
    const std::string_view line = std::string_view(text).substr(at, text.find('\n', at) - at);
    if (line.size() > kShownLineLimit) return Shown(line.substr(0, kShownLineLimit)) + "...";
    return Shown(line);
  };
  std::string shown_expected = line_from(expected), shown_actual = line_from(actual);
  if (shown_expected == shown_actual) {  // one of them ends without the line end of the other
    auto line_end = [at](const std::string& text) {
      return text.find('\n', at) == std::string::npos ? " (the end of the output)" : "\\n";
    };
    shown_expected += line_end(expected);
    shown_actual += line_end(actual);
  }
  platform::ConsoleWriteErrorLine(request.expect_name + ":" + std::to_string(line) +
                                  ": error: the program's output differs from this line");
  platform::ConsoleWriteErrorLine("  expected: " + shown_expected);
  platform::ConsoleWriteErrorLine("  actual:   " + shown_actual);
  return false;
}

// Why a run was stopped, at the instruction that led to it.
void ReportStop(const Machine& m, const SourceLines& lines, std::uint16_t cs, std::uint16_t ip,
                const std::string& message, const char* kind) {
  const std::string place = lines.Place(cs, ip) + ": " + kind + ": " + message;
  // After a line the program left open, the report starts on a line of its own.
  if (!platform::ConsoleInColumnOne()) platform::ConsoleWriteError("\n");
  if (std::string_view(kind) == "note") return platform::ConsoleWriteErrorLine(place);
  const std::uint32_t line = lines.LineAt(cs, ip);
  std::string where = "Run stopped at " + Hex(cs, 4) + ":" + Hex(ip, 4);
  if (line != 0) where += ", line " + std::to_string(line);
  platform::ConsoleWriteErrorLine(where + ": " + message);
  if (m.request.gnu_errors) platform::ConsoleWriteErrorLine(place);
}

void ShowScreen(const Machine& m) {
  if (VideoMode(m) == 0x13) {
    platform::ConsoleWriteErrorLine(
        "The screen is in mode 13h, 320x200 pixels: --png FILE writes it as a picture");
    return;
  }
  if (!platform::ConsoleInColumnOne()) platform::ConsoleEndLine();
  platform::ConsoleWrite(ScreenText(m));
}

}  // namespace

int RunProgram(const RunRequest& request) {
  auto machine = std::make_unique<Machine>(request);
  Machine& m = *machine;
  LoadProgram(m);
  const SourceLines lines(request);
  std::unique_ptr<StepTracer> tracer;
  if (request.trace) tracer = std::make_unique<StepTracer>(lines);
  LastStep last(tracer.get());
  StopReason reason = StopReason::kNone;
  while (reason != StopReason::kExit && reason != StopReason::kFault) {
    platform::CheckBreak();
    const std::uint64_t done = m.cpu.steps();
    if (done >= request.max_steps) {
      reason = StopReason::kStepLimit;
      break;
    }
    const std::uint64_t now = m.TimerCount();
    const std::uint64_t to_tick =
        m.next_timer_count > now
            ? (m.next_timer_count - now + kTimerCountsPerStep - 1) / kTimerCountsPerStep
            : 1;
    const std::uint64_t slice = std::min({request.max_steps - done, to_tick, kLongestSlice});
    if (done + 1 == request.max_steps) {
      reason = m.cpu.Run(1, &last);
    } else {
      // The last step of all is taken on its own, to be named if the limit stops the run.
      reason = m.cpu.Run(done + slice == request.max_steps ? slice - 1 : slice, tracer.get());
    }
    if (m.TimerCount() >= m.next_timer_count) m.TimerTick();
  }
  bool stopped = true;
  const Cpu& c = m.cpu;
  if (reason == StopReason::kFault) {
    ReportStop(m, lines, c.last_cs, c.last_ip, m.failure, "error");
  } else if (reason == StopReason::kStepLimit) {
    ReportStop(
        m, lines, last.cs, last.ip,
        "the step limit of " + std::to_string(request.max_steps) + " was reached (--max-steps)",
        "error");
  } else if (m.input_ended) {
    ReportStop(m, lines, c.last_cs, c.last_ip,
               "the program waits for a key after the end of its input; the run ends here", "note");
    stopped = false;
  } else {
    stopped = false;
  }
  if (request.screen) ShowScreen(m);
  if (request.picture != nullptr) {
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rgb = ScreenPixels(m, &width, &height);
    platform::WritePicture(*request.picture, width, height, rgb);
  }
  if (request.expect) {
    const bool same = SameOutput(request, m.output);
    return stopped || !same ? 1 : 0;
  }
  return stopped ? 1 : m.exit_code;
}

}  // namespace kestral::machine
