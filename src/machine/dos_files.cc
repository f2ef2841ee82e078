// INT 21h on files and memory. Files are plain names in the current folder
// only (no folder, no drive, no "..", no device); handles 0-2 are standard
// input, output and error, 3 and 4 are closed, 5 up are the program's files.
// Memory is the program's blocks below A000h, first fit; a .COM owns it all
// until AH=4Ah gives some back.
#include <algorithm>

#include "machine/machine.h"
#include "platform/program_io.h"

namespace kestral::machine {
namespace {

constexpr std::uint16_t kNotFound = 2, kPathNotFound = 3, kTooMany = 4, kDenied = 5, kBadHandle = 6,
                        kBadBlock = 9, kNoMemory = 8, kBadAccess = 12;

// The ASCIIZ name at DS:DX; 0 when it is a plain name, else the DOS error.
std::uint16_t PlainName(const Cpu& c, std::string* name) {
  std::uint16_t at = c.reg[kDX];
  for (int i = 0; i < 128; ++i, ++at) {
    char ch = static_cast<char>(c.Read8(c.sreg[kDS], at));
    if (ch == '\0') break;
    *name += ch;
  }
  if (name->empty()) return kNotFound;
  if (name->find_first_of("/\\:") != std::string::npos || *name == "." || *name == "..") {
    return kPathNotFound;
  }
  // CON, PRN, NUL and the other devices, with or without an extension.
  std::string base = name->substr(0, name->find('.'));
  for (char& ch : base) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  static constexpr std::string_view kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "CLOCK$", "COM1",
                                                  "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
  for (std::string_view device : kDevices) {
    if (base == device) return kDenied;
  }
  return 0;
}

int FreeHandle(const Machine& m) {
  for (int h = 5; h < static_cast<int>(m.files.size()); ++h) {
    if (m.files[static_cast<std::size_t>(h)] < 0) return h;
  }
  return -1;
}

void Open(Machine& m, bool create) {
  Cpu& c = m.cpu;
  std::string name;
  if (std::uint16_t error = PlainName(c, &name)) return DosError(c, error);
  const std::uint8_t mode = create ? 2 : AL(c) & 7;
  if (mode > 2) return DosError(c, kBadAccess);
  const int handle = FreeHandle(m);
  if (handle < 0) return DosError(c, kTooMany);
  using platform::ProgramAccess;
  const ProgramAccess access = mode == 0   ? ProgramAccess::kRead
                               : mode == 1 ? ProgramAccess::kWrite
                                           : ProgramAccess::kReadWrite;
  int fd = -1;
  if (int error = platform::ProgramOpenFile(name, access, create, &fd)) {
    return DosError(c, static_cast<std::uint16_t>(error));
  }
  m.files[static_cast<std::size_t>(handle)] = fd;
  c.reg[kAX] = static_cast<std::uint16_t>(handle);
}

// The host file of handle BX; -1 for handles 0-2, -2 for one not open.
int HostFile(const Machine& m) {
  const std::uint16_t handle = m.cpu.reg[kBX];
  if (handle <= 2) return -1;
  if (handle >= m.files.size() || m.files[handle] < 0) return -2;
  return m.files[handle];
}

// AH=3Fh and 40h: CX bytes at DS:DX, wrapping within the segment.
void Transfer(Machine& m, bool write) {
  Cpu& c = m.cpu;
  const int fd = HostFile(m);
  const std::uint16_t handle = c.reg[kBX], count = c.reg[kCX];
  if (fd == -2 || (fd == -1 && write == (handle == 0))) return DosError(c, kBadHandle);
  std::string bytes;
  if (write) {
    for (std::uint16_t i = 0; i < count; ++i) {
      bytes += static_cast<char>(c.Read8(c.sreg[kDS], static_cast<std::uint16_t>(c.reg[kDX] + i)));
    }
    if (handle == 1) {
      m.WriteOutput(bytes);
      for (char ch : bytes) TeletypeOut(m, static_cast<std::uint8_t>(ch));
    } else if (handle == 2) {
      platform::ProgramWriteError(bytes);
    } else if (count == 0) {
      if (!platform::ProgramTruncateFile(fd)) return DosError(c, kDenied);
    } else {
      long wrote = platform::ProgramWriteFile(fd, bytes.data(), bytes.size());
      if (wrote < 0) return DosError(c, static_cast<std::uint16_t>(-wrote));
      c.reg[kAX] = static_cast<std::uint16_t>(wrote);
      return;
    }
    c.reg[kAX] = count;
    return;
  }
  if (fd == -1) {  // standard input: up to CX bytes, a line at a time
    while (bytes.size() < count) {
      int ch = platform::ProgramReadInput();
      if (ch < 0) break;
      bytes += static_cast<char>(ch);
      if (ch == '\n') break;
    }
  } else {
    bytes.resize(count);
    long got = platform::ProgramReadFile(fd, bytes.data(), count);
    if (got < 0) return DosError(c, static_cast<std::uint16_t>(-got));
    bytes.resize(static_cast<std::size_t>(got));
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    c.Write8(c.sreg[kDS], static_cast<std::uint16_t>(c.reg[kDX] + i),
             static_cast<std::uint8_t>(bytes[i]));
  }
  c.reg[kAX] = static_cast<std::uint16_t>(bytes.size());
}

void Seek(Machine& m) {
  Cpu& c = m.cpu;
  const int fd = HostFile(m);
  if (fd == -2) return DosError(c, kBadHandle);
  if (AL(c) > 2) return DosError(c, 1);
  if (fd == -1) {  // the console has no position
    c.reg[kAX] = c.reg[kDX] = 0;
    return;
  }
  // DOS keeps a position in 32 bits: CX:DX is added to the start, the place
  // now or the end, and a move past either end wraps as it does there.
  std::uint64_t base = 0, position = 0;
  if (AL(c) != 0) {
    if (int error = platform::ProgramSeekFile(fd, 0, AL(c), &base))
      return DosError(c, static_cast<std::uint16_t>(error));
  }
  const std::uint32_t target =
      static_cast<std::uint32_t>(base) + (static_cast<std::uint32_t>(c.reg[kCX]) << 16 | c.reg[kDX]);
  if (int error = platform::ProgramSeekFile(fd, target, 0, &position)) {
    return DosError(c, static_cast<std::uint16_t>(error));
  }
  c.reg[kAX] = static_cast<std::uint16_t>(position);
  c.reg[kDX] = static_cast<std::uint16_t>(position >> 16);
}

// The paragraphs free from `segment` up to the next block or the top.
std::uint16_t RoomAt(const Machine& m, std::uint16_t segment, std::uint16_t own) {
  std::uint32_t end = kMemoryTop;
  for (const MemoryBlock& block : m.blocks) {
    if (block.segment != own && block.segment >= segment)
      end = std::min<std::uint32_t>(end, block.segment);
  }
  return static_cast<std::uint16_t>(end - segment);
}

void Allocate(Machine& m) {
  Cpu& c = m.cpu;
  std::sort(m.blocks.begin(), m.blocks.end(),
            [](const MemoryBlock& a, const MemoryBlock& b) { return a.segment < b.segment; });
  std::uint16_t largest = 0;
  std::uint32_t free_at = kEnvironmentSegment;
  for (std::size_t i = 0; i <= m.blocks.size(); ++i) {
    std::uint32_t end = i < m.blocks.size() ? m.blocks[i].segment : kMemoryTop;
    if (end > free_at) {
      const auto room = static_cast<std::uint16_t>(end - free_at);
      if (room >= c.reg[kBX]) {
        m.blocks.push_back({static_cast<std::uint16_t>(free_at), c.reg[kBX]});
        c.reg[kAX] = static_cast<std::uint16_t>(free_at);
        return;
      }
      largest = std::max(largest, room);
    }
    if (i < m.blocks.size())
      free_at = std::max<std::uint32_t>(free_at, end + m.blocks[i].paragraphs);
  }
  c.reg[kBX] = largest;
  DosError(c, kNoMemory);
}

void FreeOrResize(Machine& m, bool resize) {
  Cpu& c = m.cpu;
  auto block = std::find_if(m.blocks.begin(), m.blocks.end(),
                            [&c](const MemoryBlock& b) { return b.segment == c.sreg[kES]; });
  if (block == m.blocks.end()) return DosError(c, kBadBlock);
  if (!resize) {
    m.blocks.erase(block);
    return;
  }
  const std::uint16_t room = RoomAt(m, block->segment, block->segment);
  if (c.reg[kBX] > room) {
    c.reg[kBX] = room;
    return DosError(c, kNoMemory);
  }
  block->paragraphs = c.reg[kBX];
}

}  // namespace

void DosFileService(Machine& m) {
  Cpu& c = m.cpu;
  c.SetFlag(kCF, false);
  switch (AH(c)) {
    case 0x3C:
      return Open(m, true);
    case 0x3D:
      return Open(m, false);
    case 0x3E: {
      const int fd = HostFile(m);
      if (fd == -2) return DosError(c, kBadHandle);
      if (fd >= 0) {
        platform::ProgramCloseFile(fd);
        m.files[c.reg[kBX]] = -1;
      }
      return;
    }
    case 0x3F:
      return Transfer(m, false);
    case 0x40:
      return Transfer(m, true);
    case 0x41: {
      std::string name;
      if (std::uint16_t error = PlainName(c, &name)) return DosError(c, error);
      if (int error = platform::ProgramDeleteFile(name))
        return DosError(c, static_cast<std::uint16_t>(error));
      return;
    }
    case 0x42:
      return Seek(m);
    case 0x48:
      return Allocate(m);
    case 0x49:
      return FreeOrResize(m, false);
    case 0x4A:
      return FreeOrResize(m, true);
    default:
      return;
  }
}

}  // namespace kestral::machine
