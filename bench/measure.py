#!/usr/bin/env python3
"""Runs a command and records its peak memory and processor time beside the
timing; without hyperfine it also times the runs itself and writes the same
JSON fields that the report reads.

The processor time is user plus system time: hyperfine's means where hyperfine
timed the runs, else the median of the runs timed here. The peak is the
largest resident set that GNU time reports (apt-get install time); without it,
the child's own usage, which also counts the pages of this Python process that
the child had before it started the command (about 10 MiB too much).

The command runs on the processors this script may use: run_bench.sh starts
it under taskset, so that the command is held to the same one processor.

  measure.py --memory-only RESULT.json -- COMMAND...
  measure.py --runs N RESULT.json -- COMMAND...
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


GNU_TIME = "/usr/bin/time"


def run(command):
    """One run: (wall seconds, user+system seconds, peak KiB)."""
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=null, stderr=null)
        _, _, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        child.returncode = 0  # reaped here; keep Popen from waiting again
        return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def peak_kib(command):
    if os.access(GNU_TIME, os.X_OK):
        with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as null:
            subprocess.run([GNU_TIME, "-f", "%M", "-o", report.name] + command,
                           stdout=null, stderr=null, check=False)
            return int(report.read().split()[-1])
    return run(command)[2]


def main():
    args = sys.argv[1:]
    split = args.index("--")
    options, command = args[:split], args[split + 1:]
    result = options[-1]
    if "--memory-only" in options:
        with open(result) as f:
            data = json.load(f)
        entry = data["results"][0]
        entry["cpu"] = entry["user"] + entry["system"]
        entry["peak_kib"] = peak_kib(command)
    else:
        count = int(options[options.index("--runs") + 1])
        run(command)  # warm-up
        runs = [run(command) for _ in range(count)]
        data = {"results": [{"command": " ".join(command),
                             "median": statistics.median(r[0] for r in runs),
                             "cpu": statistics.median(r[1] for r in runs),
                             "times": [r[0] for r in runs],
                             "peak_kib": peak_kib(command)}]}
    with open(result, "w") as f:
        json.dump(data, f)


if __name__ == "__main__":
    main()
