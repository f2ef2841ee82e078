#!/usr/bin/env bash
# The source tree has one way down: a file may include only its own folder and
# the folders below it in this order (top first). A file that includes a folder
# above its own fails the test, unless its line stands in the allow-list beside
# this script (one "FILE INCLUDED" per line), which may only shrink.
#
#   layers_test.sh SRC_DIR
set -u
src=${1:?usage: layers_test.sh SRC_DIR}
allowed="$(cd "$(dirname "$0")" && pwd)/layers_allowed.txt"
layers=(driver machine encoder operands labels source output core platform)

rank() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

status=0
cd "$src" || exit 1
while IFS= read -r file; do
  own=${file%%/*}
  [ "$own" = "$file" ] && continue        # main.cc stands above every layer
  own_rank=$(rank "$own")
  if [ "$own_rank" -lt 0 ]; then
    echo "$file: the folder $own is not a layer"; status=1; continue
  fi
  while IFS= read -r included; do
    dir=${included%%/*}
    [ "$dir" = "$included" ] && { echo "$file includes $included, which is in no layer"; status=1; continue; }
    dir_rank=$(rank "$dir")
    if [ "$dir_rank" -lt 0 ]; then
      echo "$file includes $included: $dir is not a layer"; status=1
    elif [ "$dir_rank" -lt "$own_rank" ]; then
      if [ -f "$allowed" ] && grep -qxF "$file $included" "$allowed"; then continue; fi
      echo "$file ($own) includes $included ($dir), a layer above its own"; status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.h' -o -name '*.cc' | sed 's|^\./||' | sort)
[ "$status" = 0 ] && echo "every include looks down the layers"
exit "$status"
