#!/usr/bin/env bash
# Runs the README's commands for cmd.exe, as written, in Wine's cmd: in
# C:\traces with the sample trace, kelvar.exe on the path; each must end
# with status 0 and leave what the README says.
#   wincmd.sh KELVAR
set -u
[ $# = 1 ] || { echo "usage: wincmd.sh KELVAR" >&2; exit 2; }
kelvar=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
runner=${KELVAR_RUNNER:-wine}
export WINEDEBUG=-all
fail=0
bad() { echo "wincmd: $*"; fail=1; }

traces=$($runner winepath -u 'C:\traces' 2>/dev/null) || { echo "wincmd: no winepath"; exit 1; }
rm -rf "$traces"
mkdir -p "$traces"
trap 'rm -rf "$traces" "$bin"' EXIT
bin=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-wincmd.XXXXXX")
cp "$kelvar" "$bin/kelvar.exe"
cp "$root/examples/VOSKADER.SAV" "$traces/"

# The commands, one a line, behind their marker; in a batch file the
# loop's variables are written with %%, as the README says.
{
  printf '@echo off\r\nset PATH=Z:%s;%%PATH%%\r\n' "$(printf %s "$bin" | tr / '\\')"
  awk '/<!-- cmd.exe examples -->/ { on = 1; next }
       on && /^```bat$/ { body = 1; next }
       body && /^```$/ { exit }
       body { n++; gsub(/%/, "%%"); printf "%s\r\nif errorlevel 1 (echo failed: line %d & exit /b 1)\r\n", $0, n }' \
    "$root/README.md"
  printf 'echo done\r\n'
} >"$traces/run.bat"
grep -q 'kelvar.exe' "$traces/run.bat" || { echo "wincmd: no commands in the README"; exit 1; }

out=$(cd "$traces" && timeout 300 $runner cmd /c 'C:\traces\run.bat' </dev/null 2>&1)
printf '%s\n' "$out" | grep -q '^done' || bad "the commands failed: $(printf '%s\n' "$out" | grep -v 'press enter\|^from file\|^ *\(processes\|no \|major\|string\|"\|Kelvaro\|[A-Za-z]\)' | head -5)$(printf '%s\n' "$out" | grep 'failed:')"
[ -d "$traces/debug.dat" ] && bad "the debug.dat directory was left"
[ -f "$traces/out.sav" ] || bad "no out.sav"
(cd "$bin" && cp "$root/examples/VOSKADER.SAV" . && $runner ./kelvar.exe VOSKADER.SAV want.sav -xp2c '!Thread' </dev/null 2>/dev/null)
cmp -s "$traces/filtered/VOSKADER/events.sav" "$bin/want.sav" || bad "the loop's events differ"
[ -s "$traces/filtered/VOSKADER/debug.dat" ] || bad "the loop's run has no log"
grep -q 'events found' "$traces/filtered/VOSKADER/kelvar.txt" 2>/dev/null || bad "the loop's messages are not in kelvar.txt"
[ "$fail" = 0 ] && echo "wincmd: ok"
exit "$fail"
