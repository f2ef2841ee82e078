#!/usr/bin/env bash
# Builds the seed corpus in the folder it is given: every end-to-end program and example
# as it stands (a plain source is a seed as it is), a few small generated
# programs that cover every statement class, and seeds whose first byte (80h and
# up) selects a listing, the boot sector or an include file.
# Usage: fuzz/make_corpus.sh FOLDER   (from anywhere; needs python3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:?usage: make_corpus.sh FOLDER}
mkdir -p "$corpus"

for source in "$root"/tests/programs/*.asm "$root"/examples/*.asm; do
  [ -f "$source" ] || continue
  # Only sources the fuzz target accepts: no "/" (paths are kept inside its folder).
  if ! grep -q / "$source" && [ "$(stat -c %s "$source")" -le 4096 ]; then
    cp "$source" "$corpus/$(basename "$(dirname "$source")")_$(basename "$source")"
  fi
done

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
for seed in 1 2 3 4; do
  python3 "$root/bench/generate.py" 60 "$tmp/gen$seed" --seed "$seed" > /dev/null
  cp "$tmp/gen$seed.asm" "$corpus/generated_$seed.asm"
done

seed() { printf "$2" > "$corpus/mode_$1"; }
seed listing      '\x81L: MOV AX,OFFSET(M)\nJMP L\nM DB 41 42\nW DW 1234\nMOV BL,M\nINC W\n'
seed boot_a       '\x82START: CLI\nMOV AX,7C0\nJMPS START\nMSG DB '"'"'boot'"'"' 0\n'
seed boot_b_list  '\x83NOP\nX: DW OFFSET(X)\nDS 10\n'
seed include      '\x84ABC\x00\xff'
seed split        '\x88\x03XYZL: DBE D\nDWE D\nDB 1\n'
seed source_data  '\x8cA: DBE D\nDB '"'"'x'"'"'\n'
seed end_label    '\x90MOV AX,1\nJMP 0100\nDS 3\n'
seed spellings    '\x80A: REP MOVSB\n.L: MOV AX,[ES:BX + 2*N]\nN EQU (1+2)*4\nLOOP .L\nB: DB 1FH,0x20,'"'"'9'"'"'+1\nJMPS $\nMOV CX,OFFSET(B)-OFFSET(A) ; it'"'"'s\nJMPF [CS:P]\nP DW 0 0\n'
seed read_fails   '\xa2NOP\n'
seed write_fails  '\xc2NOP\n'
printf 'E1 EQU E2\nE2 EQU 0005\nB: DB 1\nW: DW 2\nS: DS E1\nAAD\nAAM 0A\nADD AX,[BX+SI+4]\nMOV BYTE [DI],0\nMOV ES,AX\nCALL C\nC: JMP C\nCALLF 1234:5678\nJMPF WORD [0200]\nCLD\nIN AL,DX\nOUT 60,AL\nINC W\nDEC B\nINT 21\nJNZ C\nLOOP C\nLDS SI,[0200]\nMOV AX,OFFSET(W)+2\nNOT AX\nIDIV BYTE [BX]\nPUSH W\nPOP ES\nRET\nRET 4\nRETF\nRETF 4\nXCHG AX,BX\nXCHG [BX],CL\nLEA SI,[BX+SI+4]\nLES DI,W\nCALL AX\nJMP WORD [BX]\nJMP W\nLOOPE C\nSAL AX,1\nSHL AX,1\nRCR BYTE [BP+2],CL\nES:\nREP\nMOVSB\n-\nDB '"'"'AB'"'"' 0D ?\n' > "$corpus/classes.asm"
# Far and near transfers to labels, and labels whose names read as addresses.
printf 'X: CALLF X\nW DW 0\nB DB 0\nJMPF W\nCALLF B\nJMPF WORD [0200]\nCALLF 0:7C00\n0100: NOP\nJMP X\nJMPS 0100\nFFFF DW 1\nMOV AX,[OFFSET(W)+SI+2]\nDBE T.COM\n' > "$corpus/transfers.asm"
ls "$corpus" | wc -l
