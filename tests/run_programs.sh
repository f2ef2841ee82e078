#!/usr/bin/env bash
# End-to-end goldens: runs the real kestral on every programs/NAME.asm in a
# fresh temporary folder and compares what it left with the files beside it:
#   NAME.out   console transcript        NAME.rc   exit code (0 when absent)
#   NAME.hex   .COM bytes as hex         NAME.prn  the prn listing
#   NAME.files/  copied into the folder first (include files, disk images)
#   NAME.in    standard input of the run (else none: /dev/null)
#   NAME.img.hex  the bytes of a.img (or b.img) after the run
# A first line "; kestral ARGS..." gives the command line; else "NAME.asm".
# With --update the expectations that exist are rewritten from the run.
set -u
shopt -s nullglob
kestral=$(realpath "$1"); programs=$(realpath "$2"); update=${3:-}
failures=0; count=0

hex() { od -An -tx1 -v "$1" | tr 'a-f' 'A-F' | sed 's/^ //' | awk 'NF' | paste -sd'\n'; }

compare() {  # name, expected file, actual file
  if [ "$update" = --update ]; then cp "$3" "$2"; return 0; fi
  if ! diff -u "$2" "$3" > "$work/diff" 2>&1; then
    echo "FAIL $1: $(basename "$2") differs"; head -40 "$work/diff"; return 1
  fi
}

for source in "$programs"/*.asm; do
  name=$(basename "$source" .asm); count=$((count + 1))
  work=$(mktemp -d); ok=1
  cp "$source" "$work/"
  [ -d "$programs/$name.files" ] && cp -a "$programs/$name.files/." "$work/"
  first=$(head -n 1 "$source" | tr -d '\r')
  if [[ "$first" == "; kestral "* ]]; then read -r -a args <<< "${first#; kestral }"; else args=("$name.asm"); fi
  input=/dev/null; [ -f "$programs/$name.in" ] && input=$programs/$name.in
  (cd "$work" && "$kestral" "${args[@]}" < "$input" > "$work/console.txt" 2>&1; echo $? > "$work/rc.txt")
  expected_rc=0; [ -f "$programs/$name.rc" ] && expected_rc=$(cat "$programs/$name.rc")
  actual_rc=$(cat "$work/rc.txt")
  if [ "$update" = --update ] && [ -f "$programs/$name.rc" ]; then echo "$actual_rc" > "$programs/$name.rc"
  elif [ "$actual_rc" != "$expected_rc" ]; then echo "FAIL $name: exit code $actual_rc, expected $expected_rc"; ok=0; fi
  [ -f "$programs/$name.out" ] && { compare "$name" "$programs/$name.out" "$work/console.txt" || ok=0; }
  if [ -f "$programs/$name.hex" ]; then
    com=$(cd "$work" && ls *.COM 2>/dev/null | head -n 1)
    if [ -z "$com" ]; then echo "FAIL $name: no .COM file"; ok=0
    else hex "$work/$com" > "$work/com.hex"; compare "$name" "$programs/$name.hex" "$work/com.hex" || ok=0; fi
  fi
  if [ -f "$programs/$name.prn" ]; then
    if [ ! -f "$work/prn" ]; then echo "FAIL $name: no prn"; ok=0
    else compare "$name" "$programs/$name.prn" "$work/prn" || ok=0; fi
  fi
  if [ -f "$programs/$name.img.hex" ]; then
    img=$work/a.img; [ -f "$img" ] || img=$work/b.img
    hex "$img" > "$work/img.hex"; compare "$name" "$programs/$name.img.hex" "$work/img.hex" || ok=0
  fi
  [ $ok = 1 ] || failures=$((failures + 1))
  rm -rf "$work"
done
echo "$count programs, $failures failed"
[ $failures = 0 ]
