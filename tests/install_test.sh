#!/usr/bin/env bash
# cmake --install into a temporary prefix: the program, the manual page, the
# guide and the other documents, the examples, the Vim and Emacs files land
# under share/; the installed manual page names the folders they are in, and
# man finds it with the prefix's bin/ on the PATH; every link of the installed
# README and guide leads to an installed file.
# Usage: install_test.sh CMAKE BUILD_FOLDER
set -u
cmake=$1; build=$(realpath "$2")
prefix=$(mktemp -d); trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
"$cmake" --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || { fail "cmake --install failed"; cat "$prefix.log"; }
rm -f "$prefix.log"
for file in bin/kestral share/man/man1/kestral.1 \
    share/doc/kestral/{guide,boot-sector,guarantees,design,README}.md share/doc/kestral/bench/README.md \
    share/emacs/site-lisp/kestral-mode.el \
    share/doc/kestral/examples/{hello,numbers,strings,dispatch,boot}.asm share/doc/kestral/examples/Makefile \
    share/vim/vimfiles/{syntax,ftdetect,ftplugin,compiler}/kestral.vim; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
page=$prefix/share/man/man1/kestral.1
for named in "$prefix/share/doc/kestral/guide.md" "$prefix/share/doc/kestral" "$prefix/share/vim/vimfiles"; do
  grep -qF -- "$named" "$page" || fail "the installed manual page does not name $named"
done
grep -q '/usr/local/share' "$page" && fail "the installed manual page still names /usr/local/share"
for doc in README guide boot-sector; do
  file=$prefix/share/doc/kestral/$doc.md
  for link in $(grep -o '\]([^)#]*)' "$file" | sed 's/^](//; s/)$//' | grep -v '://'); do
    [ -e "$(dirname "$file")/$link" ] || fail "the installed $doc.md links to $link, which is not installed"
  done
done
if command -v man > /dev/null; then
  found=$(env -u MANPATH PATH="$prefix/bin:$PATH" man -w kestral 2> /dev/null)
  [ "$found" = "$page" ] || fail "man -w kestral with $prefix/bin on the PATH gives '${found}'"
fi
echo "$failures failed"
[ "$failures" = 0 ]
