// Instructions per second of the 8086 interpreter on two long loops, one core:
// an arithmetic loop (ADD ADC XOR SHL INC LOOP) and a Mandelbrot kernel in
// 16-bit fixed point (IMUL, SUB, SHL, ADD, LOOP). The machine is shared and
// noisy: take the best of a few runs. Each loop ends with HLT.
//   cpu_speed [MILLION_STEPS]     (default 300 per loop; 0 runs each loop to its HLT)
// Built with `cmake --build build --target cpu_speed`, run under `taskset -c N`.
// On the 15-core AMD EPYC machine of 2027-01-02, g++ 12 Release: 233-235 million
// instructions a second on the arithmetic loop and 242-243 on the Mandelbrot
// kernel (clang 14: 213); callgrind counts about 103 host instructions per 8086
// instruction over both loops (valgrind --tool=callgrind --toggle-collect='*Cpu::Run*').
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "machine/cpu.h"

namespace {

using kestral::machine::Cpu;

class Halts : public kestral::machine::Environment {
 public:
  void Service(Cpu& cpu, std::uint8_t) override { cpu.Stop(kestral::machine::StopReason::kFault); }
  std::uint8_t PortIn(std::uint16_t) override { return 0xFF; }
  void PortOut(std::uint16_t, std::uint8_t) override {}
  void Halted(Cpu& cpu) override { cpu.Stop(kestral::machine::StopReason::kExit); }
};

// The two loops at 0100h and 0115h, as NASM writes them (cpu 8086).
constexpr std::uint8_t kLoops[] = {
    0xBD, 0x00, 0x00,                          // 0100 MOV BP,0000      65536 outer turns
    0xB9, 0x00, 0x00,                          // 0103 MOV CX,0000      65536 inner turns
    0x01, 0xD8, 0x11, 0xF2,                    // 0106 ADD AX,BX / ADC DX,SI
    0x31, 0xC3, 0xD1, 0xE3,                    // 010A XOR BX,AX / SHL BX,1
    0x46, 0xE2, 0xF5,                          // 010E INC SI / LOOP 0106
    0x4D, 0x75, 0xEF, 0xF4,                    // 0111 DEC BP / JNZ 0103 / HLT
    0xBD, 0x00, 0x00,                          // 0115 MOV BP,0000
    0xB9, 0x20, 0x00, 0x31, 0xF6, 0x31, 0xFF,  // 0118 MOV CX,0020 / XOR SI,SI / XOR DI,DI
    0x89, 0xF0, 0xF7, 0xEE, 0x89, 0xD3,        // 011F MOV AX,SI / IMUL SI / MOV BX,DX
    0x89, 0xF8, 0xF7, 0xEF, 0x29, 0xD3,        // 0125 MOV AX,DI / IMUL DI / SUB BX,DX
    0x89, 0xF0, 0xF7, 0xEF, 0xD1, 0xE2,        // 012B MOV AX,SI / IMUL DI / SHL DX,1
    0x81, 0xC2, 0x34, 0x12, 0x89, 0xD7,        // 0131 ADD DX,1234 / MOV DI,DX
    0x81, 0xC3, 0x00, 0x08, 0x89, 0xDE,        // 0137 ADD BX,0800 / MOV SI,BX
    0xE2, 0xE0, 0x4D, 0x75, 0xD6, 0xF4,        // 013D LOOP 011F / DEC BP / JNZ 0118 / HLT
};

void Measure(const char* name, std::uint16_t start, std::uint64_t steps) {
  Halts environment;
  Cpu cpu(environment);
  for (std::size_t i = 0; i < sizeof kLoops; ++i) cpu.Memory()[0x10100 + i] = kLoops[i];
  for (std::uint16_t& segment : cpu.sreg) segment = 0x1000;
  cpu.ip = start;
  cpu.reg[kestral::machine::kSP] = 0xFFFE;
  const auto wall_start = std::chrono::steady_clock::now();
  const std::clock_t processor_start = std::clock();
  cpu.Run(steps == 0 ? ~0ull : steps);
  const double processor = static_cast<double>(std::clock() - processor_start) / CLOCKS_PER_SEC;
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
  std::printf("%-11s %12llu instructions  %7.3f s wall  %7.3f s processor  %6.1f million/s\n", name,
              static_cast<unsigned long long>(cpu.steps()), wall, processor,
              static_cast<double>(cpu.steps()) / processor / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t steps = (argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300) * 1000000ull;
  Measure("arithmetic", 0x0100, steps);
  Measure("mandelbrot", 0x0115, steps);
  return 0;
}
