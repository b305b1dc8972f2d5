#!/usr/bin/env bash
# The progress line in a real terminal (tmux): shown while a large input
# is processed, and gone afterwards, so the screen shows what a run with
# standard error redirected writes. Skipped (77) without tmux.
#   progress.sh KELVAR GENTRACE
set -u
[ $# = 2 ] || { echo "usage: progress.sh KELVAR GENTRACE" >&2; exit 2; }
command -v tmux >/dev/null || { echo "progress: tmux missing, skipped"; exit 77; }
kelvar=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
gen=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-progress.XXXXXX")
trap 'tmux -S "$termsock" kill-server 2>/dev/null; rm -f "$termsock"; rm -rf "$work"' EXIT
. "$(dirname "$0")/terminal.bash"
cd "$work" || exit 1
"$gen" $((80 * 1048576)) 3 >big.sav
fail=0

# What the run writes on standard error when that is not a terminal.
"$kelvar" big.sav out.sav -xp2c </dev/null 2>want.txt
grep -q 'MiB/s' want.txt && { echo "progress: shown on a redirected standard error"; fail=1; }

onterminal "$work" "'$kelvar' big.sav out.sav -xp2c </dev/null"
grep -qE ' [0-9]+%' raw.log || { echo "progress: no progress line was shown"; fail=1; }
# A speed comes only once a stretch of the run is measured.
grep -qE ' 0% [0-9]+ MiB/s' raw.log && { echo "progress: a speed at 0%"; fail=1; }
grep -q 'MiB/s\|%' screen.txt && { echo "progress: the line was not erased"; fail=1; }
# The screen holds the redirected run's text, line for line.
sed -n '/^started$/,/^finished$/p' screen.txt | sed '1d;$d' >got.txt
if ! diff want.txt got.txt >/dev/null; then
  echo "progress: screen differs from the redirected run"
  diff want.txt got.txt | head
  fail=1
fi
[ $fail = 0 ] && echo "progress: ok"
exit $fail
