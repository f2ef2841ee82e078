// The memory of the start. A .COM sits at offset 0100h behind the PSP DOS
// builds (INT 20h at 0, the top of memory at 2, the handle table, INT 21h and
// RETF at 50h, the command tail at 80h), with its environment just below and
// all memory up to A000h its own; a boot sector sits at 0000:7C00.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "machine/machine.h"

namespace kestral::machine {
namespace {

void Put(Cpu& c, std::uint16_t segment, std::uint16_t offset, std::string_view bytes) {
  for (char byte : bytes) c.Write8(segment, offset++, static_cast<std::uint8_t>(byte));
}

void SetUpVectorsAndBios(Machine& m) {
  Cpu& c = m.cpu;
  c.InstallServiceStubs();
  // clang-format off
  struct Word { std::uint16_t offset, value; };
  static constexpr Word kBiosWords[] = {
      {0x10, 0x0021},  // equipment: a floppy drive, an 80x25 colour card
      {0x13, 640},     // KiB of memory
      {0x1A, 0x001E}, {0x1C, 0x001E},  // the keyboard buffer, empty
      {0x4A, kColumns}, {0x4C, 0x1000},  // columns, bytes of a page
      {0x60, 0x0607},  // the cursor's shape
      {0x63, 0x03D4},  // the colour card's CRT controller
  };
  // clang-format on
  for (const Word& word : kBiosWords) c.Write16(kBiosData, word.offset, word.value);
  c.Write8(kBiosData, 0x84, kRows - 1);
  c.Write8(kBiosData, 0x85, 16);   // scan lines of a character
  c.Write8(0xF000, 0xFFFE, 0xFF);  // the model byte of a PC
  SetDefaultPalette(m);
  SetVideoMode(m, 0x03);
  StartClock(m);
}

// C:\NAME.COM, from the source's name.
std::string ProgramPath(const std::string& source) {
  std::string name = source.substr(source.find_last_of("/\\") + 1);
  name = name.substr(0, name.find('.'));
  for (char& ch : name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  return "C:\\" + name.substr(0, 8) + ".COM";
}

void BuildPsp(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint16_t psp = kPspSegment;
  Put(c, psp, 0x00, "\xCD\x20");
  c.Write16(psp, 0x02, kMemoryTop);
  c.Write16(psp, 0x16, psp);  // the parent: the shell that started it
  // The handle table: 0-2 the console (stdin, stdout, stderr), the rest closed.
  for (std::uint16_t h = 0; h < 20; ++h)
    c.Write8(psp, static_cast<std::uint16_t>(0x18 + h), h < 3 ? 1 : 0xFF);
  c.Write16(psp, 0x2C, kEnvironmentSegment);
  c.Write16(psp, 0x32, 20);
  c.Write16(psp, 0x34, 0x18);
  c.Write16(psp, 0x36, psp);
  Put(c, psp, 0x50, "\xCD\x21\xCB");
  for (std::uint16_t fcb : {0x5C, 0x6C})
    Put(c, psp, static_cast<std::uint16_t>(fcb + 1), "           ");
  const std::string& tail = m.request.tail;
  c.Write8(psp, 0x80, static_cast<std::uint8_t>(tail.size()));
  Put(c, psp, 0x81, tail);
  c.Write8(psp, static_cast<std::uint16_t>(0x81 + tail.size()), 0x0D);
  // The environment: no variables but the shell's, then the program's name.
  static constexpr char kVariables[] = "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\x01\0";
  Put(c, kEnvironmentSegment, 0, std::string_view(kVariables, sizeof kVariables - 1));
  std::string path = ProgramPath(m.request.source_name);
  path += '\0';
  Put(c, kEnvironmentSegment, sizeof kVariables - 1, path);
  m.blocks = {{kEnvironmentSegment, static_cast<std::uint16_t>(psp - kEnvironmentSegment)},
              {psp, static_cast<std::uint16_t>(kMemoryTop - psp)}};
}

void LoadCom(Machine& m) {
  Cpu& c = m.cpu;
  BuildPsp(m);
  std::uint16_t at = 0x0100;
  for (std::uint8_t byte : m.request.program) c.Write8(kPspSegment, at++, byte);
  for (Seg s : {kES, kCS, kSS, kDS}) c.sreg[s] = kPspSegment;
  // The registers as DOS leaves them for a .COM.
  c.reg[kAX] = 0x0000;
  c.reg[kBX] = 0x0000;
  c.reg[kCX] = 0x00FF;
  c.reg[kDX] = kPspSegment;
  c.reg[kSI] = 0x0100;
  c.reg[kDI] = 0xFFFE;
  c.reg[kBP] = 0x091C;
  c.reg[kSP] = 0xFFFE;
  c.Write16(kPspSegment, 0xFFFE, 0x0000);  // a RET goes to offset 0, the INT 20h
  c.ip = 0x0100;
}

void LoadBootSector(Machine& m) {
  Cpu& c = m.cpu;
  std::uint16_t at = 0x7C00;
  for (std::uint8_t byte : m.request.program) c.Write8(0, at++, byte);
  for (Seg s : {kES, kCS, kSS, kDS}) c.sreg[s] = 0;
  c.reg[kSP] = 0x7C00;
  c.reg[kDX] = m.request.drive;
  c.ip = 0x7C00;
}

}  // namespace

void LoadProgram(Machine& m) {
  SetUpVectorsAndBios(m);
  if (m.request.boot_sector) {
    LoadBootSector(m);
  } else {
    LoadCom(m);
  }
  m.cpu.SetFlags(kIF);
  m.next_timer_count = m.TimerCount() + m.timer_reload;
}

}  // namespace kestral::machine
