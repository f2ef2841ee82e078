// The environment of the processor: which interrupt goes to which service
// family, the ports that have an effect here (the timer, the retrace bit of
// the colour card, the palette), and a HLT. Port writes without an effect
// here are ignored; ports without a device read FFh.
#include "machine/machine.h"

#include "platform/program_io.h"

namespace kestral::machine {
namespace {

// The BIOS's count of timer ticks, at 0040:006C, goes up by one.
void CountBiosTick(Cpu& c) {
  const std::uint32_t ticks = (c.Read16(kBiosData, 0x6C) | (c.Read16(kBiosData, 0x6E) << 16)) + 1;
  c.Write16(kBiosData, 0x6C, static_cast<std::uint16_t>(ticks));
  c.Write16(kBiosData, 0x6E, static_cast<std::uint16_t>(ticks >> 16));
}

}  // namespace

Machine::Machine(const RunRequest& run) : request(run), cpu(*this) { files.fill(-1); }

Machine::~Machine() {
  for (int fd : files) {
    if (fd >= 0) platform::ProgramCloseFile(fd);
  }
}

void Machine::Exit(std::uint8_t code) {
  exit_code = code;
  cpu.Stop(StopReason::kExit);
}

void Machine::Fail(std::string message) {
  failure = std::move(message);
  cpu.Stop(StopReason::kFault);
}

void Machine::InputEnded() {
  input_ended = true;
  cpu.Stop(StopReason::kExit);
}

void Machine::LookedForKey(bool found) {
  if (found || !platform::ProgramInputEnded()) return;
  if (++polls_after_end >= kPollsAfterEnd) InputEnded();
}

void Machine::WriteOutput(std::string_view bytes) {
  // Past the expected bytes and a line's worth more the output differs for
  // sure: what follows is not kept, so a program that writes for ever does not
  // fill the memory.
  if (request.expect) {
    const std::size_t keep = request.expected.size() + kOutputBeyondExpected;
    if (output.size() < keep) output.append(bytes.substr(0, keep - output.size()));
  }
  platform::ProgramWriteOutput(bytes);
}

void Machine::ConsoleOut(std::uint8_t byte) {
  const char text = static_cast<char>(byte);
  WriteOutput(std::string_view(&text, 1));
  TeletypeOut(*this, byte);
}

bool Machine::Hooked(std::uint8_t vector) const {
  return cpu.Read16(0, static_cast<std::uint16_t>(4 * vector)) != ServiceOffset(vector) ||
         cpu.Read16(0, static_cast<std::uint16_t>(4 * vector + 2)) != kServiceSegment;
}

void Machine::TimerTick() {
  next_timer_count += timer_reload;
  if (Hooked(0x08) || Hooked(0x1C)) {
    cpu.RequestInterrupt(0x08);
    return;
  }
  // Nobody listens but the BIOS: its count goes up at once.
  CountBiosTick(cpu);
}

namespace {

// INT 8 as the BIOS has it: the tick count, then the user's INT 1Ch, entered as
// an INT from the stub's IRET so that its own IRET comes back there.
void TimerService(Machine& m) {
  CountBiosTick(m.cpu);
  if (m.Hooked(0x1C)) m.cpu.Interrupt(0x1C);
}

}  // namespace

void Machine::Service(Cpu&, std::uint8_t number) {
  switch (number) {
    case 0x00:
      return Fail("divide overflow");
    case 0x08:
      return TimerService(*this);
    case 0x09:
    case 0x1B:
    case 0x1C:
    case 0x28:  // keyboard, break, user tick, DOS idle
      return;
    case 0x10:
      return VideoService(*this);
    case 0x11:  // the equipment word
      cpu.reg[kAX] = cpu.Read16(kBiosData, 0x10);
      return;
    case 0x12:  // memory below 640 KiB, in KiB
      cpu.reg[kAX] = cpu.Read16(kBiosData, 0x13);
      return;
    case 0x13:
      return DiskService(*this);
    case 0x14:  // the serial port: set up and sent, as if a line were there
      if (AH(cpu) <= 0x03)
        cpu.reg[kAX] = static_cast<std::uint16_t>(0x6000 | AL(cpu));
      else
        Fail("unhandled service INT 14h AH=" + Hex(AH(cpu), 2) + "h");
      return;
    case 0x16:
      return KeyboardService(*this);
    case 0x1A:
      return ClockService(*this);
    case 0x20:
      return Exit(0);
    case 0x21:
      return DosService(*this);
    default:
      return Fail("unhandled service INT " + Hex(number, 2) + "h");
  }
}

std::uint8_t Machine::PortIn(std::uint16_t port) {
  switch (port) {
    case 0x40: {  // the timer's count, low byte first
      std::uint16_t count =
          timer_latched ? timer_latch
                        : static_cast<std::uint16_t>(timer_reload - TimerCount() % timer_reload);
      bool high = timer_access == 2 || (timer_access == 3 && timer_high_next);
      if (timer_access == 3) timer_high_next = !timer_high_next;
      if (high || timer_access != 3) timer_latched = false;
      return high ? High(count) : Low(count);
    }
    case 0x61:
      return port61;
    case 0x3C9: {
      std::uint8_t value = palette[dac_read * 3u + dac_step];
      if (++dac_step == 3) dac_step = 0, ++dac_read;
      return value;
    }
    case 0x3DA:  // display enable and vertical retrace take turns
      retrace ^= 0x09;
      return retrace;
    default:
      return 0xFF;
  }
}

void Machine::PortOut(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x40:  // channel 0's reload, low byte then high byte; 0 means 65536
      if (timer_access == 1 || (timer_access == 3 && !reload_high_next)) {
        timer_reload = (timer_reload & 0xFF00) | value;
      } else {
        timer_reload = (timer_reload & 0x00FF) | (value << 8);
      }
      if (timer_access == 3) reload_high_next = !reload_high_next;
      if ((timer_reload & 0xFFFF) == 0) timer_reload = 0x10000;
      timer_reload &= 0x1FFFF;
      if (timer_reload < 16) timer_reload = 16;
      next_timer_count = TimerCount() + timer_reload;
      return;
    case 0x43:
      if ((value >> 6) != 0) return;  // channels 1 and 2 move nothing here
      if ((value & 0x30) == 0) {
        timer_latch = static_cast<std::uint16_t>(timer_reload - TimerCount() % timer_reload);
        timer_latched = true;
      } else {
        timer_access = static_cast<std::uint8_t>((value >> 4) & 3);
        timer_high_next = reload_high_next = false;
      }
      return;
    case 0x61:
      port61 = value;
      return;
    case 0x3C7:
      dac_read = value, dac_step = 0;
      return;
    case 0x3C8:
      dac_write = value, dac_step = 0;
      return;
    case 0x3C9:
      palette[dac_write * 3u + dac_step] = value & 0x3F;
      if (++dac_step == 3) dac_step = 0, ++dac_write;
      return;
    default:
      return;
  }
}

void Machine::Halted(Cpu&) {
  // Only the timer could wake the processor; with nobody to hear it, the run is over.
  if (!cpu.Flag(kIF) || !(Hooked(0x08) || Hooked(0x1C))) {
    cpu.Stop(StopReason::kExit);
    return;
  }
  if (next_timer_count > TimerCount()) skipped_counts += next_timer_count - TimerCount();
  TimerTick();
}

}  // namespace kestral::machine
