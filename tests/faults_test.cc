// Faults and extremes, end to end: the built kestral runs in a scratch folder on
// inputs generated there (a 10 MB line, a million labels, random bytes). A .COM
// file that is a FIFO lets a test act at a known point of the run: between pass
// 2 and pass 3, where pass 3 waits to open it (an include file vanishes, the
// source changes), or where pass 3 waits for the test to read (a signal).
// Every run must end with one of the program's own reports, never a C++
// exception text, a sanitizer report or a signal. The tests need /proc: Linux.
#if defined(__linux__)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/assembly_state.h"
#include "driver/error_report.h"
#include "platform/console.h"
#include "platform/disk.h"
#include "test_support.h"

namespace kestral {
namespace {

using Clock = std::chrono::steady_clock;
using testing::BootImage;
using testing::AssemblerTest;
using testing::ErrorMessageIn;
using testing::RunResult;
using testing::ToHex;

// The sanitizer builds run every test, but some twenty times slower: the big
// inputs shrink there, the behaviour checked stays the same.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_UNDEFINED__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr auto kDeadline = std::chrono::seconds(60);

// The kestral program of this build: KESTRAL_BINARY, or "kestral" in the folder
// above the one that holds this test program.
std::string KestralPath() {
  if (const char* path = std::getenv("KESTRAL_BINARY")) return path;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  return (self.parent_path().parent_path() / "kestral").string();
}

// What a run must never print, whatever its input.
void ExpectNoCrashText(const std::string& console) {
  for (const char* text : {"terminate called", "what()", "std::", "Aborted", "Segmentation",
                           "Sanitizer", "runtime error:", "stack trace"}) {
    EXPECT_EQ(console.find(text), std::string::npos) << "console holds \"" << text << "\"";
  }
}

// A kestral process in the current folder, its console (stdout and stderr) going
// to the file console.txt.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, std::function<void()> in_child = nullptr) {
    std::vector<std::string> storage = {KestralPath()};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      int console = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(console, 1);
      dup2(console, 2);
      signal(SIGPIPE, SIG_DFL);  // an ignored signal would stay ignored across exec
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (in_child) in_child();
      execv(argv[0], argv.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }

  /// True once the process has ended (it is not reaped here).
  bool Ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  /// The exit code; 1000 + the signal number when a signal ended it.
  int Wait() {
    Clock::time_point deadline = Clock::now() + kDeadline;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        reaped_ = true;
        ADD_FAILURE() << "kestral did not end in time";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// The kernel function a process waits in, as /proc shows it ("0" while it runs).
std::string WaitChannel(pid_t pid) {
  std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
  std::string text;
  std::getline(wchan, text);
  return text;
}

// The state letter /proc shows for a process: R running, S sleeping, T stopped.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

bool WaitChannelsShown() { return std::filesystem::exists("/proc/self/wchan"); }

// True once no signal waits to be delivered to the process: a handler has run.
bool NoSignalPending(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  int zeros = 0;
  for (std::string line; std::getline(status, line);) {
    if ((line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) &&
        line.find_first_not_of("0", line.find_first_not_of("\t ", 7)) == std::string::npos) {
      ++zeros;
    }
  }
  return zeros == 2;
}

// A .COM file that is a FIFO. Pass 3 waits in its open until the test takes the
// reading end, so the test acts between pass 2 and pass 3; and once the pipe is
// full, pass 3 waits in a write until the test reads.
class FifoOutput {
 public:
  explicit FifoOutput(const std::string& name) : name_(name) {
    EXPECT_EQ(mkfifo(name.c_str(), 0644), 0);
  }
  ~FifoOutput() {
    if (fd_ >= 0) close(fd_);
  }

  /// Waits until `child` waits in a kernel function whose name holds `where`;
  /// false when it ended first.
  static bool AwaitWaitIn(const Child& child, const std::string& where) {
    Clock::time_point deadline = Clock::now() + kDeadline;
    while (WaitChannel(child.pid()).find(where) == std::string::npos) {
      if (child.Ended()) return false;
      if (Clock::now() > deadline) {
        ADD_FAILURE() << "kestral does not wait in " << where;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  /// Waits until pass 3 of `child` waits to open the file; false when it ended first.
  static bool AwaitOpen(const Child& child) { return AwaitWaitIn(child, "wait_for_partner"); }

  /// Takes the reading end; the open that waits for it goes on.
  void Open() {
    fd_ = open(name_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd_, 0);
  }

  /// Gives the reading end up: a write that waits fails.
  void Close() {
    close(fd_);
    fd_ = -1;
  }

  /// Reads what the writer writes until it closes its end.
  std::string ReadAll() {
    std::string bytes;
    Clock::time_point deadline = Clock::now() + kDeadline;
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      poll(&ready, 1, 100);
      char block[1 << 16];
      ssize_t got = read(fd_, block, sizeof block);
      if (got > 0) {
        bytes.append(block, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EAGAIN || Clock::now() > deadline) {
        break;
      }
    }
    return bytes;
  }

 private:
  std::string name_;
  int fd_ = -1;
};

class FaultTest : public AssemblerTest {
 protected:
  // Runs kestral to its end on the files already in the folder.
  int RunToEnd(const std::vector<std::string>& args) {
    Child child(args);
    return child.Wait();
  }
  std::string Console() const { return ReadFile("console.txt"); }
  std::string ComHex(const std::string& name = "T.COM") const {
    std::string bytes = ReadFile(name);
    return ToHex(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
};

// The last line of the console, without its line end.
std::string LastLine(const std::string& console) {
  std::string text = console;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

// The console without its last line.
std::string AllButLastLine(const std::string& console) {
  std::string text = console;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::size_t start = text.rfind('\n');
  return start == std::string::npos ? "" : text.substr(0, start + 1);
}

// An include file sized in pass 2 that is no longer the same in pass 3. Pass 3
// takes the file as it then is: gone or a folder is a run-time error, a shorter
// file leaves the next label off its place. The bytes before stay in the file.
struct IncludeChange {
  const char* what;
  void (*change)();
  int exit_code;
  const char* last_line;  // of standard output, a regular expression
  const char* cause;      // the run-time report in words after it, on standard error; "" for none
  const char* com;
};

const IncludeChange kIncludeChanges[] = {
    {"removed", [] { std::filesystem::remove("DATA.BIN"); }, 2,
     R"(Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\.)", "kestral: cannot open DATA.BIN: no such file",
     "B8 01 00"},
    {"replaced by a folder",
     [] {
       std::filesystem::remove("DATA.BIN");
       std::filesystem::create_directory("DATA.BIN");
     },
     5, R"(Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\.)",
     "kestral: cannot open DATA.BIN: access denied", "B8 01 00"},
    {"emptied", [] { std::ofstream("DATA.BIN", std::ios::trunc); }, 100,
     R"(Runtime error 100 at [0-9A-F]{4}:[0-9A-F]{4}\.)",
     "kestral: cannot read DATA.BIN: fewer bytes read than asked for", "B8 01 00"},
    {"shortened", [] { std::ofstream("DATA.BIN", std::ios::trunc) << "ABC"; }, 1,
     R"(Assembling NOT completed succesfully\.)", "", "B8 01 00 41 42 43"},
};

TEST_F(FaultTest, IncludeFileChangesBetweenPasses) {
  if (!WaitChannelsShown()) GTEST_SKIP() << "/proc shows no wait channels";
  WriteFile("T.ASM", "S: MOV AX,1\nDBE DATA.BIN\nE: NOP\n");
  for (const IncludeChange& row : kIncludeChanges) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove_all("DATA.BIN");
    std::filesystem::remove("T.COM");
    WriteFile("DATA.BIN", "ABCDE");
    FifoOutput com("T.COM");
    Child child({"T.ASM"});
    ASSERT_TRUE(FifoOutput::AwaitOpen(child));  // pass 2 has sized DATA.BIN: 5 bytes
    row.change();
    com.Open();
    std::string bytes = com.ReadAll();
    EXPECT_EQ(child.Wait(), row.exit_code);
    std::string console = Console();
    if (*row.cause != '\0') {
      EXPECT_EQ(LastLine(console), row.cause);
      console = AllButLastLine(console);
    }
    EXPECT_TRUE(std::regex_match(LastLine(console), std::regex(row.last_line))) << console;
    EXPECT_EQ(ToHex(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), row.com);
    ExpectNoCrashText(console);
  }
  // The shortened file is found out at the next label, where pass 3 arrives early.
  EXPECT_NE(Console().find("Label E placed at 0108 in pass 2 but reached at 0106 in pass 3"),
            std::string::npos);
}

// Line i of these sources emits the four bytes of i, high byte first.
std::string CountingLine(std::uint32_t i) {
  char text[32];
  std::snprintf(text, sizeof text, "DB %X %X %X %X\n", i >> 24, (i >> 16) & 0xFF, (i >> 8) & 0xFF,
                i & 0xFF);
  return text;
}

std::string CountingSource(std::uint32_t first, std::uint32_t last) {
  std::string text;
  for (std::uint32_t i = first; i <= last; ++i) text += CountingLine(i);
  return text;
}

// A .COM program ends at FFFFh, far below what fills a pipe: the long runs
// write their bytes to the listing instead. A "-" line first keeps the code
// out of the .COM file; every line is still listed, with its address.
const std::string kListedPrefix = "-\nS: ";

std::string ListedSource(std::uint32_t lines) { return kListedPrefix + CountingSource(1, lines); }

// The listing of the first `lines` lines of ListedSource, the "-" line first.
std::string CountingListing(std::uint32_t lines) {
  std::string text;
  if (lines > 0) text.append(19, ' ').append(1, '\n');
  for (std::uint32_t i = 1; i < lines; ++i) {
    char address[8];
    std::snprintf(address, sizeof address, "%04X ", (0x100 + 4 * (i - 1)) & 0xFFFF);
    text.append(address).append(14, ' ').append(i == 1 ? "S: " : "").append(CountingLine(i));
  }
  return text;
}

// The source changes before pass 3 opens its outputs, or while pass 3 writes
// the listing: the run assembles the source as pass 1 read it, whole, and ends
// with "Done!".
struct SourceChange {
  const char* what;
  bool while_reading;  // else before pass 3 opens its outputs
  void (*change)();
};

void AppendToSource() { std::ofstream("T.ASM", std::ios::app) << CountingLine(7); }

const SourceChange kSourceChanges[] = {
    {"cut short", false, [] { std::filesystem::resize_file("T.ASM", 13); }},
    {"grown", false, AppendToSource},
    {"rewritten with the same size",
     false,
     [] {
       std::fstream file("T.ASM", std::ios::in | std::ios::out | std::ios::binary);
       file.seekp(3);
       file << "DB 00";
     }},
    {"replaced by another file",
     false,
     [] {
       std::filesystem::copy_file("T.ASM", "NEW.ASM");
       std::filesystem::rename("NEW.ASM", "T.ASM");
     }},
    {"grown while pass 3 reads it", true, AppendToSource},
    {"cut short while pass 3 reads it", true,
     [] {
       std::filesystem::resize_file("T.ASM",
                                    kListedPrefix.size() + CountingSource(1, 20000).size());
     }},
};

TEST_F(FaultTest, SourceChangedDuringTheRunIsAssembledAsPassOneReadIt) {
  if (!WaitChannelsShown()) GTEST_SKIP() << "/proc shows no wait channels";
  constexpr std::uint32_t kLines = 100000;  // far more bytes than a pipe holds
  for (const SourceChange& row : kSourceChanges) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove("prn");
    WriteFile("T.ASM", ListedSource(kLines));
    FifoOutput com("prn");
    Child child({"T.ASM", "P"});
    ASSERT_TRUE(FifoOutput::AwaitOpen(child));
    if (!row.while_reading) row.change();
    com.Open();
    if (row.while_reading) {
      ASSERT_TRUE(FifoOutput::AwaitWaitIn(child, "pipe_write"));
      row.change();
    }
    std::string bytes = com.ReadAll();
    EXPECT_EQ(child.Wait(), 0);
    std::string console = Console();
    EXPECT_NE(console.find("Done!"), std::string::npos) << console;
    EXPECT_TRUE(bytes == CountingListing(kLines + 1)) << bytes.size() << " bytes";
    ExpectNoCrashText(console);
  }
}

// A signal to stop, while pass 3 waits to open the .COM file or to write to it:
// the run ends at once with the notice after the counter and its exit code, and
// the file receives every byte emitted before the stop, and nothing after.
struct StopSignal {
  int number;
  int exit_code;
  const char* notice;  // the console's last line, after the counter's
};

const StopSignal kStopSignals[] = {
    {SIGINT, 255, nullptr},  // "^C" on the counter's line
    {SIGTERM, 143, "Stopped by SIGTERM"},
    {SIGHUP, 129, "Stopped by SIGHUP"},
    {SIGQUIT, 131, "Stopped by SIGQUIT"},
};

// The pass-3 counter of a stopped run: the number it shows, -1 when none, or
// -2 when the console does not end as the notice says.
long StoppedAt(const std::string& console, const StopSignal& row) {
  std::string text = console;
  if (row.notice != nullptr) {
    if (LastLine(text) != row.notice) return -2;
    text = text.substr(0, text.rfind(row.notice));
  }
  std::smatch stop;
  std::string last = LastLine(text);
  std::regex form(row.notice == nullptr ? R"(Assembling: (\d*)\^C)" : R"(Assembling: (\d*))");
  if (!std::regex_match(last, stop, form)) return -2;
  return stop[1].length() == 0 ? -1 : std::stol(stop[1]);
}

TEST_F(FaultTest, SignalsStopARunThatWaits) {
  if (!WaitChannelsShown()) GTEST_SKIP() << "/proc shows no wait channels";
  WriteFile("T.ASM", ListedSource(100000));
  for (const StopSignal& row : kStopSignals) {
    SCOPED_TRACE(row.number);
    for (bool writing : {false, true}) {
      SCOPED_TRACE(writing ? "waiting to write" : "waiting to open");
      std::filesystem::remove("prn");
      WriteFile("T.COM", "OLD");
      FifoOutput com("prn");
      Child child({"T.ASM", "P"});
      ASSERT_TRUE(FifoOutput::AwaitOpen(child));
      if (writing) {
        com.Open();
        ASSERT_TRUE(FifoOutput::AwaitWaitIn(child, "pipe_write"));
      }
      kill(child.pid(), row.number);
      // What is left in the buffer goes to the file once the test reads.
      std::string bytes = writing ? com.ReadAll() : "";
      EXPECT_EQ(child.Wait(), row.exit_code);
      std::string console = Console();
      long stopped_at = StoppedAt(console, row);
      if (writing) {
        ASSERT_GT(stopped_at, 0) << console;
        // The write may end before the signal is seen, as the test reads;
        // then the next line notices it, before it lists anything.
        const auto handled = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        EXPECT_GE(bytes.size(), 65536u);
        EXPECT_TRUE(handled == static_cast<std::size_t>(stopped_at) ||
                    handled + 1 == static_cast<std::size_t>(stopped_at))
            << bytes.size() << " bytes\n" << console;
        // The listing's buffer goes out in blocks that may end inside a line:
        // the line worked on when the stop came ends where the stop found it.
        const std::string done = CountingListing(static_cast<std::uint32_t>(handled));
        const std::string next = CountingListing(static_cast<std::uint32_t>(handled + 1));
        EXPECT_TRUE(bytes.compare(0, done.size(), done) == 0 &&
                    next.compare(0, bytes.size(), bytes) == 0)
            << bytes.size() << " bytes";
      } else {
        EXPECT_EQ(stopped_at, -1) << console;
        // Every output is open before any is emptied: the .COM file is as it was.
        EXPECT_EQ(ReadFile("T.COM"), "OLD");
      }
      ExpectNoCrashText(console);
    }
  }
}

// Two signals come while the run is held (SIGSTOP), before it can answer
// either: the first one sent is the one answered. A signal ignored when the
// run starts, as nohup leaves SIGHUP, stays ignored.
TEST_F(FaultTest, FirstStopIsAnsweredAndAnIgnoredOneStaysIgnored) {
  if (!WaitChannelsShown()) GTEST_SKIP() << "/proc shows no wait channels";
  WriteFile("T.ASM", "S: NOP\n");
  {
    std::filesystem::remove("T.COM");
    FifoOutput com("T.COM");
    Child child({"T.ASM"});
    ASSERT_TRUE(FifoOutput::AwaitOpen(child));
    kill(child.pid(), SIGSTOP);
    // Both signals must find the run stopped, so neither is answered before the other comes.
    Clock::time_point deadline = Clock::now() + kDeadline;
    while (ProcessState(child.pid()) != 'T' && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(ProcessState(child.pid()), 'T');
    kill(child.pid(), SIGTERM);
    kill(child.pid(), SIGINT);
    kill(child.pid(), SIGCONT);
    EXPECT_EQ(child.Wait(), 143);
    EXPECT_EQ(LastLine(Console()), "Stopped by SIGTERM");
  }
  std::filesystem::remove("T.COM");
  FifoOutput com("T.COM");
  Child child({"T.ASM"}, [] { signal(SIGHUP, SIG_IGN); });
  ASSERT_TRUE(FifoOutput::AwaitOpen(child));
  kill(child.pid(), SIGHUP);
  com.Open();
  EXPECT_EQ(com.ReadAll(), "\x90");
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(LastLine(Console()), "Done!");
}

// A stop while pass 3 opens the outputs (here the make rule, a FIFO without
// a reader): nothing is written, the map is not made, and the .COM file the
// run had just made is removed again.
TEST_F(FaultTest, StopWhileTheOutputsOpenWritesNothing) {
  if (!WaitChannelsShown()) GTEST_SKIP() << "/proc shows no wait channels";
  WriteFile("T.ASM", "S: NOP\n");
  FifoOutput rule("T.d");
  Child child({"-MD", "T.d", "--map", "T.map", "T.ASM"});
  ASSERT_TRUE(FifoOutput::AwaitOpen(child));
  kill(child.pid(), SIGTERM);
  EXPECT_EQ(child.Wait(), 143);
  EXPECT_EQ(LastLine(Console()), "Stopped by SIGTERM");
  EXPECT_FALSE(FileExists("T.map"));
  EXPECT_FALSE(FileExists("T.COM"));
}

// A make rule made a link to the source while the run goes on (here while
// pass 3 waits to open the .COM file, a FIFO): the run stops before anything
// is written, and the source keeps every byte.
TEST_F(FaultTest, MakeRuleLinkedToTheSourceDuringTheRun) {
  if (!WaitChannelsShown()) GTEST_SKIP() << "/proc shows no wait channels";
  const std::string source = "S: MOV AX,1\nINT 20\n";
  WriteFile("huge.asm", source);
  FifoOutput com("huge.COM");
  Child child({"-MD", "h.d", "huge.asm"});
  ASSERT_TRUE(FifoOutput::AwaitOpen(child));
  std::filesystem::create_symlink("huge.asm", "h.d");
  com.Open();
  EXPECT_EQ(com.ReadAll(), "");
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_NE(Console().find("\nThe make rule h.d would overwrite the source huge.asm\n"),
            std::string::npos)
      << Console();
  EXPECT_EQ(ReadFile("huge.asm"), source);
}

// Ctrl-C stops a program that --run runs, whether it computes for ever or
// waits for a key that never comes: the console closes with ^C, exit code 255.
TEST_F(FaultTest, CtrlCStopsARunningProgram) {
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);  // a keyboard that is never pressed, and never closed
  for (const char* source : {"L: JMPS L\n", " MOV AH,0\n INT 16\n"}) {
    SCOPED_TRACE(source);
    WriteFile("T.ASM", source);
    std::string console;
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::filesystem::remove("T.COM");
      Child child({"--run", "T.ASM"}, [&keys] { dup2(keys[0], 0); });
      std::error_code error;
      while ((std::filesystem::file_size("T.COM", error) == 0 || error) && !child.Ended()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // The run begins right after the .COM is closed; a break before it is
      // the assembly's, and the test tries again.
      std::this_thread::sleep_for(std::chrono::milliseconds(50 * (attempt + 1)));
      kill(child.pid(), SIGINT);
      EXPECT_EQ(child.Wait(), 255);
      console = Console();
      if (console.find("Done!") != std::string::npos) break;
    }
    EXPECT_TRUE(std::string_view(console).ends_with("Done!\n^C\n")) << console;
  }
  close(keys[0]);
  close(keys[1]);
}

// Ctrl-C at an unknown moment of a long pass 3 over an ordinary file: the
// listing holds every line before the one the counter shows.
TEST_F(FaultTest, CtrlCDuringALongAssembly) {
  // On a busy machine the run may end before the break reaches it; then the
  // source doubles and the run starts again.
  std::uint32_t lines = kSanitized ? 200000 : 1500000;
  for (int attempt = 0; attempt < 3; ++attempt, lines *= 2) {
    {
      std::ofstream source("T.ASM", std::ios::binary);
      source << ListedSource(lines);
    }
    std::filesystem::remove("prn");
    Child child({"T.ASM", "P"});
    // Wait until pass 3 has handed its first block to the file, then break.
    std::error_code error;
    while ((std::filesystem::file_size("prn", error) == 0 || error) && !child.Ended()) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    kill(child.pid(), SIGINT);
    int code = child.Wait();
    if (code == 0) continue;
    EXPECT_EQ(code, 255);
    std::string console = Console();
    std::smatch stop;
    std::string last = LastLine(console);
    ASSERT_TRUE(std::regex_match(last, stop, std::regex(R"(Assembling: (\d+)\^C)"))) << console;
    std::uint32_t stopped_at = static_cast<std::uint32_t>(std::stoul(stop[1]));
    ASSERT_GT(stopped_at, 1u);
    ASSERT_LE(stopped_at, lines + 1);
    std::string listing = ReadFile("prn");
    EXPECT_GE(listing.size(), 65536u);  // at least the block written before the break
    // The break is noticed before the line the counter shows is read or, after
    // the last line, at the next console output.
    std::uint32_t handled = stopped_at - 1;
    if (stopped_at == lines + 1 && listing == CountingListing(lines + 1)) handled = lines + 1;
    EXPECT_TRUE(listing == CountingListing(handled)) << listing.size() << " bytes";
    ExpectNoCrashText(console);
    return;
  }
  FAIL() << "every run ended before Ctrl-C reached it";
}

// A 10 MB line keeps its first 255 characters; the rest of it is skipped.
struct LongLineCase {
  const char* what;
  std::string source;
  int exit_code;
  std::string com;
};

TEST_F(FaultTest, TenMegabyteLine) {
  const std::size_t kTen = 10 << 20;
  // "DB 1 2", 124 items "3" and one blank fill the 255 characters that are kept.
  std::string items = "DB 1 2", bytes = "01 02";
  for (int i = 0; i < 124; ++i) {
    items += " 3";
    bytes += " 03";
  }
  const LongLineCase cases[] = {
      {"blanks after NOP", "NOP" + std::string(kTen, ' ') + "\nINT 20\n", 0, "90 CD 20"},
      {"DB items past the cut", items + std::string(kTen, ' ') + "4 5\nRET\n", 0, bytes + " C3"},
      {"a comment without a line end", "NOP ;" + std::string(kTen, 'x'), 0, "90"},
      {"a word of 10 MB", std::string(kTen, 'A') + "\n", 1, ""},
  };
  for (const LongLineCase& row : cases) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove("T.COM");
    WriteFile("T.ASM", row.source);
    EXPECT_EQ(RunToEnd({"T.ASM"}), row.exit_code);
    ExpectNoCrashText(Console());
    EXPECT_EQ(ComHex(), row.com);
  }
  // The error report shows the line as it was kept.
  EXPECT_NE(Console().find("Label longer than 31 characters\nError in line 1:\n" +
                           std::string(255, 'A') + "\n"),
            std::string::npos)
      << Console().substr(0, 400);
}

// Random bytes as the source: an orderly report every time, exit code 0 or 1.
TEST_F(FaultTest, RandomBytes) {
  std::mt19937 random(20240613);
  for (int file = 0; file < 24; ++file) {
    SCOPED_TRACE("file " + std::to_string(file));
    std::string bytes(file < 12 ? 4096 : 65536, '\0');
    for (char& c : bytes) {
      // Half the files are text-like: letters, digits, blanks and line ends.
      static constexpr char kTextLike[] = "ABDEILMNOPRSTWX0123456789 ,;:'[]+-\n\n\t";
      std::uint32_t r = random();
      c = file % 2 == 0 ? static_cast<char>(r & 0xFF) : kTextLike[r % (sizeof kTextLike - 1)];
    }
    WriteFile("T.ASM", bytes);
    int code = RunToEnd({"T.ASM"});
    std::string console = Console();
    EXPECT_TRUE(code == 0 || code == 1) << code << "\n" << console;
    EXPECT_TRUE(LastLine(console) == "Done!" ||
                LastLine(console) == "Assembling NOT completed succesfully.")
        << console;
    ExpectNoCrashText(console);
  }
}

// A million labels, sixteen to an address, since a .COM program ends at
// FFFFh: pass 3 finds every label where pass 2 placed it.
TEST_F(FaultTest, MillionLabels) {
  const std::uint32_t labels = kSanitized ? 100000 : 1000000;
  char line[32];
  std::string source;
  source.reserve(labels * 13 + 32);
  std::snprintf(line, sizeof line, "JMP L%06X\n", labels - 1);
  source += line;
  for (std::uint32_t i = 0; i < labels; ++i) {
    std::snprintf(line, sizeof line, i % 16 == 0 ? "L%06X: NOP\n" : "L%06X:\n", i);
    source += line;
  }
  source += "JMP L000000\n";
  WriteFile("T.ASM", source);
  EXPECT_EQ(RunToEnd({"T.ASM"}), 0);
  ExpectNoCrashText(Console());
  const std::uint32_t nops = (labels + 15) / 16;
  std::string com = ReadFile("T.COM");
  ASSERT_EQ(com.size(), nops + 6);
  // JMP at 0100 to the last label, after every NOP; JMP back from there.
  auto word_at = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(com[at]) |
                                      static_cast<std::uint8_t>(com[at + 1]) << 8);
  };
  EXPECT_EQ(static_cast<std::uint8_t>(com[0]), 0xE9);
  EXPECT_EQ(word_at(1), static_cast<std::uint16_t>(nops));
  EXPECT_EQ(com.find_first_not_of('\x90', 3), nops + 3);
  EXPECT_EQ(static_cast<std::uint8_t>(com[nops + 3]), 0xE9);
  EXPECT_EQ(word_at(nops + 4), static_cast<std::uint16_t>(0x103 - (0x103 + nops + 3)));
}

// Q0000 EQU Q0001, ..., Q10000 EQU 1234: every link of the chain is the end value.
TEST_F(FaultTest, EquateChainOfTenThousandLinks) {
  std::string source;
  char line[40];
  for (int i = 0; i < 10000; ++i) {
    std::snprintf(line, sizeof line, "Q%04d EQU Q%04d\n", i, i + 1);
    source += line;
  }
  source += "Q10000 EQU 1234\n";
  for (int i = 0; i <= 10000; i += 1) {
    std::snprintf(line, sizeof line, "MOV AX,Q%04d\n", i);
    source += line;
  }
  source += "X: RET\n";  // a label, so pass 2 sizes every line
  WriteFile("T.ASM", source);
  EXPECT_EQ(RunToEnd({"T.ASM"}), 0);
  ExpectNoCrashText(Console());
  std::string expected;
  for (int i = 0; i <= 10000; ++i) expected += "\xB8\x34\x12";
  EXPECT_EQ(ReadFile("T.COM"), expected + "\xC3");
}

// A .COM program is loaded at 0100h and ends at FFFFh: no byte is written
// and no label placed past it. The run stops on the line that would pass it,
// in pass 2 before any file is written, or in pass 3 for a source without
// labels, which pass 2 does not size. After a "-" line nothing is written, and
// the addresses counted on stop the run only where a label would land.
struct AddressEndCase {
  const char* source;
  int exit_code;
  const char* console;  // a line of the console
  long com_size;        // -1: no .COM file is made
};

const AddressEndCase kAddressEndCases[] = {
    {" DS FF00\n DS 200\nLAST: JMP LAST\n", 1,
     "Error in line 2:", -1},
    {"DS FFFF\nE: JMP E\nDW OFFSET(E)\n", 1, "Error in line 1:", -1},
    {"DS FF00\nE: NOP\n", 1, "Label E past FFFF: a .COM program ends at offset FFFF", -1},
    {"DS FEFE\nA: JMPS B\nB: JMPS A\n", 1, "Label B past FFFF: a .COM program ends at offset FFFF",
     -1},
    {"S: NOP\n DS FEFD\n JMP S\n", 1, "Bytes past FFFF: a .COM program ends at offset FFFF", -1},
    {"S: NOP\n DS FEFC\n JMP S\n", 0, "Done!", 0xFF00},
    // no labels: pass 3 writes up to FFFF and stops at the next byte
    {" DS FF00\n NOP\n", 1, "Error in line 2:", 0xFF00},
    // after "-": counting past FFFF is no fault, a label there is
    {"S: NOP\n-\n DS FFFF\n NOP\n", 0, "Done!", 1},
    {"S: NOP\n-\n DS FFFF\nE: NOP\n", 1, "Label E past FFFF: a .COM program ends at offset FFFF",
     -1},
    {"S: NOP\n-\n DS FEFE\nE: NOP\n", 0, "Done!", 1},
};

// An include file of 64 KB or more cannot fit: its size is not taken modulo
// 10000h but refused with its name, whatever the size.
TEST_F(FaultTest, IncludeFileThatCannotFitIsRefused) {
  for (std::size_t size : {std::size_t{65536}, std::size_t{65537}, std::size_t{131072}}) {
    SCOPED_TRACE(size);
    WriteFile("BIG.BIN", std::string(size, 'x'));
    WriteFile("T.ASM", "S: DBE BIG.BIN\n");
    EXPECT_EQ(RunToEnd({"T.ASM"}), 1);
    EXPECT_NE(Console().find("\nThe include file BIG.BIN holds " + std::to_string(size) +
                             " bytes and cannot fit in the 64 KB address space\n"),
              std::string::npos)
        << Console();
    EXPECT_FALSE(FileExists("T.COM"));
  }
  // Without labels pass 3 meets it, and stops at the end of the program.
  WriteFile("T.ASM", " DBE BIG.BIN\n");
  EXPECT_EQ(RunToEnd({"T.ASM"}), 1);
  EXPECT_EQ(ReadFile("T.COM"), std::string(0xFF00, 'x'));
}

TEST_F(FaultTest, ComProgramEndsAtFFFF) {
  for (const AddressEndCase& row : kAddressEndCases) {
    SCOPED_TRACE(row.source);
    std::filesystem::remove("T.COM");
    WriteFile("T.ASM", row.source);
    EXPECT_EQ(RunToEnd({"T.ASM"}), row.exit_code);
    std::string console = Console();
    EXPECT_NE(console.find(std::string("\n") + row.console + "\n"), std::string::npos) << console;
    if (row.exit_code != 0) {
      EXPECT_EQ(console.find("Done!"), std::string::npos);
    }
    ExpectNoCrashText(console);
    EXPECT_EQ(FileExists("T.COM") ? static_cast<long>(ReadFile("T.COM").size()) : -1L,
              row.com_size);
  }
  // The first row is the one of a program DOS could not load: it stops on the
  // DS that passes FFFF.
  WriteFile("T.ASM", kAddressEndCases[0].source);
  RunToEnd({"T.ASM"});
  EXPECT_NE(Console().find("Locating labels: 2\nBytes past FFFF: a .COM program ends at offset "
                           "FFFF\nError in line 2:\n DS 200\n"),
            std::string::npos)
      << Console();
}

// No memory for the label table: the run-time report with 203, nothing else.
TEST_F(FaultTest, NoMemoryForLabels) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  std::string source;
  char line[32];
  for (std::uint32_t i = 0; i < 2000000; ++i) {
    std::snprintf(line, sizeof line, "L%07X: NOP\n", i);
    source += line;
  }
  WriteFile("T.ASM", source);
  Child child({"T.ASM"}, [] {
    rlimit limit{64 << 20, 64 << 20};
    setrlimit(RLIMIT_AS, &limit);
  });
  EXPECT_EQ(child.Wait(), 203);
  std::string console = Console();
  EXPECT_EQ(LastLine(console), "kestral: cannot keep the labels: out of memory");
  console = AllButLastLine(console);
  EXPECT_TRUE(std::regex_match(LastLine(console),
                               std::regex(R"(Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\.)")))
      << console;
  EXPECT_EQ(console.find("Assembling NOT completed"), std::string::npos);
  ExpectNoCrashText(console);
}

// The folder changes at a known point of the run: right before pass 3 opens
// the outputs, long after the names were compared. A test hook of the state
// makes the change there; every file is compared before and after the run.
class HandleRuleTest : public AssemblerTest {
 protected:
  void TearDown() override {
    state.BeforeOutputsOpen = nullptr;
    state.BeforeIncludeOpen = nullptr;
    state.WriteSector = nullptr;
    AssemblerTest::TearDown();
  }
};

struct LateLink {
  const char* what;
  std::vector<std::string> args;
  void (*change)();
  const char* message;
};

const LateLink kLateLinks[] = {
    {"make rule linked to the source", {"-MD", "h.d", "T.ASM"},
     [] { std::filesystem::create_symlink("T.ASM", "h.d"); },
     "The make rule h.d would overwrite the source T.ASM"},
    {".COM file linked to the source", {"T.ASM"},
     [] { std::filesystem::create_symlink("T.ASM", "T.COM"); },
     "The output file T.COM would overwrite the source T.ASM"},
    {"listing linked to the source", {"T.ASM", "P"},
     [] { std::filesystem::create_symlink("T.ASM", "prn"); },
     "The listing prn would overwrite the source T.ASM"},
    {"map a hard link of an include file", {"--map", "T.map", "T.ASM"},
     [] { std::filesystem::create_hard_link("INC.BIN", "T.map"); },
     "The map T.map would overwrite the include file INC.BIN"},
    {"make rule linked to the .COM file made just now", {"-MD", "h.d", "T.ASM"},
     [] { std::filesystem::create_symlink("T.COM", "h.d"); },
     "The make rule h.d would overwrite the output file T.COM"},
};

TEST_F(HandleRuleTest, LinkMadeDuringTheRunIsCaughtOnTheHandle) {
  const std::string source = "S: MOV AX,1\nDBE INC.BIN\n";
  for (const LateLink& row : kLateLinks) {
    SCOPED_TRACE(row.what);
    for (const char* name : {"h.d", "T.COM", "prn", "T.map", "INC.BIN"}) {
      std::filesystem::remove(name);
    }
    WriteFile("T.ASM", source);
    WriteFile("INC.BIN", "DATA");
    static void (*change)();
    change = row.change;
    state.BeforeOutputsOpen = [] { change(); };
    RunResult result = Run(row.args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(ErrorMessageIn(result.console), row.message) << result.console;
    // Nothing was written: the inputs hold what they held, and the .COM file
    // the run made for itself is gone again.
    EXPECT_EQ(ReadFile("T.ASM"), source);
    EXPECT_EQ(ReadFile("INC.BIN"), "DATA");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("T.COM")) &&
                 !std::filesystem::is_symlink("T.COM"));
  }
}

// An include file swapped in pass 3, after its name was compared and before it
// is opened, for a link to an output the run has open: the handle that reads
// it shows which file it is, and nothing of the output is read.
TEST_F(HandleRuleTest, IncludeFileIsComparedOnTheHandleThatReadsIt) {
  const std::string source = "S: MOV AX,1\nDBE INC.BIN\n";
  for (const char* output : {"T.COM", "T.lst"}) {
    SCOPED_TRACE(output);
    std::filesystem::remove("INC.BIN");
    WriteFile("T.ASM", source);
    WriteFile("INC.BIN", "DATA");
    WriteFile("T.lst", "OLD LISTING");
    static std::string target;
    target = output;
    state.BeforeIncludeOpen = [] {
      std::filesystem::remove("INC.BIN");
      std::filesystem::create_symlink(target, "INC.BIN");
    };
    RunResult result = Run({"-l", "T.lst", "T.ASM"});
    EXPECT_EQ(result.exit_code, 1) << result.console;
    EXPECT_EQ(ErrorMessageIn(result.console),
              std::string(output == std::string("T.COM") ? "The output file T.COM"
                                                         : "The listing T.lst") +
                  " would overwrite the include file INC.BIN")
        << result.console;
    EXPECT_EQ(ReadFile("T.ASM"), source);
    // The program holds the bytes before the DBE line, and none read from an output.
    EXPECT_EQ(ReadFile("T.COM"), std::string("\xB8\x01\x00", 3));
  }
}

// The boot image is opened once: a name swapped during the run changes nothing,
// and a sector another program changed meanwhile is not overwritten.
TEST_F(HandleRuleTest, ImageIsWrittenThroughTheHandleItWasReadFrom) {
  const std::string image = BootImage('i'), other = BootImage('o');
  std::string patched = image;
  patched[0x3E] = '\x90';
  // a.img swapped for a link to the source: the source stays, the image read is patched
  WriteFile("a.img", image);
  WriteFile("T.ASM", " NOP\n");
  state.BeforeOutputsOpen = [] {
    std::filesystem::rename("a.img", "first.img");
    std::filesystem::create_symlink("T.ASM", "a.img");
  };
  RunResult result = Run({"T.ASM", "B:A"});
  EXPECT_EQ(result.exit_code, 0) << result.console;
  EXPECT_EQ(ReadFile("T.ASM"), " NOP\n");
  EXPECT_EQ(ReadFile("first.img"), patched);
  // another image put in its place keeps its own boot sector
  std::filesystem::remove("a.img");
  WriteFile("a.img", image);
  WriteFile("other.img", other);
  state.BeforeOutputsOpen = [] { std::filesystem::rename("other.img", "a.img"); };
  result = Run({"T.ASM", "B:A"});
  EXPECT_EQ(result.exit_code, 0) << result.console;
  EXPECT_EQ(ReadFile("a.img"), other);
  // the sector changed on the disk during the run: the change is kept
  WriteFile("a.img", image);
  state.BeforeOutputsOpen = [] {
    std::fstream file("a.img", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(3);
    file << "NEWNAME ";
  };
  result = Run({"T.ASM", "B:A"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(ErrorMessageIn(result.console), "The boot sector of a.img changed during the assembly");
  std::string changed = image;
  changed.replace(3, 8, "NEWNAME ");
  EXPECT_EQ(ReadFile("a.img"), changed);
}

// A sector changed on the disk during the run stops it before the make rule
// and the map are made, as well as before the write-back.
TEST_F(HandleRuleTest, ChangedSectorStopsTheRunBeforeTheMakeRuleAndTheMap) {
  const std::string image = BootImage('i');
  WriteFile("a.img", image);
  WriteFile("T.ASM", "S: NOP\n");
  state.BeforeOutputsOpen = [] {
    std::fstream file("a.img", std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(3);
    file << "NEWNAME ";
  };
  RunResult result = Run({"-MD", "T.d", "--map", "T.map", "T.ASM", "B:A"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(ErrorMessageIn(result.console), "The boot sector of a.img changed during the assembly");
  EXPECT_FALSE(FileExists("T.d"));
  EXPECT_FALSE(FileExists("T.map"));
  EXPECT_TRUE(ReadFile("a.img") == std::string(image).replace(3, 8, "NEWNAME "))
      << "the change is lost";
}

// A signal during the final writes does not stop the run: the image, the make
// rule and the map are all written, and the exit code says so.
TEST_F(HandleRuleTest, StopDuringTheFinalWritesIsHeld) {
  WriteFile("a.img", BootImage('i'));
  WriteFile("T.ASM", "S: NOP\n");
  state.WriteSector = [](std::uint8_t drive, std::uint8_t* sector) {
    raise(SIGTERM);
    return platform::WriteSector(drive, sector);
  };
  RunResult result = Run({"-MD", "T.d", "--map", "T.map", "T.ASM", "B:A"});
  EXPECT_EQ(result.exit_code, 0) << result.console;
  EXPECT_EQ(LastLine(result.console), "Done!");
  EXPECT_EQ(ReadFile("a.img")[0x3E], '\x90');
  EXPECT_EQ(ReadFile("T.d"), "a.img: T.ASM\n");
  EXPECT_EQ(ReadFile("T.map"), "003E code S\n");
}

// A map that is a FIFO whose reader takes nothing makes the final writes wait,
// with stops held: a stop still ends that wait and the run, before the boot
// sector is written back. What the map has not taken is offered once more as
// the run ends; a reader that goes then gives it up.
TEST_F(FaultTest, StopEndsAFinalWriteThatWaits) {
  if (!WaitChannelsShown()) GTEST_SKIP() << "/proc shows no wait channels";
  const std::string image = BootImage('i');
  WriteFile("a.img", image);
  std::string source = "S: NOP\n";
  char line[16];
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(line, sizeof line, "L%05d:\n", i);
    source += line;
  }
  WriteFile("T.ASM", source);
  FifoOutput map("T.map");
  Child child({"--map", "T.map", "T.ASM", "B:A"});
  ASSERT_TRUE(FifoOutput::AwaitOpen(child));
  map.Open();
  ASSERT_TRUE(FifoOutput::AwaitWaitIn(child, "pipe_write"));
  kill(child.pid(), SIGTERM);
  Clock::time_point deadline = Clock::now() + kDeadline;
  while (!NoSignalPending(child.pid()) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ASSERT_TRUE(FifoOutput::AwaitWaitIn(child, "pipe_write"));
  map.Close();
  EXPECT_EQ(child.Wait(), 143);
  EXPECT_EQ(LastLine(Console()), "Stopped by SIGTERM") << Console();
  EXPECT_TRUE(ReadFile("a.img") == image) << "the boot sector was written back";
}

// make reads a ";" in a rule as the start of a recipe, a "=" as an assignment
// and a "|" as the start of order-only names, and no quoting helps: a name
// that holds one is refused before any file is written, as the program's, the
// source's or an include file's (met in pass 2, with or without labels).
struct NameMakeCannotRead {
  const char* source_name;
  const char* source;
  std::vector<std::string> more_args;
  const char* message;
};

const NameMakeCannotRead kNamesMakeCannotRead[] = {
    {"a=b.asm", "S: NOP\n", {},
     "The make rule cannot name a file whose name holds the character =: a=b.COM"},
    {"T.ASM", "S: NOP\n", {"-o", "x;y.com"},
     "The make rule cannot name a file whose name holds the character ;: x;y.com"},
    {"p|q.asm", "S: NOP\n", {"-o", "T.COM"},
     "The make rule cannot name a file whose name holds the character |: p|q.asm"},
    {"T.ASM", "S: DBE A=B\n", {},
     "The make rule cannot name a file whose name holds the character =: A=B"},
    {"T.ASM", " NOP\n DBE A|B\n", {},
     "The make rule cannot name a file whose name holds the character |: A|B"},
};

TEST_F(FaultTest, MakeRuleRefusesNamesMakeCannotRead) {
  WriteFile("A=B", "D");
  WriteFile("A|B", "D");
  for (const NameMakeCannotRead& row : kNamesMakeCannotRead) {
    SCOPED_TRACE(row.message);
    WriteFile(row.source_name, row.source);
    std::vector<std::string> args = {"-MD", "T.d", row.source_name};
    args.insert(args.end(), row.more_args.begin(), row.more_args.end());
    RunResult result = Run(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(ErrorMessageIn(result.console), row.message) << result.console;
    EXPECT_EQ(ReadFile(row.source_name), row.source);
    for (const char* name : {"T.d", "T.COM", "a=b.COM", "x;y.com"}) {
      EXPECT_FALSE(FileExists(name)) << name;
    }
  }
  // Without a make rule such names are no matter.
  WriteFile("a=b.asm", "S: NOP\n");
  EXPECT_EQ(Run({"a=b.asm"}).exit_code, 0);
}

// Sources the fuzzer found faults with, each reduced to its core, with the bytes
// they give now.
struct FuzzFinding {
  const char* what;
  const char* source;
  const char* hex;
};

constexpr FuzzFinding kFuzzFindings[] = {
    // Pass 2 looked its OFFSET( placeholder FFFF up as a label name.
    {"OFFSET( with a data label named FFFF", "N: MOV DX,OFFSET(N)\nFFFF DW 1\nE: RET\n",
     "BA 00 01 01 00 C3"},
    {"OFFSET( with a code label named FFFF", "N: MOV DX,OFFSET(N)\nFFFF: NOP\n", "BA 00 01 90"},
};

class FuzzFindings : public AssemblerTest {};

TEST_F(FuzzFindings, AssembleAsBothPassesAgree) {
  for (const FuzzFinding& row : kFuzzFindings) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(AssembleToHex(row.source), row.hex);
  }
}

// A source could hold more than 2^31 lines; the counter is 64 bits wide (at a
// billion lines a second it would take centuries to overflow), and its printing
// shows the whole number, on the console and in the error report.
static_assert(std::numeric_limits<decltype(AssemblyState::LineNumber)>::max() >=
              (std::int64_t{1} << 62));

TEST(LineNumber, PrintsBeyondThirtyTwoBits) {
  ResetAssemblyState();
  std::string console;
  platform::ConsoleCapture(&console);
  platform::ConsoleReset();
  platform::ConsoleStartCounter("Assembling: ");
  state.LineNumber = 5'000'000'000;
  platform::ConsoleCounter(state.LineNumber);
  state.SourceOpen = true;
  current.Fields.LineText = "MOV AX,ZZ";
  PrintErrorReport(AssemblyError{"Undefinied label: ZZ"});
  platform::ConsoleFlush();
  platform::ConsoleCapture(nullptr);
  EXPECT_EQ(console,
            "Assembling: 5000000000\n"
            "Undefinied label: ZZ\n"
            "Error in line 5000000000:\n"
            "MOV AX,ZZ\n"
            "Assembling NOT completed succesfully.\n");
  ResetAssemblyState();
}

}  // namespace
}  // namespace kestral
#endif  // __linux__
