// The processor's state: memory, flags, interrupt requests and the service
// stubs. The run loop is beside the opcode dispatch (cpu_opcodes.cc), so that
// the dispatch is inlined into it.
#include "machine/cpu.h"

#include <cstring>

namespace kestral::machine {

namespace {
constexpr std::uint32_t kSpareBytes = 16;  // fetches may look a few bytes past 1 MiB
}  // namespace

Cpu::Cpu(Environment& environment)
    : environment_(environment), memory_(new std::uint8_t[kMemorySize + kSpareBytes]()) {}

Cpu::~Cpu() { delete[] memory_; }

std::uint16_t Cpu::Flags() const { return flags_; }

// The 8086 reads bits 12-15 and bit 1 as ones and bits 3 and 5 as zeros.
void Cpu::SetFlags(std::uint16_t flags) {
  flags_ = static_cast<std::uint16_t>((flags & 0x0FD5) | 0xF002);
  UpdateAttention();
}

void Cpu::SetFlag(std::uint16_t bit, bool on) {
  SetFlags(static_cast<std::uint16_t>(on ? flags_ | bit : flags_ & ~bit));
}

void Cpu::RequestInterrupt(std::uint8_t number) {
  pending_[number >> 5] |= 1u << (number & 31);
  attention_ = true;
}

void Cpu::Stop(StopReason reason) {
  stop_ = reason;
  attention_ = true;
}

void Cpu::UpdateAttention() {
  bool any = stop_ != StopReason::kNone || (flags_ & kTF) != 0;
  for (std::uint32_t word : pending_) any = any || word != 0;
  attention_ = any;
}

void Cpu::Interrupt(std::uint8_t number) {
  Push(flags_);
  Push(sreg[kCS]);
  Push(ip);
  flags_ = static_cast<std::uint16_t>(flags_ & ~(kIF | kTF));
  ip = Read16(0, static_cast<std::uint16_t>(4 * number));
  sreg[kCS] = Read16(0, static_cast<std::uint16_t>(4 * number + 2));
}

void Cpu::InstallServiceStubs() {
  for (int number = 0; number < 256; ++number) {
    const auto n = static_cast<std::uint8_t>(number);
    Write16(0, static_cast<std::uint16_t>(4 * number), ServiceOffset(n));
    Write16(0, static_cast<std::uint16_t>(4 * number + 2), kServiceSegment);
    Write8(kServiceSegment, ServiceOffset(n), 0xF1);
    Write8(kServiceSegment, static_cast<std::uint16_t>(ServiceOffset(n) + 1), n);
    Write8(kServiceSegment, static_cast<std::uint16_t>(ServiceOffset(n) + 2), 0xCF);
  }
}

}  // namespace kestral::machine
