#!/usr/bin/env python3
"""Times several commands side by side: each round runs every command once,
starting each round with the next command of the list, so that a machine
whose load changes during the run slows them all alike. Writes the times and
the median of each to RESULT.json, which report.py takes for the ratios and
the growth checks.

  side_by_side.py ROUNDS RESULT.json NAME 'COMMAND ARGS' [NAME 'COMMAND ARGS' ...]
"""

import json
import os
import shlex
import statistics
import subprocess
import sys
import time


def run(command):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(command, stdout=null, stderr=null, check=False)
        return time.perf_counter() - start


def main():
    rounds, result = int(sys.argv[1]), sys.argv[2]
    pairs = sys.argv[3:]
    names = pairs[0::2]
    commands = [shlex.split(text) for text in pairs[1::2]]
    times = {name: [] for name in names}
    for command in commands:
        run(command)  # warm-up: the file in the page cache, the binary loaded
    for r in range(rounds):
        for i in range(len(names)):
            k = (r + i) % len(names)
            times[names[k]].append(run(commands[k]))
    medians = {name: statistics.median(values) for name, values in times.items()}
    with open(result, "w") as f:
        json.dump({"rounds": rounds, "medians": medians, "times": times}, f)


if __name__ == "__main__":
    main()
