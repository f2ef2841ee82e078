// One instruction back into this assembler's spelling, for the trace: upper
// case, hexadecimal without a suffix (two digits for a byte, four for a word),
// memory as the source writes it (BYTE [BX+SI+0004] where no register gives the
// size), prefixes in front. The 8086's aliases read as the instructions they are.
#include <array>
#include <string>
#include <string_view>

#include "machine/cpu.h"

namespace kestral::machine {

namespace {

// clang-format off
constexpr std::string_view kWordRegisters[8] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"};
constexpr std::string_view kByteRegisters[8] = {"AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"};
constexpr std::string_view kSegmentRegisters[4] = {"ES", "CS", "SS", "DS"};
// Indexed by the rm field. Entry 6 (BP) is used only when mod is 1 or 2; with mod 0 that slot
// means a bare 16-bit address, which ModRM() handles before it looks here.
constexpr std::string_view kAddressBases[8] = {"BX+SI", "BX+DI", "BP+SI", "BP+DI", "SI", "DI", "BP", "BX"};
constexpr std::string_view kAluNames[8] = {"ADD", "OR", "ADC", "SBB", "AND", "SUB", "XOR", "CMP"};
// Indexed by the reg field of D0h-D3h; 6 repeats SHL because it is an alias of 4.
constexpr std::string_view kShiftNames[8] = {"ROL", "ROR", "RCL", "RCR", "SHL", "SHR", "SHL", "SAR"};
// Indexed by the reg field of F6h and F7h. Instruction() reads this table only from entry 2 up,
// since TEST (0 and 1) also needs an immediate and is built apart.
constexpr std::string_view kUnaryNames[8] = {"TEST", "TEST", "NOT", "NEG", "MUL", "IMUL", "DIV", "IDIV"};
// Indexed by the low four bits of the opcode, so 64h and 74h both give JZ.
constexpr std::string_view kConditionNames[16] = {
    "JO", "JNO", "JB", "JNB", "JZ", "JNZ", "JBE", "JA",
    "JS", "JNS", "JP", "JNP", "JL", "JGE", "JLE", "JG",
};
constexpr std::string_view kLoopNames[4] = {"LOOPNZ", "LOOPZ", "LOOP", "JCXZ"};

// The instructions of one byte and no operand.
struct OneByteRow { std::uint8_t Byte; std::string_view Text; };
// Searched before any range test in Instruction(), so a row here wins. C1h and C9h stand for C3h
// and CBh.
constexpr OneByteRow kOneByteTable[] = {
    {0x27, "DAA"},   {0x2F, "DAS"},   {0x37, "AAA"},   {0x3F, "AAS"},   {0x90, "NOP"},
    {0x98, "CBW"},   {0x99, "CWD"},   {0x9B, "WAIT"},  {0x9C, "PUSHF"}, {0x9D, "POPF"},
    {0x9E, "SAHF"},  {0x9F, "LAHF"},  {0xA4, "MOVSB"}, {0xA5, "MOVSW"}, {0xA6, "CMPSB"},
    {0xA7, "CMPSW"}, {0xAA, "STOSB"}, {0xAB, "STOSW"}, {0xAC, "LODSB"}, {0xAD, "LODSW"},
    {0xAE, "SCASB"}, {0xAF, "SCASW"}, {0xC1, "RET"},   {0xC3, "RET"},   {0xC9, "RETF"},
    {0xCB, "RETF"},  {0xCC, "INT3"},  {0xCE, "INTO"},  {0xCF, "IRET"},  {0xD6, "SALC"},
    {0xD7, "XLAT"},  {0xF4, "HLT"},   {0xF5, "CMC"},   {0xF8, "CLC"},   {0xF9, "STC"},
    {0xFA, "CLI"},   {0xFB, "STI"},   {0xFC, "CLD"},   {0xFD, "STD"},   {0x0F, "POP CS"},
};
static_assert(std::size(kOneByteTable) == 40);
// clang-format on

constexpr int kMaxLength = 6;

}  // namespace

// Fills from the right and keeps only the low `digits` nibbles: Hex(0x12345, 4) gives "2345". It
// sits outside the unnamed namespace because DosService() uses it too.
std::string Hex(unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return text;
}

namespace {

// Reads the bytes of one instruction; a read past the sixth byte marks the
// instruction as too long for the window.
class Reader {
 public:
  Reader(const std::uint8_t* bytes, int at) : bytes_(bytes), at_(at) {}
  std::uint8_t Next() {
    // The position stays put and a zero is handed out, so decoding can run to its end without
    // touching memory past the window. The flag is never reset, and Disassemble() throws the text
    // away when it is set.
    if (at_ >= kMaxLength) {
      overflow_ = true;
      return 0;
    }
    return bytes_[at_++];
  }
  unsigned Word() {
    // Low byte first, in its own statement: two Next() calls in one expression could run in either
    // order and swap the bytes.
    const unsigned low = Next();
    return low | static_cast<unsigned>(Next()) << 8;
  }
  int at() const { return at_; }
  bool overflow() const { return overflow_; }

  // The ModRM byte and its operand: a register of the given size or memory.
  void ModRM() {
    const std::uint8_t modrm = Next();
    mod = modrm >> 6;
    // Either a register number or, for the group opcodes such as 80h, D0h and F6h, the choice of
    // instruction.
    reg = (modrm >> 3) & 7;
    rm = modrm & 7;
    if (mod == 3) {
      memory.clear();
      return;
    }
    memory.assign(1, '[');
    // No base register here: the two bytes that follow are the address itself, as in [1234].
    if (mod == 0 && rm == 6) {
      memory.append(Hex(Word(), 4));
    } else {
      memory.append(kAddressBases[rm]);
      if (mod == 1) {
        // Signed and widened to int, so FCh prints as -0004 and 80h negates to 0080 without
        // overflow. The 16-bit form below is always printed with a plus, so FFFEh reads +FFFE.
        const int displacement = static_cast<std::int8_t>(Next());
        memory.push_back(displacement < 0 ? '-' : '+');
        memory.append(
            Hex(static_cast<unsigned>(displacement < 0 ? -displacement : displacement), 4));
      } else if (mod == 2) {
        memory.push_back('+');
        memory.append(Hex(Word(), 4));
      }
    }
    memory.push_back(']');
  }
  // The ModRM operand; `sized` puts BYTE or WORD before memory.
  std::string Operand(bool word, bool sized) const {
    if (mod == 3) return std::string(word ? kWordRegisters[rm] : kByteRegisters[rm]);
    return (sized ? (word ? "WORD " : "BYTE ") : "") + memory;
  }
  std::string Register(bool word) const {
    return std::string(word ? kWordRegisters[reg] : kByteRegisters[reg]);
  }

  int mod = 0, reg = 0, rm = 0;
  std::string memory;

 private:
  const std::uint8_t* bytes_;
  int at_;
  bool overflow_ = false;
};

// Puts a space after the name in every case, so an instruction without operands must return its
// name directly.
std::string Join(std::string_view name, const std::string& operands) {
  return std::string(name) + " " + operands;
}

// The instruction at `r` without its prefixes.
std::string Instruction(Reader& r, std::uint16_t ip) {
  const std::uint8_t op = r.Next();
  const bool word = (op & 1) != 0;
  // The target counts from the end of the instruction, so callers must read the displacement
  // before calling this. r.at() includes the prefixes, which makes `ip` the address of the first
  // prefix. EB FE at 0100 gives 0100 + 2 - 2 = 0100; the cast wraps the sum within the segment.
  auto relative = [&](int displacement) {
    return Hex(static_cast<std::uint16_t>(ip + r.at() + displacement), 4);
  };
  for (const OneByteRow& row : kOneByteTable) {
    if (row.Byte == op) return std::string(row.Text);
  }
  // Eight operations in blocks of eight opcodes. Within a block, 0-3 take a ModRM byte, where bit
  // 0 is the size and bit 1 makes the register the destination (01h is ADD memory,register and 03h
  // the reverse); 4 and 5 take AL or AX with an immediate.
  if (op < 0x40 && (op & 7) < 6) {
    const std::string_view name = kAluNames[op >> 3];
    if ((op & 7) == 4) return Join(name, "AL," + Hex(r.Next(), 2));
    if ((op & 7) == 5) return Join(name, "AX," + Hex(r.Word(), 4));
    r.ModRM();
    return Join(name, op & 2 ? r.Register(word) + "," + r.Operand(word, false)
                             : r.Operand(word, false) + "," + r.Register(word));
  }
  if (op < 0x20 && (op & 6) == 6)
    return Join((op & 1) ? "POP" : "PUSH", std::string(kSegmentRegisters[op >> 3]));
  // Four runs of eight, the register in the low three bits: 53h is (53h - 40h) >> 3 = 2, PUSH,
  // with register 3, BX.
  if (op >= 0x40 && op < 0x60) {
    static constexpr std::string_view kNames[4] = {"INC", "DEC", "PUSH", "POP"};
    return Join(kNames[(op - 0x40) >> 3], std::string(kWordRegisters[op & 7]));
  }
  if (op >= 0x60 && op < 0x80) {
    const auto displacement = static_cast<std::int8_t>(r.Next());
    return Join(kConditionNames[op & 15], relative(displacement));
  }
  if (op >= 0x91 && op <= 0x97) return Join("XCHG", "AX," + std::string(kWordRegisters[op & 7]));
  if (op >= 0xB0 && op <= 0xB7)
    return Join("MOV", std::string(kByteRegisters[op & 7]) + "," + Hex(r.Next(), 2));
  if (op >= 0xB8 && op <= 0xBF)
    return Join("MOV", std::string(kWordRegisters[op & 7]) + "," + Hex(r.Word(), 4));
  if (op >= 0xD8 && op <= 0xDF) {
    r.ModRM();
    // The six-bit coprocessor code joins the low three opcode bits to reg: D9h with reg 5 is 1 <<
    // 3 | 5, printed 0D.
    return Join(
        "ESC", Hex(static_cast<unsigned>((op & 7) << 3 | r.reg), 2) + "," + r.Operand(true, false));
  }
  if (op >= 0xE0 && op <= 0xE3) {
    const auto displacement = static_cast<std::int8_t>(r.Next());
    return Join(kLoopNames[op & 3], relative(displacement));
  }
  switch (op) {
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83: {
      // ModRM() must run before the immediate is read, because any displacement bytes come first
      // in the instruction. The same holds for C6h, C7h and the TEST forms of F6h and F7h.
      r.ModRM();
      const unsigned value = op == 0x81 ? r.Word() : r.Next();
      // 83h carries one byte but works on a word, so FEh is shown sign-extended as FFFE. 82h reads
      // like 80h.
      const std::string number =
          op == 0x83 ? Hex(static_cast<std::uint16_t>(static_cast<std::int8_t>(value)), 4)
                     : Hex(value, word ? 4 : 2);
      return Join(kAluNames[r.reg], r.Operand(word, true) + "," + number);
    }
    case 0x84:
    case 0x85:
      r.ModRM();
      return Join("TEST", r.Operand(word, false) + "," + r.Register(word));
    case 0x86:
    case 0x87:
      r.ModRM();
      return Join("XCHG", r.Register(word) + "," + r.Operand(word, false));
    case 0x88:
    case 0x89:
      r.ModRM();
      return Join("MOV", r.Operand(word, false) + "," + r.Register(word));
    case 0x8A:
    case 0x8B:
      r.ModRM();
      return Join("MOV", r.Register(word) + "," + r.Operand(word, false));
    case 0x8C:
      r.ModRM();
      // The size is fixed at word because the low bit of 8Ch is clear yet segment registers are 16
      // bits wide. Only two bits of reg count, so 4-7 repeat ES to DS.
      return Join("MOV", r.Operand(true, false) + "," + std::string(kSegmentRegisters[r.reg & 3]));
    case 0x8E:
      r.ModRM();
      return Join("MOV", std::string(kSegmentRegisters[r.reg & 3]) + "," + r.Operand(true, false));
    case 0x8D:
      r.ModRM();
      return Join("LEA", r.Register(true) + "," + r.Operand(true, false));
    case 0xC4:
      r.ModRM();
      return Join("LES", r.Register(true) + "," + r.Operand(true, false));
    case 0xC5:
      r.ModRM();
      return Join("LDS", r.Register(true) + "," + r.Operand(true, false));
    case 0x8F:
      r.ModRM();
      return Join("POP", r.Operand(true, false));
    case 0x9A:
    case 0xEA: {
      // The offset is stored before the segment but printed after it, so it is read first into a
      // variable: 9A 34 12 00 F0 becomes CALLF F000:1234.
      const unsigned offset = r.Word();
      return Join(op == 0x9A ? "CALLF" : "JMPF", Hex(r.Word(), 4) + ":" + Hex(offset, 4));
    }
    case 0xA0:
    case 0xA1:
      return Join("MOV", std::string(word ? "AX" : "AL") + ",[" + Hex(r.Word(), 4) + "]");
    case 0xA2:
    case 0xA3:
      return Join("MOV", "[" + Hex(r.Word(), 4) + "]," + (word ? "AX" : "AL"));
    case 0xA8:
      return Join("TEST", "AL," + Hex(r.Next(), 2));
    case 0xA9:
      return Join("TEST", "AX," + Hex(r.Word(), 4));
    case 0xC0:
    case 0xC2:
      return Join("RET", Hex(r.Word(), 4));
    case 0xC8:
    case 0xCA:
      return Join("RETF", Hex(r.Word(), 4));
    case 0xC6:
    case 0xC7: {
      r.ModRM();
      const std::string target = r.Operand(word, true);
      return Join("MOV", target + "," + (word ? Hex(r.Word(), 4) : Hex(r.Next(), 2)));
    }
    case 0xCD:
      return Join("INT", Hex(r.Next(), 2));
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
      r.ModRM();
      return Join(kShiftNames[r.reg], r.Operand(word, true) + (op < 0xD2 ? ",1" : ",CL"));
    case 0xD4:
    case 0xD5: {
      const std::uint8_t base = r.Next();
      const std::string name = op == 0xD4 ? "AAM" : "AAD";
      // The usual base of ten is left out; any other is shown as an operand.
      return base == 10 ? name : Join(name, Hex(base, 2));
    }
    case 0xE4:
    case 0xE5:
      return Join("IN", std::string(word ? "AX," : "AL,") + Hex(r.Next(), 2));
    case 0xE6:
    case 0xE7:
      return Join("OUT", Hex(r.Next(), 2) + (word ? ",AX" : ",AL"));
    case 0xEC:
    case 0xED:
      return Join("IN", word ? "AX,DX" : "AL,DX");
    case 0xEE:
    case 0xEF:
      return Join("OUT", word ? "DX,AX" : "DX,AL");
    case 0xE8:
    case 0xE9: {
      const auto displacement = static_cast<std::int16_t>(r.Word());
      return Join(op == 0xE8 ? "CALL" : "JMP", relative(displacement));
    }
    case 0xEB: {
      const auto displacement = static_cast<std::int8_t>(r.Next());
      return Join("JMPS", relative(displacement));
    }
    case 0xF6:
    case 0xF7: {
      r.ModRM();
      const std::string target = r.Operand(word, true);
      // Only TEST has an immediate after the operand; reading one for the others would make the
      // reported length too long.
      if (r.reg > 1) return Join(kUnaryNames[r.reg], target);
      return Join("TEST", target + "," + (word ? Hex(r.Word(), 4) : Hex(r.Next(), 2)));
    }
    default: {  // FEh and FFh
      // A prefix byte in the sixth place also ends up here; its ModRM read overflows, so the text
      // made for it is dropped. FEh with reg 2 or more is shown with a word operand, and only INC
      // and DEC name the memory size.
      r.ModRM();
      static constexpr std::string_view kNames[8] = {"INC", "DEC",     "CALL", "CALL FAR",
                                                     "JMP", "JMP FAR", "PUSH", "PUSH"};
      return Join(kNames[r.reg], r.Operand(op == 0xFF || r.reg >= 2, r.reg < 2));
    }
  }
}

bool IsPrefix(std::uint8_t byte) {
  return byte == 0x26 || byte == 0x2E || byte == 0x36 || byte == 0x3E ||
         (byte >= 0xF0 && byte <= 0xF3);
}

// `opcode` is the byte after the last prefix; it decides whether F2h and F3h read as REP or as the
// forms that test ZF. For a segment override, bits 3 and 4 pick the register: 2Eh >> 3 is 5, and 5
// & 3 = 1, CS.
std::string PrefixText(std::uint8_t byte, std::uint8_t opcode) {
  if (byte == 0xF0 || byte == 0xF1) return "LOCK";
  const bool compares = opcode == 0xA6 || opcode == 0xA7 || opcode == 0xAE || opcode == 0xAF;
  if (byte == 0xF2) return compares ? "REPNZ" : "REP";
  if (byte == 0xF3) return compares ? "REPZ" : "REP";
  return std::string(kSegmentRegisters[(byte >> 3) & 3]) + ":";
}

}  // namespace

// Gives the text and the length in bytes, prefixes included: 26 8A 07 becomes "ES: MOV AL,[BX]"
// with length 3. Up to six bytes at `bytes` may be read. At most five prefixes are taken, which
// leaves at least one byte for the opcode.
Disassembly Disassemble(const std::uint8_t* bytes, std::uint16_t ip) {
  int prefixes = 0;
  while (prefixes < kMaxLength - 1 && IsPrefix(bytes[prefixes])) ++prefixes;
  Reader reader(bytes, prefixes);
  const std::string instruction = Instruction(reader, ip);
  // Without prefixes the longest form is six bytes (C7h: opcode, ModRM, two of displacement, two
  // of immediate), so an overflow means bytes[0] is a prefix. Returning length 1 lets a caller go
  // on at the next byte. With opcode 0, a lone F3h reads REP.
  if (reader.overflow() ||
      (prefixes > 0 && prefixes == kMaxLength - 1 && IsPrefix(bytes[prefixes]))) {
    return {PrefixText(bytes[0], 0), 1};  // too long for the window: the first prefix alone
  }
  std::string text;
  for (int i = 0; i < prefixes; ++i) text += PrefixText(bytes[i], bytes[prefixes]) + " ";
  return {text + instruction, reader.at()};
}

}  // namespace kestral::machine
