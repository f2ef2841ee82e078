// Runs states through the interpreter for the exactness test beside a
// reference processor. Each line of standard input is one case:
//   AX CX DX BX SP BP SI DI ES CS SS DS IP FLAGS STEPS LINEAR:BYTES ...
// (hexadecimal; the byte runs are loaded in order). Each case prints one line:
// the fourteen words after the run, then LINEAR:BYTE for every byte it changed.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/cpu.h"

namespace {

using kestral::machine::Cpu;

// Services, ports and HLT end the run: the cases exercise the processor alone.
class NoEnvironment : public kestral::machine::Environment {
 public:
  void Service(Cpu& cpu, std::uint8_t) override { cpu.Stop(kestral::machine::StopReason::kFault); }
  std::uint8_t PortIn(std::uint16_t) override { return 0xFF; }
  void PortOut(std::uint16_t, std::uint8_t) override {}
  void Halted(Cpu& cpu) override { cpu.Stop(kestral::machine::StopReason::kExit); }
};

unsigned long Hex(const std::string& text) { return std::stoul(text, nullptr, 16); }

}  // namespace

int main() {
  NoEnvironment environment;
  Cpu cpu(environment);
  std::uint8_t* memory = cpu.Memory();
  // `image` is the memory as the case starts; after a run, the pages that differ
  // are printed byte by byte and copied back.
  std::vector<std::uint8_t> image(kestral::machine::kMemorySize);
  constexpr std::uint32_t kPage = 4096;
  std::vector<std::uint32_t> touched;
  std::string line;
  while (std::getline(std::cin, line)) {
    for (std::uint32_t at : touched) image[at] = memory[at] = 0;
    touched.clear();
    std::istringstream words(line);
    std::uint16_t state[14];
    std::string word;
    for (std::uint16_t& value : state) {
      words >> word;
      value = static_cast<std::uint16_t>(Hex(word));
    }
    words >> word;
    const unsigned long steps = Hex(word);
    while (words >> word) {
      const std::size_t colon = word.find(':');
      std::uint32_t at = static_cast<std::uint32_t>(Hex(word.substr(0, colon)));
      for (std::size_t i = colon + 1; i + 1 < word.size(); i += 2, ++at) {
        image[at] = memory[at] = static_cast<std::uint8_t>(Hex(word.substr(i, 2)));
        touched.push_back(at);
      }
    }
    for (int i = 0; i < 8; ++i) cpu.reg[i] = state[i];
    for (int i = 0; i < 4; ++i) cpu.sreg[i] = state[8 + i];
    cpu.ip = state[12];
    cpu.SetFlags(state[13]);
    cpu.Run(steps);
    std::printf("%04X %04X %04X %04X %04X %04X %04X %04X %04X %04X %04X %04X %04X %04X", cpu.reg[0],
                cpu.reg[1], cpu.reg[2], cpu.reg[3], cpu.reg[4], cpu.reg[5], cpu.reg[6], cpu.reg[7],
                cpu.sreg[0], cpu.sreg[1], cpu.sreg[2], cpu.sreg[3], cpu.ip, cpu.Flags());
    for (std::uint32_t page = 0; page < kestral::machine::kMemorySize; page += kPage) {
      if (std::memcmp(memory + page, image.data() + page, kPage) == 0) continue;
      for (std::uint32_t at = page; at < page + kPage; ++at) {
        if (memory[at] != image[at]) std::printf(" %05X:%02X", at, memory[at]);
      }
      std::memcpy(memory + page, image.data() + page, kPage);
    }
    std::printf("\n");
  }
  return 0;
}
