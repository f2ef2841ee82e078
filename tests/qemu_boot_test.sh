#!/usr/bin/env bash
# Boots examples/boot.asm in QEMU: formats a 1.44 MB floppy image (dosfstools,
# or mtools), assembles the example into its boot sector with B:A, boots it
# headless and waits for the greeting on the serial port. Exits 77 (skipped)
# where QEMU or both formatters are missing.
#   usage: qemu_boot_test.sh KESTRAL EXAMPLES_FOLDER
set -u
kestral=$(realpath "$1"); examples=$(realpath "$2")
expected='Hello from a KESTRAL boot sector!'

qemu=$(command -v qemu-system-i386 || command -v qemu-system-x86_64) ||
  { echo "skipped: qemu not found (qemu-system-i386 or qemu-system-x86_64)"; exit 77; }
if command -v mkfs.fat > /dev/null; then format=(mkfs.fat -C -i 4B455354 a.img 1440)
elif command -v mformat > /dev/null; then format=(mformat -C -f 1440 -i a.img ::)
else echo "skipped: neither mkfs.fat (dosfstools) nor mformat (mtools) found"; exit 77; fi

work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$examples/boot.asm" .
"${format[@]}" > format.log 2>&1 || { echo "FAIL: ${format[*]}"; cat format.log; exit 1; }
cp a.img formatted.img
"$kestral" boot.asm B:A > console.txt; rc=$?
if [ $rc != 0 ] || ! grep -qx 'Done!' console.txt; then
  echo "FAIL: kestral boot.asm B:A gave exit code $rc"; cat console.txt; exit 1
fi
# The opening jump and parameter block (0..3Dh) and every later sector stay.
if ! cmp -s <(head -c 62 a.img) <(head -c 62 formatted.img) ||
   ! cmp -s <(tail -c +513 a.img) <(tail -c +513 formatted.img); then
  echo "FAIL: bytes outside the code part of the boot sector changed"; exit 1
fi

: > serial.txt
timeout 60 "$qemu" -display none -monitor none -serial file:serial.txt \
  -drive file=a.img,format=raw,if=floppy -boot a -no-reboot > qemu.log 2>&1 &
qemu_pid=$!
for _ in $(seq 1 120); do
  grep -qF "$expected" serial.txt && break
  kill -0 "$qemu_pid" 2> /dev/null || break
  sleep 0.5
done
kill "$qemu_pid" 2> /dev/null; wait "$qemu_pid" 2> /dev/null
if grep -qF "$expected" serial.txt; then echo "booted: $expected"; exit 0; fi
echo "FAIL: the serial port did not show \"$expected\""
echo "--- serial:"; cat -v serial.txt; echo "--- qemu:"; cat qemu.log
exit 1
