#!/usr/bin/env bash
# No run destroys a file it reads: the real kestral runs in a fresh folder where
# links, images, include files and special files are laid out, and a checksum
# of every entry of the folder (type, link target, contents) taken before the
# run is compared with one taken after it. Each row gives:
#   name | setup (bash, run in the folder) | arguments | how the console is
#   wired | exit code | a console line that must read exactly so | the entries
#   the run may create or change (all others stay as they were)
# The console is "-" (a file), "pipe" (the source text is piped to stdin,
# standard input being the source), "closed" (standard output is a pipe whose
# reader has gone).
# Usage: file_safety.sh KESTRAL
set -u
kestral=$(realpath "$1")
failures=0; count=0

# A source of three lines: B8 01 00, 90, CD 20.
source_text=' MOV AX,1\n NOP\n INT 20\n'
# A floppy image whose boot sector starts with EB 3C 90.
image() { head -c "${2:-1474560}" /dev/zero > "$1"; printf '\xeb\x3c\x90' | dd of="$1" conv=notrunc status=none; }

rows=$(cat << 'EOF'
listing linked to the source|ln -s x.asm prn|x.asm P|-|1|The listing prn would overwrite the source x.asm|
listing a hard link of the source|ln x.asm prn|x.asm P|-|1|The listing prn would overwrite the source x.asm|
source named prn|cp x.asm prn|prn P|-|1|The listing prn would overwrite the source prn|
listing linked to the disk image|image a.img; ln -s a.img prn|x.asm PB:A|-|1|The listing prn would overwrite the disk image a.img|
disk image linked to the source|image s.asm 600; ln -s s.asm a.img|s.asm B:A|-|1|The disk image a.img would overwrite the source s.asm|
disk image a hard link of the source|image s.asm 600; ln s.asm a.img|s.asm B:A|-|1|The disk image a.img would overwrite the source s.asm|
disk image linked to a source that is no boot sector|for i in $(seq 200); do echo ' NOP'; done > s.asm; ln -s s.asm a.img|s.asm B:A|-|1|The disk image a.img would overwrite the source s.asm|
disk image a hard link of a source that is no boot sector|for i in $(seq 200); do echo ' NOP'; done > s.asm; ln s.asm a.img|s.asm B:A|-|1|The disk image a.img would overwrite the source s.asm|
disk image as the source|image a.img 600|a.img B:A|-|1|The disk image a.img would overwrite the source a.img|
disk image included|image a.img; printf 'L: DBE A.IMG\n' > y.asm|y.asm B:A|-|1|The disk image a.img would overwrite the include file A.IMG|
listing linked to an include file|printf 'DATA' > inc.bin; ln -s inc.bin prn; printf 'L: DBE INC.BIN\n' > y.asm|y.asm P|-|1|The listing prn would overwrite the include file INC.BIN|
listing linked to an include file, no labels|printf 'DATA' > inc.bin; ln -s inc.bin prn; printf 'DWE INC.BIN\n' > y.asm|y.asm P|-|1|The listing prn would overwrite the include file INC.BIN|
listing linked to the .COM file|printf 'OLD' > x.COM; ln -s x.COM prn|x.asm P|-|1|The listing prn would overwrite the output file x.COM|
listing linked to a .COM file not made yet|ln -s x.COM prn|x.asm P|-|1|The listing prn would overwrite the output file x.COM|
.COM file linked to an include file|printf 'DATA' > inc.bin; ln -s inc.bin y.COM; printf 'L: DBE INC.BIN\n' > y.asm|y.asm|-|1|The output file y.COM would overwrite the include file INC.BIN|
.COM file linked to the source|cp x.asm y.asm; ln -s y.asm y.COM|y.asm|-|1|The output file y.COM would overwrite the source y.asm|
own .COM file included|printf 'OLD' > y.COM; printf 'L: DBE Y.COM\n' > y.asm|y.asm|-|1|The output file y.COM would overwrite the include file Y.COM|
own .COM file included, no labels|printf 'OLD' > y.COM; printf 'NOP\nDBE Y.COM\n' > y.asm|y.asm|-|1|The output file y.COM would overwrite the include file Y.COM|
own .COM file not made yet included, no labels|printf 'DBE Y.COM\n' > y.asm|y.asm|-|1|The output file y.COM would overwrite the include file Y.COM|
own .COM file included by another path|mkdir sub; printf 'OLD' > y.COM; printf 'DBE SUB/../Y.COM\n' > y.asm|y.asm|-|1|The output file y.COM would overwrite the include file SUB/../Y.COM|
source read from a pipe|:|/dev/stdin|pipe|1|The source /dev/stdin is not a plain file|
source a FIFO|mkfifo f.asm|f.asm|-|1|The source f.asm is not a plain file|
source a FIFO found by .ASM|mkfifo f.ASM|f|-|1|The source f.ASM is not a plain file|
source a device|:|/dev/zero|-|1|The source /dev/zero is not a plain file|
include file in a missing folder, no labels|printf 'NOP\nDBE NODIR/FOO\n' > y.asm|y.asm|-|3|Runtime error 003 at 0004:0010.|y.COM
.COM file a link into a missing folder|ln -s nodir/sub/f x.COM|x.asm|-|3|Runtime error 003 at 0002:0010.|
include file missing, no labels|printf 'NOP\nDBE FOO\n' > y.asm|y.asm|-|2|Runtime error 002 at 0004:0010.|y.COM
make rule at the end of a chain of 17 links to the .COM file|for i in $(seq 1 16); do ln -s c$i c$((i-1)); done; ln -s x.COM c16|-MD c0 x.asm|-|1|The make rule c0 would overwrite the output file x.COM|
listing a link to the .COM file behind a case variant|echo x > Y.LST; ln -s x.COM y.lst|-l y.lst x.asm|-|1|The listing y.lst would overwrite the output file x.COM|
disk image a FIFO|mkfifo a.img|x.asm B:A|-|1|The disk image a.img is not a plain file|
source in a missing folder|:|nodir/t.asm|-|1|File not found|
listing whose last write fails|:|-l /dev/full x.asm|-|101|Runtime error 101 at 0003:0020.|x.COM
console without a reader|:|x.asm P|closed|160||x.COM prn
listing and .COM beside an unrelated link|printf 'DATA' > inc.bin; ln -s inc.bin other|x.asm P|-|0|Done!|x.COM prn
disk image written back|image a.img|x.asm B:A|-|0|Done!|a.img
make rule on a full disk, the image kept|image a.img|-MD /dev/full x.asm B:A|-|101|Runtime error 101 at 0007:0020.|
map on a full disk, the image kept|image a.img; printf 'S: NOP\n' > y.asm|--map /dev/full y.asm B:A|-|101|Runtime error 101 at 0008:0020.|
EOF
)

snapshot() {  # one line per entry: name, type, link target, checksum of a plain file
  (cd "$1" && find . -mindepth 1 -printf '%P\t%y\t%l\n' | LC_ALL=C sort | while IFS=$'\t' read -r name type target; do
    sum=-; [ "$type" = f ] && sum=$(sha256sum < "$name" | cut -c1-16)
    printf '%s\t%s\t%s\t%s\n' "$name" "$type" "$target" "$sum"
  done)
}

while IFS='|' read -r name setup args console rc line changes; do
  [ -n "$name" ] || continue
  count=$((count + 1)); ok=1
  work=$(mktemp -d); mkdir "$work/run"
  (cd "$work/run" && printf "$source_text" > x.asm && eval "$setup")
  snapshot "$work/run" > "$work/before"
  read -r -a argv <<< "$args"
  case "$console" in
    pipe) (cd "$work/run" && printf "$source_text" | timeout -k 5 20 "$kestral" "${argv[@]}" > "$work/console" 2>&1
           echo $? > "$work/rc") ;;
    closed) (cd "$work/run" && timeout -k 5 20 perl -e 'pipe(R, W) or die; close R; open(STDOUT, ">&W") or die;
             $SIG{PIPE} = "DEFAULT"; exec @ARGV or die' "$kestral" "${argv[@]}" 2> "$work/console" < /dev/null
             echo $? > "$work/rc") ;;
    *) (cd "$work/run" && timeout -k 5 20 "$kestral" "${argv[@]}" > "$work/console" 2>&1 < /dev/null
        echo $? > "$work/rc") ;;
  esac
  snapshot "$work/run" > "$work/after"
  actual_rc=$(cat "$work/rc")
  [ "$actual_rc" = "$rc" ] || { echo "FAIL $name: exit code $actual_rc, expected $rc"; ok=0; }
  if [ -n "$line" ] && ! grep -qaxF -- "$line" "$work/console"; then
    echo "FAIL $name: no console line reads \"$line\""; ok=0
  fi
  if [ "$rc" != 0 ] && grep -qax 'Done!' "$work/console"; then echo "FAIL $name: Done! after a failure"; ok=0; fi
  if [ "$rc" = 0 ]; then
    for file in $changes; do [ -s "$work/run/$file" ] || { echo "FAIL $name: no $file"; ok=0; }; done
  fi
  # Every entry not named as an output is as it was; nothing else appeared.
  pattern='^$'; for file in $changes; do pattern="$pattern|^$file"$'\t'; done
  if ! diff <(grep -Ev "$pattern" "$work/before") <(grep -Ev "$pattern" "$work/after") > "$work/diff"; then
    echo "FAIL $name: files changed"; sed 's/^/    /' "$work/diff"; ok=0
  fi
  if [ $ok = 0 ]; then failures=$((failures + 1)); sed 's/^/    | /' "$work/console"; fi
  rm -rf "$work"
done <<< "$rows"
echo "$count cases, $failures failed"
[ $failures = 0 ]
