#!/usr/bin/env bash
# The waits for Enter on a pipe that stays open: kelvar waits until a
# line arrives, for the run and for each help page.
set -u
kelvar=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
sample=$(cd "$(dirname "$0")/../../examples" && pwd)/VOSKADER.SAV
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-wait.XXXXXX")
trap 'kill $pid 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
cp "$sample" VOSKADER.SAV
mkfifo pipe
fail=0

# Still running after a second with nothing typed, then ends on a line.
expect_waiting() {
  sleep 1
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$1: did not wait"
    fail=1
  fi
}

${KELVAR_RUNNER:-} "$kelvar" VOSKADER.SAV <pipe >out 2>err &
pid=$!
exec 3>pipe
expect_waiting run
grep -q 'events found' err && { echo "run: processed before Enter"; fail=1; }
printf '\n' >&3
wait "$pid"
st=$?
exec 3>&-
[ $st = 0 ] || { echo "run: status $st"; fail=1; }
grep -q '^from file "VOSKADER.SAV".11 events found.$' err || { echo "run: no count"; fail=1; }

${KELVAR_RUNNER:-} "$kelvar" <pipe >out 2>err &
pid=$!
exec 3>pipe
for page in 1 2 3; do
  expect_waiting "help page $page"
  printf '\n' >&3
done
wait "$pid"
st=$?
exec 3>&-
[ $st = 0 ] || { echo "help: status $st"; fail=1; }
tail -c 19 err | grep -q '^Please press enter.$' || { echo "help: last page missing"; fail=1; }
# A line of 20 characters ends all three help waits (9, 9, then 2 and
# the line feed), though the pipe stays open.
${KELVAR_RUNNER:-} "$kelvar" <pipe >out 2>err &
pid=$!
exec 3>pipe
printf '12345678901234567890\n' >&3
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "help: still waiting after a line of 20 characters"
  fail=1
  printf '\n\n\n' >&3
fi
wait "$pid"
exec 3>&-

[ $fail = 0 ] && echo "waits: ok"
exit $fail
