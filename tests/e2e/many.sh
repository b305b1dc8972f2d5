#!/usr/bin/env bash
# Runs the README's recipe for many traces, as written, on copies of the
# sample under awkward names, and checks every run's output, log and
# messages against one run of the sample alone.
#   many.sh KELVAR
set -u
[ $# = 1 ] || { echo "usage: many.sh KELVAR" >&2; exit 2; }
kelvar=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-many.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "many: $*"; fail=1; }

# The recipe: the shell block behind its marker in the README.
awk -v mark='many-traces recipe' -v lang=sh -f "$root/tests/e2e/block.awk" "$root/README.md" >"$work/recipe.sh"
[ -s "$work/recipe.sh" ] || { echo "many: no recipe in the README"; exit 1; }

# kelvar on the path, under its own name, as an install has it.
mkdir "$work/bin" "$work/archive" "$work/alone"
ln -s "$kelvar" "$work/bin/kelvar"
names=("a.sav" "b c.sav" "-dash.sav" "it's.sav" "=eq.sav" "e.sav" "f.sav" "g.sav" "h.sav")
for n in "${names[@]}"; do cp "$root/examples/VOSKADER.SAV" "$work/archive/$n"; done
cp "$root/examples/VOSKADER.SAV" "$work/alone/x.sav"
(cd "$work/alone" && "$kelvar" x.sav events.sav -xp2c '!Thread' </dev/null 2>kelvar.txt) ||
  bad "the run alone failed"

(cd "$work/archive" && PATH=$work/bin:$PATH bash "$work/recipe.sh") >"$work/said" 2>&1
grep -qx 'status 0' "$work/said" || bad "the recipe said: $(cat "$work/said")"
for n in "${names[@]}"; do
  d=$work/archive/filtered/${n%.sav}
  cmp -s "$d/events.sav" "$work/alone/events.sav" || bad "$n: the events differ"
  cmp -s "$d/debug.dat" "$work/alone/debug.dat" || bad "$n: the log differs"
  sed "s|\"../../$n\"|\"x.sav\"|" "$d/kelvar.txt" | cmp -s - "$work/alone/kelvar.txt" ||
    bad "$n: the messages differ"
  cmp -s "$work/archive/$n" "$root/examples/VOSKADER.SAV" || bad "$n: the trace changed"
done
[ "$fail" = 0 ] && echo "many: ok"
exit "$fail"
