#!/usr/bin/env python3
"""Runs a command and records its peak memory beside the timing; without
hyperfine it also times the runs itself and writes the same JSON fields that
the report reads. The peak is the largest resident set that GNU time reports
(apt-get install time); without it, getrusage of the child, which also counts
this Python process's pages that the child had before it started the command
(about 10 MiB too much).

  measure.py --memory-only RESULT.json -- COMMAND...
  measure.py --runs N RESULT.json -- COMMAND...
"""

import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time


GNU_TIME = "/usr/bin/time"


def run(command):
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(command, stdout=null, stderr=null, check=False)
        return time.perf_counter() - start


def peak_kib(command):
    if os.access(GNU_TIME, os.X_OK):
        with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as null:
            subprocess.run([GNU_TIME, "-f", "%M", "-o", report.name] + command,
                           stdout=null, stderr=null, check=False)
            return int(report.read().split()[-1])
    run(command)
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss


def main():
    args = sys.argv[1:]
    split = args.index("--")
    options, command = args[:split], args[split + 1:]
    result = options[-1]
    if "--memory-only" in options:
        with open(result) as f:
            data = json.load(f)
    else:
        count = int(options[options.index("--runs") + 1])
        run(command)  # warm-up
        times = [run(command) for _ in range(count)]
        data = {"results": [{"command": " ".join(command), "median": statistics.median(times),
                             "times": times}]}
    data["results"][0]["peak_kib"] = peak_kib(command)
    with open(result, "w") as f:
        json.dump(data, f)


if __name__ == "__main__":
    main()
