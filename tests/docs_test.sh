#!/usr/bin/env bash
# The user documentation, checked against the program:
#  - every ```asm example of docs/guide.md is assembled by the real kestral in a
#    fresh folder and must give what the guide states on the line after it:
#      bytes: `B8 34 12`   the .COM bytes (boot-sector mode: the bytes written from
#                          the sector's entry offset on), exit code 0
#      error: `message`    a console line that reads exactly so, exit code 1
#      listing:            followed by a ```text block: the prn file
#      trace:              followed by a ```text block: standard error of the
#                          run (the command line names --trace)
#    A first source line "; kestral NAME OPTION" gives the command line; lines
#    "; file NAME: 01 02" create that file beside the source;
#  - every row of the guide's table "When it stops" is run: the source in its
#    first column stops with the message of its second, and the code of its
#    last column, where it has some, assembles (each `code` a line);
#  - the README's dialect example is assembled as printed and gives its bytes;
#  - every message literal raised in src/ is described in docs/kestral.1;
#  - docs/kestral.1 renders with man -l without a warning.
# (The Vim files are checked by editors_test.sh.)
# Usage: docs_test.sh KESTRAL ROOT. Exits 77 (skipped) when all else passed but
# man is missing (Debian's man-db); this script installs nothing.
set -u
kestral=$(realpath "$1"); root=$(realpath "$2")
guide=$root/docs/guide.md; page=$root/docs/kestral.1
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
hex() { od -An -tx1 -v | tr 'a-f' 'A-F' | tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }

# ---- the guide's examples ----
mkdir -p "$work/cases"
awk -v out="$work/cases" '
  function strip(line) { return substr(line, indent + 1) }
  function open_case() {
    n++; dir = out "/" n; system("mkdir -p " dir)
    print NR > (dir "/where"); printf "" > (dir "/source")
  }
  function value(line) { sub(/^[a-z]*: `/, "", line); sub(/`[ \t]*$/, "", line); return line }
  state == "source" {
    if ($0 ~ /^[ \t]*```[ \t]*$/) { state = "check"; next }
    print strip($0) > (dir "/source"); next
  }
  state == "check" {
    if ($0 ~ /^[ \t]*$/) next
    line = $0; sub(/^[ \t]*/, "", line)
    if (line ~ /^bytes: `[^`]*`[ \t]*$/) { print "bytes" > (dir "/kind"); print value(line) > (dir "/value") }
    else if (line ~ /^error: `[^`]*`[ \t]*$/) { print "error" > (dir "/kind"); print value(line) > (dir "/value") }
    else if (line ~ /^listing:[ \t]*$/) { print "listing" > (dir "/kind"); state = "await"; next }
    else if (line ~ /^trace:[ \t]*$/) { print "trace" > (dir "/kind"); state = "await"; next }
    else print "none" > (dir "/kind")
    state = "text"
  }
  state == "await" {
    if ($0 ~ /^[ \t]*$/) next
    if ($0 ~ /^[ \t]*```text[ \t]*$/) { match($0, /^ */); indent = RLENGTH; printf "" > (dir "/value"); state = "listing"; next }
    print "none" > (dir "/kind"); state = "text"
  }
  state == "listing" {
    if ($0 ~ /^[ \t]*```[ \t]*$/) { state = "text"; next }
    print strip($0) > (dir "/value"); next
  }
  $0 ~ /^[ \t]*```asm[ \t]*$/ { match($0, /^ */); indent = RLENGTH; open_case(); state = "source" }
  END { if (state == "source") print "none" > (dir "/kind") }
' "$guide"

examples=0
cases=$(ls "$work/cases" | wc -l)
for ((n = 1; n <= cases; n++)); do
  dir=$work/cases/$n; examples=$((examples + 1))
  where="docs/guide.md:$(cat "$dir/where")"
  kind=$(cat "$dir/kind" 2> /dev/null || echo none)
  if [ "$kind" = none ]; then fail "$where: example without a bytes:, error: or listing: line"; continue; fi
  first=$(head -n 1 "$dir/source")
  if [[ "$first" == "; kestral "* ]]; then read -r -a args <<< "${first#; kestral }"; else args=(example.asm); fi
  run=$dir/run; mkdir "$run"; cp "$dir/source" "$run/${args[0]}"
  while IFS= read -r line; do
    entry=${line#; file }; bytes=""
    for h in ${entry#*:}; do bytes+="\\x$h"; done
    printf '%b' "$bytes" > "$run/${entry%%:*}"
  done < <(grep '^; file [^:]*:' "$dir/source")
  option=$(echo "${args[1]:-}" | tr 'a-z' 'A-Z'); image=""
  case "$option" in *B:A*) image=a.img ;; *B:B*) image=b.img ;; esac
  if [ -n "$image" ]; then
    # A formatted floppy: the sector opens with EB 3C 90, so the code starts at 003Eh.
    head -c 1474560 /dev/zero > "$run/$image"
    printf '\xEB\x3C\x90' | dd of="$run/$image" conv=notrunc status=none
    printf '\x55\xAA' | dd of="$run/$image" bs=1 seek=510 conv=notrunc status=none
  fi
  (cd "$run" && "$kestral" "${args[@]}" > console.txt 2>&1; echo $? > rc.txt)
  rc=$(cat "$run/rc.txt"); expected=$(cat "$dir/value")
  case "$kind" in
    bytes)
      if [ "$rc" != 0 ]; then fail "$where: exit code $rc"; sed 's/^/    /' "$run/console.txt"; continue; fi
      count=$(echo "$expected" | wc -w)
      if [ -n "$image" ]; then
        actual=$(tail -c +63 "$run/$image" | head -c "$count" | hex)
      else
        com="${args[0]%%.*}.COM"
        if [ ! -f "$run/$com" ]; then fail "$where: no $com written"; continue; fi
        actual=$(hex < "$run/$com")
      fi
      [ "$actual" = "$expected" ] || fail "$where: bytes $actual, the guide says $expected" ;;
    error)
      if [ "$rc" != 1 ]; then fail "$where: exit code $rc, expected 1"; fi
      if ! tr -d '\a' < "$run/console.txt" | grep -qxF -- "$expected"; then
        fail "$where: no console line reads \"$expected\""; sed 's/^/    /' "$run/console.txt"
      fi ;;
    listing)
      if [ "$rc" != 0 ]; then fail "$where: exit code $rc"; continue; fi
      if ! diff -u <(sed 's/[ \t]*$//' "$dir/value") <(sed 's/[ \t]*$//' "$run/prn" 2> /dev/null) \
          > "$run/diff"; then
        fail "$where: the listing differs"; cat "$run/diff"
      fi ;;
    trace)
      (cd "$run" && "$kestral" "${args[@]}" < /dev/null > /dev/null 2> trace.txt)
      if ! diff -u "$dir/value" "$run/trace.txt" > "$run/diff"; then
        fail "$where: the trace differs"; cat "$run/diff"
      fi ;;
  esac
done
[ "$examples" -gt 0 ] || fail "docs/guide.md has no examples"
echo "$examples examples of the guide checked"

# ---- the guide's table of messages ----
rows=0
while IFS= read -r row; do
  rows=$((rows + 1)); dir=$work/table/$rows; mkdir -p "$dir"
  IFS='|' read -r _ wrote stops _ instead _ <<< "$row"
  grep -o '`[^`]*`' <<< "$wrote" | tr -d '`' > "$dir/wrote.asm"
  expected=$(grep -o '`[^`]*`' <<< "$stops" | head -n 1 | tr -d '`')
  (cd "$dir" && "$kestral" wrote.asm > console.txt 2> /dev/null; echo $? > rc.txt)
  if [ "$(cat "$dir/rc.txt")" != 1 ] || ! tr -d '\a' < "$dir/console.txt" | grep -qxF -- "$expected"; then
    fail "guide table row $rows ($(head -n 1 "$dir/wrote.asm")): it does not stop with \"$expected\""
    sed 's/^/    /' "$dir/console.txt"
  fi
  grep -o '`[^`]*`' <<< "$instead" | tr -d '`' > "$dir/instead.asm"
  if [ -s "$dir/instead.asm" ]; then
    (cd "$dir" && "$kestral" instead.asm > console.txt 2>&1) ||
      { fail "guide table row $rows: what to write instead does not assemble"; sed 's/^/    /' "$dir/console.txt"; }
  fi
done < <(awk '/^## When it stops/ { on = 1; next } on && /^## / { exit } on && /^\| `/' "$guide")
[ "$rows" -gt 0 ] || fail "docs/guide.md has no table \"When it stops\""
echo "$rows rows of the guide's table of messages checked"

# ---- the README's example ----
# The indented block after "## The dialect in brief", exactly as printed.
readme_dir=$work/readme; mkdir -p "$readme_dir"
awk '/^## The dialect in brief/ { on = 1; next }
     on && /^    / { print substr($0, 5); seen = 1; next }
     on && seen { exit }' "$root/README.md" > "$readme_dir/hello.asm"
if [ ! -s "$readme_dir/hello.asm" ]; then
  fail "README.md: no example under \"The dialect in brief\""
else
  (cd "$readme_dir" && "$kestral" hello.asm > console.txt 2>&1; echo $? > rc.txt)
  # MOV AH,9; MOV DX,010C; INT 21; MOV AX,4C00; INT 21; 'Hello, world!' 0D 0A '$'
  readme_bytes="B4 09 BA 0C 01 CD 21 B8 00 4C CD 21 48 65 6C 6C 6F 2C 20 77 6F 72 6C 64 21 0D 0A 24"
  if [ "$(cat "$readme_dir/rc.txt")" != 0 ]; then
    fail "README.md: the dialect example does not assemble"; sed 's/^/    /' "$readme_dir/console.txt"
  elif [ "$(hex < "$readme_dir/hello.COM")" != "$readme_bytes" ]; then
    fail "README.md: the dialect example gives $(hex < "$readme_dir/hello.COM")"
  fi
fi

# ---- the manual page ----
if command -v man > /dev/null; then
  warnings=$(LC_ALL=C MANWIDTH=80 MANPAGER=cat man --warnings -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "docs/kestral.1 renders with warnings: $warnings"
  # One long line per paragraph, blanks collapsed, so a message is never broken.
  LC_ALL=C MANWIDTH=4000 MANPAGER=cat man -l "$page" 2> /dev/null | sed $'s/.\b//g' |
    tr -s ' \t' ' ' > "$work/page.txt"
  grep -q '^NAME' "$work/page.txt" || fail "docs/kestral.1 renders no NAME section"
  messages=0
  while IFS= read -r text; do
    messages=$((messages + 1))
    grep -qF -- "$text" "$work/page.txt" || fail "docs/kestral.1 does not describe the message \"$text\""
  done < <(grep -rhE 'ReportError\(' "$root/src" --include='*.cc' | grep -v 'void ReportError' |
           grep -oE '"([^"\\]|\\.)*"' | sed 's/^"//; s/"$//; s/\\a//g; s/^ *//; s/ *$//' |
           grep -v '^$' | sort -u)
  echo "$messages message texts looked up in the manual page"
elif [ "$failures" = 0 ]; then
  echo "skipped: man is not installed (Debian: apt-get install man-db); the guide's examples passed"
  exit 77
fi

echo "$failures failed"
[ "$failures" = 0 ]
