#!/usr/bin/env python3
"""Draws the benchmark's times against the source lines, both axes logarithmic,
one line for each assembler and one for the three-reads floor (the per-tool
medians of the mix, every run held to one processor), into a PNG file; a
program that kestral refused has a note where its point would be. Needs
matplotlib (Debian: apt-get install python3-matplotlib, for /usr/bin/python3).

  plot.py RESULTS_DIR "20000 100000 1000000" PICTURE.png
"""

import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FuncFormatter, NullFormatter  # noqa: E402

from report import load  # noqa: E402

LINES = [  # tool, label, colour, marker
    ("kestral", "KESTRAL", "tab:red", "o"),
    ("fasm", "FASM", "tab:blue", "s"),
    ("yasm", "YASM", "tab:green", "^"),
    ("nasm", "NASM", "tab:purple", "v"),
    ("floor", "three reads (floor)", "dimgray", "D"),
]


def seconds_text(value, precise=False):
    """A tick's label, or with precise=True a point's figure."""
    if value >= 1:
        return "%.2f s" % value if precise else "%g s" % value
    if precise and value < 0.01:
        return "%.1f ms" % (value * 1000)
    return "%.0f ms" % (value * 1000)


def main():
    folder, sizes, picture = sys.argv[1], [int(s) for s in sys.argv[2].split()], sys.argv[3]
    subtitle = ""
    run_path = os.path.join(folder, "run.json")
    if os.path.exists(run_path):
        with open(run_path) as f:
            run = json.load(f)
        held = "every run held to one processor" if run["cpu"] != "none" else "runs not held to one processor"
        subtitle = "\n%s, KESTRAL at %s" % (held, run["commit"])

    figure, axes = plt.subplots(figsize=(7.2, 5.0), dpi=110)
    for tool, label, colour, marker in LINES:
        points = [(lines, load(folder, "mix-%d.%s" % (lines, tool))) for lines in sizes]
        points = [(lines, measured[0]) for lines, measured in points if measured]
        if not points:
            continue
        xs, ys = zip(*points)
        dashes = "--" if tool == "floor" else "-"
        axes.plot(xs, ys, dashes, color=colour, marker=marker, label=label, linewidth=2)
        axes.annotate(seconds_text(ys[-1], precise=True), (xs[-1], ys[-1]), textcoords="offset points",
                      xytext=(8, -4), fontsize=8, color=colour)
    refused = [lines for lines in sizes
               if os.path.exists(os.path.join(folder, "mix-%d.refused" % lines))]
    if refused:  # a program kestral refuses is not timed: say so where its point would be
        axes.annotate("KESTRAL refuses %s lines\n(a .COM program ends at FFFF)"
                      % " and ".join("{:,}".format(lines) for lines in refused),
                      (refused[0], 0.02), xycoords=("data", "axes fraction"),
                      fontsize=8, color="tab:red")
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xticks(sizes)
    axes.xaxis.set_major_formatter(FuncFormatter(lambda v, _: "{:,.0f}".format(v)))
    axes.xaxis.set_minor_formatter(NullFormatter())
    axes.yaxis.set_major_formatter(FuncFormatter(lambda v, _: seconds_text(v)))
    axes.set_xlim(min(sizes) / 1.3, max(sizes) * 2.2)
    axes.set_xlabel("source lines (the mix)")
    axes.set_ylabel("wall time, median")
    axes.set_title("Time to assemble" + subtitle, fontsize=11)
    axes.grid(True, which="major", alpha=0.35)
    axes.grid(True, which="minor", alpha=0.12)
    axes.legend(loc="upper left", fontsize=9)
    figure.tight_layout()
    figure.savefig(picture)


if __name__ == "__main__":
    main()
