#!/usr/bin/env python3
"""Times several commands side by side: each round runs every command once,
starting each round with the next command of the list, so that a machine
whose load changes during the run slows them all alike. Writes the times, the
median of each and the median of its processor time (user+system) to
RESULT.json, which report.py takes for the ratios and the growth checks.
run_bench.sh starts it under taskset, so every command has the same one
processor.

  side_by_side.py ROUNDS RESULT.json NAME 'COMMAND ARGS' [NAME 'COMMAND ARGS' ...]
"""

import json
import shlex
import statistics
import sys

from measure import run


def main():
    rounds, result = int(sys.argv[1]), sys.argv[2]
    pairs = sys.argv[3:]
    names = pairs[0::2]
    commands = [shlex.split(text) for text in pairs[1::2]]
    times = {name: [] for name in names}
    cpu = {name: [] for name in names}
    for command in commands:
        run(command)  # warm-up: the file in the page cache, the binary loaded
    for r in range(rounds):
        for i in range(len(names)):
            k = (r + i) % len(names)
            wall, processor, _ = run(commands[k])
            times[names[k]].append(wall)
            cpu[names[k]].append(processor)
    medians = {name: statistics.median(values) for name, values in times.items()}
    cpu_medians = {name: statistics.median(values) for name, values in cpu.items()}
    with open(result, "w") as f:
        json.dump({"rounds": rounds, "medians": medians, "cpu_medians": cpu_medians,
                   "times": times, "cpu": cpu}, f)


if __name__ == "__main__":
    main()
