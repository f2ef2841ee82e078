#!/usr/bin/env bash
# How fast kestral --run executes 8086 code, beside unicorn (a JIT; Debian's
# libunicorn-dev) on the same program: bench/mandel.asm, the Mandelbrot set
# computed 64 times over in fixed point. Both run on one processor (taskset
# -c 0); the time is the best wall time of three runs, of the whole kestral
# command (the assembly included) and of unicorn's emulation alone. The
# instruction count is unicorn's, counted once with a hook on every step.
#   bench/run_speed.sh KESTRAL
set -euo pipefail
kestral=$(realpath "${1:?usage: run_speed.sh KESTRAL}")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cp "$here/mandel.asm" "$work/"
cd "$work"
pin() { if command -v taskset > /dev/null; then taskset -c 0 "$@"; else "$@"; fi; }
best() {  # the best wall time in seconds of three runs of the command
  local best_time=
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N); pin "$@" > /dev/null 2>&1; end=$(date +%s.%N)
    best_time=$(echo "$start $end ${best_time:-1e9}" | awk '{ t = $2 - $1; print (t < $3 ? t : $3) }')
  done
  echo "$best_time"
}
"$kestral" --run mandel.asm > kestral.txt
kestral_time=$(best "$kestral" --run mandel.asm)
if [ -f /usr/include/unicorn/unicorn.h ]; then
  cc -O2 -o unicorn_run "$here/unicorn_run.c" -lunicorn
  ./unicorn_run mandel.COM --count > unicorn.txt 2> count.txt
  tail -n 24 kestral.txt | cmp -s - <(tail -n 24 unicorn.txt) || { echo "the outputs differ"; exit 1; }
  steps=$(sed -n 's/.*, \([0-9]*\) instructions/\1/p' count.txt)
  unicorn_time=1e9
  for _ in 1 2 3; do
    t=$(pin ./unicorn_run mandel.COM 2>&1 > /dev/null | sed -n 's/unicorn_run: \([0-9.]*\) s.*/\1/p')
    unicorn_time=$(echo "$t $unicorn_time" | awk '{ print ($1 < $2 ? $1 : $2) }')
  done
  echo "instructions: $steps"
  echo "$kestral_time $unicorn_time $steps" | awk '{
    printf "kestral --run: %.3f s, %.0f million instructions a second\n", $1, $3 / $1 / 1e6
    printf "unicorn:       %.3f s, %.0f million instructions a second\n", $2, $3 / $2 / 1e6 }'
else
  echo "kestral --run: $kestral_time s (libunicorn-dev is not installed: no comparison)"
fi
