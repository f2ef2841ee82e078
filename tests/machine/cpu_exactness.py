#!/usr/bin/python3
"""Exactness of the 8086 interpreter beside a reference processor.

Random instruction forms (every opcode the 8086 and a 386 agree on, every
ModRM shape, random operands, flags and prefixes) run on Debian's
python3-unicorn and on cpu_oracle, one alone or a few in a row; registers,
flags and the changed memory must agree. Flags the 8086 leaves undefined are masked, and forms where
the 8086 differs from a 386 are skipped here (they are rows of cpu_test.cc).

  cpu_exactness.py CPU_ORACLE      (KESTRAL_ORACLE_CASES, KESTRAL_ORACLE_SEED)
Exits 77 when python3-unicorn is missing.
"""
import os
import random
import subprocess
import sys

try:
    from unicorn import Uc, UcError, UC_ARCH_X86, UC_MODE_16, UC_HOOK_INTR, UC_HOOK_MEM_WRITE
    from unicorn import x86_const as X
except ImportError:
    print("python3-unicorn is not installed: the comparison is skipped")
    sys.exit(77)

CF, PF, AF, ZF, SF, TF, IF, DF, OF = 0x1, 0x4, 0x10, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800
ARITH = CF | PF | AF | ZF | SF | OF
REGS = [X.UC_X86_REG_AX, X.UC_X86_REG_CX, X.UC_X86_REG_DX, X.UC_X86_REG_BX, X.UC_X86_REG_SP,
        X.UC_X86_REG_BP, X.UC_X86_REG_SI, X.UC_X86_REG_DI, X.UC_X86_REG_ES, X.UC_X86_REG_CS,
        X.UC_X86_REG_SS, X.UC_X86_REG_DS, X.UC_X86_REG_IP]
NAMES = "AX CX DX BX SP BP SI DI ES CS SS DS IP FLAGS".split()


class Case:
    """One instruction and the state it starts from."""

    def __init__(self, rng):
        self.rng = rng
        special = [0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x00FF, 0xFF00]
        word = lambda: rng.choice(special) if rng.random() < 0.3 else rng.randrange(0x10000)
        self.regs = [word() for _ in range(8)]
        self.regs[4] = rng.randrange(0x40, 0xFFC0) & 0xFFFE  # SP
        self.segs = [rng.randrange(0x0100, 0xE000) for _ in range(4)]  # no 1 MiB wrap here
        self.segs[1] = rng.randrange(0x1000, 0xE000)  # code above 10000h: see run_reference
        self.ip = rng.randrange(0x0100, 0xFF00)  # no fetch across FFFFh here
        self.flags = (rng.randrange(0x10000) & (ARITH | DF)) | 0x0002
        self.code = b""
        self.mask = 0          # flags left undefined by this form
        self.rep = False       # a repeated string: run to its end
        self.seg_override = None
        self.eas = []          # (segment, offset) of each memory operand, for the checks
        self.steps = 1
        self.parts = []        # the instructions of a run of several
        self.skip = False

    def data_seg(self, default):
        return self.segs[self.seg_override] if self.seg_override is not None else self.segs[default]

    def modrm(self, reg=None, memory=None, width=2):
        """A ModRM byte with its displacement; returns its bytes."""
        rng = self.rng
        mod = rng.choice([0, 1, 2, 3]) if memory is None else (rng.choice([0, 1, 2]) if memory else 3)
        reg = rng.randrange(8) if reg is None else reg
        rm = rng.randrange(8)
        out = bytes([mod << 6 | reg << 3 | rm])
        if mod == 3:
            return out
        r = self.regs
        bases = [r[3] + r[6], r[3] + r[7], r[5] + r[6], r[5] + r[7], r[6], r[7], r[5], r[3]]
        offset, default = bases[rm], (2 if rm in (2, 3, 6) else 3)
        if mod == 0 and rm == 6:
            disp = rng.randrange(0x10000)
            out += disp.to_bytes(2, "little")
            offset, default = disp, 3
        elif mod == 1:
            disp = rng.randrange(256)
            out += bytes([disp])
            offset += disp - 256 if disp >= 128 else disp
        elif mod == 2:
            disp = rng.randrange(0x10000)
            out += disp.to_bytes(2, "little")
            offset += disp
        offset &= 0xFFFF
        if offset > 0x10000 - 2 * width:  # a word at FFFFh: a 386 faults there
            self.skip = True
        self.eas.append((self.data_seg(default), offset))
        return out


def alu(case, op):
    kind = op & 7
    if kind == 4:
        return bytes([op, case.rng.randrange(256)])
    if kind == 5:
        return bytes([op]) + case.rng.randrange(0x10000).to_bytes(2, "little")
    return bytes([op]) + case.modrm()


def imm(case, width):
    return case.rng.randrange(1 << (8 * width)).to_bytes(width, "little")


def generate(rng):
    """A random case: prefixes, opcode, operands."""
    case = Case(rng)
    if rng.random() < 0.25:
        case.seg_override = rng.randrange(4)
    forms = []
    forms += [lambda op=op: alu(case, op) for op in range(0x40) if (op & 7) < 6]
    forms += [lambda op=op: bytes([op]) for op in (0x06, 0x0E, 0x16, 0x1E, 0x07, 0x17, 0x1F)]
    forms += [lambda op=op: bytes([op]) for op in range(0x40, 0x60) if op != 0x54]
    forms += [lambda op=op: bytes([op, rng.randrange(256)]) for op in range(0x70, 0x80)]
    forms += [lambda op=op: bytes([op]) + case.modrm(width=1 + (op & 1)) + imm(case, 2 if op == 0x81 else 1)
              for op in (0x80, 0x81, 0x82, 0x83)]
    forms += [lambda op=op: bytes([op]) + case.modrm(width=1 + (op & 1)) for op in range(0x84, 0x8C)]
    forms += [lambda: bytes([0x8C]) + case.modrm(reg=rng.randrange(4))]
    forms += [lambda: bytes([0x8D]) + case.modrm(memory=True)]
    forms += [lambda: bytes([0x8E]) + case.modrm(reg=rng.choice([0, 2, 3]))]
    forms += [lambda: bytes([0x8F]) + case.modrm(reg=0)]
    forms += [lambda op=op: bytes([op]) for op in range(0x90, 0x9A)]
    forms += [lambda: bytes([0x9A]) + imm(case, 4), lambda: bytes([0x9D]),
              lambda: bytes([0x9E]), lambda: bytes([0x9F])]
    forms += [lambda op=op: direct(case, op) for op in range(0xA0, 0xA4)]
    forms += [lambda op=op: string(case, op) for op in (0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF)]
    forms += [lambda: bytes([0xA8]) + imm(case, 1), lambda: bytes([0xA9]) + imm(case, 2)]
    forms += [lambda op=op: bytes([op]) + imm(case, 1 + (op >= 0xB8)) for op in range(0xB0, 0xC0)]
    forms += [lambda op=op: bytes([op]) + imm(case, 2) for op in (0xC2, 0xCA)]
    forms += [lambda op=op: bytes([op]) for op in (0xC3, 0xCB, 0xCF)]
    forms += [lambda op=op: bytes([op]) + case.modrm(memory=True, width=4) for op in (0xC4, 0xC5)]
    forms += [lambda: bytes([0xC6]) + case.modrm(reg=0, width=1) + imm(case, 1),
              lambda: bytes([0xC7]) + case.modrm(reg=0) + imm(case, 2)]
    forms += [lambda op=op: shift(case, op) for op in range(0xD0, 0xD4)]
    forms += [lambda: bytes([0xD4, rng.randrange(1, 256)]), lambda: bytes([0xD5, rng.randrange(256)])]
    forms += [lambda op=op: bytes([op]) for op in (0x27, 0x2F, 0x37, 0x3F, 0xD7)]
    forms += [lambda op=op: bytes([op, rng.randrange(256)]) for op in (0xE0, 0xE1, 0xE2, 0xE3, 0xEB)]
    forms += [lambda op=op: bytes([op]) + imm(case, 2) for op in (0xE8, 0xE9)]
    forms += [lambda: bytes([0xEA]) + imm(case, 4)]
    forms += [lambda op=op: bytes([op]) for op in (0xF5, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD)]
    forms += [lambda op=op: unary(case, op) for op in (0xF6, 0xF7)]
    forms += [lambda: bytes([0xFE]) + case.modrm(reg=rng.randrange(2), width=1)]
    forms += [lambda: group5(case)]
    prefix = bytes([0x26 + 8 * case.seg_override]) if case.seg_override is not None else b""
    if rng.random() < 0.8:
        body = rng.choice(forms)()
        case.code = prefix + body
        adjust(case, body)
        return case
    # A few instructions in a row (the flags and registers of one feed the next):
    # forms that run straight on, whose checks do not hang on the registers at the start
    case.steps = rng.randrange(2, 5)
    while len(case.parts) < case.steps:
        mask = case.mask
        body = rng.choice(forms)()
        op = body[0]
        reg = (body[1] >> 3) & 7 if len(body) > 1 else 0
        if op in SEQUENCE_EXCLUDED or op in (0xF2, 0xF3) or (op in (0xF6, 0xF7) and reg >= 6) or \
                (op == 0xFF and reg in (2, 3, 4, 5)):
            case.rep, case.mask = False, mask
            continue
        adjust(case, body)
        if case.mask & ~(mask | AF) and len(case.parts) < case.steps - 1:
            case.mask = mask  # a flag left undefined would feed the next: last only
            continue
        case.parts.append(prefix + body)
    case.code = b"".join(case.parts)
    return case


# Transfers, strings, loads of SS, POPF and IRET, AAA and AAS (their skips read AL at the
# start) and shifts by CL (the count is CL at the start) stay out of the runs of several.
SEQUENCE_EXCLUDED = set(range(0x70, 0x80)) | set(range(0xA4, 0xA8)) | set(range(0xAA, 0xB0)) | {
    0x9A, 0xC2, 0xC3, 0xCA, 0xCB, 0xCF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE8, 0xE9, 0xEA, 0xEB, 0x9D,
    0x8E, 0x17, 0x37, 0x3F, 0xD2, 0xD3}


def direct(case, op):
    """MOV AL/AX with a direct address."""
    offset = case.rng.randrange(0xFFFE)
    case.eas.append((case.data_seg(3), offset))
    return bytes([op]) + offset.to_bytes(2, "little")


def string(case, op):
    rng = case.rng
    case.regs[1] = rng.randrange(9)
    for i in (6, 7):  # SI and DI away from the ends of the segment
        case.regs[i] = rng.randrange(0x40, 0xFFC0)
    if rng.random() < 0.5:
        case.rep = True
        return bytes([rng.choice([0xF2, 0xF3]), op])
    return bytes([op])


def shift(case, op):
    width = 1 + (op & 1)
    # The reference's flags after a shift of memory by CL disagree now and then with
    # those of the bits it shifted (checked by hand): by CL, registers only here.
    memory = None if op < 0xD2 else False
    body = bytes([op]) + case.modrm(reg=case.rng.choice([0, 1, 2, 3, 4, 5, 7]), memory=memory, width=width)
    count = 1
    if op >= 0xD2:
        count = case.rng.randrange(32)  # a 386 masks the count to five bits: above, see cpu_test
        case.regs[1] = (case.regs[1] & 0xFF00) | count
    case.mask |= AF
    if count != 1:
        case.mask |= OF
    if count > 8 * width and body[1] >> 3 & 7 >= 4:
        case.mask |= CF  # a shift past the operand's width leaves CF undefined
    return body


def unary(case, op):
    width = 1 + (op & 1)
    reg = case.rng.choice([0, 2, 3, 4, 5, 6, 7])
    body = bytes([op]) + case.modrm(reg=reg, width=width)
    if reg == 0:
        body += imm(case, width)
    if reg in (4, 5):
        case.mask |= SF | ZF | PF | AF
    if reg in (6, 7):
        case.mask |= ARITH
    return body


def group5(case):
    reg = case.rng.randrange(7)
    return bytes([0xFF]) + case.modrm(reg=reg, memory=True if reg in (3, 5) else None, width=4 if reg in (3, 5) else 2)


def adjust(case, body):
    """Masks and skips that depend on the operands."""
    op = body[0] if body[0] not in (0xF2, 0xF3) else body[1]
    al, ah = case.regs[0] & 0xFF, case.regs[0] >> 8
    if op in (0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
              0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x84, 0x85, 0xA8, 0xA9) or \
            (op in (0x80, 0x81, 0x82, 0x83) and (body[1] >> 3) & 7 in (1, 4, 6)) or \
            (op in (0xF6, 0xF7) and (body[1] >> 3) & 7 == 0):
        case.mask |= AF
    if op in (0x27, 0x2F):
        case.mask |= OF
    if op in (0x37, 0x3F):
        case.mask |= OF | SF | ZF | PF
        # the 8086 adjusts AL alone, a 386 all of AX: they differ on a carry out of AL
        if (al & 0xF) > 9 or case.flags & AF:
            case.skip |= (op == 0x37 and al > 0xF9) or (op == 0x3F and al < 6)
    if op in (0xD4, 0xD5):
        case.mask |= OF | AF | CF
    if op in (0x9D, 0xCF):
        case.pop_flags = True
    if op in (0xF6, 0xF7) and (body[1] >> 3) & 7 in (6, 7):
        case.divide = True


def load_bytes(case):
    """The byte runs of the start: memory around every address the form may use, then the code."""
    rng = case.rng
    runs = []
    def around(segment, offset, before, after):
        start = (segment * 16 + ((offset - before) & 0xFFFF))
        runs.append((start, bytes(rng.randrange(256) for _ in range(before + after))))
    es, cs, ss, ds = case.segs
    around(ss, case.regs[4], 16, 16)
    around(case.data_seg(3), case.regs[6], 24, 24)
    around(es, case.regs[7], 24, 24)
    around(case.data_seg(3), case.regs[3] + (case.regs[0] & 0xFF), 0, 1)
    for segment, offset in case.eas:
        around(segment, offset, 0, 4)
    if getattr(case, "pop_flags", False):
        sp = case.regs[4]
        at = ss * 16 + sp + (4 if case.code[-1] == 0xCF else 0)
        runs.append((at + 1, bytes([rng.randrange(256) & ~0x01])))  # TF clear: no trap after
    runs.append((cs * 16 + case.ip, case.code))
    return runs


def run_reference(uc, case, runs):
    for at, data in runs:
        uc.mem_write(at, data)
    for reg, value in zip(REGS, case.regs + case.segs + [case.ip]):
        uc.reg_write(reg, value)
    uc.reg_write(X.UC_X86_REG_EFLAGS, case.flags)
    begin = case.segs[1] * 16 + case.ip
    written = set()
    hook = uc.hook_add(UC_HOOK_MEM_WRITE, lambda uc, access, address, size, value, data:
                       written.update(range(address, address + size)))
    interrupted = []  # a fault leaves the reference at the instruction itself
    intr = uc.hook_add(UC_HOOK_INTR, lambda uc, number, data: (interrupted.append(number), uc.emu_stop()))
    try:
        uc.emu_start(begin, begin + len(case.code), count=0 if case.rep else case.steps)
    except UcError:
        interrupted.append(-1)
    finally:
        uc.hook_del(hook)
        uc.hook_del(intr)
    if getattr(case, "divide", False) and uc.reg_read(X.UC_X86_REG_EIP) in (case.ip, begin):
        interrupted.append(0)
    state = [uc.reg_read(reg) & 0xFFFF for reg in REGS] + [uc.reg_read(X.UC_X86_REG_EFLAGS) & 0xFFFF]
    # Stopped by the count (after a jump), the reference reports CS:IP as a linear
    # address in EIP; the code lies above 10000h, so that it is told from the IP
    # of the next instruction, where a stop by the end address leaves it.
    eip = uc.reg_read(X.UC_X86_REG_EIP)
    if not (state[9] == case.segs[1] and eip == (case.ip + len(case.code)) & 0xFFFF):
        state[12] = (eip - state[9] * 16) & 0xFFFF
    return state, written, bool(interrupted)


def main():
    oracle = sys.argv[1]
    count = int(os.environ.get("KESTRAL_ORACLE_CASES", "4000"))
    seed = int(os.environ.get("KESTRAL_ORACLE_SEED", "8086"))
    rng = random.Random(seed)
    uc = Uc(UC_ARCH_X86, UC_MODE_16)
    uc.mem_map(0, 0x110000)
    cases, expected, lines, dirty = [], [], [], []
    for _ in range(count):
        case = generate(rng)
        if case.skip:
            continue
        runs = load_bytes(case)
        for at, size in dirty:  # back to zeros where the last case wrote
            uc.mem_write(at, bytes(size))
        initial = {}
        for at, data in runs:
            for i, b in enumerate(data):
                initial[at + i] = b
        state, written, interrupted = run_reference(uc, case, runs)
        dirty = [(at, len(data)) for at, data in runs] + [(a, 1) for a in written]
        if interrupted:
            continue
        # A word across the end of a segment: the 8086 wraps within it, the reference
        # goes on past it (a run of several may move SP or SI there)
        # or an address past 1 MiB: the 8086 wraps to 0, the reference does not
        bases = [b * 16 for b in set(case.segs + state[8:12])]
        if any(a >= 0x100000 or all(not 0 <= a - base < 0x10000 for base in bases) for a in written):
            continue  # a divide error or a fault: the 8086's own rows cover those
        changed = {}
        for a in written:
            value = uc.mem_read(a, 1)[0]
            if value != initial.get(a, 0):
                changed[a] = value
        cases.append(case)
        expected.append((state, changed))
        words = " ".join("%X" % v for v in case.regs + case.segs + [case.ip, case.flags])
        lines.append(words + " %X " % case.steps + " ".join("%X:%s" % (at, data.hex()) for at, data in runs))
    result = subprocess.run([oracle], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True)
    failures = 0
    for case, (state, changed), line in zip(cases, expected, result.stdout.splitlines()):
        words = line.split()
        got = [int(w, 16) for w in words[:14]]
        got_changed = {int(a, 16): int(v, 16) for a, v in (w.split(":") for w in words[14:])}
        keep = 0x0FD5 & ~case.mask  # bits 12-15 read as ones on the 8086 alone
        same = got[:13] == state[:13] and (got[13] & keep) == (state[13] & keep) and got_changed == changed
        if not same:
            failures += 1
            if failures <= 20:
                print("MISMATCH code %s" % case.code.hex(" "))
                print("  start     " + " ".join("%s=%04X" % (n, v) for n, v in zip(NAMES, case.regs + case.segs + [case.ip, case.flags])))
                print("  reference " + " ".join("%s=%04X" % (n, v) for n, v in zip(NAMES, state)), sorted(changed.items()))
                print("  kestral   " + " ".join("%s=%04X" % (n, v) for n, v in zip(NAMES, got)), sorted(got_changed.items()))
    print("%d passed, %d failed" % (len(cases) - failures, failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
