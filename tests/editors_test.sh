#!/usr/bin/env bash
# The Vim files in editors/vim, in a real Vim in ex mode:
#  - the syntax file marks the words of a sample, and shows a comment with an
#    unpaired quote (;don't), which stops the run, as an error;
#  - ftdetect makes a .asm file a KESTRAL source, and its ftplugin takes the
#    compiler;
#  - :make runs the real kestral with -Xgnu on a source with an error, and the
#    quickfix list holds that file and line and the message.
# Usage: editors_test.sh KESTRAL ROOT. Exits 77 (skipped) where vim is missing.
set -u
kestral=$(realpath "$1"); root=$(realpath "$2")
command -v vim > /dev/null || { echo "skipped: vim is not installed"; exit 77; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# An empty vimrc of our own: no user settings, the files under test on the path.
run_vim() {
  vim -Es -u NONE -i NONE -N --cmd "set runtimepath^=$root/editors/vim" \
    --cmd 'filetype plugin on' --cmd 'syntax on' "$@" < /dev/null > /dev/null 2>&1
}

# ---- syntax ----
cat > "$work/sample.asm" << 'EOF2'
START:  MOV AX,[BX+12] ; note
MSG     DB 'Hi' 0D 0A
-
        ESC AX,BX
        NOP ;don't
        NOP ; say 'hi'
        DB ';' ; it's ' fine
        XCHG AX,BX
EOF2
# line, column, expected syntax group
probes="1 1 kestralLabel
1 9 kestralMnemonic
1 13 kestralRegister
1 20 kestralNumber
1 24 kestralComment
2 1 kestralLabel
2 9 kestralDirective
2 12 kestralString
3 1 kestralStop
4 9 kestralUnsupported
5 13 kestralCommentQuote
6 13 kestralComment
7 12 kestralString
7 16 kestralComment
8 9 kestralMnemonic"
run_vim -c "let g:out = []" \
  -c "for p in split('$(echo "$probes" | tr '\n' ',')', ',') | let f = split(p) | call add(g:out, p . ' ' . synIDattr(synID(str2nr(f[0]), str2nr(f[1]), 1), 'name')) | endfor" \
  -c "call add(g:out, 'filetype ' . &filetype . ' ' . &filetype)" \
  -c "call add(g:out, 'makeprg ' . &makeprg . ' ' . &makeprg)" \
  -c "call writefile(g:out, '$work/syntax.txt')" -c 'qa!' "$work/sample.asm"
if [ ! -s "$work/syntax.txt" ]; then
  fail "vim did not run the syntax probes"
else
  while read -r l c want got; do
    case "$l" in
      filetype) [ "$c" = kestral ] || fail "ftdetect: a .asm file has the file type '${c:-}'" ;;
      makeprg) [ "$c" = kestral ] || fail "ftplugin: makeprg is '${c:-}', not the kestral compiler" ;;
      *) [ "$want" = "${got:-}" ] || fail "syntax: line $l column $c is ${got:-nothing}, expected $want" ;;
    esac
  done < "$work/syntax.txt"
fi

# ---- :make and the quickfix list ----
# kestral from the PATH, as the compiler file calls it; the source in a folder,
# so that the file name is a path.
mkdir -p "$work/bin" "$work/project/src"
ln -s "$kestral" "$work/bin/kestral"
printf '        NOP\nSTART:  NOP\n        MOV AX,[BX+]\n' > "$work/project/src/bad.asm"
printf 'X       DB 1\n        INC X\n' > "$work/project/src/good.asm"
(cd "$work/project" && PATH="$work/bin:$PATH" run_vim \
  -c 'compiler kestral' -c 'silent make' \
  -c "call writefile(map(getqflist(), {_, e -> e.valid . '|' . bufname(e.bufnr) . '|' . e.lnum . '|' . e.text}), '$work/qf.txt')" \
  -c 'qa!' src/bad.asm)
expected='1|src/bad.asm|3|Missing number in address: [BX+]'
if [ "$(cat "$work/qf.txt" 2> /dev/null)" != "$expected" ]; then
  fail ":make gave the quickfix list"; sed 's/^/    /' "$work/qf.txt" 2> /dev/null
  echo "    expected: $expected"
fi
# A source that assembles leaves the list empty, with the option word after :make.
(cd "$work/project" && PATH="$work/bin:$PATH" run_vim \
  -c 'silent make P' \
  -c "call writefile([len(filter(getqflist(), 'v:val.valid'))], '$work/qf_good.txt')" \
  -c 'qa!' src/good.asm)
[ "$(cat "$work/qf_good.txt" 2> /dev/null)" = 0 ] || fail ":make on a good source left entries"
[ -f "$work/project/prn" ] || fail ":make P wrote no listing"
[ -f "$work/project/src/good.COM" ] || fail ":make wrote no src/good.COM"

echo "$failures failed"
[ "$failures" = 0 ]
