// What the services of --run share: the processor, the program's memory
// blocks and files, the clock, the keyboard and the screen state, and how a
// run ends. Each service family is a function of its own file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/cpu.h"
#include "machine/run.h"

namespace kestral::machine {

inline constexpr std::uint16_t kEnvironmentSegment = 0x07F0;
inline constexpr std::uint16_t kPspSegment = 0x0800;
inline constexpr std::uint16_t kMemoryTop = 0xA000;  // 640 KiB for DOS programs
inline constexpr std::uint16_t kBiosData = 0x0040;
inline constexpr std::uint16_t kTextSegment = 0xB800;
inline constexpr std::uint16_t kGraphicsSegment = 0xA000;
inline constexpr int kColumns = 80, kRows = 25;
/// The timer counts 1,193,182 times a second; an 8086 at 4.77 MHz runs about
/// one instruction in four of its counts, so the clock of a run is its steps.
inline constexpr std::uint64_t kTimerCountsPerStep = 4;

/// A block of memory given to the program (its own, from AH=48h).
struct MemoryBlock {
  std::uint16_t segment;
  std::uint16_t paragraphs;
};

class Machine final : public Environment {
 public:
  explicit Machine(const RunRequest& request);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  /// Closes the files the program left open.
  ~Machine() override;
  void Service(Cpu& cpu, std::uint8_t number) override;
  std::uint8_t PortIn(std::uint16_t port) override;
  void PortOut(std::uint16_t port, std::uint8_t value) override;
  void Halted(Cpu& cpu) override;

  /// Ends the run as the program asks, with its exit code.
  void Exit(std::uint8_t code);
  /// Stops the run with a message naming the instruction that led to it.
  void Fail(std::string message);
  /// Ends the run because a key is waited for after the input has ended.
  void InputEnded();
  /// A service looked for a key without waiting. Once the input has ended, a
  /// program that keeps looking is waiting for a key that never comes: the
  /// run ends after kPollsAfterEnd looks that find none.
  void LookedForKey(bool found);
  static constexpr int kPollsAfterEnd = 65536;

  /// A byte to standard output, and onto the screen as a teletype writes it.
  void ConsoleOut(std::uint8_t byte);
  /// Standard output's bytes, kept for --expect up to kOutputBeyondExpected
  /// bytes past the length of the expected output.
  void WriteOutput(std::string_view bytes);
  static constexpr std::size_t kOutputBeyondExpected = 65536;

  /// The timer: its count now, and the next count at which it interrupts.
  std::uint64_t TimerCount() const { return cpu.steps() * kTimerCountsPerStep + skipped_counts; }
  /// The timer's interrupt has come: INT 8 for a program that hooked it (or
  /// 1Ch), else the BIOS tick count goes up.
  void TimerTick();
  bool Hooked(std::uint8_t vector) const;

  const RunRequest& request;
  Cpu cpu;
  int exit_code = 0;
  std::string failure;       // why a run was stopped, when it was
  bool input_ended = false;  // a key was waited for after the end of the input
  int polls_after_end = 0;
  std::string output;        // what went to standard output, with --expect
  std::vector<MemoryBlock> blocks;
  std::array<int, 20> files{};       // the host file of each DOS handle, -1 when closed
  std::uint64_t skipped_counts = 0;  // timer counts that passed in HLT
  std::uint64_t next_timer_count = 0;
  std::uint32_t timer_reload = 0x10000;
  std::uint16_t timer_latch = 0;
  bool timer_latched = false, timer_high_next = false, reload_high_next = false;
  std::uint8_t timer_access = 3;  // 1 low byte, 2 high byte, 3 low then high
  std::uint8_t retrace = 0;       // port 3DAh turns its bits at every read
  std::uint8_t port61 = 0;
  std::uint8_t dac_write = 0, dac_read = 0, dac_step = 0;
  std::array<std::uint8_t, 768> palette{};  // six bits each of red, green, blue
};

// The service families, one per file.
void DosService(Machine& m);       // INT 21h
void DosFileService(Machine& m);   // INT 21h AH=3Ch-42h, 48h-4Ah
void VideoService(Machine& m);     // INT 10h
void KeyboardService(Machine& m);  // INT 16h
void ClockService(Machine& m);     // INT 1Ah
void DiskService(Machine& m);      // INT 13h
/// Sets the BIOS tick count from the host's time of day.
void StartClock(Machine& m);

/// Builds the memory of the start: vectors, the BIOS data, and the PSP and
/// registers of a .COM or the boot sector and its registers.
void LoadProgram(Machine& m);

// The screen at B800h (and A000h in mode 13h).
void TeletypeOut(Machine& m, std::uint8_t byte);
void SetVideoMode(Machine& m, std::uint8_t mode);
void ScrollWindow(Machine& m, int lines, std::uint8_t attribute, int top, int left, int bottom,
                  int right);
std::uint8_t VideoMode(const Machine& m);
/// The text screen as 25 lines of UTF-8 text, trailing blanks removed.
std::string ScreenText(const Machine& m);
/// The screen as red, green and blue bytes; sets its size.
std::vector<std::uint8_t> ScreenPixels(const Machine& m, int* width, int* height);
void SetDefaultPalette(Machine& m);

// Helpers on the processor's registers.
inline std::uint8_t AH(const Cpu& c) { return static_cast<std::uint8_t>(c.reg[kAX] >> 8); }
inline std::uint8_t AL(const Cpu& c) { return static_cast<std::uint8_t>(c.reg[kAX]); }
inline void SetAL(Cpu& c, std::uint8_t v) {
  c.reg[kAX] = static_cast<std::uint16_t>((c.reg[kAX] & 0xFF00) | v);
}
inline void SetAH(Cpu& c, std::uint8_t v) {
  c.reg[kAX] = static_cast<std::uint16_t>((c.reg[kAX] & 0x00FF) | (v << 8));
}
inline std::uint8_t High(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
inline std::uint8_t Low(std::uint16_t w) { return static_cast<std::uint8_t>(w); }
/// A DOS call that failed: CF set and the error number in AX.
inline void DosError(Cpu& c, std::uint16_t error) {
  c.reg[kAX] = error;
  c.SetFlag(kCF, true);
}

}  // namespace kestral::machine
