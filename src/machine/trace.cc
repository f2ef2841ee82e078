// A trace line reads
//   0800:0100  BA0C01        MOV DX,010C              DX=010C  hello.asm:5
// with the registers in the 8086's order and FL for the flags. A call of a
// built-in service shows as the stub's step in segment F000h.
#include "machine/trace.h"

#include "machine/machine.h"
#include "platform/program_io.h"

namespace kestral::machine {
namespace {

// One step as the trace writes it, without its line end.
std::string TraceLine(std::uint16_t cs, std::uint16_t ip, const std::uint8_t* bytes,
                      const std::string& changes, const std::string& place) {
  Disassembly instruction;
  // A service stub is the byte F1 and then the interrupt's number, so F1 10 shows as "(service INT
  // 10h)" with length 2 and is not disassembled.
  if (cs == kServiceSegment && bytes[0] == 0xF1) {
    instruction = {"(service INT " + Hex(bytes[1], 2) + "h)", 2};
  } else {
    instruction = Disassemble(bytes, ip);
  }
  std::string line = Hex(cs, 4) + ":" + Hex(ip, 4) + "  ";
  std::string hex;
  // Six is the size of the array AfterStep fills. Twelve digits at most leave two blanks of the 14
  // columns before the instruction.
  for (int i = 0; i < instruction.length && i < 6; ++i) hex += Hex(bytes[i], 2);
  hex.resize(14, ' ');
  line += hex;
  std::string text = instruction.text;
  // Padding only widens: a longer text is kept whole and pushes the rest of the line to the right.
  if (text.size() < 24) text.resize(24, ' ');
  line += text + " ";
  std::string shown = changes;
  if (shown.size() < 30) shown.resize(30, ' ');
  line += shown + place;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

}  // namespace

// source_ is a reference to the request's name, so the request must outlive this object.
SourceLines::SourceLines(const RunRequest& request)
    : source_(request.source_name),
      base_(request.boot_sector ? 0x7C00u : kPspSegment * 16u),
      lines_(0x10000, 0) {
  // Addresses count from base_: a boot sector's bytes begin at 0, a program's at 100h, so 20h
  // bytes of program end at 120h.
  const std::uint32_t end = request.boot_sector
                                ? static_cast<std::uint32_t>(request.program.size())
                                : 0x100u + static_cast<std::uint32_t>(request.program.size());
  const std::vector<LineAddress>& starts = request.lines;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::uint32_t next = i + 1 < starts.size() ? starts[i + 1].address : end;
    // A line owns the bytes up to the next start, the last one up to the end. Of two starts at one
    // address the later wins, as the earlier's range is empty.
    for (std::uint32_t at = starts[i].address; at < next && at < lines_.size(); ++at) {
      lines_[at] = starts[i].line;
    }
  }
}

std::uint32_t SourceLines::LineAt(std::uint16_t segment, std::uint16_t offset) const {
  // An address below base_ wraps to a huge unsigned number and fails the one range check: with
  // base 7C00h, 0000:7C05 gives 5 and 0000:7BFF gives FFFFFFFFh.
  const std::uint32_t relative = Cpu::Linear(segment, offset) - base_;
  return relative < lines_.size() ? lines_[relative] : 0;
}

std::string SourceLines::Place(std::uint16_t segment, std::uint16_t offset) const {
  const std::uint32_t line = LineAt(segment, offset);
  return line == 0 ? source_ : source_ + ":" + std::to_string(line);
}

// Keeps the state that AfterStep compares with; CS and IP are needed too, since the step moves
// them on.
void StepTracer::BeforeStep(const Cpu& cpu) {
  cs_ = cpu.sreg[kCS];
  ip_ = cpu.ip;
  flags_ = cpu.Flags();
  std::copy(cpu.reg, cpu.reg + 8, reg_);
  std::copy(cpu.sreg, cpu.sreg + 4, sreg_);
}

void StepTracer::AfterStep(const Cpu& cpu) {
  static constexpr const char* kRegs[] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
  static constexpr const char* kSegs[] = {"ES", "CS", "SS", "DS"};
  std::uint8_t bytes[6];
  // The cast wraps the offset within the segment, from FFFFh to 0.
  for (int i = 0; i < 6; ++i) bytes[i] = cpu.Read8(cs_, static_cast<std::uint16_t>(ip_ + i));
  std::string changes;
  for (int r = 0; r < 8; ++r) {
    if (cpu.reg[r] != reg_[r]) changes += std::string(kRegs[r]) + "=" + Hex(cpu.reg[r], 4) + " ";
  }
  for (int s = 0; s < 4; ++s) {
    if (cpu.sreg[s] != sreg_[s]) changes += std::string(kSegs[s]) + "=" + Hex(cpu.sreg[s], 4) + " ";
  }
  if (cpu.Flags() != flags_) changes += "FL=" + Hex(cpu.Flags(), 4) + " ";
  // The built-in services have no source line.
  const std::string place = lines_.LineAt(cs_, ip_) != 0 ? lines_.Place(cs_, ip_) : "";
  text_ = TraceLine(cs_, ip_, bytes, changes, place);
  text_ += '\n';
  platform::ProgramWriteError(text_);
}

}  // namespace kestral::machine
