#!/bin/sh
# Runs kelvar on one golden case in a fresh directory and compares
# standard output, standard error, the exit status and every file left
# in the directory with the case's expected bytes.
#
#   run.sh KELVAR CASEDIR          compare
#   run.sh --bless KELVAR CASEDIR  write the case's expected files
#
# A case directory holds:
#   args     the parameters, one a line (an empty line is an empty one)
#   stdin    standard input (default: /dev/null)
#   sample   names under which the sample trace (examples/VOSKADER.SAV)
#            is put in the directory, one a line
#   in/      other files put in the directory before the run
#   setup    optional shell commands run in the directory first
#   expect/  stdout (default: empty), stderr, status (default: 0), and
#            each file the run must leave; no other file may appear.
#            A file there may be a link to a text that many cases
#            expect (../../../common/).
# The sample and the files of in/ must be unchanged afterwards, unless
# expect/ names them. KELVAR_RUNNER, when set, is put before the command
# (an emulator: one program, whose path may hold blanks).
set -u
bless=0
if [ "${1:-}" = --bless ]; then bless=1; shift; fi
[ $# = 2 ] || { echo "usage: run.sh [--bless] KELVAR CASEDIR" >&2; exit 2; }
kelvar=$(command -v "$1" || echo "$1")
case "$kelvar" in /*) ;; *) kelvar=$PWD/$kelvar ;; esac
case=$(cd "$2" && pwd)
name=$(basename "$case")
sample=$(cd "$(dirname "$0")/../../examples" && pwd)/VOSKADER.SAV
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-e2e.XXXXXX")
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

mkdir "$work/dir" "$work/got" "$work/orig"
# The inputs, and a copy of each to check it afterwards.
if [ -f "$case/sample" ]; then
  while IFS= read -r f; do
    cp "$sample" "$work/dir/$f"
    cp "$sample" "$work/orig/$f"
  done <"$case/sample"
fi
if [ -d "$case/in" ]; then
  cp -pR "$case/in/." "$work/dir/"
  cp -pR "$case/in/." "$work/orig/"
fi
set --
if [ -f "$case/args" ]; then
  while IFS= read -r a; do
    set -- "$@" "$a"
  done <"$case/args"
fi
stdin=/dev/null
[ -f "$case/stdin" ] && stdin=$case/stdin
if [ -f "$case/setup" ]; then
  (cd "$work/dir" && sh "$case/setup") || { echo "$name: setup failed"; exit 1; }
fi
(cd "$work/dir" && find . | sort) >"$work/before"

(cd "$work/dir" && ${KELVAR_RUNNER:+"$KELVAR_RUNNER"} "$kelvar" "$@" <"$stdin" \
  >"$work/got/stdout" 2>"$work/got/stderr")
echo $? >"$work/got/status"

# Files the run created (regular files only), and inputs it changed.
(cd "$work/dir" && find . | sort) >"$work/after"
for f in $(comm -13 "$work/before" "$work/after"); do
  [ -f "$work/dir/$f" ] && [ ! -L "$work/dir/$f" ] && cp "$work/dir/$f" "$work/got/$(basename "$f")"
done
for f in $(cd "$work/orig" && find . -type f); do
  cmp -s "$work/orig/$f" "$work/dir/$f" || cp "$work/dir/$f" "$work/got/$(basename "$f")"
done
# What a case need not write down.
[ "$(cat "$work/got/status")" = 0 ] && rm "$work/got/status"
[ -s "$work/got/stdout" ] || rm "$work/got/stdout"

if [ $bless = 1 ]; then
  mkdir -p "$case/expect"
  for f in "$case"/expect/*; do
    [ -e "$f" ] || continue
    b=$(basename "$f")
    # A link to a common text stays while the text is still right.
    [ -L "$f" ] && cmp -s "$f" "$work/got/$b" && continue
    rm -f "$f"
  done
  for g in "$work"/got/*; do
    [ -e "$g" ] || continue
    b=$(basename "$g")
    [ -e "$case/expect/$b" ] || cp "$g" "$case/expect/$b"
  done
  echo "$name: blessed"
  exit 0
fi

fail=0
for f in "$case"/expect/*; do
  [ -e "$f" ] || continue
  b=$(basename "$f")
  g=$work/got/$b
  if [ ! -f "$g" ]; then
    echo "$name: $b was not written, or was left unchanged"
    fail=1
  elif ! cmp -s "$f" "$g"; then
    echo "$name: $b differs"
    od -c "$f" >"$work/want.od"
    od -c "$g" >"$work/got.od"
    diff "$work/want.od" "$work/got.od" | head -20
    fail=1
  fi
done
for g in "$work"/got/*; do
  [ -e "$g" ] || continue
  b=$(basename "$g")
  if [ ! -e "$case/expect/$b" ]; then
    case $b in
      stdout | status) echo "$name: $b is not as expected: $(head -c 200 "$g")" ;;
      *) echo "$name: unexpected or changed file $b" ;;
    esac
    fail=1
  fi
done
[ $fail = 0 ] && echo "$name: ok"
exit $fail
