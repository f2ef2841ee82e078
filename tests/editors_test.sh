#!/usr/bin/env bash
# The Vim files in editors/vim, in a real Vim in ex mode, and the Emacs mode
# in editors/emacs, in batch Emacs:
#  - the syntax file marks the words of a sample: comments (with an apostrophe
#    in them), numbers in every spelling, $, operators, prefixes before an
#    instruction; the Emacs mode shows the same sample the same way, from the
#    same word lists;
#  - ftdetect makes a .asm file a KESTRAL source, and its ftplugin takes the
#    compiler, unless the file looks like NASM, MASM or FASM source (or
#    g:kestral_asm is set); the Emacs mode decides the same;
#  - :make (M-x compile in Emacs) runs the real kestral with -Xgnu on a source
#    with an error, and the quickfix list (the compilation buffer) holds that
#    file and line, the message and its type.
# Usage: editors_test.sh KESTRAL ROOT. Exits 77 (skipped) where vim and emacs
# are both missing; the part of one that is missing is skipped.
set -u
kestral=$(realpath "$1"); root=$(realpath "$2")
have_vim=1; have_emacs=1
command -v vim > /dev/null || { echo "skipped: vim is not installed"; have_vim=0; }
command -v emacs > /dev/null || { echo "skipped: emacs is not installed"; have_emacs=0; }
[ $have_vim = 1 ] || [ $have_emacs = 1 ] || exit 77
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
        REP MOVSB
        MOV CX,0x1F+10H*$
EOF2
# Another assembler's source, and one of KESTRAL whose labels are words of theirs.
printf 'section .text\n        mov ax, 4c00h\n' > "$work/nasm.asm"
printf '        .MODEL SMALL\n' > "$work/masm.asm"
printf 'START:  NOP\nEND:    INT 20\n' > "$work/labels.asm"
if [ $have_vim = 1 ]; then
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
5 13 kestralComment
6 13 kestralComment
7 12 kestralString
7 16 kestralComment
8 9 kestralMnemonic
9 9 kestralPrefix
9 13 kestralMnemonic
10 16 kestralNumber
10 20 kestralOperator
10 21 kestralNumber
10 24 kestralOperator
10 25 kestralNumber"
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

# ---- file-type detection ----
# Another assembler's source keeps Vim's own file type, unless g:kestral_asm.
for row in "nasm.asm 0 asm" "masm.asm 0 asm" "labels.asm 0 kestral" "nasm.asm 1 kestral"; do
  set -- $row
  run_vim --cmd "let g:kestral_asm = $2" -c "call writefile([&filetype], '$work/ft.txt')" -c 'qa!' "$work/$1"
  [ "$(cat "$work/ft.txt" 2> /dev/null)" = "$3" ] || fail "ftdetect: $1 with g:kestral_asm=$2 is '$(cat "$work/ft.txt" 2> /dev/null)', expected $3"
done

# ---- :make and the quickfix list ----
# kestral from the PATH, as the compiler file calls it; the source in a folder,
# so that the file name is a path.
mkdir -p "$work/bin" "$work/project/src"
ln -s "$kestral" "$work/bin/kestral"
printf '        NOP\nSTART:  NOP\n        MOV AX,[BX+]\n' > "$work/project/src/bad.asm"
printf 'X       DB 1\n        INC X\n' > "$work/project/src/good.asm"
(cd "$work/project" && PATH="$work/bin:$PATH" run_vim \
  -c 'compiler kestral' -c 'silent make' \
  -c "call writefile(map(getqflist(), {_, e -> e.valid . '|' . bufname(e.bufnr) . '|' . e.lnum . '|' . e.type . '|' . e.text}), '$work/qf.txt')" \
  -c 'qa!' src/bad.asm)
expected='1|src/bad.asm|3|e|Missing number in address: [BX+]'
if [ "$(cat "$work/qf.txt" 2> /dev/null)" != "$expected" ]; then
  fail ":make gave the quickfix list"; sed 's/^/    /' "$work/qf.txt" 2> /dev/null
  echo "    expected: $expected"
fi
# Warnings and notes are typed w and n.
run_vim -c 'compiler! kestral' \
  -c "cexpr ['x.asm:4: warning: w', 'x.asm:5: note: n', 'kestral: cannot create x.COM: access denied']" \
  -c "call writefile(map(getqflist(), {_, e -> e.valid . e.type . e.lnum}), '$work/qf_types.txt')" -c 'qa!'
[ "$(cat "$work/qf_types.txt" 2> /dev/null | paste -sd' ')" = "1w4 1n5" ] ||
  fail "quickfix types: $(cat "$work/qf_types.txt" 2> /dev/null | paste -sd' ')"
# A source that assembles leaves the list empty, with the option word after :make.
(cd "$work/project" && PATH="$work/bin:$PATH" run_vim \
  -c 'silent make P' \
  -c "call writefile([len(filter(getqflist(), 'v:val.valid'))], '$work/qf_good.txt')" \
  -c 'qa!' src/good.asm)
[ "$(cat "$work/qf_good.txt" 2> /dev/null)" = 0 ] || fail ":make on a good source left entries"
[ -f "$work/project/prn" ] || fail ":make P wrote no listing"
[ -f "$work/project/src/good.COM" ] || fail ":make wrote no src/good.COM"

fi

if [ $have_emacs = 1 ]; then
  # ---- Emacs: the same word lists as the Vim syntax ----
  run_emacs() { emacs --batch -Q -l "$root/editors/emacs/kestral-mode.el" "$@" 2>&1; }
  vim_words() { grep "^syn keyword $1 " "$root/editors/vim/syntax/kestral.vim" | sed "s/^syn keyword $1 *//" | tr -s ' ' '\n' | sort; }
  for pair in kestralMnemonic:kestral-mnemonics kestralDirective:kestral-directives \
      kestralPrefix:kestral-prefixes kestralUnsupported:kestral-unsupported kestralSize:kestral-sizes; do
    group=${pair%%:*}; list=${pair#*:}
    emacs_words=$(run_emacs --eval "(princ (mapconcat #'identity $list \"\\n\"))" | sort)
    [ "$(vim_words "$group")" = "$emacs_words" ] || fail "emacs: $list is not the word list of $group"
  done

  # ---- Emacs: font-lock and comments on the Vim sample ----
  # line, column, expected face (the ; of a comment has a face of its own)
  faces="1 1 font-lock-function-name-face
1 9 font-lock-keyword-face
1 13 font-lock-variable-name-face
1 20 font-lock-constant-face
1 26 font-lock-comment-face
2 1 font-lock-function-name-face
2 9 font-lock-preprocessor-face
2 12 font-lock-string-face
3 1 font-lock-preprocessor-face
4 9 font-lock-warning-face
5 15 font-lock-comment-face
6 15 font-lock-comment-face
7 12 font-lock-string-face
7 18 font-lock-comment-face
8 9 font-lock-keyword-face
9 9 font-lock-builtin-face
9 13 font-lock-keyword-face
10 16 font-lock-constant-face
10 21 font-lock-constant-face
10 25 font-lock-constant-face"
  run_emacs --eval "(progn (find-file \"$work/sample.asm\") (font-lock-ensure)
      (dolist (p (mapcar (lambda (l) (mapcar #'string-to-number (split-string l))) (split-string \"$(echo "$faces" | cut -d' ' -f1,2 | tr '\n' ',')\" \",\" t)))
        (goto-char (point-min)) (forward-line (1- (car p))) (move-to-column (1- (cadr p)))
        (princ (format \"%d %d %s\\n\" (car p) (cadr p) (get-text-property (point) 'face)))))" > "$work/faces.txt"
  while read -r l c want; do
    got=$(awk -v l="$l" -v c="$c" '$1 == l && $2 == c { print $3 }' "$work/faces.txt")
    [ "$want" = "$got" ] || fail "emacs: line $l column $c is ${got:-nothing}, expected $want"
  done <<< "$faces"
  # A comment ends at the line's end; a ; in quotes starts none.
  got=$(run_emacs --eval "(progn (find-file \"$work/sample.asm\") (goto-char (point-min)) (forward-line 6) (move-to-column 12)
      (princ (format \"%s %s\" (nth 3 (syntax-ppss)) (progn (move-to-column 17) (nth 4 (syntax-ppss))))))")
  [ "$got" = "39 t" ] || fail "emacs: in DB ';' ; it's the quote and the comment read '$got'"

  # ---- Emacs: which .asm files are KESTRAL sources ----
  for row in "nasm.asm nil asm-mode" "masm.asm nil asm-mode" "labels.asm nil kestral-mode" \
      "nasm.asm t kestral-mode" "sample.asm nil kestral-mode"; do
    set -- $row
    got=$(run_emacs --eval "(progn (setq kestral-asm $2) (find-file \"$work/$1\") (princ major-mode))")
    [ "$got" = "$3" ] || fail "emacs: $1 with kestral-asm $2 is in $got, expected $3"
  done

  # ---- Emacs: M-x compile with the real kestral ----
  mkdir -p "$work/bin" "$work/project/src"
  ln -sf "$kestral" "$work/bin/kestral"
  printf '        NOP\nSTART:  NOP\n        MOV AX,[BX+]\n' > "$work/project/src/bad.asm"
  got=$(cd "$work/project" && PATH="$work/bin:$PATH" run_emacs --eval "(progn
      (let ((buffer (compilation-start \"kestral -Xgnu src/bad.asm\")))
        (while (get-buffer-process buffer) (accept-process-output nil 0.05))
        (with-current-buffer buffer
          (goto-char (point-min))
          (compilation-next-error 1)
          (let* ((message (get-text-property (point) 'compilation-message))
                 (loc (compilation--message->loc message)))
            (princ (format \"%s|%s|%s\" (caar (compilation--loc->file-struct loc))
                           (compilation--loc->line loc) (compilation--message->type message)))))))" | tail -n 1)
  [ "$got" = "src/bad.asm|3|2" ] || fail "emacs: M-x compile found '$got', expected src/bad.asm|3|2 (an error)"
  # Warnings and notes are typed as such: 1 and 0 (a note is shown, not stopped at).
  got=$(run_emacs --eval "(progn (setq compilation-skip-threshold 0) (with-current-buffer (get-buffer-create \"*c*\")
      (insert \"kestral -Xgnu x.asm\nx.asm:4: warning: w\\nx.asm:5: note: n\\nx.asm: error: e\\n\") (compilation-mode)
      (goto-char (point-min))
      (dotimes (_ 3) (compilation-next-error 1)
        (let* ((m (get-text-property (point) 'compilation-message)) (loc (compilation--message->loc m)))
          (princ (format \"%s:%s:%s \" (caar (compilation--loc->file-struct loc)) (compilation--loc->line loc) (compilation--message->type m)))))))" | tail -n 1)
  [ "$got" = "x.asm:4:1 x.asm:5:0 x.asm:nil:2 " ] || fail "emacs: the typed lines read '$got'"
fi

echo "$failures failed"
[ "$failures" = 0 ]
