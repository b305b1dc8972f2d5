#!/usr/bin/env bash
# The Windows zip: one folder holding kelvar.exe and kelvar-batch.exe,
# their manuals, README and licence as texts with CR LF line ends, and
# the sample trace.
#   zip.sh BUILDDIR
set -u
[ $# = 1 ] || { echo "usage: zip.sh BUILDDIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
bad() { echo "zip: $*"; fail=1; }
cpack -G ZIP --config "$build/CPackConfig.cmake" >/dev/null || { echo "zip: cpack failed"; exit 1; }
mkdir x && (cd x && cmake -E tar xf ../*.zip) || { echo "zip: cannot unpack"; exit 1; }
set -- x/*
[ $# = 1 ] && [ -d "$1" ] || { echo "zip: not one top-level folder: $*"; exit 1; }
top=$1
for f in kelvar.exe kelvar-batch.exe; do [ -f "$top/$f" ] || bad "no $f"; done
cmp -s "$top/examples/VOSKADER.SAV" "$root/examples/VOSKADER.SAV" || bad "no sample trace"
for t in kelvar.txt kelvar-batch.txt README.txt LICENSE.txt; do
  [ -s "$top/$t" ] || { bad "no $t"; continue; }
  # Every line feed has its CR.
  [ "$(tr -cd '\n' <"$top/$t" | wc -c)" = "$(grep -c $'\r$' "$top/$t")" ] || bad "$t: not CR LF"
done
# The manuals and the README are written for cmd.exe and PowerShell: ASCII
# for Notepad and type, no placeholder left, none of a Unix shell's forms,
# and no copy onto the same name in another case (one file on Windows).
for t in kelvar.txt kelvar-batch.txt README.txt; do
  f=$top/$t
  [ -s "$f" ] || continue
  LC_ALL=C grep -q '[^ -~'$'\r''	]' "$f" && bad "$t: not ASCII: $(LC_ALL=C grep -m1 '[^ -~'$'\r''	]' "$f")"
  grep -q '@[A-Z_]*@' "$f" && bad "$t: a placeholder is left"
  l=$(grep -E -m1 '/dev/null|(^|[ >])cp |^ *\$ ' "$f") && bad "$t: a Unix command: $l"
  tr -d '\r' <"$f" | grep -Eio '(^|[> ])copy +[^ ]+ +[^ ]+' | while read -r _ a b; do
    a=${a##*\\} b=${b##*\\}
    if [ "${a,,}" = "${b,,}" ] && [ "$a" != "$b" ]; then
      echo "zip: $t: copy $a onto $b, one file on Windows"; exit 1
    fi
  done || fail=1
done
[ "$fail" = 0 ] && echo "zip: ok"
exit "$fail"
