// The BIOS services: INT 10h on the screen of screen.cc, INT 16h on standard
// input, INT 1Ah on the clock of the run (its ticks come from its steps, so a
// run takes the same road each time), INT 13h reads from the floppy images.
#include "machine/machine.h"
#include "platform/program_io.h"

namespace kestral::machine {
namespace {

std::uint16_t CursorWord(const Machine& m) { return m.cpu.Read16(kBiosData, 0x50); }

// A character at the cursor with the attribute (AH=09h) or without (0Ah), CX times.
void WriteCells(Machine& m, bool attribute) {
  Cpu& c = m.cpu;
  if (VideoMode(m) == 0x13) return;
  std::uint16_t cursor = CursorWord(m);
  std::uint32_t cell = (High(cursor) * kColumns + Low(cursor)) * 2u;
  for (std::uint16_t i = 0; i < c.reg[kCX] && cell < kColumns * kRows * 2u; ++i, cell += 2) {
    c.Write8(kTextSegment, static_cast<std::uint16_t>(cell), AL(c));
    if (attribute) c.Write8(kTextSegment, static_cast<std::uint16_t>(cell + 1), Low(c.reg[kBX]));
  }
}

// AH=13h: CX characters from ES:BP at row DH, column DL, written as the teletype
// writes them (to standard output too); AL bit 1: each is followed by its
// attribute, else BL is the attribute; bit 0: the cursor stays after the text.
void WriteString(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint16_t cursor = CursorWord(m);
  const bool attributes = (AL(c) & 2) != 0, move = (AL(c) & 1) != 0;
  c.Write16(kBiosData, 0x50, c.reg[kDX]);
  std::uint16_t at = c.reg[kBP];
  for (std::uint16_t i = 0; i < c.reg[kCX]; ++i) {
    const std::uint8_t ch = c.Read8(c.sreg[kES], at++);
    const std::uint8_t attribute = attributes ? c.Read8(c.sreg[kES], at++) : Low(c.reg[kBX]);
    const std::uint16_t place = CursorWord(m);
    m.ConsoleOut(ch);
    if (ch >= 0x20 && VideoMode(m) != 0x13) {
      c.Write8(kTextSegment,
               static_cast<std::uint16_t>((High(place) * kColumns + Low(place)) * 2 + 1),
               attribute);
    }
  }
  if (!move) c.Write16(kBiosData, 0x50, cursor);
}

void SetPaletteRegisters(Machine& m) {
  Cpu& c = m.cpu;
  if (AL(c) == 0x10) {  // one register: BX, red DH, green CH, blue CL
    const std::size_t at = Low(c.reg[kBX]) * 3u;
    m.palette[at] = High(c.reg[kDX]) & 0x3F;
    m.palette[at + 1] = High(c.reg[kCX]) & 0x3F;
    m.palette[at + 2] = Low(c.reg[kCX]) & 0x3F;
  } else if (AL(c) == 0x12) {  // CX registers from BX, from the table at ES:DX
    for (std::uint32_t i = 0; i < c.reg[kCX] * 3u; ++i) {
      const std::size_t at = (Low(c.reg[kBX]) * 3u + i) % m.palette.size();
      m.palette[at] = c.Read8(c.sreg[kES], static_cast<std::uint16_t>(c.reg[kDX] + i)) & 0x3F;
    }
  }
}

// A key as INT 16h gives it: the scan code of a US keyboard in AH, the character in AL.
std::uint16_t KeyWord(int ch) {
  static constexpr std::string_view kRows[] = {
      "\x1b"
      "1234567890-=\x08\tqwertyuiop[]\r asdfghjkl;'` \\zxcvbnm,./",
      "\x1b"
      "!@#$%^&*()_+\x08\tQWERTYUIOP{}\r ASDFGHJKL:\"~ |ZXCVBNM<>?",
  };
  if (ch == ' ') return 0x3920;
  for (std::string_view row : kRows) {
    std::size_t at = row.find(static_cast<char>(ch));
    if (at != std::string_view::npos) return static_cast<std::uint16_t>((at + 1) << 8 | ch);
  }
  return static_cast<std::uint16_t>(ch & 0xFF);
}

// The geometry of a floppy image by its size: sectors per track and heads.
void Geometry(std::uint64_t size, int* sectors, int* heads, int* cylinders) {
  struct Row {
    std::uint64_t kib;
    int sectors, heads, cylinders;
  };
  static constexpr Row kFloppies[] = {
      {160, 8, 1, 40}, {180, 9, 1, 40},   {320, 8, 2, 40},   {360, 9, 2, 40},
      {720, 9, 2, 80}, {1200, 15, 2, 80}, {1440, 18, 2, 80}, {2880, 36, 2, 80},
  };
  for (const Row& row : kFloppies) {
    if (size == row.kib * 1024) {
      *sectors = row.sectors, *heads = row.heads, *cylinders = row.cylinders;
      return;
    }
  }
  *sectors = 18, *heads = 2, *cylinders = 80;
}

void DiskFails(Cpu& c, std::uint8_t status) {
  SetAH(c, status);
  c.SetFlag(kCF, true);
}

}  // namespace

void VideoService(Machine& m) {
  Cpu& c = m.cpu;
  switch (AH(c)) {
    case 0x00:
      return SetVideoMode(m, AL(c));
    case 0x01:
    case 0x05:
    case 0x0B:  // cursor shape, page, colour set: nothing to show
      return;
    case 0x02:
      c.Write16(kBiosData, 0x50, c.reg[kDX]);
      return;
    case 0x03:
      c.reg[kDX] = CursorWord(m);
      c.reg[kCX] = c.Read16(kBiosData, 0x60);
      return;
    case 0x06:
    case 0x07: {
      const int lines = AL(c) == 0 ? kRows : AL(c);
      return ScrollWindow(m, AH(c) == 0x06 ? lines : -lines, High(c.reg[kBX]), High(c.reg[kCX]),
                          Low(c.reg[kCX]), High(c.reg[kDX]), Low(c.reg[kDX]));
    }
    case 0x08: {
      std::uint16_t cursor = CursorWord(m);
      c.reg[kAX] = c.Read16(
          kTextSegment, static_cast<std::uint16_t>((High(cursor) * kColumns + Low(cursor)) * 2));
      return;
    }
    case 0x09:
      return WriteCells(m, true);
    case 0x0A:
      return WriteCells(m, false);
    case 0x0C:  // a pixel of mode 13h: colour AL at column CX, row DX
      if (VideoMode(m) == 0x13 && c.reg[kCX] < 320 && c.reg[kDX] < 200) {
        c.Write8(kGraphicsSegment, static_cast<std::uint16_t>(c.reg[kDX] * 320 + c.reg[kCX]),
                 AL(c));
      }
      return;
    case 0x0D:
      if (VideoMode(m) == 0x13 && c.reg[kCX] < 320 && c.reg[kDX] < 200) {
        SetAL(c,
              c.Read8(kGraphicsSegment, static_cast<std::uint16_t>(c.reg[kDX] * 320 + c.reg[kCX])));
      }
      return;
    case 0x0E:
      return m.ConsoleOut(AL(c));
    case 0x0F:
      c.reg[kAX] = static_cast<std::uint16_t>(kColumns << 8 | VideoMode(m));
      c.reg[kBX] &= 0x00FF;
      return;
    case 0x10:
      return SetPaletteRegisters(m);
    case 0x13:
      return WriteString(m);
    default:
      return m.Fail("unhandled service INT 10h AH=" + Hex(AH(c), 2) + "h");
  }
}

void KeyboardService(Machine& m) {
  Cpu& c = m.cpu;
  switch (AH(c)) {
    case 0x00:
    case 0x10: {
      int ch = platform::ProgramReadInput();
      if (ch == '\r' && platform::ProgramPeekInput() == '\n') platform::ProgramReadInput();
      if (ch < 0) return m.InputEnded();
      c.reg[kAX] = KeyWord(ch == '\n' ? '\r' : ch);
      return;
    }
    case 0x01:
    case 0x11: {
      int ch = platform::ProgramPeekInput();
      c.SetFlag(kZF, ch < 0);
      if (ch >= 0) c.reg[kAX] = KeyWord(ch == '\n' ? '\r' : ch);
      return m.LookedForKey(ch >= 0);
    }
    case 0x02:
    case 0x12:  // no shift key is held
      c.reg[kAX] &= 0xFF00;
      return;
    default:
      return m.Fail("unhandled service INT 16h AH=" + Hex(AH(c), 2) + "h");
  }
}

void StartClock(Machine& m) {
  const platform::HostTime now = platform::HostTimeNow();
  const double seconds =
      now.hour * 3600.0 + now.minute * 60.0 + now.second + now.hundredths / 100.0;
  const auto ticks = static_cast<std::uint32_t>(seconds * 1193182.0 / 65536.0);
  m.cpu.Write16(kBiosData, 0x6C, static_cast<std::uint16_t>(ticks));
  m.cpu.Write16(kBiosData, 0x6E, static_cast<std::uint16_t>(ticks >> 16));
}

void ClockService(Machine& m) {
  Cpu& c = m.cpu;
  switch (AH(c)) {
    case 0x00:  // the ticks since midnight in CX:DX; AL: midnight passed
      c.reg[kDX] = c.Read16(kBiosData, 0x6C);
      c.reg[kCX] = c.Read16(kBiosData, 0x6E);
      SetAL(c, c.Read8(kBiosData, 0x70));
      c.Write8(kBiosData, 0x70, 0);
      return;
    case 0x01:
      c.Write16(kBiosData, 0x6C, c.reg[kDX]);
      c.Write16(kBiosData, 0x6E, c.reg[kCX]);
      return;
    default:
      return m.Fail("unhandled service INT 1Ah AH=" + Hex(AH(c), 2) + "h");
  }
}

void DiskService(Machine& m) {
  Cpu& c = m.cpu;
  const std::uint8_t drive = Low(c.reg[kDX]);
  c.SetFlag(kCF, false);
  std::uint64_t size = 0;
  std::uint8_t probe[1];
  const bool present = drive <= 1 && platform::ProgramReadImage(drive, 0, probe, 0, &size);
  int sectors = 0, heads = 0, cylinders = 0;
  Geometry(size, &sectors, &heads, &cylinders);
  switch (AH(c)) {
    case 0x00:
      SetAH(c, 0);
      return;
    case 0x02: {  // AL sectors from CHS (CH, CL, DH) to ES:BX
      if (!present) return DiskFails(c, 0x80);
      const int cylinder = High(c.reg[kCX]) | (Low(c.reg[kCX]) & 0xC0) << 2;
      const int sector = Low(c.reg[kCX]) & 0x3F, head = High(c.reg[kDX]);
      if (sector == 0 || sector > sectors || head >= heads) return DiskFails(c, 0x04);
      const std::uint64_t lba =
          (static_cast<std::uint64_t>(cylinder) * heads + head) * sectors + sector - 1;
      std::vector<std::uint8_t> bytes(AL(c) * 512u);
      if (!platform::ProgramReadImage(drive, lba * 512, bytes.data(), bytes.size(), &size)) {
        return DiskFails(c, 0x04);
      }
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        c.Write8(c.sreg[kES], static_cast<std::uint16_t>(c.reg[kBX] + i), bytes[i]);
      }
      SetAH(c, 0);
      return;
    }
    case 0x03:  // the images are read only while a program runs
      return DiskFails(c, 0x03);
    case 0x08:
      if (!present) return DiskFails(c, 0x01);
      c.reg[kBX] = 0x0004;
      c.reg[kCX] = static_cast<std::uint16_t>((cylinders - 1) << 8 | sectors);
      c.reg[kDX] = static_cast<std::uint16_t>((heads - 1) << 8 | 1);
      c.reg[kAX] = 0;
      return;
    case 0x15:
      if (!present) return DiskFails(c, 0x01);
      SetAH(c, 0x01);  // a floppy drive that does not see a change of disks
      return;
    default:
      return m.Fail("unhandled service INT 13h AH=" + Hex(AH(c), 2) + "h");
  }
}

}  // namespace kestral::machine
