#!/usr/bin/env bash
# Types the commands for cmd.exe of the docs into Wine's cmd, line by line
# in a console (Wine's, in tmux), as a user does: the README's block in
# C:\traces with the sample trace and kelvar.exe on PATH; then, from the
# zip unpacked to C:\, every command that README.txt and kelvar.txt show
# behind a C:\ prompt, in their order. Enter is pressed where a run waits
# for it. Fails when a prompt is not the one the text shows, when a line
# leaves a status other than 0, and on any line on the screen that is
# neither a prompt, nor kelvar's (its report, help, count or the sample's
# events), nor cmd's report of a copy: every error text of cmd's.
#   wincmd.sh KELVAR BUILDDIR
set -u
[ $# = 2 ] || { echo "usage: wincmd.sh KELVAR BUILDDIR" >&2; exit 2; }
kelvar=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
build=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
runner=${KELVAR_RUNNER:-wine}
command -v tmux >/dev/null || { echo "wincmd: no tmux"; exit 77; }
fail=0
bad() { echo "wincmd: $session: $*"; fail=1; }

drive=$("$runner" winepath -u 'C:\' 2>/dev/null) && [ -d "$drive" ] ||
  { echo "wincmd: no drive C: in the prefix"; exit 1; }
drive=$(cd "$drive" && pwd -P)
case $drive in */drive_c) ;; *) echo "wincmd: drive C: is $drive"; exit 1 ;; esac
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-wincmd.XXXXXX")
sock=$(mktemp -u /tmp/kvtmux.XXXXXX)  # a short path: one in $work may be too long
folder=
# Leaves drive C: as it was.
clean() {
  rm -rf "$drive/traces" "$drive/nolog"
  [ -z "$folder" ] || rm -rf "$drive/$folder"
}
trap 'tmux -S "$sock" kill-server 2>/dev/null; rm -f "$sock"; clean; [ -n "${WINCMD_KEEP:-}" ] || rm -rf "$work"' EXIT
printf 'set -g history-limit 100000\n' >"$work/tmux.conf"

# What kelvar writes to a console: its help (as the help pages are on the
# screen), the sample's lines, and the report's lines by their forms.
(cd "$work" && "$runner" "$kelvar" </dev/null 2>help.txt >/dev/null)
{ cat "$work/help.txt"; echo; } | tr -d '\r' | sed 's/ *$//' >"$work/known"
tr -d '\r' <"$root/examples/VOSKADER.SAV" | sed 's/ *$//' >>"$work/known"
[ "$(wc -l <"$work/known")" -gt 60 ] || { echo "wincmd: no help from kelvar"; exit 1; }
report='^(processes|major events) (in|ex)cluded:( [0-9a-f]+)+$|^no (processes|major events) included or excluded$|^string\(s\) which MUST( NOT)? be present:$|^".*"$|^Please press enter to process formatted trace data$|^[0-9]+ events found\.$|^ *[0-9]+ file\(s\) copied\.$'
prompt='^[A-Z]:\\[^>]*>'

screen() { tmux -S "$sock" capture-pane -p -J -S - | tr -d '\r' | sed 's/ *$//;/^$/d'; }
# Waits until the screen has more than $1 lines and cmd shows its prompt
# with nothing typed behind it, pressing Enter where kelvar waits for it;
# prints the prompt.
await() {
  local i l s
  for i in $(seq 600); do
    s=$(screen)
    l=$(printf '%s\n' "$s" | tail -1)
    if [ "$(printf '%s\n' "$s" | wc -l)" -gt "$1" ] && [[ $l =~ ${prompt}$ ]]; then
      printf '%s' "$l"; return 0
    fi
    case $l in *'from file "'*'".') tmux -S "$sock" send-keys Enter; sleep 0.5 ;; esac
    sleep 0.2
  done
  return 1
}
type_line() { tmux -S "$sock" send-keys -l "$1"; tmux -S "$sock" send-keys Enter; }

# session NAME DIR FILE: a fresh cmd started in DIR (a path of drive C:),
# typed the lines of FILE, each PROMPT, a tab and the command (an empty
# PROMPT takes whatever cmd shows); after each, its status is echoed.
session() {
  session=$1
  local n=0 want cmd got lines st
  tmux -S "$sock" -f "$work/tmux.conf" new-session -d -x 1000 -y 50 \
    "cd '$drive/$2' && exec '$runner' cmd"
  while IFS= read -r want; do
    cmd=${want#*$'\t'} want=${want%%$'\t'*}
    n=$((n + 1))
    got=$(await 0) || { bad "line $n: no prompt before it: $(screen | tail -1)"; break; }
    [ -z "$want" ] || [ "$got" = "$want" ] ||
      { bad "line $n: the prompt is $got, the text shows $want"; break; }
    lines=$(screen | wc -l)
    type_line "$cmd"
    await "$lines" >/dev/null || { bad "line $n did not end: $cmd"; break; }
    lines=$(screen | wc -l)
    type_line 'echo kv-status %errorlevel%'
    await "$lines" >/dev/null || { bad "no status after line $n"; break; }
    st=$(screen | grep '^kv-status [0-9]*$' | tail -1)
    [ "$st" = 'kv-status 0' ] || { bad "line $n: ${st#kv-} after: $cmd"; break; }
  done <"$3"
  screen >"$work/$session.screen"
  tmux -S "$sock" kill-server 2>/dev/null
  local l rest shown=0
  while IFS= read -r l; do
    [ -z "$l" ] || [[ $l =~ $prompt ]] || [ "$l" = 'kv-status 0' ] && continue
    [[ $l = 'Microsoft Windows '* ]] && continue
    rest=$l
    [[ $l =~ ^from\ file\ \"[^\"]*\"\.(.*)$ ]] && rest=${BASH_REMATCH[1]}
    [ -z "$rest" ] || [[ $rest =~ $report ]] || grep -qxF -- "$rest" "$work/known" && continue
    [ $shown -lt 5 ] && bad "on the screen: $l"
    shown=$((shown + 1)); fail=1
  done <"$work/$session.screen"
}

# The README's block, in C:\traces with the sample and kelvar.exe on PATH.
clean
mkdir -p "$drive/traces" "$work/bin"
cp "$kelvar" "$work/bin/kelvar.exe"
cp "$root/examples/VOSKADER.SAV" "$drive/traces/"
{
  printf '\tset PATH=Z:%s;%%PATH%%\n' "$(printf %s "$work/bin" | tr / '\\')"
  awk '/<!-- cmd.exe examples -->/ { on = 1; next }
       on && /^```bat$/ { body = 1; next }
       body && /^```$/ { exit }
       body { print "\t" $0 }' "$root/README.md"
} >"$work/readme.lines"
grep -q 'kelvar.exe' "$work/readme.lines" || { echo "wincmd: no commands in the README"; exit 1; }
session README.md traces "$work/readme.lines"
t=$drive/traces
(cd "$work/bin" && cp "$root/examples/VOSKADER.SAV" . &&
 "$runner" ./kelvar.exe VOSKADER.SAV want.sav -xp2c '!Thread' </dev/null 2>/dev/null)
[ -f "$t/out.txt" ] || bad "no out.txt"
[ -d "$t/nolog/debug.dat" ] && [ -s "$t/nolog/events.sav" ] || bad "no run in nolog with a debug.dat directory"
cmp -s "$t/filtered/VOSKADER/events.sav" "$work/bin/want.sav" || bad "the loop's events differ"
[ -s "$t/filtered/VOSKADER/debug.dat" ] || bad "the loop's run has no log"
grep -q 'events found' "$t/filtered/VOSKADER/kelvar.txt" 2>/dev/null || bad "the loop's messages are not in kelvar.txt"
set -- "$t"/filtered/*
[ $# = 1 ] || bad "the loop filtered more than the trace: $(cd "$t/filtered" && echo *)"

# The zip's texts, on the zip unpacked to C:\ as README.txt says.
mkdir -p "$work/cpack/zip"
(cd "$work/cpack" && cpack -G ZIP --config "$build/CPackConfig.cmake" >/dev/null &&
 cd zip && cmake -E tar xf ../*.zip) || { echo "wincmd: no zip"; exit 1; }
folder=$(cd "$work/cpack/zip" && echo *)
for text in README.txt kelvar.txt; do
  clean
  cp -r "$work/cpack/zip/$folder" "$drive/"
  {
    # README.txt puts the folder on PATH itself.
    [ $text = README.txt ] || printf '\tset PATH=C:\\%s;%%PATH%%\n' "$folder"
    tr -d '\r' <"$drive/$folder/$text" |
      sed -n 's/^ *\(C:\\[^>]*>\)\(.*\)$/\1\t\2/p' | grep -v '^C:\\Users\\'
  } >"$work/$text.lines"
  [ "$(wc -l <"$work/$text.lines")" -gt 5 ] || bad "$text: few commands"
  session "$text" '' "$work/$text.lines"
done

[ "$fail" = 0 ] && echo "wincmd: ok"
exit "$fail"
