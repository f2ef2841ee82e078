#!/usr/bin/env python3
"""Old against new: runs kestral over every program of tests/programs/,
examples/ and bench/ (generated at a small size), and over sources generated
from a fixed seed with errors on random lines, each in a fresh temporary
folder, and reduces what each run leaves (exit code, standard output, standard
error, every file of the folder: the .COM file, prn, the disk image, the make
rule) to one hash per case.

  compare.py record KESTRAL ROOT REFERENCE   writes the hashes of KESTRAL's runs
  compare.py check KESTRAL ROOT REFERENCE    compares KESTRAL's runs with them
  compare.py diff OLD NEW ROOT               runs both and shows what differs

REFERENCE (tests/compare/reference.txt) holds the hashes of the build before
the statements were kept as records, recorded again when warnings, hints and
the run-time cause came to standard error (no file and no console line changed
then but the help screen and the messages of JMPF [BX] and JMPF [0200]), and
when PUSH and POP of a byte register gave their own message after a label too.
A change that gives meaning to a source
refused today (a new spelling), or that changes what a program of tests/ or
bench/generate.py gives, changes the hashes of some cases: check what differs
with `diff` against a build of the previous main, then run `record` with the
new build to take the new hashes, and say so in the commit. A program added to
tests/programs/ since the reference was recorded is skipped until then.
"""

import hashlib
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SEED = 25
GENERATED = 400  # generated sources with errors on random lines
LINES = 80       # statements in each

R16 = ["AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI"]
R8 = ["AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH"]
SREG = ["ES", "CS", "SS", "DS"]
ALU = ["ADD", "OR", "ADC", "SBB", "AND", "SUB", "XOR", "CMP", "TEST", "MOV"]
SHORT = ["JZ", "JNZ", "JC", "JNC", "LOOP", "JCXZ", "JMPS", "JG", "JLE"]
ONE = ["NOP", "CLC", "STC", "CLD", "MOVSB", "LODSW", "HLT", "CBW", "PUSHF", "REP", "LOCK", "ES:"]
GROUP = ["NOT", "NEG", "MUL", "IMUL", "DIV", "IDIV", "INC", "DEC"]
SHIFT = ["ROL", "ROR", "RCL", "RCR", "SHL", "SAL", "SHR", "SAR"]


def number(rng):
    return rng.choice(["0", "1", "7F", "80", "FF", "100", "1234", "FFFF", "-1", "-80", "41",
                       "%X" % rng.randrange(0x10000), "%X" % rng.randrange(0x100)])


def memory(rng, names, size=""):
    base = rng.choice(["BX", "BP", "SI", "DI", "BX+SI", "BP+DI", "BX+DI", "BP+SI", ""])
    data = names["byte"] + names["word"]
    disp = rng.choice(["", "", number(rng),
                       "OFFSET(%s)" % rng.choice(data) if data else number(rng)])
    terms = [t for t in (base, disp) if t]
    if rng.random() < 0.3:
        terms.reverse()
    inner = "+".join(terms) or number(rng)
    return size + "[" + inner + "]"


def immediate(rng, names):
    return rng.choice([number(rng), number(rng), "'%s'" % rng.choice("AZ09$ "),
                       rng.choice(names["equ"] or ["0"]), "OFFSET(%s)%s" % (
                           rng.choice(names["byte"] + names["word"] + names["code"] or ["L0"]),
                           rng.choice(["", "", "+2", "-1"]))])


def two_operands(rng, names):
    """A pair of operands that one of the two-operand forms takes."""
    w, b = rng.choice(R16), rng.choice(R8)
    sized = lambda size: memory(rng, names, size + " ")
    pairs = [(w, rng.choice(R16)), (b, rng.choice(R8)), (w, memory(rng, names)),
             (b, memory(rng, names)), (memory(rng, names), w), (memory(rng, names), b),
             (w, sized("WORD")), (sized("BYTE"), b),
             (w, immediate(rng, names)), (b, number(rng)), (sized("WORD"), immediate(rng, names)),
             (sized("BYTE"), number(rng))]
    if names["word"]:
        pairs += [(w, rng.choice(names["word"])), (rng.choice(names["word"]), w)]
    if names["byte"]:
        pairs += [(b, rng.choice(names["byte"])), (rng.choice(names["byte"]), b)]
    return rng.choice(pairs)


def statement(rng, names):
    """One statement that assembles; names are those of the whole source."""
    pick = rng.randrange(16)
    code = names["code"]
    if pick < 4:
        return "%s %s,%s" % ((rng.choice(ALU),) + two_operands(rng, names))
    if pick == 4:
        return "MOV %s" % rng.choice(["%s,%s" % (rng.choice(SREG[:1] + SREG[2:]), rng.choice(R16)),
                                      "%s,%s" % (rng.choice(R16), rng.choice(SREG)),
                                      "%s,%s" % (memory(rng, names, "WORD "), rng.choice(SREG))])
    if pick == 5:
        return "%s %s" % (rng.choice(SHORT), rng.choice(code))
    if pick == 6:
        return "%s %s" % (rng.choice(["JMP", "CALL"]),
                          rng.choice([rng.choice(code), rng.choice(code), rng.choice(R16),
                                      memory(rng, names, "WORD ")]))
    if pick == 7:
        return rng.choice(ONE[:9])
    if pick == 8:
        return "%s %s" % (rng.choice(GROUP), rng.choice([rng.choice(R16), rng.choice(R8),
                                                         memory(rng, names, "WORD "),
                                                         memory(rng, names, "BYTE ")]))
    if pick == 9:
        return "%s %s,%s" % (rng.choice(SHIFT), rng.choice([rng.choice(R16), rng.choice(R8),
                                                            memory(rng, names, "WORD ")]),
                             rng.choice(["1", "CL"]))
    if pick == 10:
        return "%s %s" % (rng.choice(["PUSH", "POP"]), rng.choice(
            [rng.choice(R16), rng.choice(["ES", "SS", "DS"]), memory(rng, names)]
            + names["word"]))
    if pick == 11:
        return rng.choice(["DB %s" % " ".join(rng.choice([number(rng), "'Hi'", "?", "'A'"])
                                               for _ in range(rng.randrange(1, 4))),
                           "DW %s %s" % (number(rng), immediate(rng, names)),
                           "DS %s" % rng.choice(["3", "1", "10"])])
    if pick == 12:
        return rng.choice(["INT 21", "RET", "RETF", "RET 4", "AAM", "AAD 7", "IN AL,DX",
                           "OUT DX,AX", "IN AX,60", "OUT 43,AL", "INT 3", "REP", "LOCK", "ES:",
                           "XCHG %s,%s" % (rng.choice(R16), rng.choice(R16)),
                           "XCHG %s,%s" % (rng.choice(R8), memory(rng, names))])
    if pick == 13:
        return "%s %s,%s" % (rng.choice(["LEA", "LDS", "LES"]), rng.choice(R16),
                             rng.choice([memory(rng, names)] + names["word"]))
    if pick == 14:
        return rng.choice(["CALLF %s" % rng.choice(["0000:7C00", "F000:FFF0"]),
                           "JMPF %s" % rng.choice(["WORD [0200]", "WORD [0300]", "1234:5678"])]
                          + ["JMPF %s" % name for name in names["word"]])
    return "MOV %s,%s" % (rng.choice(R16 + R8), rng.choice(names["equ"] or ["0"]))


ERRORS = [
    "FOO AX,BX", "MOV AX,BX,CX", "MOV AX,", "MOV [BX+BP],AX", "MOV AX,[BX+SI+DI]",
    "MOV AX,[SI+1+2]", "MOV AX,[BX+]", "MOV AX,BX+", "MOV AX,NOWHERE1", "JMP NOWHERE2",
    "JZ FAR0", "DB 'open", "DB 1,2", "DW 'ab", "INC AX,BX", "SHL AX,2", "SHL [BX],1",
    "LDS AL,[BX]", "PUSH AL", "PUSH 12", "NOP AX", "REP MOVSB", "CALLF 1234", "JMPF [BX]",
    "CALL AL", "JMP BYTE [BX]", "MOV CS,[BX]", "XCHG AX,CL", "IN BX,DX", "OUT DX,BL",
    "MOV AX,OFFSET(NOTHING)", "MOV AX,OFFSET(X)*2", "DS OFFSET(X)", "MOV AX,[OFFSET(X]",
    "VERYLONGLABEL NOP", "X EQU 12345678901234567", "MOV AL,'ab'", "ADD 12,AX", "MOV ES,12",
    "TEST AX,ES", "MOV ZZ,AX", "MOV AX,X", "DBE NOFILE", "DWE NOFILE,", "ESC", "RET 1,2",
    "INT", "MOV WORD[BX],1", "MOV BYTE[SI+2],'A'", "AAM 1,2",
]


def generated_source(rng, index):
    labels = ["L%d" % n for n in range(rng.randrange(2, 10))]
    byte = ["B%d" % n for n in range(rng.randrange(0, 4))]
    word = ["W%d" % n for n in range(rng.randrange(0, 4))]
    equates = ["E%d" % n for n in range(rng.randrange(0, 4))]
    names = {"code": labels, "byte": byte, "word": word, "equ": equates}
    lines = [statement(rng, names) for _ in range(LINES)]
    # Every name is defined once somewhere, before or after its uses.
    code_lines = [at for at, line in enumerate(lines) if not line.startswith(("D", "E"))]
    for name, at in zip(labels, rng.sample(code_lines, len(labels))):
        lines[at] = name + rng.choice([": ", " ", ":", "\t"]) + lines[at]
    for name in byte:
        lines.insert(rng.randrange(len(lines) + 1),
                     "%s %s" % (name, rng.choice(["DB 1", "DB 'AB'", "DS 2", "DB ? 3"])))
    for name in word:
        lines.insert(rng.randrange(len(lines) + 1), "%s DW %s" % (name, number(rng)))
    for name in equates:
        lines.insert(rng.randrange(len(lines) + 1),
                     "%s EQU %s" % (name, rng.choice(["12", "1234", "7F", "-2", "FF", "AX"])))
    # Most sources get one or two faults on random lines; a few stay as they are.
    for _ in range(rng.choice([0, 1, 1, 1, 2])):
        at = rng.randrange(len(lines))
        if rng.random() < 0.5:
            lines[at] = rng.choice(ERRORS)
        else:
            lines.insert(at, rng.choice(ERRORS))
    if rng.random() < 0.1:
        lines.append("JZ L0")  # far from its label, perhaps too far
    spelled = []
    for line in lines:
        if rng.random() < 0.15:
            line = line.lower()
        if rng.random() < 0.15:
            line += rng.choice([" ; a note", "; 'quoted' note", ";"])
        spelled.append(line if re.match(r"[LBWE][0-9]+[: \t]", line) else rng.choice(["", "\t", "  "]) + line)
    if rng.random() < 0.1:
        spelled.insert(rng.randrange(len(spelled)), "-")
    ending = "\r\n" if index % 7 == 3 else "\n"
    text = ending.join(spelled) + ending
    if index % 11 == 5:
        text += "\x1a"
    return text


def cases(root, work):
    """(name, folder, argv) for every case, each folder laid out in `work`."""
    programs = os.path.join(root, "tests", "programs")
    for entry in sorted(os.listdir(programs)):
        if not entry.endswith(".asm"):
            continue
        name = entry[:-4]
        folder = os.path.join(work, "programs-" + name)
        os.makedirs(folder)
        shutil.copy(os.path.join(programs, entry), folder)
        files = os.path.join(programs, name + ".files")
        if os.path.isdir(files):
            shutil.copytree(files, folder, dirs_exist_ok=True)
        with open(os.path.join(programs, entry), "rb") as source:
            first = source.readline().decode("latin-1").rstrip("\r\n")
        argv = first[len("; kestral "):].split() if first.startswith("; kestral ") else [entry]
        yield "programs/" + name, folder, argv
    examples = os.path.join(root, "examples")
    for entry in sorted(os.listdir(examples)):
        if not entry.endswith(".asm"):
            continue
        for option in ([], ["P"]):
            folder = os.path.join(work, "examples-%s%s" % (entry, "".join(option)))
            os.makedirs(folder)
            shutil.copy(os.path.join(examples, entry), folder)
            yield "examples/%s %s" % (entry, " ".join(option)), folder, [entry] + option
    for variant, lines in (("mix", 3000), ("chains", 3000)):
        for option in ([], ["P"]):
            folder = os.path.join(work, "bench-%s%s" % (variant, "".join(option)))
            os.makedirs(folder)
            subprocess.run([sys.executable, os.path.join(root, "bench", "generate.py"),
                            str(lines), os.path.join(folder, "B"), "--variant", variant,
                            "--seed", "1"], check=True, stdout=subprocess.DEVNULL)
            for extra in ("B.nasm.asm", "B.fasm.asm"):
                os.remove(os.path.join(folder, extra))
            with open(os.path.join(folder, "INC.BIN"), "wb") as include:
                include.write(b"KESTRAL-BENCH-16")  # the 16 bytes that the DBE lines take
            yield "bench/%s %s" % (variant, " ".join(option)), folder, ["B.asm"] + option
    rng = random.Random(SEED)
    for index in range(GENERATED):
        text = generated_source(rng, index)
        folder = os.path.join(work, "generated-%03d" % index)
        os.makedirs(folder)
        with open(os.path.join(folder, "G.ASM"), "wb") as source:
            source.write(text.encode("latin-1"))
        option = ["G", "G P", "-MD G.D G", "-Xgnu G"][index % 4].split()
        if index % 10 == 9:  # into the boot sector of a formatted image
            shutil.copy(os.path.join(programs, "boot_listing.files", "a.img"), folder)
            option = ["G", "PB:A"]
        yield "generated/%03d" % index, folder, option


def run(kestral, folder, argv):
    """What one run leaves, as a list of named parts."""
    done = subprocess.run([kestral] + argv, cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)
    parts = [("exit", str(done.returncode).encode()), ("stdout", done.stdout),
             ("stderr", done.stderr)]
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        if os.path.isfile(path):
            with open(path, "rb") as file:
                parts.append(("file " + entry, file.read()))
    return parts


def digest(parts):
    hash = hashlib.sha256()
    for name, data in parts:
        hash.update(b"%s %d\n" % (name.encode(), len(data)))
        hash.update(data)
    return hash.hexdigest()[:24]


def each_run(kestral, root):
    with tempfile.TemporaryDirectory() as work:
        for name, folder, argv in cases(root, work):
            backup = folder + ".before"
            shutil.copytree(folder, backup)
            yield name, folder, argv, backup


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode in ("record", "check") and len(sys.argv) == 5:
        kestral, root, reference = os.path.abspath(sys.argv[2]), sys.argv[3], sys.argv[4]
        results = [(name, digest(run(kestral, folder, argv)))
                   for name, folder, argv, _ in each_run(kestral, root)]
        if mode == "record":
            with open(reference, "w") as out:
                out.write("".join("%s %s\n" % (value, name) for name, value in results))
            print("%d cases recorded" % len(results))
            return 0
        with open(reference) as file:
            expected = {line[25:].rstrip("\n"): line[:24] for line in file if line.strip()}
        failed = skipped = 0
        for name, value in results:
            if name not in expected:
                skipped += 1  # a program added since: its own golden checks it
                print("SKIP %s: not in the reference" % name)
            elif expected[name] != value:
                failed += 1
                print("FAIL %s: %s, expected %s" % (name, value, expected[name]))
        missing = set(expected) - {name for name, _ in results}
        for name in sorted(missing):
            failed += 1
            print("FAIL %s: in the reference but no longer a case" % name)
        print("%d passed, %d failed, %d skipped" % (len(results) - failed - skipped + len(missing),
                                                   failed, skipped))
        return 1 if failed else 0
    if mode == "diff" and len(sys.argv) == 5:
        old, new, root = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]), sys.argv[4]
        failed = 0
        count = 0
        for name, folder, argv, backup in each_run(new, root):
            count += 1
            new_parts = run(new, folder, argv)
            old_parts = run(old, backup, argv)
            if new_parts != old_parts:
                failed += 1
                print("DIFFERS %s (%s)" % (name, " ".join(argv)))
                for (a_name, a), (b_name, b) in zip(old_parts, new_parts):
                    if (a_name, a) != (b_name, b):
                        print("  old %s: %r" % (a_name, a[-300:]))
                        print("  new %s: %r" % (b_name, b[-300:]))
                if len(old_parts) != len(new_parts):
                    print("  old files %s, new files %s" % ([n for n, _ in old_parts],
                                                            [n for n, _ in new_parts]))
        print("%d passed, %d failed" % (count - failed, failed))
        return 1 if failed else 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())
