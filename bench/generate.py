#!/usr/bin/env python3
"""Writes one large, realistic program three times: in KESTRAL's dialect, in
NASM syntax (also read by YASM) and in FASM syntax.

Every line of the KESTRAL program is one statement, a label alone, a comment or
an empty line; the mix covers every instruction class, data lines, a label on
three lines in ten, short and near jumps, data labels, OFFSET( references and
equates. Only forms for which NASM chooses the same bytes as KESTRAL are used
(no accumulator form of TEST or of MOV with a direct address, ALU immediates
of word registers written "strict word", no zero displacement), so the two
.COM files must be identical.

Lines are planned first with their exact lengths, so every label's address is
known before a jump picks its target: short jumps only reach labels within
-128..127, and near jumps stay within a few thousand lines. A program of a
million lines passes 64 KiB several times; KESTRAL's address counter wraps
there, NASM truncates (with warnings), and the FASM twin starts a new "org"
after the line that crosses the boundary (a jump across one is written as
bytes, since FASM refuses the wrapped distance).

Usage: generate.py LINES OUT_PREFIX [--variant mix|chains] [--seed N]
writes OUT_PREFIX.asm (KESTRAL), OUT_PREFIX.nasm.asm, OUT_PREFIX.fasm.asm.
"""

import argparse
import bisect
import random

R16 = ["AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"]
R8 = ["AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"]
ALU = ["ADD", "OR", "ADC", "SBB", "AND", "SUB", "XOR", "CMP"]
SHIFTS = ["ROL", "ROR", "RCL", "RCR", "SHL", "SHR", "SAR"]
UNARY = ["NOT", "NEG", "MUL", "IMUL", "DIV", "IDIV"]
SHORT_JUMPS = ["JO", "JNO", "JB", "JC", "JNAE", "JNB", "JAE", "JNC", "JZ", "JE",
               "JNZ", "JNE", "JBE", "JNA", "JA", "JNBE", "JS", "JNS", "JPE", "JP",
               "JPO", "JNP", "JL", "JNGE", "JGE", "JNL", "JLE", "JNG", "JG", "JNLE",
               "LOOPNZ", "LOOPZ", "LOOP", "JCXZ", "JMPS"]
SHORT_OPCODES = {"JO": 0x70, "JNO": 0x71, "JB": 0x72, "JC": 0x72, "JNAE": 0x72,
                 "JNB": 0x73, "JAE": 0x73, "JNC": 0x73, "JZ": 0x74, "JE": 0x74,
                 "JNZ": 0x75, "JNE": 0x75, "JBE": 0x76, "JNA": 0x76, "JA": 0x77,
                 "JNBE": 0x77, "JS": 0x78, "JNS": 0x79, "JPE": 0x7A, "JP": 0x7A,
                 "JPO": 0x7B, "JNP": 0x7B, "JL": 0x7C, "JNGE": 0x7C, "JGE": 0x7D,
                 "JNL": 0x7D, "JLE": 0x7E, "JNG": 0x7E, "JG": 0x7F, "JNLE": 0x7F,
                 "LOOPNZ": 0xE0, "LOOPZ": 0xE1, "LOOP": 0xE2, "JCXZ": 0xE3,
                 "JMPS": 0xEB}
# One-byte instructions (the prefixes are written before the statement they modify).
ONE_BYTE = ["DAA", "DAS", "AAA", "AAS", "NOP", "CBW", "CWD", "WAIT", "PUSHF", "POPF",
            "SAHF", "LAHF", "MOVSB", "MOVSW", "CMPSB", "CMPSW", "STOSB", "STOSW",
            "LODSB", "LODSW", "SCASB", "SCASW", "INTO", "IRET", "XLAT", "HLT", "CMC",
            "CLC", "STC", "CLI", "STI", "CLD", "STD"]
NASM_NAME = {"XLAT": "xlatb"}
WORDS = ["next", "count", "loop", "buffer", "pointer", "table", "entry", "done",
         "check", "value", "store", "fetch", "index", "limit", "print", "read"]


def nhex(value):
    """A number for NASM and FASM."""
    return "-0x%X" % -value if value < 0 else "0x%X" % value


def khex(value):
    """A number in KESTRAL's dialect: hexadecimal without suffix."""
    return "-%X" % -value if value < 0 else "%X" % value


class Line:
    """One planned line: texts with {0}-style holes for the references that
    are filled once every address is known."""
    __slots__ = ("k", "n", "length", "label", "label_kind", "refs", "jump", "comment",
                 "style", "lower", "f")

    def __init__(self, k, n, length, f=None):
        self.k, self.n, self.length, self.f = k, n, length, f
        self.label = None
        self.label_kind = None
        self.refs = ()       # (kind,) of each data reference hole, in order
        self.jump = None     # ("short"|"near", mnemonic) for a jump to a code label
        self.comment = None
        self.style = 0
        self.lower = False


class Generator:
    def __init__(self, lines, variant, seed):
        self.total = lines
        self.variant = variant
        self.rnd = random.Random(seed)
        self.lines = []
        self.equates = []     # (name, kestral text, nasm text) in source order
        self.counters = {"L": 0, "W": 0, "S": 0, "K": 0}
        self.word_equates = []  # names usable as a small number
        self.equate_values = {}

    # ---- memory operands: (kestral, nasm, displacement bytes) ----
    def memory(self, allow_direct=True):
        r = self.rnd
        pick = r.random()
        if pick < 0.25:
            base = r.choice(["BX+SI", "BX+DI", "BP+SI", "BP+DI", "SI", "DI", "BX"])
            return "[%s]" % base, "[%s]" % base.lower(), 0
        if pick < 0.3:
            return "[BP]", "[bp]", 1
        if pick < 0.65:
            base = r.choice(["BX+SI", "BX+DI", "BP+SI", "BP+DI", "SI", "DI", "BX", "BP"])
            disp = r.randint(1, 0x7F) if r.random() < 0.8 else -r.randint(1, 0x80)
            if r.random() < 0.1 and disp > 0:  # the displacement may stand first
                return ("[%s+%s]" % (khex(disp), base),
                        "[%s+%s]" % (nhex(disp), base.lower()), 1)
            sign = "+" if disp > 0 else ""
            return ("[%s%s%s]" % (base, sign, khex(disp)),
                    "[%s%s%s]" % (base.lower(), sign, nhex(disp)), 1)
        if pick < 0.75 and self.word_equates:
            base = r.choice(["BX", "SI", "DI", "BP+SI"])
            name = r.choice(self.word_equates)
            return "[%s+%s]" % (base, name), "[%s+%s]" % (base.lower(), name), None
        if pick < 0.9 or not allow_direct:
            base = r.choice(["BX+SI", "BX+DI", "BP+SI", "BP+DI", "SI", "DI", "BX", "BP"])
            disp = r.randint(0x80, 0x7FFF)
            return ("[%s+%s]" % (base, khex(disp)),
                    "[%s+%s]" % (base.lower(), nhex(disp)), 2)
        addr = r.randint(0x100, 0xFFFF)
        return "[%s]" % khex(addr), "[%s]" % nhex(addr), 2

    def mem(self, allow_direct=True):
        k, n, disp = self.memory(allow_direct)
        if disp is None:  # an equate as displacement: its value decides the size
            value = self.equate_values[k.split("+")[-1].rstrip("]")]
            disp = 1 if value < 0x80 else 2
        return k, n, disp

    # ---- statements ----
    def two_operand(self):
        r = self.rnd
        op = r.choice(ALU + ["MOV", "MOV", "MOV", "TEST"])
        lo = op.lower()
        form = r.random()
        if form < 0.18:  # register, register
            regs = R16 if r.random() < 0.6 else R8
            a, b = r.choice(regs), r.choice(regs)
            return Line("%s %s,%s" % (op, a, b), "%s %s, %s" % (lo, a.lower(), b.lower()), 2)
        if form < 0.38:  # register, immediate
            if op == "MOV":
                if r.random() < 0.6:
                    reg, v = r.choice(R16), r.randint(0, 0xFFFF)
                    return Line("MOV %s,%s" % (reg, khex(v)), "mov %s, %s" % (reg.lower(), nhex(v)), 3)
                reg, v = r.choice(R8), r.randint(0, 0xFF)
                return Line("MOV %s,%s" % (reg, khex(v)), "mov %s, %s" % (reg.lower(), nhex(v)), 2)
            if r.random() < 0.5:
                reg = r.choice(R16[1:])  # TEST and the ALU forms, not the accumulator
                v = r.randint(0, 0xFFFF)
                return Line("%s %s,%s" % (op, reg, khex(v)),
                            "%s %s, strict word %s" % (lo, reg.lower(), nhex(v)), 4,
                            "%s %s, %s" % (lo, reg.lower(), nhex(v)))
            if op != "TEST" and r.random() < 0.5:  # accumulator forms 04 and 05
                if r.random() < 0.5:
                    v = r.randint(0, 0xFF)
                    return Line("%s AL,%s" % (op, khex(v)), "%s al, %s" % (lo, nhex(v)), 2)
                v = r.randint(0x80, 0xFF7F)
                return Line("%s AX,%s" % (op, khex(v)), "%s ax, %s" % (lo, nhex(v)), 3)
            reg, v = r.choice(R8[1:]), r.randint(0, 0xFF)
            return Line("%s %s,%s" % (op, reg, khex(v)), "%s %s, %s" % (lo, reg.lower(), nhex(v)), 3)
        if form < 0.62:  # register, memory
            k, n, d = self.mem()
            regs = R16 if r.random() < 0.65 else R8
            reg = r.choice(regs)
            if op == "MOV" and reg in ("AX", "AL") and d == 2 and k.count("+") == 0:
                reg = "CX" if reg == "AX" else "CL"  # NASM's A0/A1 forms
            return Line("%s %s,%s" % (op, reg, k), "%s %s, %s" % (lo, reg.lower(), n), 2 + d)
        if form < 0.78:  # memory, register
            k, n, d = self.mem()
            reg = r.choice(R16 if r.random() < 0.65 else R8)
            if op == "MOV" and reg in ("AX", "AL") and d == 2 and k.count("+") == 0:
                reg = "DX" if reg == "AX" else "DL"
            return Line("%s %s,%s" % (op, k, reg), "%s %s, %s" % (lo, n, reg.lower()), 2 + d)
        if form < 0.9:  # memory, immediate
            k, n, d = self.mem()
            if r.random() < 0.5:
                v = r.randint(0, 0xFFFF)
                return Line("%s WORD %s,%s" % (op, k, khex(v)),
                            "%s word %s, strict word %s" % (lo, n, nhex(v)), 4 + d,
                            "%s word %s, %s" % (lo, n, nhex(v)))
            v = r.randint(0, 0xFF)
            return Line("%s BYTE %s,%s" % (op, k, khex(v)), "%s byte %s, %s" % (lo, n, nhex(v)), 3 + d)
        # segment registers, MOV only
        s = r.choice(["ES", "SS", "DS"])
        pick = r.random()
        if pick < 0.3:
            reg = r.choice(R16)
            return Line("MOV %s,%s" % (s, reg), "mov %s, %s" % (s.lower(), reg.lower()), 2)
        if pick < 0.6:
            reg, s = r.choice(R16), r.choice(["ES", "CS", "SS", "DS"])
            return Line("MOV %s,%s" % (reg, s), "mov %s, %s" % (reg.lower(), s.lower()), 2)
        k, n, d = self.mem()
        if pick < 0.8:
            return Line("MOV %s,%s" % (s, k), "mov %s, %s" % (s.lower(), n), 2 + d)
        return Line("MOV WORD %s,%s" % (k, s), "mov word %s, %s" % (n, s.lower()), 2 + d)

    def data_reference(self):
        """A statement that names a data label or takes its OFFSET(."""
        r = self.rnd
        pick = r.random()
        if pick < 0.15:
            reg = r.choice(["CX", "DX", "BX", "SI", "DI", "BP"])
            line = Line("MOV %s,{0}" % reg, "mov %s, [{0}]" % reg.lower(), 4)
            line.refs = ("W",)
        elif pick < 0.25:
            op = r.choice(ALU)
            reg = r.choice(R16)
            line = Line("%s {0},%s" % (op, reg), "%s [{0}], %s" % (op.lower(), reg.lower()), 4)
            line.refs = ("W",)
        elif pick < 0.33:
            op, reg = r.choice(ALU + ["MOV"]), r.choice(["CL", "DL", "BL", "AH", "CH", "DH", "BH"])
            line = Line("%s %s,{0}" % (op, reg), "%s %s, [{0}]" % (op.lower(), reg.lower()), 4)
            line.refs = ("S",)
        elif pick < 0.40:
            op = r.choice(["INC", "DEC", "NOT", "NEG"])
            kind = r.choice("WS")
            size = "word" if kind == "W" else "byte"
            line = Line("%s {0}" % op, "%s %s [{0}]" % (op.lower(), size), 4)
            line.refs = (kind,)
        elif pick < 0.46:
            op = r.choice(["PUSH", "POP"])
            line = Line("%s {0}" % op, "%s word [{0}]" % op.lower(), 4)
            line.refs = ("W",)
        elif pick < 0.50:
            op = r.choice(["CALLF", "JMPF"])  # through a word at a direct address: FF /2, FF /4
            line = Line("%s {0}" % op, "%s word [{0}]" % ("call" if op == "CALLF" else "jmp"), 4)
            line.refs = ("W",)
        elif pick < 0.62:
            reg = r.choice(R16)
            line = Line("MOV %s,OFFSET({0})" % reg, "mov %s, {0}" % reg.lower(), 3)
            line.refs = (r.choice("WS"),)
        elif pick < 0.68:
            reg, add = r.choice(R16), r.randint(1, 0x40)
            if r.random() < 0.5:
                line = Line("MOV %s,OFFSET({0})+%s" % (reg, khex(add)),
                            "mov %s, {0}+%s" % (reg.lower(), nhex(add)), 3)
            else:
                line = Line("MOV %s,OFFSET({0})-%s" % (reg, khex(add)),
                            "mov %s, {0}-%s" % (reg.lower(), nhex(add)), 3)
            line.refs = (r.choice("WS"),)
        elif pick < 0.74:
            op, reg = r.choice(ALU), r.choice(R16[1:])
            line = Line("%s %s,OFFSET({0})" % (op, reg),
                        "%s %s, strict word {0}" % (op.lower(), reg.lower()), 4,
                        "%s %s, {0}" % (op.lower(), reg.lower()))
            line.refs = (r.choice("WS"),)
        elif pick < 0.88:
            reg, index = r.choice(R16), r.choice(["SI", "DI", "BX", "BP"])
            line = Line("MOV %s,[OFFSET({0})+%s]" % (reg, index),
                        "mov %s, [{0}+%s]" % (reg.lower(), index.lower()), 4)
            line.refs = ("W",)
        elif pick < 0.94:
            index, v = r.choice(["SI", "DI", "BX"]), r.randint(0, 0xFF)
            line = Line("MOV BYTE [OFFSET({0})+%s],%s" % (index, khex(v)),
                        "mov byte [{0}+%s], %s" % (index.lower(), nhex(v)), 5)
            line.refs = ("S",)
        else:
            line = Line("DW OFFSET({0})", "dw {0}", 2)
            line.refs = ("L",)
            line.label_kind = "W"
        return line

    def other_statement(self):
        r = self.rnd
        pick = r.random()
        if pick < 0.16:
            op = r.choice(ONE_BYTE)
            return Line(op, NASM_NAME.get(op, op.lower()), 1)
        if pick < 0.24:
            op = r.choice(["INC", "DEC"])
            form = r.random()
            if form < 0.4:
                reg = r.choice(R16)
                return Line("%s %s" % (op, reg), "%s %s" % (op.lower(), reg.lower()), 1)
            if form < 0.7:
                reg = r.choice(R8)
                return Line("%s %s" % (op, reg), "%s %s" % (op.lower(), reg.lower()), 2)
            k, n, d = self.mem()
            size = r.choice(["BYTE", "WORD"])
            return Line("%s %s %s" % (op, size, k), "%s %s %s" % (op.lower(), size.lower(), n), 2 + d)
        if pick < 0.32:
            op = r.choice(UNARY)
            if r.random() < 0.5:
                reg = r.choice(R16 + R8)
                return Line("%s %s" % (op, reg), "%s %s" % (op.lower(), reg.lower()), 2)
            k, n, d = self.mem()
            size = r.choice(["BYTE", "WORD"])
            return Line("%s %s %s" % (op, size, k), "%s %s %s" % (op.lower(), size.lower(), n), 2 + d)
        if pick < 0.42:
            op = r.choice(SHIFTS)
            count = r.choice(["1", "CL"])
            if r.random() < 0.6:
                reg = r.choice(R16 + R8)
                return Line("%s %s,%s" % (op, reg, count), "%s %s, %s" % (op.lower(), reg.lower(), count.lower()), 2)
            k, n, d = self.mem()
            size = r.choice(["BYTE", "WORD"])
            return Line("%s %s %s,%s" % (op, size, k, count),
                        "%s %s %s, %s" % (op.lower(), size.lower(), n, count.lower()), 2 + d)
        if pick < 0.52:
            op = r.choice(["PUSH", "POP"])
            regs = R16 + ["ES", "SS", "DS"] + (["CS"] if op == "PUSH" else [])
            reg = r.choice(regs)
            return Line("%s %s" % (op, reg), "%s %s" % (op.lower(), reg.lower()), 1)
        if pick < 0.57:
            if r.random() < 0.5:
                port = r.randint(0, 0xFF)
                if r.random() < 0.5:
                    reg = r.choice(["AL", "AX"])
                    return Line("IN %s,%s" % (reg, khex(port)), "in %s, %s" % (reg.lower(), nhex(port)), 2)
                reg = r.choice(["AL", "AX"])
                return Line("OUT %s,%s" % (khex(port), reg), "out %s, %s" % (nhex(port), reg.lower()), 2)
            reg = r.choice(["AL", "AX"])
            if r.random() < 0.5:
                return Line("IN %s,DX" % reg, "in %s, dx" % reg.lower(), 1)
            return Line("OUT DX,%s" % reg, "out dx, %s" % reg.lower(), 1)
        if pick < 0.62:
            v = r.choice([0x10, 0x13, 0x16, 0x21, 0x1A, 0x2F, 0x33, 0x67])
            return Line("INT %s" % khex(v), "int %s" % nhex(v), 2)
        if pick < 0.66:
            if r.random() < 0.6:
                return Line("RET", "ret", 1)
            v = r.choice([2, 4, 6, 8, 0x0A])
            return Line("RET %s" % khex(v), "ret %s" % nhex(v), 3)
        if pick < 0.69:
            op = r.choice(["AAM", "AAD"])
            return Line(op, op.lower(), 2)
        if pick < 0.73:
            k, n, d = self.mem(allow_direct=r.random() < 0.2)
            reg = r.choice(R16)
            return Line("LDS %s,%s" % (reg, k), "lds %s, %s" % (reg.lower(), n), 2 + d)
        if pick < 0.76:
            op = r.choice(["CALLF", "JMPF"])
            seg, off = r.randint(0, 0xFFFF), r.randint(0, 0xFFFF)
            nop = "call" if op == "CALLF" else "jmp"
            return Line("%s %s:%s" % (op, khex(seg), khex(off)),
                        "%s %s:%s" % (nop, nhex(seg), nhex(off)), 5)
        if pick < 0.80:
            c = r.choice("abcxyzAZ09")
            op, reg = r.choice([("CMP", "AL"), ("MOV", "AL"), ("MOV", "DL"), ("SUB", "AL")])
            return Line("%s %s,'%s'" % (op, reg, c), "%s %s, '%s'" % (op.lower(), reg.lower(), c), 2)
        if pick < 0.84 and self.word_equates:
            name = r.choice(self.word_equates)
            reg = r.choice(R16)
            return Line("MOV %s,%s" % (reg, name), "mov %s, %s" % (reg.lower(), name), 3)
        if pick < 0.90:
            # a prefix on its own line, then the statement it modifies
            prefix = r.choice(["REP", "REPZ", "REPNZ"])
            op = r.choice(["MOVSB", "MOVSW", "STOSB", "STOSW", "CMPSB", "SCASW", "LODSB"])
            return [Line(prefix, prefix.lower(), 1), Line(op, op.lower(), 1)]
        if pick < 0.95:
            prefix = r.choice(["ES:", "CS:", "SS:", "DS:"])
            k, n, d = self.mem()
            reg = r.choice(R16[1:])  # not AX: NASM writes A1 for a direct address
            return [Line(prefix, prefix[:2].lower(), 1, "db 0x%X" % {"ES:": 0x26, "CS:": 0x2E, "SS:": 0x36, "DS:": 0x3E}[prefix]),
                    Line("MOV %s,%s" % (reg, k), "mov %s, %s" % (reg.lower(), n), 2 + d)]
        k, n, d = self.mem()
        reg = r.choice(R16)
        op = r.choice(["ADD", "OR", "AND", "SUB", "XOR"])
        return [Line("LOCK", "lock", 1), Line("%s %s,%s" % (op, k, reg), "%s %s, %s" % (op.lower(), n, reg.lower()), 2 + d)]

    def data_line(self):
        r = self.rnd
        pick = r.random()
        if pick < 0.45:
            items_k, items_n, count = [], [], 0
            while count < 6:
                if r.random() < 0.25:
                    text = "".join(r.choice("abcdefghijklmnopqrstuvwxyz ABC") for _ in range(r.randint(1, 4)))
                    items_k.append("'%s'" % text)
                    items_n.append("'%s'" % text)
                    count += len(text)
                elif r.random() < 0.1:
                    items_k.append("?")
                    items_n.append("0")
                    count += 1
                else:
                    v = r.randint(0, 0xFF)
                    items_k.append(khex(v))
                    items_n.append(nhex(v))
                    count += 1
                if r.random() < 0.35:
                    break
            line = Line("DB " + " ".join(items_k), "db " + ", ".join(items_n), count)
            line.label_kind = "S"
            return line
        if pick < 0.85:
            items_k, items_n, count = [], [], 0
            for _ in range(r.randint(1, 4)):
                if r.random() < 0.1:
                    c = r.choice("AZaz")
                    items_k.append("'%s'" % c)
                    items_n.append("'%s'" % c)
                elif r.random() < 0.15:
                    v = -r.randint(1, 0x7FFF)
                    items_k.append(khex(v))
                    items_n.append(nhex(v))
                else:
                    v = r.randint(0, 0xFFFF)
                    items_k.append(khex(v))
                    items_n.append(nhex(v))
                count += 2
            line = Line("DW " + " ".join(items_k), "dw " + ", ".join(items_n), count)
            line.label_kind = "W"
            return line
        if pick < 0.995:
            n = r.randint(1, 0x0C)
            line = Line("DS %s" % khex(n), "times %s db 0" % nhex(n), n)
            line.label_kind = "S"
            return line
        line = Line("DBE INC.BIN", 'incbin "INC.BIN"', 16, "file 'INC.BIN'")
        line.label_kind = "S"
        return line

    def new_name(self, kind):
        self.counters[kind] += 1
        return "%s%06d" % (kind, self.counters[kind])

    def add_equate(self):
        name = "K%06d" % (len(self.equates) + 1)
        value = self.rnd.randint(1, 0x7FFF) if self.rnd.random() < 0.5 else self.rnd.randint(1, 0x7F)
        self.equates.append((name, khex(value), nhex(value), value))
        self.word_equates.append(name)
        self.equate_values[name] = value
        return Line("%s EQU %s" % (name, khex(value)), None, 0)

    # ---- the plan ----
    def plan(self):
        r = self.rnd
        lines = self.lines
        # Two variables first, so the data references always have a label of each kind.
        for kind, (k, n, length) in (("W", ("DW 0", "dw 0", 2)), ("S", ("DB 0", "db 0", 1))):
            line = Line(k, n, length)
            line.label_kind = kind
            line.label = self.new_name(kind)
            lines.append(line)
        chains = []
        if self.variant == "chains":
            chain_count = max(1, self.total // 10000)
            chains = [[c, 0] for c in range(chain_count)]
            # Links spread evenly over the first 95% of the lines, chain by chain.
            chain_step = max(1, int(0.95 * self.total / (1000 * chain_count)))
        chain_names = []
        next_link_line = 5
        links_placed = 0
        while len(lines) < self.total:
            index = len(lines)
            if chains and index >= next_link_line and links_placed < 1000 * len(chains):
                chain = chains[links_placed % len(chains)]
                c, link = chain
                next_link_line += chain_step
                links_placed += 1
                name = "Q%03d%04d" % (c, link)
                if link == 999:
                    value = r.randint(1, 0x7FFF)
                    text_k, text_n = khex(value), nhex(value)
                else:
                    text_k = text_n = "Q%03d%04d" % (c, link + 1)
                self.equates.append((name, text_k, text_n, None))
                lines.append(Line("%s EQU %s" % (name, text_k), None, 0))
                chain[1] += 1
                if link == 0:
                    chain_names.append(name)
                continue
            pick = r.random()
            if pick < 0.02:
                lines.append(Line("", None, 0))
                continue
            if pick < 0.04:
                lines.append(Line(None, None, 0))
                lines[-1].comment = "; %s %s" % (r.choice(WORDS), r.choice(WORDS))
                continue
            if pick < 0.055:
                lines.append(self.add_equate())
                continue
            if chain_names and pick < 0.075:
                # A use of a chain's head: followed to its last link's number.
                name = r.choice(chain_names)
                reg = r.choice(R16)
                lines.append(Line("MOV %s,%s" % (reg, name), "mov %s, %s" % (reg.lower(), name), 3))
                continue
            if pick < 0.19:
                line = self.data_line()
            elif pick < 0.31:
                line = self.data_reference()
            elif pick < 0.40:
                mnemonic = r.choice(SHORT_JUMPS)
                line = Line(None, None, 2)
                line.jump = ("short", mnemonic)
            elif pick < 0.47:
                mnemonic = r.choice(["JMP", "CALL", "CALL"])
                line = Line(None, None, 3)
                line.jump = ("near", mnemonic)
            elif pick < 0.62:
                line = self.other_statement()
            else:
                line = self.two_operand()
            group = line if isinstance(line, list) else [line]
            for item in group:
                lines.append(item)
        del lines[self.total:]
        if chains and any(link < 1000 for _, link in chains):
            raise SystemExit("too few lines for the equate chains")
        # Labels on three lines in ten: data lines carry their kind, the others
        # a code label, now and then alone on its line. A statement after a
        # prefix line carries none, so the prefix stays next to it.
        prefixes = ("REP", "REPZ", "REPNZ", "LOCK", "ES:", "CS:", "SS:", "DS:")
        eligible = [i for i in range(2, len(lines))
                    if lines[i].k is not None and (lines[i].length > 0 or lines[i].k == "")
                    and lines[i - 1].k not in prefixes]
        wanted = min(len(eligible), int(0.3 * len(lines)) - 2)
        for i in sorted(r.sample(eligible, wanted)):
            line = lines[i]
            if line.label_kind is None:
                line.label_kind = "L"
            line.label = self.new_name(line.label_kind)
        for line in lines:
            line.style = r.randint(0, 9)
            line.lower = r.random() < 0.1
            if line.comment is None and line.k and r.random() < 0.15:
                line.comment = "; %s %s" % (r.choice(WORDS), r.choice(WORDS))

    def addresses(self):
        address = 0x100
        starts = []
        for line in self.lines:
            starts.append(address)
            address += line.length
        return starts

    def resolve_and_write(self, prefix):
        r = self.rnd
        lines = self.lines
        starts = self.addresses()
        labels = {"L": [], "W": [], "S": []}
        for i, line in enumerate(lines):
            if line.label and line.label_kind in labels:
                labels[line.label_kind].append(i)
        code_lines = labels["L"]
        code_names = [lines[i].label for i in code_lines]

        k_out = open(prefix + ".asm", "w")
        n_out = open(prefix + ".nasm.asm", "w")
        f_out = open(prefix + ".fasm.asm", "w")
        n_out.write("; the same program as %s.asm, in NASM syntax\nbits 16\norg 0x100\n" % prefix.split("/")[-1])
        f_out.write("; the same program as %s.asm, in FASM syntax\nuse16\norg 100h\n" % prefix.split("/")[-1])
        # The equates, in an order in which each is defined before it is used.
        for name, _, text_n, _ in reversed(self.equates):
            n_out.write("%s equ %s\n" % (name, text_n))
            f_out.write("%s = %s\n" % (name, text_n))

        for i, line in enumerate(lines):
            start = starts[i]
            window = start >> 16
            k = line.k
            n = line.n
            f = line.f
            if line.jump is not None:
                kind, mnemonic = line.jump
                target = None
                if kind == "short":
                    lo = bisect.bisect_left(code_lines, i - 8)
                    hi = bisect.bisect_right(code_lines, i + 8)
                    candidates = [j for j in code_lines[lo:hi]
                                  if -128 <= starts[j] - (start + 2) <= 127]
                    if candidates:
                        target = r.choice(candidates)
                        name = lines[target].label
                        k = "%s %s" % (mnemonic, name)
                        nasm_op = {"JMPS": "jmp short", "LOOPNZ": "loopnz", "LOOPZ": "loopz",
                                   "LOOP": "loop", "JCXZ": "jcxz"}.get(mnemonic, mnemonic.lower() + " short")
                        n = "%s %s" % (nasm_op, name)
                        if starts[target] >> 16 != window:
                            d = (starts[target] - (start + 2)) & 0xFF
                            f = "db 0x%X, 0x%X" % (SHORT_OPCODES[mnemonic], d)
                    else:
                        k, n = "MOV AL,BL", "mov al, bl"
                else:
                    lo = bisect.bisect_left(code_lines, i - 3000)
                    hi = bisect.bisect_right(code_lines, i + 3000)
                    if hi > lo:
                        target = code_lines[r.randrange(lo, hi)]
                        name = lines[target].label
                        k = "%s %s" % (mnemonic, name)
                        n = "%s %s" % ("jmp near" if mnemonic == "JMP" else "call", name)
                        if starts[target] >> 16 != window:
                            d = (starts[target] - (start + 3)) & 0xFFFF
                            f = "db 0x%X, 0x%X, 0x%X" % (0xE9 if mnemonic == "JMP" else 0xE8,
                                                          d & 0xFF, d >> 8)
                    else:
                        k, n = "MOV AX,1234", "mov ax, 0x1234"
            if line.refs:
                names = []
                for kind in line.refs:
                    if kind == "L":
                        names.append(code_names[r.randrange(len(code_names))] if code_names else lines[0].label)
                    else:
                        pool = labels[kind]
                        names.append(lines[pool[r.randrange(len(pool))]].label)
                k = k.format(*names)
                n = n.format(*names)
                if f is not None:
                    f = f.format(*names)
            if f is None:
                f = n

            # KESTRAL text: label style, indentation, case and comment vary.
            if k is None:
                k_text = ""
            elif line.lower and "'" not in k:
                k_text = k.lower()
            else:
                k_text = k
            label = line.label
            if label:
                if not k_text:
                    k_line = label + ":"
                elif line.style < 5:
                    k_line = "%s: %s" % (label, k_text)
                elif line.style < 7:
                    k_line = "%s\t%s" % (label, k_text)
                elif line.style < 8 and line.label_kind == "L":
                    k_line = "%s:%s" % (label, k_text)
                else:
                    k_line = "%-8s %s" % (label, k_text)
            elif k_text and " EQU " in k_text:
                k_line = k_text
            elif k_text:
                k_line = ("\t" if line.style < 6 else "        ") + k_text
            else:
                k_line = ""
            if line.comment:
                # Operand texts are never trimmed: a comment follows an operand
                # without a blank, and only a statement without operands may
                # have blanks before its semicolon.
                if k_line and (" " in k_text or " EQU " in k_text):
                    k_line += line.comment
                elif k_line:
                    k_line += "   " + line.comment
                else:
                    k_line = line.comment
            k_out.write(k_line + "\n")

            # NASM and FASM texts: equates were written first.
            if n is None and k and " EQU " in k:
                n_line = f_line = line.comment or ""
            else:
                body_n = n or ""
                body_f = f or ""
                if label:
                    body_n = "%s: %s" % (label, body_n)
                    body_f = "%s: %s" % (label, body_f)
                n_line = ("    " + body_n if not label and body_n else body_n)
                f_line = ("    " + body_f if not label and body_f else body_f)
                if line.comment:
                    n_line += "   " + line.comment
                    f_line += "   " + line.comment
            n_out.write(n_line + "\n")
            f_out.write(f_line + "\n")
            end = start + line.length
            if end >> 16 != window:
                f_out.write("org 0x%X\n" % (end & 0xFFFF))
        k_out.close()
        n_out.close()
        f_out.close()
        return starts[-1] + lines[-1].length - 0x100


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("lines", type=int)
    parser.add_argument("prefix")
    parser.add_argument("--variant", choices=["mix", "chains"], default="mix")
    parser.add_argument("--seed", type=int, default=8086)
    args = parser.parse_args()
    generator = Generator(args.lines, args.variant, args.seed)
    generator.plan()
    size = generator.resolve_and_write(args.prefix)
    labels = sum(1 for line in generator.lines if line.label)
    print("%s.asm: %d lines, %d labels, %d equates, %d bytes of code"
          % (args.prefix, len(generator.lines), labels, len(generator.equates), size))


if __name__ == "__main__":
    main()
