// The 8086's own behaviours, where it differs from later processors (those
// are not compared with the reference in tests/machine/cpu_exactness.py), and
// the interpreter's meeting points with its environment: services, ports, HLT,
// interrupts. A row gives the code, the state before and what must hold after,
// as "NAME=HEX" words: registers, flags (CF=1), or memory SEG:OFF=BB or =WWWW.
#include "machine/cpu.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kestral::machine {
namespace {

// Stands in for the world around the interpreter. It records the services, port writes and halts
// it is asked for, and answers with values that the tests can recognise afterwards in registers,
// flags and memory.
class FakeEnvironment : public Environment {
 public:
  // The number is recorded before anything else, so the calls that stop the run or move IP show up
  // in the list as well. Only the numbers other than 20h and 22h reach the AX and CF results at
  // the end.
  void Service(Cpu& cpu, std::uint8_t number) override {
    services.push_back(number);
    if (number == 0x20) return cpu.Stop(StopReason::kExit);
    if (number == 0x22) {
      // Only IP changes. CS is still that of the service stub, which is why the test for service
      // 22h ends at F000:0300 and not in the caller's segment.
      cpu.ip = 0x0300;
      return;
    }  // sends the caller elsewhere
    // A fixed AX and a set carry serve as the service's result. The stub test starts with CF=0, so
    // a carry seen after the return can only have come from here.
    cpu.reg[kAX] = 0x1234;
    cpu.SetFlag(kCF, true);
  }
  // The answer depends on the port, so a word read shows which ports its two halves came from:
  // port 40h gives 41h and port 41h gives 42h, and AX becomes 4241h.
  std::uint8_t PortIn(std::uint16_t port) override { return static_cast<std::uint8_t>(port + 1); }
  void PortOut(std::uint16_t port, std::uint8_t value) override { writes.push_back({port, value}); }
  // Stopping here is what ends a program at HLT. Run then returns kExit instead of going on to its
  // step limit.
  void Halted(Cpu& cpu) override {
    ++halts;
    cpu.Stop(StopReason::kExit);
  }

  std::vector<std::uint8_t> services;
  // Kept in the order of the calls. A word OUT appears as two entries, the low byte at the port
  // and the high byte at the next port.
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
  int halts = 0;
};

// The order matters because Words turns a position into storage: 0 to 7 index cpu.reg, 8 to 11
// index cpu.sreg after subtracting 8, and 12 is IP. A name added or moved here needs the same
// change there.
constexpr std::string_view kNames[] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI",
                                       "DI", "ES", "CS", "SS", "DS", "IP"};
// Ties the name used in a row to its mask in the flags register. Flags are kept apart from kNames
// because they are read and set through Flag and SetFlag, not through a reference.
struct FlagName {
  std::string_view name;
  std::uint16_t bit;
};
constexpr FlagName kFlagNames[] = {{"CF", kCF}, {"PF", kPF}, {"AF", kAF}, {"ZF", kZF}, {"SF", kSF},
                                   {"TF", kTF}, {"IF", kIF}, {"DF", kDF}, {"OF", kOF}};

// Applies "NAME=HEX" words to the state, or checks them.
void Words(Cpu& cpu, std::string_view words, bool check) {
  std::istringstream in{std::string(words)};
  std::string word;
  while (in >> word) {
    // A failed expectation then names the word it came from, as one string may hold many.
    SCOPED_TRACE(word);
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals), text = word.substr(equals + 1);
    // Values are hexadecimal without a prefix. Text that does not begin with a hex digit makes
    // stoul throw, which fails the test.
    const auto value = static_cast<std::uint16_t>(std::stoul(text, nullptr, 16));
    // A colon marks a memory word: "1000:00FE=00FE" gives segment 1000h, offset 00FEh and value
    // 00FEh.
    if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
      const auto segment =
          static_cast<std::uint16_t>(std::stoul(name.substr(0, colon), nullptr, 16));
      const auto offset =
          static_cast<std::uint16_t>(std::stoul(name.substr(colon + 1), nullptr, 16));
      // The number of digits selects the width, so leading zeros count: "=05" touches one byte,
      // while "=0005" touches two, the low byte first.
      const bool byte = text.size() == 2;
      if (check) {
        EXPECT_EQ(byte ? cpu.Read8(segment, offset) : cpu.Read16(segment, offset), value);
      } else if (byte) {
        cpu.Write8(segment, offset, static_cast<std::uint8_t>(value));
      } else {
        cpu.Write16(segment, offset, value);
      }
      // Memory words are finished here. Falling through would look the address up as a register
      // and fail the check on known names.
      continue;
    }
    // Only these four byte registers are understood; DL or CH, for example, would end as an
    // unknown name.
    if (name == "AL" || name == "AH" || name == "CL" || name == "BL") {
      // The numbers are the 8086's own byte register codes, in which 0 to 3 are the low halves of
      // AX, CX, DX and BX and 4 is AH.
      const int number = name == "AL" ? 0 : name == "CL" ? 1 : name == "BL" ? 3 : 4;
      if (check) {
        EXPECT_EQ(cpu.Byte(number), value);
      } else {
        cpu.SetByte(number, static_cast<std::uint8_t>(value));
      }
      continue;
    }
    // Set by either table below. A misspelt name matches neither and fails the test instead of
    // being passed over.
    bool known = false;
    for (int i = 0; i < 13; ++i) {
      if (kNames[i] != name) continue;
      known = true;
      // A reference lets the same line serve for checking and for setting. For example, CS is at
      // position 9 and so selects sreg[1], while position 12 selects IP.
      std::uint16_t& target = i < 8 ? cpu.reg[i] : i < 12 ? cpu.sreg[i - 8] : cpu.ip;
      if (check) {
        EXPECT_EQ(target, value);
      } else {
        target = value;
      }
    }
    // Any value other than zero means the flag is set, so CF=1 and CF=0 are the usual forms.
    for (const FlagName& flag : kFlagNames) {
      if (flag.name != name) continue;
      known = true;
      if (check) {
        EXPECT_EQ(cpu.Flag(flag.bit), value != 0);
      } else {
        cpu.SetFlag(flag.bit, value != 0);
      }
    }
    EXPECT_TRUE(known);
  }
}

// Puts `hex` at CS:IP, the offsets wrapping within the segment.
void Load(Cpu& cpu, std::string_view hex) {
  std::istringstream in{std::string(hex)};
  std::string byte;
  // The 16-bit counter gives the wrap: with IP=FFFF the bytes "B0 05" go to offsets FFFF and 0000.
  // CS and IP must be set before the call, and IP itself is left where it was.
  for (std::uint16_t at = cpu.ip; in >> byte; ++at) {
    cpu.Write8(cpu.sreg[kCS], at, static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  }
}

// Every segment 1000h, IP 0100h, SP FFF0h, the flags clear.
void Reset(Cpu& cpu) {
  // Code, data and stack share one segment and are kept apart by offset alone. Memory and the
  // general registers other than SP are not touched, so a machine that is used again keeps their
  // old contents.
  for (std::uint16_t& s : cpu.sreg) s = 0x1000;
  cpu.ip = 0x0100;
  // An interrupt pushes three words from here: the flags at FFEE, CS at FFEC and IP at FFEA. The
  // rows look for them at these addresses.
  cpu.reg[kSP] = 0xFFF0;
  cpu.SetFlags(0);
}

// Gives each test a new environment and a machine already in the state that Reset sets up.
class CpuTest : public ::testing::Test {
 protected:
  CpuTest() : cpu(environment) { Reset(cpu); }
  // The namespace must be written out, because inside the class the plain name finds this member
  // and not the function with the cpu parameter.
  void Words(std::string_view words, bool check) { machine::Words(cpu, words, check); }
  void Load(std::string_view hex) { machine::Load(cpu, hex); }

  // Declared before cpu, so that it is constructed first and destroyed last; the cpu calls into it
  // while running.
  FakeEnvironment environment;
  Cpu cpu;
};

// One case of the table. The test applies the fields in the order before, code, steps, after.
struct Row {
  std::string_view code;
  std::string_view before;
  // Counts what Run takes as steps. A repeated string instruction with its prefixes is one step,
  // however many times it repeats, so "2E F3 A4" with CX=0002 needs 1, while "FD F3 AB" needs 2
  // because FD is an instruction of its own.
  int steps;
  std::string_view after;
};

// Vector 0 (the divide error) and 1, 4, 9 and 21h point into segment 2000h.
constexpr std::string_view kVectors =
    "0000:0000=0000 0000:0002=2000 0000:0004=0010 0000:0006=2000 0000:0024=0020 0000:0026=2000 "
    "0000:0084=0030 0000:0086=2000 0000:0010=0040 0000:0012=2000";

// clang-format off
constexpr Row kEightySixRows[] = {
    // PUSH SP pushes SP as it is after the decrement
    {"54",          "SP=0100",                    1, "SP=00FE 1000:00FE=00FE"},
    // Shift and rotate counts by CL are not masked to five bits
    {"D3 E0",       "AX=0001 CL=21",              1, "AX=0000 ZF=1 CF=0"},
    {"D2 C0",       "AL=01 CL=FF",                1, "AL=80 CF=0"},
    {"D3 D0",       "AX=0001 CL=20",              1, "AX=8000 CF=0"},
    {"D2 E8",       "AL=FF CL=FF",                1, "AL=00 CF=0 ZF=1"},
    // ... and shifts of memory by CL, with the bit shifted out last in CF
    {"D3 3F",       "BX=0200 1000:0200=C6A2 CL=06", 1, "1000:0200=FF1A CF=1"},
    {"D2 2F",       "BX=0200 1000:0200=BC CL=05",   1, "1000:0200=05 CF=1"},
    {"D3 2F",       "BX=0200 1000:0200=8BD1 CL=01", 1, "1000:0200=45E8 CF=1 OF=1"},
    // The divide error pushes the address after the DIV; IDIV refuses a quotient of -128
    {"F6 F3",       "AX=0100 BL=00",              1, "CS=2000 IP=0000 SP=FFEA 1000:FFEA=0102 1000:FFEC=1000"},
    {"F6 FB",       "AX=FF80 BL=01",              1, "CS=2000 IP=0000 1000:FFEA=0102"},
    {"F7 FB",       "DX=FFFF AX=8000 BX=0001",    1, "CS=2000 IP=0000"},
    {"F6 FB",       "AX=FF81 BL=01",              1, "AX=0081 CS=1000 IP=0102"},
    {"D4 00",       "AX=0011",                    1, "CS=2000 1000:FFEA=0102"},
    // POP CS, MOV CS
    {"0F",          "SP=0200 1000:0200=3000",     1, "CS=3000 SP=0202 IP=0101"},
    {"8E C8",       "AX=3000",                    1, "CS=3000 IP=0102"},
    // The aliases of the 8086's decoding
    {"64 02",       "ZF=1",                       1, "IP=0104"},
    {"6F 02",       "ZF=1",                       1, "IP=0102"},
    {"C0 04 00",    "SP=0200 1000:0200=0300",     1, "IP=0300 SP=0206"},
    {"C1",          "SP=0200 1000:0200=0300",     1, "IP=0300 SP=0202"},
    {"C8 02 00",    "SP=0200 1000:0200=0300 1000:0202=3000", 1, "IP=0300 CS=3000 SP=0206"},
    {"C9",          "SP=0200 1000:0200=0300 1000:0202=3000", 1, "IP=0300 CS=3000 SP=0204"},
    {"D6",          "CF=1 AX=0000",               1, "AX=00FF"},
    {"D6",          "CF=0 AX=12FF",               1, "AX=1200"},
    {"82 C0 05",    "AX=00FF",                    1, "AX=0004 CF=1"},
    {"F6 C8 01",    "AX=0002",                    1, "ZF=1 IP=0103"},
    {"F7 C8 00 80", "AX=8000",                    1, "ZF=0 SF=1 IP=0104"},
    {"D0 F0",       "AX=0081",                    1, "AX=0002 CF=1 OF=1"},
    {"8C E0",       "ES=1234",                    1, "AX=1234"},
    {"8E F8",       "AX=4321",                    1, "DS=4321"},
    {"FF F8",       "AX=5678 SP=0200",            1, "SP=01FE 1000:01FE=5678"},
    {"8F C9",       "SP=0200 1000:0200=ABCD",     1, "CX=ABCD SP=0202"},
    {"C6 C8 05",    "AX=0000",                    1, "AX=0005"},
    {"F1 40",       "AX=0001",                    1, "AX=0002 IP=0102"},
    {"F0 F0 40",    "AX=0001",                    1, "AX=0002 IP=0103"},
    // LEA, LES with a register: the last address the 8086 computed
    {"8B 47 04 8D C8", "BX=0300",                 2, "CX=0304"},
    // AAA and AAS adjust AL alone and step AH by one
    {"37",          "AX=00FF",                    1, "AX=0105 CF=1 AF=1"},
    {"3F",          "AX=0200 AF=1",               1, "AX=010A CF=1 AF=1"},
    // PUSHF: bits 12-15 read as ones
    {"9C",          "SP=0200 CF=1",               1, "1000:01FE=F003"},
    {"9D 9C",       "SP=0200 1000:0200=0000",     2, "1000:0200=F002"},
    // Offsets wrap within the segment, addresses at 1 MiB
    {"A1 FF FF",    "1000:FFFF=34 1000:0000=12",  1, "AX=1234"},
    {"A3 FF FF",    "AX=5678",                    1, "1000:FFFF=78 1000:0000=56"},
    {"B0 05",       "IP=FFFF",                    1, "AX=0005 IP=0001"},
    {"A0 10 00",    "DS=FFFF 0000:0000=77",       1, "AX=0077"},
    {"A1 0F 00",    "DS=FFFF 0000:0000=12 F000:FFFF=34", 1, "AX=1234"},
    {"8B 04",       "SI=FFFF 1000:FFFF=CD 1000:0000=AB", 1, "AX=ABCD"},
    {"50",          "SP=0001 AX=BEEF",            1, "SP=FFFF 1000:FFFF=EF 1000:0000=BE"},
    // REP with a segment prefix, in either order, and REP with CX=0
    {"2E F3 A4",    "DS=3000 ES=4000 SI=0200 DI=0000 CX=0002 1000:0200=AABB", 1,
                    "4000:0000=AABB CX=0000 SI=0202 DI=0002 IP=0103"},
    {"F3 26 AC",    "ES=4000 SI=0000 CX=0003 4000:0000=11 4000:0002=33", 1, "AL=33 CX=0000 SI=0003"},
    {"F3 A4",       "CX=0000 SI=0010 DI=0020",    1, "SI=0010 DI=0020 IP=0102"},
    {"FD F3 AB",    "ES=4000 DI=0003 CX=0002 AX=ABCD", 2, "4000:0003=ABCD 4000:0001=ABCD DI=FFFF"},
    {"F3 A6",       "ES=4000 SI=0000 DI=0000 CX=0005 1000:0000=1122 4000:0000=3322", 1,
                    "CX=0003 SI=0002 ZF=0"},
    // Interrupts through the vector table, hooked by the program
    {"CD 21",       "IF=1 CF=1",                  1, "CS=2000 IP=0030 IF=0 SP=FFEA 1000:FFEA=0102 1000:FFEE=F203"},
    {"CE",          "OF=1",                       1, "CS=2000 IP=0040 1000:FFEA=0101"},
    {"CF",          "SP=0200 1000:0200=0300 1000:0202=3000 1000:0204=0ED5", 1,
                    "IP=0300 CS=3000 SP=0206 CF=1 OF=1 DF=1 IF=1 TF=0"},
    // ESC decodes its operand and does nothing; WAIT does nothing
    {"D8 06 34 12", "AX=0001",                    1, "AX=0001 IP=0104"},
    {"9B",          "",                           1, "IP=0101"},
};
// clang-format on

// Each row on a machine of its own.
TEST(Cpu, EightySixBehaviours) {
  for (const Row& row : kEightySixRows) {
    // Code and starting state together identify the row, since several rows share the same code.
    SCOPED_TRACE(std::string(row.code) + " | " + std::string(row.before));
    FakeEnvironment environment;
    Cpu cpu(environment);
    Reset(cpu);
    // The vectors go in first so that a row can replace them: the rows with DS=FFFF put their own
    // data at 0000:0000, over vector 0.
    Words(cpu, kVectors, false);
    Words(cpu, row.before, false);
    // Loaded after the row's state, because that state may move CS:IP, as the row with IP=FFFF
    // does.
    Load(cpu, row.code);
    cpu.Run(static_cast<std::uint64_t>(row.steps));
    Words(cpu, row.after, true);
  }
}

TEST_F(CpuTest, ServiceStubReturnsWithTheServicesFlags) {
  cpu.InstallServiceStubs();
  // INT clears IF on entry, so finding IF=1 and ZF=1 afterwards shows that the caller's flags came
  // back, with only the carry taken from the service.
  Words("IF=1 CF=0 ZF=1", false);
  Load("CD 21 90");
  EXPECT_EQ(cpu.Run(2), StopReason::kStepLimit);  // the INT, then the stub
  Words("CS=1000 IP=0102 SP=FFF0 AX=1234 CF=1 ZF=1 IF=1", true);
  EXPECT_EQ(environment.services, std::vector<std::uint8_t>{0x21});
}

TEST_F(CpuTest, ServiceMayStopOrSendTheCallerElsewhere) {
  cpu.InstallServiceStubs();
  Load("CD 20");
  EXPECT_EQ(cpu.Run(100), StopReason::kExit);
  // One step for the INT and one for the stub; the limit of 100 is not what ended the run.
  EXPECT_EQ(cpu.steps(), 2u);
  EXPECT_EQ(cpu.last_ip, 0x0100);  // the stub's caller: the INT
  // The run stopped inside the stub, so CS:IP must be put back before Load, which writes at that
  // address.
  cpu.sreg[kCS] = 0x1000;
  cpu.ip = 0x0100;
  Load("CD 22");
  cpu.Run(2);
  Words("CS=F000 IP=0300", true);  // no return: the service moved IP
}

TEST_F(CpuTest, F1OutsideTheServiceSegmentIsLock) {
  cpu.InstallServiceStubs();
  // The stubs are installed, yet F1 in the program's own segment acts as a prefix of the INC AX
  // after it. Both bytes make one step, and no service is called.
  Load("F1 40");
  cpu.Run(1);
  EXPECT_TRUE(environment.services.empty());
  Words("AX=0001 IP=0102", true);
}

TEST_F(CpuTest, HardwareInterruptWaitsForIfAndForTheInstructionAfterMovSs) {
  Words(kVectors, false);
  // Vector 9 leads to 2000:0020. A NOP there gives the handler a first instruction of known
  // length, so one step into it ends at IP=0021.
  cpu.Write8(0x2000, 0x0020, 0x90);
  Load("8E D0 90 90");
  // MOV SS,AX then loads the value SS already had, and the stack stays where the check of the
  // pushed IP expects it.
  Words("AX=1000 IF=1", false);
  cpu.Run(1);  // MOV SS
  // Requested while the machine stands just after MOV SS. The 8086 holds interrupts off for one
  // instruction there, so that a program can load SP before anything is pushed.
  cpu.RequestInterrupt(9);
  cpu.Run(1);  // the NOP after MOV SS comes first
  Words("CS=1000 IP=0103", true);
  cpu.Run(1);  // then the interrupt, and the handler's first instruction
  Words("CS=2000 IP=0021 IF=0", true);
  // The return address is that of the second NOP, which has not run yet.
  EXPECT_EQ(cpu.Read16(0x1000, 0xFFEA), 0x0103);

  // This goes to 2000:0021, inside the handler, where the machine now stands.
  Load("90");
  cpu.SetFlag(kIF, false);
  cpu.RequestInterrupt(9);
  cpu.Run(1);  // IF clear: not taken
  Words("CS=2000 IP=0022", true);
}

TEST_F(CpuTest, TrapFlagStepsThroughIntOne) {
  Words(kVectors, false);
  Load("90 90");
  Words("TF=1", false);
  // One step covers both the NOP and the trap after it, so the pushed IP is 0101, the address of
  // the second NOP.
  cpu.Run(1);
  Words("CS=2000 IP=0010 TF=0 1000:FFEA=0101", true);
  // TF is clear in the handler, or the handler would itself be trapped, but the pushed flags still
  // hold it for the return.
  EXPECT_NE(cpu.Read16(0x1000, 0xFFEE) & kTF, 0);
}

TEST_F(CpuTest, HaltAndPorts) {
  // The program is MOV DX,0040; IN AX,DX; OUT DX,AX; IN AL,60; OUT 20,AX; HLT.
  Load("BA 40 00 ED EF E4 60 E7 20 F4");
  // A starting value that no port returns, so a half of AX that IN failed to load would be
  // noticed.
  Words("AX=BEEF", false);
  EXPECT_EQ(cpu.Run(100), StopReason::kExit);
  EXPECT_EQ(environment.halts, 1);
  EXPECT_EQ(cpu.Byte(0), 0x61);  // IN AL,60
  EXPECT_EQ(cpu.Byte(4), 0x42);  // the high byte of IN AX,DX from port 41h
  // The first OUT sends AX=4241 to ports 40h and 41h. IN AL,60 then replaces the low half only, so
  // the second OUT sends 4261 to ports 20h and 21h.
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> writes = {
      {0x40, 0x41}, {0x41, 0x42}, {0x20, 0x61}, {0x21, 0x42}};
  EXPECT_EQ(environment.writes, writes);
}

TEST_F(CpuTest, StepLimitAndEndlessPrefixes) {
  // A jump to itself: each pass is one step, and only the limit can end it.
  Load("EB FE");
  EXPECT_EQ(cpu.Run(3), StopReason::kStepLimit);
  EXPECT_EQ(cpu.steps(), 3u);
  // The counter is an int because a 16-bit one would wrap to 0 before reaching 10000h and the loop
  // would not end.
  for (int i = 0; i < 0x10000; ++i) cpu.Write8(0x3000, static_cast<std::uint16_t>(i), 0xF0);
  // IP needs no change, as every offset of this segment holds the same prefix.
  cpu.sreg[kCS] = 0x3000;
  EXPECT_EQ(cpu.Run(1000), StopReason::kStepLimit);  // a segment of LOCK prefixes still ends
}

struct DisassembleCase {
  std::string_view hex;
  // Needed for relative jumps, whose text shows the target. "74 FB" at 0102 ends at 0104, and a
  // displacement of -5 gives 00FF.
  std::uint16_t ip;
  std::string_view text;
};

// clang-format off
constexpr DisassembleCase kDisassembleCases[] = {
    {"01 D8",             0x100, "ADD AX,BX"},
    {"00 40 04",          0x100, "ADD [BX+SI+0004],AL"},
    {"8A 46 FE",          0x100, "MOV AL,[BP-0002]"},
    {"8B 87 34 12",       0x100, "MOV AX,[BX+1234]"},
    {"C6 07 05",          0x100, "MOV BYTE [BX],05"},
    {"C7 06 34 12 05 00", 0x100, "MOV WORD [1234],0005"},
    {"A1 34 12",          0x100, "MOV AX,[1234]"},
    {"26 8B 07",          0x100, "ES: MOV AX,[BX]"},
    {"F3 A4",             0x100, "REP MOVSB"},
    {"F3 A6",             0x100, "REPZ CMPSB"},
    {"F2 AE",             0x100, "REPNZ SCASB"},
    {"F0 FF 06 00 02",    0x100, "LOCK INC WORD [0200]"},
    {"74 FB",             0x102, "JZ 00FF"},
    {"64 02",             0x100, "JZ 0104"},
    {"E8 00 00",          0x100, "CALL 0103"},
    {"E9 F0 FF",          0x10D, "JMP 0100"},
    {"EB FE",             0x100, "JMPS 0100"},
    {"E2 FE",             0x100, "LOOP 0100"},
    {"E3 FE",             0x100, "JCXZ 0100"},
    {"EA 00 00 FF FF",    0x100, "JMPF FFFF:0000"},
    {"9A 78 56 34 12",    0x100, "CALLF 1234:5678"},
    {"FF 26 00 02",       0x100, "JMP [0200]"},
    {"FF 1E 00 02",       0x100, "CALL FAR [0200]"},
    {"FF D0",             0x100, "CALL AX"},
    {"FF 36 34 12",       0x100, "PUSH [1234]"},
    {"CD 21",             0x100, "INT 21"},
    {"CC",                0x100, "INT3"},
    {"C2 04 00",          0x100, "RET 0004"},
    {"C0 04 00",          0x100, "RET 0004"},
    {"C9",                0x100, "RETF"},
    {"D1 E0",             0x100, "SHL AX,1"},
    {"D2 27",             0x100, "SHL BYTE [BX],CL"},
    {"D0 F0",             0x100, "SHL AL,1"},
    {"D3 DA",             0x100, "RCR DX,CL"},
    {"E4 60",             0x100, "IN AL,60"},
    {"E7 20",             0x100, "OUT 20,AX"},
    {"EE",                0x100, "OUT DX,AL"},
    {"D4 0A",             0x100, "AAM"},
    {"D5 08",             0x100, "AAD 08"},
    {"C5 37",             0x100, "LDS SI,[BX]"},
    {"8D 70 04",          0x100, "LEA SI,[BX+SI+0004]"},
    {"0F",                0x100, "POP CS"},
    {"1E",                0x100, "PUSH DS"},
    {"D6",                0x100, "SALC"},
    {"8C E0",             0x100, "MOV AX,ES"},
    {"8E D8",             0x100, "MOV DS,AX"},
    {"83 C3 FE",          0x100, "ADD BX,FFFE"},
    {"80 3E 34 12 05",    0x100, "CMP BYTE [1234],05"},
    {"F6 C8 01",          0x100, "TEST AL,01"},
    {"F7 F9",             0x100, "IDIV CX"},
    {"F6 27",             0x100, "MUL BYTE [BX]"},
    {"FE 0F",             0x100, "DEC BYTE [BX]"},
    {"86 E0",             0x100, "XCHG AH,AL"},
    {"93",                0x100, "XCHG AX,BX"},
    {"90",                0x100, "NOP"},
    {"DD 07",             0x100, "ESC 28,[BX]"},
    {"B8 34 12",          0x100, "MOV AX,1234"},
    {"B4 09",             0x100, "MOV AH,09"},
    {"26 26 26 26 26 8B", 0x100, "ES:"},
};
// clang-format on

std::vector<std::uint8_t> Bytes(std::string_view hex) {
  // The zeros after the instruction give the disassembler bytes to read past a short or cut-off
  // row. The text may hold at most eight bytes, since the loop below does not check the index.
  std::vector<std::uint8_t> bytes(8, 0);
  std::istringstream in{std::string(hex)};
  std::string byte;
  for (std::size_t i = 0; in >> byte; ++i)
    bytes[i] = static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16));
  return bytes;
}

TEST(Disassemble, SpellsInstructionsAsTheSourceDoes) {
  for (const DisassembleCase& row : kDisassembleCases) {
    SCOPED_TRACE(row.hex);
    const std::vector<std::uint8_t> bytes = Bytes(row.hex);
    const Disassembly result = Disassemble(bytes.data(), row.ip);
    EXPECT_EQ(result.text, row.text);
    // Each byte takes two digits and a blank, except that the last has no blank: "01 D8" is 5
    // characters, and (5+1)/3 gives 2. The row of repeated prefixes is the exception, where a
    // single prefix is spelt alone with length 1.
    EXPECT_EQ(result.length, row.text == "ES:" ? 1 : static_cast<int>((row.hex.size() + 1) / 3));
  }
}

// Every first byte, with any bytes after it, reads as an instruction of 1 to 6
// bytes that the interpreter takes the same length for.
TEST(Disassemble, LengthAgreesWithTheInterpreter) {
  FakeEnvironment environment;
  Cpu cpu(environment);
  // The first byte of each tail serves as the addressing byte where the opcode takes one. The five
  // cover no displacement, a direct address, an 8-bit displacement, a 16-bit displacement and a
  // register operand, so the same opcode is tried at different lengths.
  constexpr std::uint8_t kTails[][5] = {{0x00, 0x00, 0x00, 0x00, 0x00},
                                        {0x06, 0x34, 0x12, 0x78, 0x56},
                                        {0x47, 0x80, 0x01, 0x02, 0x03},
                                        {0x87, 0x34, 0x12, 0x01, 0x02},
                                        {0xC3, 0x11, 0x22, 0x33, 0x44}};
  for (int op = 0; op < 256; ++op) {
    for (const auto& tail : kTails) {
      SCOPED_TRACE(op);
      // Six bytes hold the longest form without a prefix: opcode, addressing byte, 16-bit
      // displacement and 16-bit immediate.
      std::uint8_t bytes[6] = {
          static_cast<std::uint8_t>(op), tail[0], tail[1], tail[2], tail[3], tail[4]};
      const Disassembly result = Disassemble(bytes, 0x0100);
      EXPECT_FALSE(result.text.empty());
      EXPECT_GE(result.length, 1);
      EXPECT_LE(result.length, 6);
      // Only instructions that run on: the IP after them is their length on.
      const bool transfers =
          (op >= 0x60 && op < 0x80) || op == 0x9A || op == 0xC0 || op == 0xC1 || op == 0xC2 ||
          op == 0xC3 || (op >= 0xC8 && op <= 0xCF) || (op >= 0xE0 && op <= 0xEB) || op == 0xF4 ||
          op == 0x0F || (op == 0xFF && ((tail[0] >> 3) & 7) >= 2 && ((tail[0] >> 3) & 7) <= 5) ||
          ((op == 0xF6 || op == 0xF7) && ((tail[0] >> 3) & 7) >= 6) || op == 0xD4 ||
          (op >= 0x26 && op <= 0x3E && (op & 7) == 6) || (op >= 0xF0 && op <= 0xF3) || op == 0x8E ||
          op == 0x17 || op == 0x9D || op == 0xFE;
      // For these the IP afterwards need not be start plus length: EB lands on its target, and D4
      // with a zero operand takes the divide error. Their text and length bounds have already been
      // checked above.
      if (transfers) continue;
      // Needed for each instruction, since the one before moved IP and may have changed SP, the
      // flags or a segment register.
      Reset(cpu);
      for (int i = 0; i < 6; ++i)
        cpu.Write8(0x1000, static_cast<std::uint16_t>(0x100 + i), bytes[i]);
      cpu.Run(1);
      // For example, 8B 06 34 12 is MOV AX,[1234], with length 4, and must leave IP at 0104.
      EXPECT_EQ(cpu.ip, 0x0100 + result.length) << result.text;
    }
  }
}

}  // namespace
}  // namespace kestral::machine
