#!/usr/bin/env bash
# examples/Makefile with the real kestral, in a copy of the examples folder:
# it builds every example into out/ with the bytes kestral gives without make,
# a second make has nothing to do, a changed DBE file is built again through
# the -MD rule, and a source with an error leaves no program behind
# (.DELETE_ON_ERROR:), so the next make tries again. The README shows the same
# Makefile without its comments. make test runs every program against its
# expected output.
# Usage: makefile_test.sh KESTRAL EXAMPLES_FOLDER. Exits 77 where make is missing.
set -u
kestral=$(realpath "$1"); examples=$(realpath "$2")
command -v make > /dev/null || { echo "skipped: make is not installed"; exit 77; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
readme=$examples/../README.md
if ! diff <(grep -v '^#' "$examples/Makefile" | awk 'NF') \
          <(awk '/^```make$/ { on = 1; next } /^```$/ { on = 0 } on' "$readme" | awk 'NF') > "$work/readme.diff"; then
  fail "README.md shows another Makefile than examples/Makefile"; cat "$work/readme.diff"
fi
cp -a "$examples" "$work/examples"
cd "$work/examples" || exit 1
rm -rf out ./*.COM

make -s KESTRAL="$kestral" > make.log 2>&1 || { fail "make failed"; cat make.log; }
for program in hello numbers strings dispatch; do
  mkdir -p "$work/plain"; cp "$program.asm" "$work/plain/"
  (cd "$work/plain" && "$kestral" "$program.asm" > /dev/null)
  cmp -s "out/$program.COM" "$work/plain/$program.COM" || fail "out/$program.COM differs from kestral's own"
  [ "$(cat "out/$program.d" 2> /dev/null)" = "out/$program.COM: $program.asm" ] ||
    fail "out/$program.d reads: $(cat "out/$program.d" 2> /dev/null)"
done
make -q KESTRAL="$kestral" || fail "a second make still has something to do"
# make test: each program runs and prints what its NAME.expected holds; a
# changed expectation fails it.
make -s KESTRAL="$kestral" test < /dev/null > make.log 2>&1 || { fail "make test failed"; cat make.log; }
printf 'Hello\r\n' > hello.expected
if make -s KESTRAL="$kestral" test < /dev/null > make.log 2>&1; then fail "make test passed a wrong expectation"; fi
grep -q '^hello.expected:1: error: ' make.log || { fail "make test did not name the line"; cat make.log; }

# A program that includes a file: its rule names it, and a change rebuilds.
printf 'AB' > data.bin
printf '        DBE DATA.BIN\n' > withdata.asm
make -s KESTRAL="$kestral" PROGRAMS=withdata > make.log 2>&1 || { fail "make withdata failed"; cat make.log; }
[ "$(cat out/withdata.COM)" = AB ] || fail "out/withdata.COM holds $(cat out/withdata.COM)"
sleep 1; printf 'CD' > data.bin
make -s KESTRAL="$kestral" PROGRAMS=withdata > make.log 2>&1
[ "$(cat out/withdata.COM)" = CD ] || fail "a changed data.bin did not rebuild out/withdata.COM"
# The file taken out of the source: the empty rule keeps make going.
rm data.bin; printf '        NOP\n' > withdata.asm
make -s KESTRAL="$kestral" PROGRAMS=withdata > make.log 2>&1 || { fail "make without data.bin failed"; cat make.log; }

# An error after some bytes: kestral keeps them, make deletes the program.
printf '        NOP\n        MOV AX,[BX+]\n' > broken.asm
for attempt in 1 2; do
  if make -s KESTRAL="$kestral" PROGRAMS=broken > make.log 2>&1; then fail "make of broken.asm succeeded"; fi
  grep -q 'Missing number in address' make.log || fail "attempt $attempt: the error was not shown"
  [ ! -e out/broken.COM ] || fail "attempt $attempt: out/broken.COM was left behind"
done

echo "$failures failed"
[ "$failures" = 0 ]
