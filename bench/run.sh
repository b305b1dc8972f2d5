#!/usr/bin/env bash
# Benchmark: the goals of kelvar's speed and memory, each a ratio to a
# floor or a peer, on a trace made by gentrace. Prints one table.
#
#   bench/run.sh [-o FILE] [-b KELVAR] [-t TRACES] [SIZE_MIB] [ROUNDS]
#
#   SIZE_MIB   the trace's size (default 1024)
#   ROUNDS     rounds (default 9); each round runs every measure once,
#              in turn, and each goal's figure is the median of the
#              rounds' own ratios (the two sides of a ratio run seconds
#              apart, so that a slow stretch of the machine touches both)
#   -o FILE    also write the table to FILE (bench/results.md keeps the
#              figures of record)
#   -b KELVAR  another build of kelvar, timed beside this one on the
#              main measures (before and after a change)
#   -t TRACES  the traces of the batch measure, of 1 to 20 MiB in turn
#              (default 200: 2100 MiB; 0 leaves the measure out)
#
# The floor of a round is the fastest of the copy floors in it
# (bench/copyfloor): the pipeline (one thread reads the trace into
# buffers, a thread for each of two files writes every buffer, no byte
# looked at), with buffers of 128 KiB and of 1 MiB; two threads that each
# read the trace and write a file of their own; one thread that writes
# every byte twice. The second file stands for the log.
#
# Where Wine and MinGW-w64 are installed, the 64-bit Windows build and
# its copy floors are timed under Wine too. The runs without a free
# processor are pinned to one processor with taskset.
#
# The batch: kelvar-batch runs kelvar (no filter: the events and the
# log) on each of TRACES traces, as many at once as there are
# processors, against the floor that copies each trace into two files
# with one thread (copyfloor), as many at once (xargs -P).
#
# The traces and outputs live in BENCH_DIR, by default a new directory
# in /dev/shm (memory-backed, so that what is timed is the programs and
# the page cache, not a disk), removed at the end. Every run's outputs
# are removed before its clock starts, so that no run pays for freeing
# a big file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=
base=
ntraces=200
usage() { echo "usage: bench/run.sh [-o FILE] [-b KELVAR] [-t TRACES] [SIZE_MIB] [ROUNDS]" >&2; exit 2; }
while getopts o:b:t:h opt; do
  case $opt in
  o) out=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
  b) base=$(cd "$(dirname "$OPTARG")" && pwd)/$(basename "$OPTARG") ;;
  t) ntraces=$OPTARG ;;
  *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -le 2 ] || usage
size=${1:-1024}
rounds=${2:-9}
case $size$rounds$ntraces in *[!0-9]*) usage ;; esac

command -v mawk >/dev/null || { echo "bench: needs mawk (apt-get install mawk)"; exit 1; }
command -v taskset >/dev/null || { echo "bench: needs taskset (apt-get install util-linux)"; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: needs /usr/bin/time (apt-get install time)"; exit 1; }
if [ -n "${BENCH_DIR:-}" ]; then
  work=$BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/kelvar-bench.XXXXXX")
fi

cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default --target kelvar kelvar-batch gentrace copyfloor scanrate >/dev/null
K=${KELVAR:-$root/build/kelvar}
B=$root/build/kelvar-batch
G=$root/build/bench/gentrace
F=$root/build/bench/copyfloor
S=$root/build/bench/scanrate
# The Windows build, where it can be made and run.
WK=
if command -v wine >/dev/null && command -v x86_64-w64-mingw32-g++ >/dev/null; then
  export WINEDEBUG=-all
  cmake -S "$root" -B "$root/build-win64-bench" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF \
    -DKV_BENCH=ON -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" >/dev/null
  cmake --build "$root/build-win64-bench" -j 4 --target kelvar copyfloor >/dev/null
  WK=$root/build-win64-bench/kelvar.exe
  WF=$root/build-win64-bench/bench/copyfloor.exe
  wine "$WK" </dev/null >/dev/null 2>&1 || true  # Wine's first start sets itself up
fi
# One processor the process may use, for the runs without a free one.
cpu=$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')

trap 'rm -rf "$work"' EXIT
cd "$work"
echo "bench: making a $size MiB trace in $work" >&2
"$G" $((size * 1048576)) 1 >big.sav
cat big.sav >/dev/null

# Wall-clock time of one run, in milliseconds. The outputs of the runs
# before are removed first, outside the clock.
once() {
  local s e
  rm -f o1 o2 out.sav debug.dat awk.sav nolog/out.sav
  s=$(date +%s%N)
  "$@" </dev/null >/dev/null 2>&1
  e=$(date +%s%N)
  echo $(((e - s) / 1000000))
}
# t NAME COMMAND...: times one run of a measure into the round's list.
declare -A times sc
t() {
  local m=$1
  shift
  times[$m]+=" $(once "$@")"
}
# The n-th time of a measure (from 1), in milliseconds.
nth() { tr ' ' '\n' <<<"${times[$1]}" | sed '/^$/d' | sed -n "$2p"; }
# The median of a list of numbers, one a line.
med() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# The median time of a measure, in seconds.
median() { tr ' ' '\n' <<<"${times[$1]}" | sed '/^$/d' | med | awk '{printf "%.3f", $1 / 1000}'; }
# The median of the rounds' own ratios of measure a to measure b.
paired() {
  paste <(tr ' ' '\n' <<<"${times[$1]}" | sed '/^$/d') <(tr ' ' '\n' <<<"${times[$2]}" | sed '/^$/d') |
    awk '{print $1 / $2}' | med | awk '{printf "%.2f", $1}'
}
met() { awk -v r="$1" -v g="$2" 'BEGIN {print (r <= g ? "yes" : "**no**")}'; }
# The floor of each round: the fastest of the floors listed.
floorof() {
  local name=$1 r v m
  shift
  for ((r = 1; r <= rounds; r++)); do
    v=
    for m in "$@"; do
      v="$v $(nth "$m" $r)"
    done
    times[$name]+=" $(tr ' ' '\n' <<<"$v" | sed '/^$/d' | sort -n | head -1)"
  done
}

# Excluded ids, so that the positive strings apply too. The strings are
# of the kind people look for (names, numbers, messages); the worst case
# is strings that start like the trace's commonest words, so that nearly
# every word is a place worth a comparison. The heavy set: 16 excluded
# ids and 16 negative strings that never occur but begin like the
# trace's words.
typical=(-xp2c -im10 =Protection '!Thread')
typdesc="-xp2c -im10 =Protection '!Thread'"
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
one=(taskset -c "$cpu")

# The nolog directory: debug.dat is a directory there, so no log is
# written.
mkdir nolog
ln -s ../big.sav nolog/big.sav
mkdir nolog/debug.dat
awkrun="mawk -f '$root/bench/filter.awk' big.sav >awk.sav"
nologrun() { echo "cd nolog && exec '$1' big.sav out.sav ${typical[*]@Q}"; }

echo "bench: timing, $rounds rounds" >&2
for ((r = 0; r < rounds; r++)); do
  t pipe "$F" -p big.sav o1 o2
  t pipe1m "$F" -p big.sav o1 o2 1024
  t two "$F" -2 big.sav o1 o2
  t single "$F" big.sav o1 o2
  t plain "$K" big.sav out.sav
  t heavy "$K" big.sav out.sav "${heavy[@]}"
  t typ "$K" big.sav out.sav "${typical[@]}"
  t awk sh -c "$awkrun"
  t nolog sh -c "$(nologrun "$K")"
  t awk1 "${one[@]}" sh -c "$awkrun"
  t nolog1 "${one[@]}" sh -c "$(nologrun "$K")"
  t plain1 "${one[@]}" "$K" big.sav out.sav
  t heavy1 "${one[@]}" "$K" big.sav out.sav "${heavy[@]}"
  t many "$K" big.sav out.sav "${ids16[@]}" "${strs16[@]}"
  t worst "$K" big.sav out.sav "${ids16[@]}" "${worst16[@]}"
  if [ -n "$WK" ]; then
    t wpipe wine "$WF" -p big.sav o1 o2
    t wpipe1m wine "$WF" -p big.sav o1 o2 1024
    t wtwo wine "$WF" -2 big.sav o1 o2
    t wplain wine "$WK" big.sav out.sav
  fi
  if [ -n "$base" ]; then
    t bplain "$base" big.sav out.sav
    t btyp "$base" big.sav out.sav "${typical[@]}"
    t bnolog sh -c "$(nologrun "$base")"
    t bheavy "$base" big.sav out.sav "${heavy[@]}"
  fi
done
floorof floor pipe pipe1m two single
[ -z "$WK" ] || floorof wfloor wpipe wpipe1m wtwo

# The awk script must keep the same events as kelvar.
"$K" big.sav out.sav "${typical[@]}" </dev/null 2>/dev/null
mawk -f "$root/bench/filter.awk" big.sav >awk.sav
same=no
cmp -s out.sav awk.sav && same=yes

rss() { /usr/bin/time -f %M -o rss.txt "$@" </dev/null >/dev/null 2>&1; cat rss.txt; }
"$G" 1048576 1 >small.sav
"$G" --line $((100 * 1048576)) >line.sav
"$G" --event 10000000 >event.sav
m_small=$(rss "$K" small.sav out.sav)
m_big=$(rss "$K" big.sav out.sav)
m_heavy=$(rss "$K" big.sav out.sav "${heavy[@]}")
m_line=$(rss "$K" line.sav out.sav)
m_event=$(rss "$K" event.sav out.sav)
peak=$(printf '%s\n' "$m_small" "$m_big" "$m_heavy" "$m_line" "$m_event" | sort -n | tail -1)
grow=$((peak - m_small))
peakmib=$(awk -v k="$peak" 'BEGIN {printf "%.1f", k / 1024}')

# The string search alone (scanrate), seconds per GiB of text in the
# cache, with each kind of scan; "-" where this processor has not that
# kind. Line by line, with one and two strings, the search of each
# string by itself (best) against the one-pass scan (256), and with
# three, the one-pass scan either way: the threshold of Matcher::find.
scan() { "$S" big.sav "$@" 2>/dev/null | sed -n 's/.*: \([0-9.]*\) s\/GiB.*/\1/p' | grep . || echo -; }
for k in 256 128 scalar; do
  sc[heavy$k]=$(scan heavy 3 $k)
  sc[typ$k]=$(scan typical 3 $k)
done
for k in best-lines 256-lines; do
  sc[one$k]=$(scan strings 3 $k '!Thread')
  sc[two$k]=$(scan strings 3 $k '!Thread' '!Module')
  sc[three$k]=$(scan strings 3 $k '!Thread' '!Module' '!HELPMGR')
done

# The batch, on traces made after the others are removed. Its outputs
# (the run directories, the floor's copies) are removed before each
# clock starts.
if [ "$ntraces" -gt 0 ]; then
  rm -f big.sav small.sav line.sav event.sav out.sav o1 o2 awk.sav debug.dat
  rm -rf nolog
  mkdir traces
  mib=0
  for ((i = 0; i < ntraces; i++)); do
    n=$((i % 20 + 1))
    mib=$((mib + n))
    "$G" $((n * 1048576)) $((i + 1)) >"traces/t$(printf %03d $i).sav"
  done
  cat traces/* >/dev/null
  jobs=$(nproc)
  echo "bench: the batch, $ntraces traces ($mib MiB), $jobs at once, $rounds rounds" >&2
  bfloor() { (cd traces && ls | xargs -P "$jobs" -I{} "$F" {} ../floor/{}.1 ../floor/{}.2); }
  # bt NAME COMMAND...: times one run of a measure of the batch.
  bt() {
    local m=$1 s e
    shift
    rm -rf bout floor
    mkdir floor
    s=$(date +%s%N)
    "$@" </dev/null >/dev/null 2>&1
    e=$(date +%s%N)
    times[$m]+=" $(((e - s) / 1000000))"
  }
  # The two take turns at going first: where in a round a batch runs
  # moves its time by a few percent.
  for ((r = 0; r < rounds; r++)); do
    ((r % 2)) || bt bfloor bfloor
    bt batch "$B" --kelvar "$K" -o bout traces  # the kelvar timed above
    ((r % 2 == 0)) || bt bfloor bfloor
  done
  # Every run succeeded.
  rm -rf bout floor
  "$B" --kelvar "$K" -o bout traces </dev/null >batch.txt 2>&1 ||
    { echo "bench: the batch failed: $(tail -3 batch.txt)"; exit 1; }
  rm -rf bout traces
fi

row() { # measure, its median, the other's median, their paired ratio, the goal
  echo "| $1 | $2 s | $3 s | $4 | ≤ $5 | $(met "$4" "$5") |"
}
{
  echo "# Benchmark figures"
  echo
  echo "$(date -u +%F), $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo);"
  echo "a $size MiB trace from gentrace (seed 1) in $work; $rounds rounds. Each ratio is the"
  echo "median of the rounds' own ratios; the times are the medians of each measure. The floor"
  echo "of a round is the fastest of its copy floors."
  echo
  echo "| goal | kelvar | against | ratio | goal | met |"
  echo "|---|---|---|---|---|---|"
  row "no filter (output + log) vs the floor" "$(median plain)" "$(median floor)" "$(paired plain floor)" 1.05
  row "typical filter \`$typdesc\` with its log vs the floor" "$(median typ)" "$(median floor)" "$(paired typ floor)" 1.1
  row "heavy set (16 ids, 16 negative strings that never occur) vs no filter" "$(median heavy)" "$(median plain)" "$(paired heavy plain)" 1.1
  row "typical filter without a log vs mawk (same output: $same)" "$(median nolog)" "$(median awk)" "$(paired nolog awk)" 0.35
  row "the same on one processor (taskset -c $cpu), mawk too" "$(median nolog1)" "$(median awk1)" "$(paired nolog1 awk1)" 0.35
  if [ -n "$WK" ]; then
    row "Windows build under $(wine --version), no filter vs its own floor" "$(median wplain)" "$(median wfloor)" "$(paired wplain wfloor)" 1.1
  else
    echo "| Windows build under Wine vs its own floor | not measured: no wine or MinGW-w64 | | | ≤ 1.1 | |"
  fi
  if [ "$ntraces" -gt 0 ]; then
    row "kelvar-batch: $ntraces traces of 1-20 MiB ($mib MiB), $jobs at once, vs copying each into two files, as many at once" "$(median batch)" "$(median bfloor)" "$(paired batch bfloor)" 1.1
  fi
  echo "| peak memory (1 MiB trace, $size MiB trace, heavy set, one 100 MiB line, one event of 10 million lines) | $peakmib MiB | growth $grow KiB | | ≤ 16 MiB | $(awk -v k="$peak" 'BEGIN {print (k <= 16384 ? "yes" : "**no**")}') |"
  echo
  echo "Beside the goals:"
  echo
  echo "| measure | time | against | ratio |"
  echo "|---|---|---|---|"
  echo "| the floors: pipeline 128 KiB, 1 MiB; two threads; one thread | $(median pipe) / $(median pipe1m) / $(median two) / $(median single) s | floor $(median floor) s | |"
  echo "| the heavy set vs no filter, both on one processor (no thread beside the loop's own) | $(median heavy1) s | $(median plain1) s | $(paired heavy1 plain1) |"
  echo "| 16 ids and 16 strings of both kinds vs no filter | $(median many) s | $(median plain) s | $(paired many plain) |"
  echo "| 16 ids and 16 strings of the commonest words (worst case) vs no filter | $(median worst) s | $(median plain) s | $(paired worst plain) |"
  echo "| the typical filter with a log vs mawk | $(median typ) s | $(median awk) s | $(paired typ awk) |"
  echo "| peak memory, KiB: 1 MiB / $size MiB / heavy / line / event | $m_small / $m_big / $m_heavy / $m_line / $m_event | | |"
  echo "| the string search alone (scanrate), s/GiB in the cache: heavy set, 256 / 128 / scalar scan | ${sc[heavy256]} / ${sc[heavy128]} / ${sc[heavyscalar]} | | |"
  echo "| the same, '!Thread' | ${sc[typ256]} / ${sc[typ128]} / ${sc[typscalar]} | | |"
  echo "| line by line, s/GiB: 1 / 2 / 3 strings, by each string (the loop's way below 3) | ${sc[onebest-lines]} / ${sc[twobest-lines]} / ${sc[threebest-lines]} | one pass: ${sc[one256-lines]} / ${sc[two256-lines]} / ${sc[three256-lines]} | |"
  [ -z "$WK" ] || echo "| Windows floors: pipeline 128 KiB, 1 MiB; two threads | $(median wpipe) / $(median wpipe1m) / $(median wtwo) s | floor $(median wfloor) s | |"
  if [ -n "$base" ]; then
    echo
    echo "Beside $base (ratio: this build over that one):"
    echo
    echo "| measure | this build | other build | ratio |"
    echo "|---|---|---|---|"
    for m in plain typ nolog heavy; do
      echo "| $m | $(median $m) s | $(median b$m) s | $(paired $m b$m) |"
    done
  fi
} >"$work/table.md"
cat "$work/table.md"
[ -z "$out" ] || cp "$work/table.md" "$out"
