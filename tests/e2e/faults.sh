#!/usr/bin/env bash
# Fault cases of the whole command: FIFO input with a long event,
# unreadable files, large lines and events, random bytes. In every case
# the status tells the truth, nothing is lost and the input is unchanged.
#   faults.sh KELVAR GENTRACE
set -u
[ $# = 2 ] || { echo "usage: faults.sh KELVAR GENTRACE" >&2; exit 2; }
kelvar=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
gen=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-faults.XXXXXX")
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
bad() { echo "faults: $*"; fail=1; }
run() { ${KELVAR_RUNNER:+"$KELVAR_RUNNER"} "$kelvar" "$@" </dev/null 2>err; }
unchanged() { cmp -s "$1" "$1.orig" || bad "$2: the input was changed"; }

# A trace with events longer than the slots, and its filtered form read
# from a regular file.
"$gen" 3000000 7 >trace.sav
"$gen" --event 5000 >>trace.sav
cp trace.sav trace.sav.orig
run trace.sav want.sav -xp2c '!Thread' >/dev/null || bad "regular file: status $?"

# The same read from a FIFO, which cannot seek.
mkfifo fifo
cat trace.sav >fifo &
run fifo got.sav -xp2c '!Thread' >/dev/null || bad "fifo: status $?"
wait
cmp -s want.sav got.sav || bad "fifo: output differs from the regular file's"
unchanged trace.sav fifo

# Filtering the output again changes nothing: whole events, each with
# one empty line after it.
run want.sav again.sav -xp2c '!Thread' >/dev/null || bad "refilter: status $?"
cmp -s want.sav again.sav || bad "refilter: output changed"

# One line of 10 MiB and one event of 200000 lines come out whole.
"$gen" --line 10485760 >line.sav
cp line.sav line.sav.orig
run line.sav line.out >/dev/null || bad "long line: status $?"
cmp -s line.sav line.out || bad "long line: output differs from the input"
unchanged line.sav "long line"
"$gen" --event 200000 >event.sav
cp event.sav event.sav.orig
run event.sav event.out >/dev/null || bad "long event: status $?"
cmp -s event.sav event.out || bad "long event: output differs from the input"
grep -q '^prtevent: 200000'$'\r''$' debug.dat || bad "long event: no emit record of 200000 lines"
unchanged event.sav "long event"

# Random bytes: the run completes, and its output filters to itself.
head -c 2000000 /dev/urandom >random.sav
cp random.sav random.sav.orig
run random.sav random.out >/dev/null || bad "random: status $?"
grep -q 'events found.$' err || bad "random: no count"
run random.out random.again >/dev/null || bad "random again: status $?"
cmp -s random.out random.again || bad "random: output does not filter to itself"
unchanged random.sav random

# Standard output that cannot be written.
run trace.sav >/dev/full
st=$?
[ $st = 1 ] || bad "stdout full: status $st"
grep -q 'Output to stdout failed to write' err || bad "stdout full: no message"
unchanged trace.sav "stdout full"

# Permissions mean nothing to root.
if [ "$(id -u)" != 0 ]; then
  cp trace.sav locked.sav
  chmod 000 locked.sav
  run locked.sav out.sav >/dev/null
  st=$?
  [ $st = 1 ] || bad "unreadable input: status $st"
  grep -q '^Input trace file "locked.sav" failed to open$' err || bad "unreadable input: message"
  chmod 644 locked.sav
  rm -f debug.dat
  printf 'old\r\n' >debug.dat
  chmod 444 debug.dat
  run trace.sav out.sav >/dev/null || bad "read-only log: status $?"
  [ "$(cat debug.dat)" = $'old\r' ] || bad "read-only log: changed"
else
  echo "faults: permission cases skipped (running as root)"
fi

[ $fail = 0 ] && echo "faults: ok"
exit $fail
