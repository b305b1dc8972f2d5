#!/usr/bin/env bash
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
#   in/      files put in the directory before the run; the inputs must
#            be unchanged afterwards
#   setup    optional shell commands run in the directory first
#   expect/  stdout, stderr, status, and each file the run must leave;
#            no other file may appear
# KELVAR_RUNNER, when set, is put before the command (an emulator).
set -u
bless=0
if [ "${1:-}" = --bless ]; then bless=1; shift; fi
kelvar=$(command -v "$1" || echo "$1")
case "$kelvar" in /*) ;; *) kelvar=$PWD/$kelvar ;; esac
case=$(cd "$2" && pwd)
name=$(basename "$case")
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-e2e.XXXXXX")
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

mkdir "$work/dir" "$work/got"
[ -d "$case/in" ] && cp -a "$case/in/." "$work/dir/"
args=()
if [ -f "$case/args" ]; then
  mapfile -t args <"$case/args"
fi
stdin=/dev/null
[ -f "$case/stdin" ] && stdin=$case/stdin
if [ -f "$case/setup" ]; then
  (cd "$work/dir" && bash "$case/setup") || { echo "$name: setup failed"; exit 1; }
fi
before=$(cd "$work/dir" && find . -mindepth 1 | sort)

(cd "$work/dir" && ${KELVAR_RUNNER:-} "$kelvar" "${args[@]}" <"$stdin" \
  >"$work/got/stdout" 2>"$work/got/stderr")
echo $? >"$work/got/status"

# Files the run created or changed (regular files only).
after=$(cd "$work/dir" && find . -mindepth 1 | sort)
new=$(comm -13 <(echo "$before") <(echo "$after"))
for f in $new; do
  [ -f "$work/dir/$f" ] && [ ! -L "$work/dir/$f" ] && cp "$work/dir/$f" "$work/got/$(basename "$f")"
done

if [ $bless = 1 ]; then
  rm -rf "$case/expect"
  mkdir -p "$case/expect"
  cp "$work/got/." "$case/expect/" -r
  # Changed files that existed before the run are expected too.
  if [ -d "$case/in" ]; then
    for f in $(cd "$case/in" && find . -type f); do
      cmp -s "$case/in/$f" "$work/dir/$f" || cp "$work/dir/$f" "$case/expect/$(basename "$f")"
    done
  fi
  echo "$name: blessed"
  exit 0
fi

fail=0
# Inputs stay as they were unless the case expects them changed.
if [ -d "$case/in" ]; then
  for f in $(cd "$case/in" && find . -type f); do
    b=$(basename "$f")
    [ -f "$case/expect/$b" ] && continue
    if ! cmp -s "$case/in/$f" "$work/dir/$f"; then
      echo "$name: input $f was changed"
      fail=1
    fi
  done
fi
for f in "$case"/expect/*; do
  b=$(basename "$f")
  g=$work/got/$b
  [ -f "$g" ] || g=$work/dir/$b
  if [ ! -f "$g" ]; then
    echo "$name: $b was not written"
    fail=1
  elif ! cmp -s "$f" "$g"; then
    echo "$name: $b differs"
    diff <(od -c "$f") <(od -c "$g") | head -20
    fail=1
  fi
done
for f in "$work"/got/*; do
  b=$(basename "$f")
  if [ ! -f "$case/expect/$b" ]; then
    echo "$name: unexpected file $b"
    fail=1
  fi
done
[ $fail = 0 ] && echo "$name: ok"
exit $fail
