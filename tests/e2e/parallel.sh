#!/usr/bin/env bash
# Runs the README's recipe for kelvar-batch across machines, as written,
# with GNU parallel's ssh replaced by one that runs the command here, as
# a machine with kelvar-batch installed runs it: on traces under awkward
# names, more than one batch's share; every run's events and log must be
# those of one run of the sample alone. Status 77 without parallel.
#   parallel.sh KELVAR-BATCH KELVAR
set -u
[ $# = 2 ] || { echo "usage: parallel.sh KELVAR-BATCH KELVAR" >&2; exit 2; }
command -v parallel >/dev/null || { echo "parallel: no GNU parallel"; exit 77; }
batch=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
kelvar=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-parallel.XXXXXX")
trap 'rm -rf "$work"' EXIT
# GNU parallel runs each command by $SHELL, and with none in the
# environment (CI may start tests without a login's) a batch through ssh
# silently runs nothing and counts as done: a login always exports a
# shell and a home. (bash sets SHELL for itself, unexported, when none.)
[ -x "${SHELL:-}" ] || SHELL=/bin/sh
export SHELL
[ -d "${HOME:-}" ] || { mkdir "$work/home" && export HOME=$work/home; }
fail=0
bad() { echo "parallel: $*"; fail=1; }

awk -v mark='batch-across-machines recipe' -v lang=sh -f "$root/tests/e2e/block.awk" "$root/README.md" >"$work/recipe.sh"
[ -s "$work/recipe.sh" ] || { echo "parallel: no recipe in the README"; exit 1; }

mkdir "$work/bin" "$work/traces" "$work/alone"
ln -s "$batch" "$work/bin/kelvar-batch"
ln -s "$kelvar" "$work/bin/kelvar"
cat >"$work/ssh" <<EOS
#!/bin/sh
# ssh [OPTION...] HOST [--] COMMAND...: the command, one string, run by
# the shell here, with the commands installed.
while [ \$# -gt 0 ]; do case \$1 in -*) shift ;; *) break ;; esac; done
echo "\$1" >>"$work/hosts"
shift
[ "\${1:-}" = -- ] && shift
PATH='$work/bin':\$PATH exec sh -c "\$*"
EOS
chmod +x "$work/ssh"

names=("a.sav" "b c.sav" "-dash.sav" "it's.sav" '=eq.sav' '!b.sav' 'q"uote.sav' $'line\nfeed.sav' "UP.SAV")
for i in $(seq 30); do names+=("t$i.sav"); done
for n in "${names[@]}"; do cp "$root/examples/VOSKADER.SAV" "$work/traces/$n"; done
cp "$root/examples/VOSKADER.SAV" "$work/alone/x.sav"
(cd "$work/alone" && "$kelvar" x.sav -xp2c '!Thread' </dev/null >events.sav 2>kelvar.txt) ||
  bad "the run alone failed"

(cd "$work/traces" && PATH=$work/bin:$PATH PARALLEL_SSH=$work/ssh bash "$work/recipe.sh") \
  >"$work/said" 2>&1
grep -qx 'status 0' "$work/said" || bad "the recipe said: $(cat "$work/said")"
[ -s "$work/hosts" ] || bad "no batch ran through ssh"
for n in "${names[@]}"; do
  d=$work/traces/filtered/${n%.[sS][aA][vV]}
  cmp -s "$d/events.sav" "$work/alone/events.sav" || bad "$n: the events differ"
  cmp -s "$d/debug.dat" "$work/alone/debug.dat" || bad "$n: the log differs"
done
[ "$fail" = 0 ] && echo "parallel: ok"
exit "$fail"
