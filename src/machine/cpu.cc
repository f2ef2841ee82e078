// The processor's state and its run loop. The loop executes instructions
// while nothing asks for attention; a stop, a requested interrupt and the trap
// flag set `attention_`, and the slow path then takes one step at a time.
// The tracer is a template parameter, so a run without one tests nothing for it.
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

StopReason Cpu::Run(std::uint64_t max_steps, Tracer* tracer) {
  stop_ = StopReason::kNone;
  UpdateAttention();
  const std::uint64_t end = max_steps > ~0ull - steps_ ? ~0ull : steps_ + max_steps;
  return tracer != nullptr ? Loop<true>(end, tracer) : Loop<false>(end, nullptr);
}

template <bool kTrace>
StopReason Cpu::Loop(std::uint64_t end, Tracer* tracer) {
  while (steps_ < end) {
    if (attention_) {
      if (stop_ != StopReason::kNone) return stop_;
      SlowStep<kTrace>(tracer);
      continue;
    }
    last_cs = cur_cs_;
    last_ip = cur_ip_;
    cur_cs_ = sreg[kCS];
    cur_ip_ = ip;
    if constexpr (kTrace) tracer->BeforeStep(*this);
    Execute();
    ++steps_;
    if constexpr (kTrace) tracer->AfterStep(*this);
  }
  if (stop_ == StopReason::kNone) stop_ = StopReason::kStepLimit;
  return stop_;
}

// One step with the checks: a hardware interrupt first (IF set, not right
// after a load of SS), then the instruction, then INT 1 if TF was set before it.
template <bool kTrace>
void Cpu::SlowStep(Tracer* tracer) {
  if ((flags_ & kIF) != 0 && steps_ != inhibit_step_) {
    for (int word = 0; word < 8; ++word) {
      if (pending_[word] == 0) continue;
      const int bit = __builtin_ctz(pending_[word]);
      pending_[word] &= ~(1u << bit);
      Interrupt(static_cast<std::uint8_t>(word * 32 + bit));
      break;
    }
  }
  const bool trap = (flags_ & kTF) != 0;
  last_cs = cur_cs_;
  last_ip = cur_ip_;
  cur_cs_ = sreg[kCS];
  cur_ip_ = ip;
  if constexpr (kTrace) tracer->BeforeStep(*this);
  Execute();
  ++steps_;
  if constexpr (kTrace) tracer->AfterStep(*this);
  if (trap && stop_ == StopReason::kNone) Interrupt(1);
  UpdateAttention();
}

}  // namespace kestral::machine
