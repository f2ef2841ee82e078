// The 8086 of --run: its registers, its 1 MiB of memory and the loop that
// executes instructions. Interrupt vectors start out pointing at small stubs
// in segment F000h (the bytes F1h n CFh); when the interpreter meets F1h in
// that segment it hands interrupt n to the Environment (DOS and BIOS in C++)
// and returns to the caller as IRET does, with the flags the service left.
// A program that hooks a vector and chains to the old one reaches the same stub.
#pragma once

#include <cstdint>
#include <string>

namespace kestral::machine {

inline constexpr std::uint32_t kMemorySize = 1u << 20;  // addresses wrap at 1 MiB
inline constexpr std::uint16_t kServiceSegment = 0xF000;
/// Where vector `number` points at the start: the stub F1h `number` CFh.
constexpr std::uint16_t ServiceOffset(std::uint8_t number) {
  return static_cast<std::uint16_t>(0x1000 + 4 * number);
}

/// Word registers in the 8086's own numbering (the reg field of a ModRM byte).
enum Reg : std::uint8_t { kAX, kCX, kDX, kBX, kSP, kBP, kSI, kDI };
/// Segment registers in the 8086's numbering.
enum Seg : std::uint8_t { kES, kCS, kSS, kDS };
/// The bits of FLAGS.
enum FlagBit : std::uint16_t {
  kCF = 0x0001,
  kPF = 0x0004,
  kAF = 0x0010,
  kZF = 0x0040,
  kSF = 0x0080,
  kTF = 0x0100,
  kIF = 0x0200,
  kDF = 0x0400,
  kOF = 0x0800,
};

/// Why Run returned.
enum class StopReason : std::uint8_t {
  kNone,       // still running
  kExit,       // the program ended (INT 20h, INT 21h AH=4Ch, RET to the PSP)
  kStepLimit,  // max_steps instructions were executed
  kFault,      // a service stopped the run with an error of its own
};

class Cpu;

/// What lies around the processor: interrupt services, ports, a halt.
class Environment {
 public:
  virtual ~Environment() = default;
  /// Interrupt `number` reached its built-in stub. The service reads and sets
  /// registers and flags on `cpu` (CF, ZF ... go back to the caller), or calls
  /// cpu.Stop. It may also change CS:IP to send the caller elsewhere.
  virtual void Service(Cpu& cpu, std::uint8_t number) = 0;
  virtual std::uint8_t PortIn(std::uint16_t port) = 0;
  virtual void PortOut(std::uint16_t port, std::uint8_t value) = 0;
  /// HLT was executed: request an interrupt (time passes) or stop the run.
  virtual void Halted(Cpu& cpu) = 0;
};

/// Sees every instruction when --trace asks for it; Run without one pays nothing.
class Tracer {
 public:
  virtual ~Tracer() = default;
  virtual void BeforeStep(const Cpu& cpu) = 0;  // CS:IP at the instruction
  virtual void AfterStep(const Cpu& cpu) = 0;
};

class Cpu {
 public:
  explicit Cpu(Environment& environment);
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;
  ~Cpu();

  std::uint16_t reg[8] = {};   // AX CX DX BX SP BP SI DI
  std::uint16_t sreg[4] = {};  // ES CS SS DS
  std::uint16_t ip = 0;
  /// Where the instruction before the current one began: for a service, the
  /// INT (or the DIV whose divide error brought it there).
  std::uint16_t last_cs = 0, last_ip = 0;

  std::uint16_t Flags() const;
  void SetFlags(std::uint16_t flags);  // bits 12-15 read as 1 and bit 1 as 1 on the 8086
  bool Flag(std::uint16_t bit) const { return (Flags() & bit) != 0; }
  void SetFlag(std::uint16_t bit, bool on);

  /// The byte registers AL CL DL BL AH CH DH BH, by their 8086 number 0-7.
  std::uint8_t Byte(int number) const;
  void SetByte(int number, std::uint8_t value);

  /// The 1 MiB, kMemorySize bytes (with a few spare past its end for fetches).
  std::uint8_t* Memory() { return memory_; }
  const std::uint8_t* Memory() const { return memory_; }
  static std::uint32_t Linear(std::uint16_t segment, std::uint16_t offset) {
    return ((static_cast<std::uint32_t>(segment) << 4) + offset) & (kMemorySize - 1);
  }
  std::uint8_t Read8(std::uint16_t segment, std::uint16_t offset) const;
  /// A word at offset FFFFh takes its high byte from offset 0000h of the segment.
  std::uint16_t Read16(std::uint16_t segment, std::uint16_t offset) const;
  void Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
  void Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);

  /// A hardware interrupt (the timer's 8, the keyboard's 9): taken before the
  /// next instruction once IF is set.
  void RequestInterrupt(std::uint8_t number);
  /// Ends Run after the current instruction or service.
  void Stop(StopReason reason);
  StopReason stop_reason() const { return stop_; }

  /// Executes until a stop or `max_steps` more instructions; a service call
  /// through a stub counts as one step.
  StopReason Run(std::uint64_t max_steps, Tracer* tracer = nullptr);
  std::uint64_t steps() const { return steps_; }

 private:
  Environment& environment_;
  std::uint8_t* memory_;
  std::uint64_t steps_ = 0;
  StopReason stop_ = StopReason::kNone;
  // The interpreter keeps its flags and pending interrupts as it likes below.
  std::uint16_t flags_ = 0xF002;
  std::uint32_t current_ = 0;           // CS << 16 | IP of the instruction being executed
  bool attention_ = false;              // a stop, an interrupt request or TF: the slow path looks
  std::uint64_t inhibit_step_ = ~0ull;  // no interrupt before this step (after MOV SS)
  std::uint32_t pending_[8] = {};       // requested interrupts, a bit per number
  // Decoding of the current instruction.
  std::uint8_t data_seg_ = kDS, stack_seg_ = kSS;  // DS and SS, or the override
  std::uint8_t rep_ = 0;                           // F2h, F3h or 0
  std::uint8_t mod_ = 0, reg_ = 0, rm_ = 0;
  std::uint16_t ea_seg_ = 0, ea_off_ = 0;  // kept: LEA reg,reg takes the last address

  template <bool kTrace>
  StopReason Loop(std::uint64_t end, Tracer* tracer);
  template <bool kTrace>
  void SlowStep(Tracer* tracer);
  void BeginStep();
  void Execute();  // one instruction, its prefixes included
  void ExecuteGroup(std::uint8_t opcode);
  void ExecuteString(std::uint8_t opcode);
  void ExecuteService();
  void UpdateAttention();

 public:
  // Helpers of the interpreter's files, public so that tests can call them too.
  std::uint8_t Fetch8() { return memory_[Linear(sreg[kCS], ip++)]; }  // IP wraps at FFFFh
  std::uint16_t Fetch16() {
    std::uint8_t low = Fetch8();
    return static_cast<std::uint16_t>(low | Fetch8() << 8);
  }
  void DecodeModRM();
  std::uint8_t GetRM8() const { return mod_ == 3 ? Byte(rm_) : Read8(ea_seg_, ea_off_); }
  std::uint16_t GetRM16() const { return mod_ == 3 ? reg[rm_] : Read16(ea_seg_, ea_off_); }
  void SetRM8(std::uint8_t v) { mod_ == 3 ? SetByte(rm_, v) : Write8(ea_seg_, ea_off_, v); }
  void SetRM16(std::uint16_t v) {
    if (mod_ == 3)
      reg[rm_] = v;
    else
      Write16(ea_seg_, ea_off_, v);
  }
  void Push(std::uint16_t value);
  std::uint16_t Pop();
  /// Pushes FLAGS, CS and IP and jumps through vector `number` (IF and TF cleared).
  void Interrupt(std::uint8_t number);
  /// Writes the vector table and the stubs F1h n CFh at F000:ServiceOffset(n).
  void InstallServiceStubs();
};

// The accessors the interpreter calls on every instruction, inline for speed.
inline std::uint8_t Cpu::Byte(int number) const {
  return static_cast<std::uint8_t>(number < 4 ? reg[number] : reg[number - 4] >> 8);
}
inline void Cpu::SetByte(int number, std::uint8_t value) {
  std::uint16_t& word = reg[number & 3];
  word = static_cast<std::uint16_t>(number < 4 ? (word & 0xFF00) | value
                                               : (word & 0x00FF) | value << 8);
}
inline std::uint8_t Cpu::Read8(std::uint16_t segment, std::uint16_t offset) const {
  return memory_[Linear(segment, offset)];
}
inline std::uint16_t Cpu::Read16(std::uint16_t segment, std::uint16_t offset) const {
  const std::uint32_t at = Linear(segment, offset);
  if (offset == 0xFFFF || at == kMemorySize - 1) {  // the high byte wraps
    return static_cast<std::uint16_t>(memory_[at] |
                                      Read8(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
  }
  return static_cast<std::uint16_t>(memory_[at] | memory_[at + 1] << 8);
}
inline void Cpu::Write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  memory_[Linear(segment, offset)] = value;
}
inline void Cpu::Write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  const std::uint32_t at = Linear(segment, offset);
  memory_[at] = static_cast<std::uint8_t>(value);
  if (offset == 0xFFFF || at == kMemorySize - 1) {
    Write8(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
  } else {
    memory_[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
}
inline void Cpu::Push(std::uint16_t value) {
  reg[kSP] = static_cast<std::uint16_t>(reg[kSP] - 2);
  Write16(sreg[kSS], reg[kSP], value);
}
inline std::uint16_t Cpu::Pop() {
  const std::uint16_t value = Read16(sreg[kSS], reg[kSP]);
  reg[kSP] = static_cast<std::uint16_t>(reg[kSP] + 2);
  return value;
}

// The address of a ModRM operand: [BX+SI] [BX+DI] [BP+SI] [BP+DI] [SI] [DI] [BP] [BX],
// plus an 8-bit signed (mod 1) or 16-bit (mod 2) displacement; mod 0 rm 6 is [disp16].
// BP-based forms take SS unless a prefix says otherwise.
[[gnu::always_inline]] inline void Cpu::DecodeModRM() {
  const std::uint8_t modrm = Fetch8();
  mod_ = modrm >> 6;
  reg_ = (modrm >> 3) & 7;
  rm_ = modrm & 7;
  if (mod_ == 3) return;
  int offset = 0;
  std::uint8_t segment = data_seg_;
  switch (rm_) {
    case 0:
      offset = reg[kBX] + reg[kSI];
      break;
    case 1:
      offset = reg[kBX] + reg[kDI];
      break;
    case 2:
      offset = reg[kBP] + reg[kSI];
      segment = stack_seg_;
      break;
    case 3:
      offset = reg[kBP] + reg[kDI];
      segment = stack_seg_;
      break;
    case 4:
      offset = reg[kSI];
      break;
    case 5:
      offset = reg[kDI];
      break;
    case 6:
      if (mod_ == 0) {
        offset = Fetch16();
      } else {
        offset = reg[kBP];
        segment = stack_seg_;
      }
      break;
    default:
      offset = reg[kBX];
      break;
  }
  if (mod_ == 1) offset += static_cast<std::int8_t>(Fetch8());
  if (mod_ == 2) offset += Fetch16();
  ea_off_ = static_cast<std::uint16_t>(offset);  // wraps at 10000h
  ea_seg_ = sreg[segment];
}

/// One instruction as the trace shows it, in this assembler's own spelling
/// (upper case, numbers in hexadecimal without a suffix: MOV AX,[BX+0004]).
struct Disassembly {
  std::string text;
  int length = 1;  // 1 to 6 bytes, prefixes included
};

/// Hexadecimal digits of `value`, `digits` of them, upper case (the trace
/// and the run's messages write addresses and bytes so).
std::string Hex(unsigned value, int digits);

/// Reads at most 6 bytes from `bytes`; `ip` is the instruction's offset, so
/// jumps show their targets.
Disassembly Disassemble(const std::uint8_t* bytes, std::uint16_t ip);

}  // namespace kestral::machine
