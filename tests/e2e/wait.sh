#!/bin/sh
# The waits for Enter on a pipe that stays open: kelvar waits until a
# line arrives, for the run and for each help page, and a wait ends
# after nine characters without a line feed.
#   wait.sh KELVAR
set -u
[ $# = 1 ] || { echo "usage: wait.sh KELVAR" >&2; exit 2; }
kelvar=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
sample=$(cd "$(dirname "$0")/../../examples" && pwd)/VOSKADER.SAV
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-wait.XXXXXX")
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$sample" VOSKADER.SAV
mkfifo pipe
fail=0
bad() { echo "$*"; fail=1; }

# Polls until err holds $1 times the text $2; false after a minute.
shown() {
  i=0
  while [ $i -lt 1200 ]; do
    [ "$(grep -o "$2" err 2>/dev/null | wc -l)" -ge "$1" ] && return 0
    sleep 0.05
    i=$((i + 1))
  done
  return 1
}
# The prompt is out: kelvar must still be there, waiting.
waiting() {
  if ! shown "$2" "$3"; then
    bad "$1: no prompt"
    return
  fi
  sleep 0.2
  kill -0 "$pid" 2>/dev/null || bad "$1: did not wait"
}
# Ends within a minute, whatever it waits for.
ended() {
  i=0
  while [ $i -lt 1200 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.05
    i=$((i + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    bad "$1: still waiting"
    printf '\n\n\n' >&3
  fi
  wait "$pid"
  st=$?
  pid=
  return $st
}
start() {
  rm -f err
  ${KELVAR_RUNNER:+"$KELVAR_RUNNER"} "$kelvar" "$@" <pipe >out 2>err &
  pid=$!
  exec 3>pipe
}

start VOSKADER.SAV
waiting run 1 'from file'
grep -q 'events found' err && bad "run: processed before Enter"
printf '\n' >&3
ended run || bad "run: status $?"
exec 3>&-
grep -q '^from file "VOSKADER.SAV".11 events found.$' err || bad "run: no count"

start
n=0
for hint in 'Examples follow' 'Program logic follows' 'Please press enter\.$'; do
  n=$((n + 1))
  waiting "help page $n" 1 "$hint"
  printf '\n' >&3
done
ended help || bad "help: status $?"
exec 3>&-
tail -c 19 err | grep -q '^Please press enter.$' || bad "help: last page missing"

# A line of 20 characters ends all three help waits (9, 9, then 2 and
# the line feed), though the pipe stays open.
start
printf '12345678901234567890\n' >&3
ended "help after 20 characters"
exec 3>&-

# Nine characters and no line feed end a wait: the run's, and each of
# the help's.
start VOSKADER.SAV
printf 123456789 >&3
ended "run after nine characters" || bad "run after nine characters: status $?"
exec 3>&-
grep -q 'events found' err || bad "run after nine characters: no count"
start
printf 123456789123456789123456789 >&3
ended "help after three times nine characters"
exec 3>&-

[ $fail = 0 ] && echo "waits: ok"
exit $fail
