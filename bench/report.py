#!/usr/bin/env python3
"""Prints the benchmark's table from the results folder and checks the targets:
at 1,000,000 lines KESTRAL's processor time is at most 2.5 times the
three-reads floor's and at most 0.2 of FASM's (the mix and the equate chains,
where the tool ran them); at 20,000 lines its wall time is at most 0.35 of
FASM's; from 100,000 to 1,000,000 lines its time grows at most 10.5 times; its
peak memory is at most 40 MiB at 1,000,000 lines and 8 MiB at 20,000; its .COM
files are NASM's byte for byte. A program that kestral refuses (run_bench.sh
writes its message to PROGRAM.refused) leaves every check that needs its time
not measurable, which counts as missed. The times of the checks are the
side-by-side medians where side_by_side.py measured them. Every time is of a
run held to one processor (run_bench.sh's taskset); beside the wall time the
table gives the processor time, user plus system.

  report.py RESULTS_DIR "20000 100000 1000000"
"""

import json
import os
import sys

TOOLS = ["kestral", "floor", "nasm", "yasm", "fasm"]


def load(folder, name):
    """(median wall s, peak MiB, processor s) of one measurement, or None."""
    path = os.path.join(folder, name + ".json")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        result = json.load(f)["results"][0]
    return result["median"], result.get("peak_kib", 0) / 1024.0, result.get("cpu", 0.0)


def main():
    folder, sizes = sys.argv[1], [int(s) for s in sys.argv[2].split()]
    run_path = os.path.join(folder, "run.json")
    if os.path.exists(run_path):
        with open(run_path) as f:
            run = json.load(f)
        where = ("processor %s" % run["cpu"]) if run["cpu"] != "none" else "no processor held"
        print("\nkestral at %s, every run on %s" % (run["commit"], where))
    print()
    print("%-16s %-8s %10s %10s %14s %10s %14s" % ("program", "tool", "median s", "cpu s",
                                                   "lines/s", "peak MiB", "kestral/tool"))
    results = {}
    for variant in ("mix", "chains"):
        for lines in sizes:
            program = "%s-%d" % (variant, lines)
            own = load(folder, program + ".kestral")
            for tool in TOOLS:
                measured = load(folder, "%s.%s" % (program, tool))
                if measured is None:
                    continue
                results[(program, tool)] = measured
                seconds, peak, cpu = measured
                ratio = "%.3f" % (own[0] / seconds) if own and tool != "kestral" else ""
                print("%-16s %-8s %10.4f %10.4f %14s %10.1f %14s" % (
                    program, tool, seconds, cpu, "{:,.0f}".format(lines / seconds), peak, ratio))
    terminal = load(folder, "counter.terminal")
    redirected = load(folder, "counter.redirected")
    if terminal and redirected:
        print("\nconsole counter: %.4f s on a terminal, %.4f s redirected (through script(1))"
              % (terminal[0], redirected[0]))

    checks = []
    big, small = max(sizes), 100000
    def get(program, tool):
        return results.get((program, tool))

    # The targets compare medians of the side-by-side runs when there are some.
    side_path = os.path.join(folder, "side_by_side.json")
    if os.path.exists(side_path):
        with open(side_path) as f:
            side = json.load(f)
        print("\nside by side, %d alternated rounds (median s, wall and processor):"
              % side["rounds"])
        cpu = side.get("cpu_medians", {})
        for name, seconds in side["medians"].items():
            print("  %-26s %8.4f %8.4f" % (name, seconds, cpu.get(name, 0.0)))
        for name, seconds in side["medians"].items():
            tool, program = name.split("-", 1)
            measured = results.get((program, tool))
            results[(program, tool)] = (seconds, measured[1] if measured else 0.0,
                                        cpu.get(name, 0.0))
    refused = {}
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(".refused"):
            with open(os.path.join(folder, entry)) as f:
                refused[entry[:-8]] = f.read().strip()
    if refused:
        print()
    for program, message in refused.items():
        print("kestral refuses %s, not timed: %s" % (program, message))

    def why_not(*programs):
        """The reason a check cannot be taken: the first of its programs refused."""
        return next((program for program in programs if program in refused), None)

    for variant in ("mix", "chains"):
        program = "%s-%d" % (variant, big)
        own = get(program, "kestral")
        if not own and not why_not(program):
            continue
        for tool, limit in (("floor", 2.5), ("fasm", 0.2)):
            other = get(program, tool)
            if other and other[2] > 0:
                checks.append(("kestral/%s processor at %d lines, %s" % (tool, big, variant),
                               own and own[2] / other[2], limit, program))
        checks.append(("kestral peak MiB at %d lines, %s" % (big, variant), own and own[1], 40.0,
                       program))
    least = min(sizes)
    if least < big:
        program = "mix-%d" % least
        own, fasm = get(program, "kestral"), get(program, "fasm")
        if fasm and (own or why_not(program)):
            checks.append(("kestral/fasm wall at %d lines" % least, own and own[0] / fasm[0],
                           0.35, program))
        if own or why_not(program):
            checks.append(("kestral peak MiB at %d lines" % least, own and own[1], 8.0, program))
    if big >= 10 * small:
        for variant in ("mix", "chains"):
            names = ("%s-%d" % (variant, small), "%s-%d" % (variant, big))
            a, b = get(names[0], "kestral"), get(names[1], "kestral")
            if (a and b) or why_not(*names):
                growth = a and b and b[0] / a[0]
                checks.append(("growth %s %d -> %d" % (variant, small, big), growth,
                               10.5 * big / (10 * small), why_not(*names)))
    failed = 0
    print()
    for name, value, limit, program in checks:
        if value is None:
            failed += 1
            print("%-48s %8s  (target at most %g)  NOT MEASURABLE: kestral refuses %s"
                  % (name, "-", limit, why_not(program) or program))
            continue
        ok = value <= limit
        failed += not ok
        print("%-48s %8.3f  (target at most %g)  %s" % (name, value, limit, "met" if ok else "MISSED"))
    for entry in sorted(os.listdir(folder)):
        if entry.endswith(".same"):
            with open(os.path.join(folder, entry)) as f:
                same = f.read().strip()
            failed += same != "identical"
            print("%-48s %s" % (entry[:-5] + ".COM vs NASM", same))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
