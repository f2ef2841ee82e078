// INT 21h: the console functions on standard input and output, the vectors,
// the date, the time and the version; the files and the memory blocks are in
// dos_files.cc. A key waited for after the end of the input ends the run.
#include "machine/machine.h"
#include "platform/program_io.h"

namespace kestral::machine {
namespace {

// The next character of the console, LF read as the Enter key's CR (a CR LF
// pair is one Enter); -1 when the input has ended.
int ReadConsole(Machine& m) {
  int ch = platform::ProgramReadInput();
  if (ch == '\r' && platform::ProgramPeekInput() == '\n') platform::ProgramReadInput();
  if (ch == '\n') ch = '\r';
  if (ch < 0) m.InputEnded();
  return ch;
}

// AH=01, 07, 08: a character into AL, with an echo for 01.
void ReadCharacter(Machine& m, bool echo) {
  int ch = ReadConsole(m);
  if (ch < 0) return;
  SetAL(m.cpu, static_cast<std::uint8_t>(ch));
  if (echo) m.ConsoleOut(static_cast<std::uint8_t>(ch));
}

// AH=0Ah: a line into the buffer at DS:DX (its size, the count, the text and a
// CR), echoed; characters past the room are dropped, as DOS does.
void ReadLine(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint16_t ds = c.sreg[kDS], dx = c.reg[kDX];
  const std::uint8_t room = c.Read8(ds, dx);
  if (room == 0) return;
  std::uint8_t count = 0;
  for (;;) {
    int ch = platform::ProgramReadInput();
    if (ch < 0 && count == 0) return m.InputEnded();
    if (ch < 0 || ch == '\n' || ch == '\r') {
      if (ch == '\r' && platform::ProgramPeekInput() == '\n') platform::ProgramReadInput();
      break;
    }
    if (ch == 0x08) {  // the character before goes, on the screen too
      if (count > 0) {
        --count;
        for (std::uint8_t erase : {0x08, 0x20, 0x08}) m.ConsoleOut(erase);
      }
      continue;
    }
    if (count + 1 >= room) continue;
    c.Write8(ds, static_cast<std::uint16_t>(dx + 2 + count), static_cast<std::uint8_t>(ch));
    ++count;
    m.ConsoleOut(static_cast<std::uint8_t>(ch));
  }
  c.Write8(ds, static_cast<std::uint16_t>(dx + 2 + count), 0x0D);
  c.Write8(ds, static_cast<std::uint16_t>(dx + 1), count);
  m.ConsoleOut(0x0D);
}

// AH=09h: the text at DS:DX up to its "$" (within the segment).
void WriteDollarText(Machine& m) {
  Cpu& c = m.cpu;
  std::string text;
  std::uint16_t at = c.reg[kDX];
  for (int left = 0x10000; left > 0; --left, ++at) {
    std::uint8_t byte = c.Read8(c.sreg[kDS], at);
    if (byte == '$') break;
    text += static_cast<char>(byte);
  }
  m.WriteOutput(text);
  for (char ch : text) TeletypeOut(m, static_cast<std::uint8_t>(ch));
  SetAL(c, '$');
}

void DateAndTime(Machine& m, bool date) {
  Cpu& c = m.cpu;
  const platform::HostTime now = platform::HostTimeNow();
  if (date) {
    c.reg[kCX] = static_cast<std::uint16_t>(now.year);
    c.reg[kDX] = static_cast<std::uint16_t>(now.month << 8 | now.day);
    SetAL(c, static_cast<std::uint8_t>(now.weekday));
  } else {
    c.reg[kCX] = static_cast<std::uint16_t>(now.hour << 8 | now.minute);
    c.reg[kDX] = static_cast<std::uint16_t>(now.second << 8 | now.hundredths);
  }
}

}  // namespace

void DosService(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t function = AH(c);
  switch (function) {
    case 0x00:
      return m.Exit(0);
    case 0x01:
      return ReadCharacter(m, true);
    case 0x02:
      m.ConsoleOut(Low(c.reg[kDX]));
      SetAL(c, Low(c.reg[kDX]));
      return;
    case 0x06:  // DL=FFh: a character if one is there (ZF clear), else output DL
      if (Low(c.reg[kDX]) != 0xFF) {
        m.ConsoleOut(Low(c.reg[kDX]));
        SetAL(c, Low(c.reg[kDX]));
      } else if (platform::ProgramPeekInput() < 0) {
        SetAL(c, 0);
        c.SetFlag(kZF, true);
        m.LookedForKey(false);
      } else {
        ReadCharacter(m, false);
        c.SetFlag(kZF, false);
      }
      return;
    case 0x07:
    case 0x08:
      return ReadCharacter(m, false);
    case 0x09:
      return WriteDollarText(m);
    case 0x0A:
      return ReadLine(m);
    case 0x0B: {
      const bool waiting = platform::ProgramPeekInput() >= 0;
      SetAL(c, waiting ? 0xFF : 0x00);
      return m.LookedForKey(waiting);
    }
    case 0x0C:  // typed-ahead keys are the script of the input: none is thrown away
      if (AL(c) == 0x01 || AL(c) == 0x06 || AL(c) == 0x07 || AL(c) == 0x08 || AL(c) == 0x0A) {
        SetAH(c, AL(c));
        return DosService(m);
      }
      return;
    case 0x25:
      c.Write16(0, static_cast<std::uint16_t>(4 * AL(c)), c.reg[kDX]);
      c.Write16(0, static_cast<std::uint16_t>(4 * AL(c) + 2), c.sreg[kDS]);
      return;
    case 0x2A:
      return DateAndTime(m, true);
    case 0x2C:
      return DateAndTime(m, false);
    case 0x30:  // DOS 5.0
      c.reg[kAX] = 0x0005;
      c.reg[kBX] = 0x0000;
      c.reg[kCX] = 0x0000;
      return;
    case 0x35:
      c.reg[kBX] = c.Read16(0, static_cast<std::uint16_t>(4 * AL(c)));
      c.sreg[kES] = c.Read16(0, static_cast<std::uint16_t>(4 * AL(c) + 2));
      return;
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x48:
    case 0x49:
    case 0x4A:
      return DosFileService(m);
    case 0x4C:
      return m.Exit(AL(c));
    default:
      return m.Fail("unhandled service INT 21h AH=" + Hex(function, 2) + "h");
  }
}

}  // namespace kestral::machine
