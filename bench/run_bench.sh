#!/usr/bin/env bash
# The speed benchmark: generates the same program in KESTRAL's dialect, in NASM
# syntax (read by NASM and YASM) and in FASM syntax at 20,000, 100,000 and
# 1,000,000 lines, assembles each several times with every assembler, measures
# the floor (reading the file three times line by line), checks that KESTRAL's
# .COM files are byte for byte NASM's, and prints medians, processor time
# (user+sys), lines per second, peak memory, the ratios and the targets. Every
# run is held to one processor (taskset -c N), the same for every tool. At the
# end it draws the times against the source lines into bench/speed.png. A
# program that kestral refuses (a .COM program ends at FFFF, so the mix passes
# what one holds at about 23,000 lines) is not timed: its message goes to the
# report, the checks that need it are not measurable, and the script exits
# with 1. See bench/README.md.
#
#   bench/run_bench.sh [KESTRAL_BINARY]
#
# Without a binary it builds a Release kestral in build-bench. Settings come
# from the environment: BENCH_DIR (where programs and results go, default
# /tmp/kestral-bench), RUNS (runs per measurement, default 5), SLOW_RUNS (for
# NASM and YASM at 1,000,000 lines, default 3), SIDE_ROUNDS (rounds of the
# side-by-side runs, default 10), SIZES (default
# "20000 100000 1000000"), FRESH=1 (generate the programs again), BENCH_CPU
# (the processor every run is held to, default the last one this script may
# use; "none" leaves the runs free), PICTURE (default bench/speed.png).
#
# Tools, from Debian: apt-get install nasm yasm fasm hyperfine time g++
# python3 python3-matplotlib. A missing assembler is skipped with a message;
# without hyperfine the runs are timed by bench/measure.py alone; without
# matplotlib (tried in /usr/bin/python3, then python3) the picture is skipped.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
bench_dir=${BENCH_DIR:-/tmp/kestral-bench}
runs=${RUNS:-5}
slow_runs=${SLOW_RUNS:-3}
side_rounds=${SIDE_ROUNDS:-10}
sizes=${SIZES:-"20000 100000 1000000"}
picture=${PICTURE:-$repo/bench/speed.png}
mkdir -p "$bench_dir/results"
rm -f "$bench_dir"/results/*   # a run reports only what it measured

if [ $# -ge 1 ]; then
  kestral=$(realpath "$1")
else
  echo "== building kestral (Release) in $repo/build-bench"
  cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$repo/build-bench" --target kestral -j 4 > /dev/null
  kestral=$repo/build-bench/kestral
fi

have() { command -v "$1" > /dev/null 2>&1; }
tools=(kestral floor)
for tool in nasm yasm fasm; do
  if have "$tool"; then tools+=("$tool"); else
    echo "-- $tool not found, skipped (apt-get install $tool)"; fi
done
have hyperfine || echo "-- hyperfine not found, runs timed by measure.py (apt-get install hyperfine)"

# One processor for every run: the measuring tools are started under taskset
# and their children, the timed commands, inherit it.
cpu=${BENCH_CPU:-$(python3 -c 'import os; print(max(os.sched_getaffinity(0)))')}
pin=()
if [ "$cpu" = none ]; then
  echo "-- BENCH_CPU=none: the runs are not held to one processor"
elif have taskset; then
  pin=(taskset -c "$cpu")
  echo "== every run on processor $cpu (taskset -c $cpu)"
else
  echo "-- taskset not found, the runs are not held to one processor (apt-get install util-linux)"; cpu=none
fi
commit=$(git -C "$repo" describe --always --dirty 2>/dev/null || echo unknown)
echo "== kestral: $kestral (repository at $commit)"
printf '{"cpu": "%s", "commit": "%s"}\n' "$cpu" "$commit" > "$bench_dir/results/run.json"

echo "== building the floor program"
"${CXX:-c++}" -O2 -std=c++17 -o "$bench_dir/three_reads" "$repo/bench/three_reads.cc"

cd "$bench_dir"
printf 'KESTRAL-BENCH-16' > INC.BIN   # the 16 bytes that the DBE lines include

programs=()
for lines in $sizes; do
  programs+=("mix-$lines")
  [ "$lines" -ge 100000 ] && programs+=("chains-$lines")
done
for program in "${programs[@]}"; do
  variant=${program%-*}; lines=${program#*-}
  if [ "${FRESH:-0}" = 1 ] || [ ! -f "$program.fasm.asm" ]; then
    python3 "$repo/bench/generate.py" "$lines" "$program" --variant "$variant"
  fi
done

# measure NAME RUNS COMMAND...: median time (hyperfine) and peak memory.
measure() {
  local name=$1 count=$2; shift 2
  if have hyperfine; then
    "${pin[@]}" hyperfine -N --style none --warmup 1 --runs "$count" \
      --export-json "results/$name.json" "$(printf '%q ' "$@")" > /dev/null
    "${pin[@]}" python3 "$repo/bench/measure.py" --memory-only "results/$name.json" -- "$@"
  else
    "${pin[@]}" python3 "$repo/bench/measure.py" --runs "$count" "results/$name.json" -- "$@"
  fi
}

# assembles PROGRAM: whether kestral takes it, as the measured runs would.
assembles() { [ ! -f "results/$1.refused" ]; }

status=0
for program in "${programs[@]}"; do
  variant=${program%-*}; lines=${program#*-}
  echo "== $program"
  rm -f "$program.COM"
  # One run first: a program kestral refuses (a .COM program ends at FFFF) is
  # not timed, and its message goes to the report instead.
  if ! "$kestral" "$program.asm" > "results/$program.console" 2>&1; then
    { grep -B1 '^Error in line' "results/$program.console" || tail -2 "results/$program.console"; } |
      tr '\n' ' ' | sed 's/ *Error in line \([0-9]*\): *$/ (line \1)/; s/ *$//' > "results/$program.refused"
    echo "!! kestral refuses $program, not timed: $(cat "results/$program.refused")"; status=1
  fi
  for tool in "${tools[@]}"; do
    count=$runs
    # short runs are cheap and noisy: more of them, so the growth check is steady
    [ "$lines" -le 100000 ] && [ "$count" -lt 10 ] && count=10
    [ "$lines" -le 20000 ] && [ "$count" -lt 30 ] && count=30
    [ "$lines" -ge 1000000 ] && { [ "$tool" = nasm ] || [ "$tool" = yasm ]; } && count=$slow_runs
    # the chains variant is for KESTRAL's own growth; the others run the mix
    [ "$variant" = chains ] && [ "$tool" != kestral ] && [ "$tool" != floor ] && continue
    if [ "$tool" = kestral ] && ! assembles "$program"; then continue; fi
    case $tool in
      kestral) measure "$program.kestral" "$count" "$kestral" "$program.asm" ;;
      floor)   measure "$program.floor" "$count" "$bench_dir/three_reads" "$program.asm" ;;
      nasm)    measure "$program.nasm" "$count" nasm -w-all -f bin -o "$program.nasm.com" "$program.nasm.asm" ;;
      yasm)    measure "$program.yasm" "$count" yasm -w -f bin -o "$program.yasm.com" "$program.nasm.asm" ;;
      fasm)    measure "$program.fasm" "$count" fasm -m 1048576 "$program.fasm.asm" "$program.fasm.com" ;;
    esac
  done
  if ! assembles "$program"; then
    :
  elif [ ! -f "$program.COM" ]; then
    echo "!! kestral wrote no $program.COM:"; "$kestral" "$program.asm" | tail -4; status=1
  elif [ -f "$program.nasm.com" ]; then
    if cmp -s "$program.COM" "$program.nasm.com"; then
      echo "   $program.COM is byte for byte NASM's ($(stat -c %s "$program.COM") bytes)"
      echo identical > "results/$program.same"
    else
      echo "!! $program.COM differs from NASM's: $(cmp "$program.COM" "$program.nasm.com" 2>&1 | head -1)"
      echo different > "results/$program.same"; status=1
    fi
  fi
  for other in yasm fasm; do
    [ -f "$program.$other.com" ] || continue
    if cmp -s "$program.$other.com" "$program.nasm.com"; then
      echo "   $other's output is NASM's too"
    else
      echo "   $other's output differs from NASM's ($(cmp -l "$program.$other.com" "$program.nasm.com" 2>/dev/null | wc -l) bytes, sizes $(stat -c %s "$program.$other.com") and $(stat -c %s "$program.nasm.com"))"
    fi
  done
done

# Side by side: the programs the targets compare, run in alternation, so that
# the ratios do not depend on when in the run each tool had the machine.
largest=$(echo $sizes | tr ' ' '\n' | sort -n | tail -1)
if [ "$largest" -ge 1000000 ]; then
  echo "== side by side, $side_rounds rounds (mix-$largest with kestral, the floor and FASM, chains-$largest with kestral and the floor; kestral at 100,000 lines; kestral, the floor and FASM at 20,000; kestral only where it takes the program)"
  pairs=("floor-mix-$largest" "$(printf '%q ' "$bench_dir/three_reads" "mix-$largest.asm")")
  for program in "mix-$largest" "chains-$largest" mix-100000 chains-100000 mix-20000; do
    if [ -f "$program.asm" ] && assembles "$program"; then
      pairs+=("kestral-$program" "$(printf '%q ' "$kestral" "$program.asm")")
    fi
  done
  [ -f "chains-$largest.asm" ] && pairs+=("floor-chains-$largest" "$(printf '%q ' "$bench_dir/three_reads" "chains-$largest.asm")")
  [ -f mix-20000.asm ] && pairs+=("floor-mix-20000" "$(printf '%q ' "$bench_dir/three_reads" mix-20000.asm)")
  have fasm && pairs+=("fasm-mix-$largest" "$(printf '%q ' fasm -m 1048576 "mix-$largest.fasm.asm" "mix-$largest.fasm.com")")
  have fasm && [ -f mix-20000.fasm.asm ] && pairs+=("fasm-mix-20000" "$(printf '%q ' fasm -m 1048576 mix-20000.fasm.asm mix-20000.fasm.com)")
  "${pin[@]}" python3 "$repo/bench/side_by_side.py" "$side_rounds" results/side_by_side.json "${pairs[@]}"
fi

# The console counter: the largest program that kestral takes, with its output
# on a terminal (through script(1)) against the same with the output redirected.
counted=
for lines in $(echo $sizes | tr ' ' '\n' | sort -n); do
  if assembles "mix-$lines"; then counted=mix-$lines; fi
done
if [ -z "$counted" ]; then
  echo "-- kestral takes no program of the mix, console counter not measured"
elif have script && have hyperfine; then
  echo "== console counter ($counted, on a terminal and redirected)"
  measure "counter.terminal" "$runs" script -qfec "$kestral $counted.asm" /dev/null
  measure "counter.redirected" "$runs" script -qfec "$kestral $counted.asm > /dev/null" /dev/null
else
  echo "-- script(1) or hyperfine not found, console counter not measured"
fi

python3 "$repo/bench/report.py" "$bench_dir/results" "$sizes" || status=1

# The picture needs matplotlib (apt-get install python3-matplotlib), which
# Debian's python3 has where a python3 earlier on PATH may not.
plotter=
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import matplotlib' > /dev/null 2>&1; then plotter=$candidate; break; fi
done
if [ -n "$plotter" ]; then
  "$plotter" "$repo/bench/plot.py" "$bench_dir/results" "$sizes" "$picture" && echo "== picture: $picture"
else
  echo "-- matplotlib not found (apt-get install python3-matplotlib): picture skipped"
fi
echo "== the whole run took $SECONDS s"
exit $status
