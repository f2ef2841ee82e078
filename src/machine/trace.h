// The source line of an address, and --trace: a line on standard error for
// every step, with the address, the bytes, the instruction, the registers it
// changed and the source file and line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/cpu.h"
#include "machine/run.h"

namespace kestral::machine {

/// The source line of every byte of the program, from pass 3's line starts.
class SourceLines {
 public:
  explicit SourceLines(const RunRequest& request);
  /// The line whose bytes hold segment:offset; 0 for an address outside them.
  std::uint32_t LineAt(std::uint16_t segment, std::uint16_t offset) const;
  /// "FILE:LINE", or "FILE" for an address outside the program.
  std::string Place(std::uint16_t segment, std::uint16_t offset) const;

 private:
  const std::string& source_;
  std::uint32_t base_;                // the linear address of the assembler's address 0
  std::vector<std::uint32_t> lines_;  // one per address 0000h-FFFFh
};

class StepTracer final : public Tracer {
 public:
  explicit StepTracer(const SourceLines& lines) : lines_(lines) {}
  void BeforeStep(const Cpu& cpu) override;
  void AfterStep(const Cpu& cpu) override;

 private:
  const SourceLines& lines_;
  std::uint16_t cs_ = 0, ip_ = 0, flags_ = 0;
  std::uint16_t reg_[8] = {}, sreg_[4] = {};
  std::string text_;
};

}  // namespace kestral::machine
