#!/usr/bin/env bash
# Benchmark: kelvar against the copy floors and against awk, and its
# peak memory, on traces made by gentrace. Prints one table.
#
#   bench/run.sh [-w] [-o FILE] [-b KELVAR] [SIZE_MIB] [RUNS]
#
#   -w         the Windows build (64-bit, in build-win64-bench/) and its
#              copy floors, run under Wine
#   SIZE_MIB   the trace's size (default 1024)
#   RUNS       runs of each measure, interleaved (default 7); the table
#              gives their medians, and the goals again by the fastest
#              run of each (other work on the machine only adds time)
#              and by the median of each run's own ratio (its two
#              measures run seconds apart)
#   -o FILE    also write the table to FILE (bench/results.md keeps the
#              figures of record)
#   -b KELVAR  another build of kelvar, timed beside this one on the
#              main measures (before and after a change)
#
# The traces and outputs live in BENCH_DIR, by default a new directory
# in /dev/shm (memory-backed, so that what is timed is the programs and
# the page cache, not a disk), removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=
base=
win=
usage() { echo "usage: bench/run.sh [-w] [-o FILE] [-b KELVAR] [SIZE_MIB] [RUNS]" >&2; exit 2; }
while getopts wo:b:h opt; do
  case $opt in
  w) win=1 ;;
  o) out=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
  b) base=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
  *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -le 2 ] || usage
size=${1:-1024}
runs=${2:-7}
case $size$runs in *[!0-9]*) usage ;; esac

command -v mawk >/dev/null || { echo "bench: needs mawk (apt-get install mawk)"; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: needs /usr/bin/time (apt-get install time)"; exit 1; }
if [ -n "${BENCH_DIR:-}" ]; then
  work=$BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/kelvar-bench.XXXXXX")
fi

cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target kelvar gentrace copyfloor >/dev/null
K=${KELVAR:-$root/build/kelvar}
G=$root/build/bench/gentrace
F=$root/build/bench/copyfloor
# R runs a program of the build: itself, or under Wine.
R=
if [ -n "$win" ]; then
  command -v wine >/dev/null || { echo "bench: -w needs wine"; exit 1; }
  export WINEDEBUG=-all
  cmake -S "$root" -B "$root/build-win64-bench" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF \
    -DKV_BENCH=ON -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" >/dev/null
  cmake --build "$root/build-win64-bench" -j 4 --target kelvar copyfloor >/dev/null
  K=${KELVAR:-$root/build-win64-bench/kelvar.exe}
  F=$root/build-win64-bench/bench/copyfloor.exe
  R=wine
  wine "$K" </dev/null >/dev/null 2>&1 || true  # Wine's first start sets itself up
fi

trap 'rm -rf "$work"' EXIT
cd "$work"
echo "bench: making a $size MiB trace in $work" >&2
"$G" $((size * 1048576)) 1 >big.sav
cat big.sav >/dev/null

# Wall-clock time of one run, in milliseconds. The outputs of the runs
# before are removed first, so that no run pays for emptying them.
once() {
  local s e
  rm -f o1 o2 out.sav debug.dat awk.sav nolog/out.sav
  s=$(date +%s%N)
  $R "$@" </dev/null >/dev/null 2>&1
  e=$(date +%s%N)
  echo $(((e - s) / 1000000))
}
# The median of the times recorded for a measure, in seconds.
median() {
  tr ' ' '\n' <<<"${times[$1]}" | sed '/^$/d' | sort -n |
    awk '{a[NR] = $1} END {printf "%.3f", a[int((NR + 1) / 2)] / 1000}'
}
# The fastest time of a measure: on a shared machine other work only
# ever adds time, so this one says the most about the program.
fastest() {
  tr ' ' '\n' <<<"${times[$1]}" | sed '/^$/d' | sort -n | head -1 |
    awk '{printf "%.3f", $1 / 1000}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# The median of a run's time of one measure over the same run's time of
# another: the two come seconds apart, so that a slow stretch of the
# machine touches both.
paired() {
  paste <(tr ' ' '\n' <<<"${times[$1]}" | sed '/^$/d') <(tr ' ' '\n' <<<"${times[$2]}" | sed '/^$/d') |
    awk '{print $1 / $2}' | sort -n | awk '{a[NR] = $1} END {printf "%.2f", a[int((NR + 1) / 2)]}'
}

# Excluded ids, so that the positive strings apply too. The strings are
# of the kind people look for (names, numbers, messages); the worst case
# is strings that start like the trace's commonest words, so that nearly
# every word is a place worth a comparison. The heavy set: 16 excluded
# ids and 16 negative strings that never occur but begin like the
# trace's words.
ids16=(-xp30 -xp31 -xp32 -xp33 -xp34 -xp35 -xp36 -xp37 -xp38 -xp39 -xp3a -xp3b -xp3c -xp3d -xp3e -xp3f)
strs16=('!SESSMGR.EXE' '!DISPLAY.DLL' '!General protection' '!Selector 0037'
        '!C:\CONFIG.SYS' '!CMD.EXE' '!0057:0000A210' '!error code 0000'
        '=Protection fault at' '=Semaphore 0000' '=HELPMGR' '=Priority class'
        '=not present' '=Usage count 0' '=PRINTQ' '=timed out')
worst16=('!Thread started: Thread' '!fault: fault:' '!Process ended: Process' '!queue queue queue'
         '!Semaphore timed' '!page: page:' '!selector: selector:' '!Module Module Module'
         '=Protection fault:' '=Handle segment' '=window message' '=memory object'
         '=shared page' '=priority class' '=opened mode' '=usage count')
heavy=(-xp40 -xp41 -xp42 -xp43 -xp44 -xp45 -xp46 -xp47 -xp48 -xp49 -xp4a -xp4b -xp4c -xp4d -xp4e -xp4f
       '!SESSMGR.EXE' '!DISPLAY.DLL' '!General protection' '!Selector 0037' '!C:\AUTOEXEC.BAT'
       '!CMD.EXE' '!0057:0000A210' '!error code 0000' '!Protection fault at' '!Semaphore 0000'
       '!HELPMGR' '!Priority class' '!not present' '!Usage count 0' '!PRINTQ' '!timed out')

# The nolog directory: debug.dat is a directory there, so no log is
# written.
mkdir nolog
ln -s ../big.sav nolog/big.sav
mkdir nolog/debug.dat

# The measures take turns, run after run, so that a change in the
# machine's speed during the benchmark touches them alike.
echo "bench: timing, $runs runs each" >&2
declare -A times
for ((r = 0; r < runs; r++)); do
  times[floor]+=" $(once "$F" big.sav o1 o2)"
  times[floor2]+=" $(once "$F" -2 big.sav o1 o2)"
  times[pipe]+=" $(once "$F" -p big.sav o1 o2)"
  times[plain]+=" $(once "$K" big.sav out.sav)"
  times[heavy]+=" $(once "$K" big.sav out.sav "${heavy[@]}")"
  times[typ]+=" $(once "$K" big.sav out.sav -xp2c -im10 =Protection '!Thread')"
  times[awk]+=" $(R= once sh -c "mawk -f '$root/bench/filter.awk' big.sav >awk.sav")"
  times[nolog]+=" $(R= once sh -c "cd nolog && $R '$K' big.sav out.sav -xp2c -im10 =Protection '!Thread'")"
  times[many]+=" $(once "$K" big.sav out.sav "${ids16[@]}" "${strs16[@]}")"
  times[worst]+=" $(once "$K" big.sav out.sav "${ids16[@]}" "${worst16[@]}")"
  if [ -n "$base" ]; then
    times[bplain]+=" $(once "$base" big.sav out.sav)"
    times[btyp]+=" $(once "$base" big.sav out.sav -xp2c -im10 =Protection '!Thread')"
    times[bnolog]+=" $(R= once sh -c "cd nolog && $R '$base' big.sav out.sav -xp2c -im10 =Protection '!Thread'")"
    times[bheavy]+=" $(once "$base" big.sav out.sav "${heavy[@]}")"
  fi
done
t_floor=$(median floor)
t_floor2=$(median floor2)
t_pipe=$(median pipe)
t_plain=$(median plain)
t_typ=$(median typ)
t_awk=$(median awk)
t_nolog=$(median nolog)
t_many=$(median many)
t_worst=$(median worst)
t_heavy=$(median heavy)

# The awk script must keep the same events as kelvar.
$R "$K" big.sav out.sav -xp2c -im10 =Protection '!Thread' </dev/null 2>/dev/null
mawk -f "$root/bench/filter.awk" big.sav >awk.sav
same=no
cmp -s out.sav awk.sav && same=yes

rss() { /usr/bin/time -f %M -o rss.txt $R "$@" </dev/null >/dev/null 2>&1; cat rss.txt; }
"$G" 1048576 1 >small.sav
"$G" --line $((100 * 1048576)) >line.sav
"$G" --event 10000000 >event.sav
m_small=$(rss "$K" small.sav out.sav)
m_big=$(rss "$K" big.sav out.sav)
m_line=$(rss "$K" line.sav out.sav)
m_event=$(rss "$K" event.sav out.sav)
grow=$(printf '%s\n' "$m_big" "$m_line" "$m_event" | sort -n | tail -1)
grow=$((grow - m_small))

{
  echo "# Benchmark figures"
  echo
  echo "$(date -u +%F), $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo);"
  [ -n "$win" ] && echo "the 64-bit Windows build and its copy floors under $(wine --version) (memory: Wine's as well);"
  echo "a $size MiB trace from gentrace (seed 1) in $work; median of $runs runs."
  echo
  echo "| measure | kelvar | against | ratio | goal |"
  echo "|---|---|---|---|---|"
  echo "| 1. no filter, whole job (output + log) vs the pipeline floor | $t_plain s | $t_pipe s | $(ratio "$t_plain" "$t_pipe") | ≤ 1.05 |"
  echo "| 2. -xp2c -im10 =Protection '!Thread' (with log) vs the pipeline floor | $t_typ s | $t_pipe s | $(ratio "$t_typ" "$t_pipe") | ≤ 1.1 |"
  echo "| 3. heavy set (16 ids, 16 negative strings that never occur) vs no filter | $t_heavy s | $t_plain s | $(ratio "$t_heavy" "$t_plain") | ≤ 1.1 |"
  echo "| 5. the typical filter without a log vs mawk (no log; same output: $same) | $t_nolog s | $t_awk s | $(ratio "$t_nolog" "$t_awk") | ≤ 0.35 |"
  echo "| 4. peak memory: 1 MiB trace / $size MiB trace / one 100 MiB line / one event of 10 million lines | $m_small / $m_big / $m_line / $m_event KiB | growth $grow KiB | | ≤ 16 MiB, ≤ 256 KiB growth |"
  echo "| no filter vs the two-thread copy floor | $t_plain s | $t_floor2 s | $(ratio "$t_plain" "$t_floor2") | |"
  echo "| no filter vs the single-thread copy floor | $t_plain s | $t_floor s | $(ratio "$t_plain" "$t_floor") | |"
  echo "| the typical filter with a log vs mawk | $t_typ s | $t_awk s | $(ratio "$t_typ" "$t_awk") | |"
  echo "| the pipeline floor vs the two-thread copy floor | $t_pipe s | $t_floor2 s | $(ratio "$t_pipe" "$t_floor2") | |"
  echo "| 16 ids and 16 strings of both kinds vs no filter | $t_many s | $t_plain s | $(ratio "$t_many" "$t_plain") | |"
  echo "| 16 ids and 16 strings of the commonest words (worst case) vs no filter | $t_worst s | $t_plain s | $(ratio "$t_worst" "$t_plain") | |"
  echo
  echo "The goals by the fastest run of each measure:"
  echo
  echo "| measure | kelvar | against | ratio | goal |"
  echo "|---|---|---|---|---|"
  echo "| 1. no filter vs the pipeline floor | $(fastest plain) s | $(fastest pipe) s | $(ratio "$(fastest plain)" "$(fastest pipe)") | ≤ 1.05 |"
  echo "| 2. the typical filter with a log vs the pipeline floor | $(fastest typ) s | $(fastest pipe) s | $(ratio "$(fastest typ)" "$(fastest pipe)") | ≤ 1.1 |"
  echo "| 3. heavy set vs no filter | $(fastest heavy) s | $(fastest plain) s | $(ratio "$(fastest heavy)" "$(fastest plain)") | ≤ 1.1 |"
  echo "| 5. the typical filter without a log vs mawk | $(fastest nolog) s | $(fastest awk) s | $(ratio "$(fastest nolog)" "$(fastest awk)") | ≤ 0.35 |"
  echo
  echo "The goals by the median of each run's own ratio:"
  echo
  echo "| measure | ratio | goal |"
  echo "|---|---|---|"
  echo "| 1. no filter vs the pipeline floor | $(paired plain pipe) | ≤ 1.05 |"
  echo "| 2. the typical filter with a log vs the pipeline floor | $(paired typ pipe) | ≤ 1.1 |"
  echo "| 3. heavy set vs no filter | $(paired heavy plain) | ≤ 1.1 |"
  echo "| 5. the typical filter without a log vs mawk | $(paired nolog awk) | ≤ 0.35 |"
  if [ -n "$base" ]; then
    echo
    echo "Beside $base:"
    echo
    echo "| measure | this build | other build | ratio | fastest: this | other | ratio |"
    echo "|---|---|---|---|---|---|---|"
    for m in plain typ nolog heavy; do
      a=$(median $m)
      b=$(median b$m)
      fa=$(fastest $m)
      fb=$(fastest b$m)
      echo "| $m | $a s | $b s | $(ratio "$a" "$b") | $fa s | $fb s | $(ratio "$fa" "$fb") |"
    done
  fi
} >"$work/table.md"
cat "$work/table.md"
[ -z "$out" ] || cp "$work/table.md" "$out"
