#!/usr/bin/env bash
# kelvar-batch on copies of the sample under awkward names, named one by
# one and as directories: every run's events and log byte for byte those
# of kelvar run alone, its messages the same but for the trace's name; a
# failing trace among good ones; two batches at once on the same tree;
# standard input that never ends; the usage errors; Ctrl-C (not under an
# emulator); each run on a share of the processors of its own.
# KELVAR_RUNNER, when set, is put before the commands; for a Linux build
# kelvar-batch then runs kelvar through it too, by a wrapper, since the
# kernel may not know how to run a foreign program. AFFINITY (on
# Windows) prints the processors it may run on.
#   batch.sh KELVAR-BATCH KELVAR [AFFINITY]
set -u
[ $# = 2 ] || [ $# = 3 ] || { echo "usage: batch.sh KELVAR-BATCH KELVAR [AFFINITY]" >&2; exit 2; }
batch=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
kelvar=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
affinity=
[ $# = 3 ] && affinity=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
here=$(cd "$(dirname "$0")" && pwd)
sample=$here/../../examples/VOSKADER.SAV
runner=${KELVAR_RUNNER:-}
export LANG=C.UTF-8 WINEDEBUG=-all
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
case=setup
bad() { echo "batch: $case: $*"; fail=1; }
kv() { timeout 120 ${runner:+"$runner"} "$kelvar" "$@"; }
# kelvar-batch takes the last --kelvar: a case's own one comes after this.
through=()
case $batch in
*.exe) ;;
*)
  if [ -n "$runner" ]; then
    printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$runner" "$kelvar" >"$work/kelvar"
    chmod +x "$work/kelvar"
    through=(--kelvar "$work/kelvar")
  fi
  ;;
esac
kb() { timeout 300 ${runner:+"$runner"} "$batch" "${through[@]}" "$@"; }
# The messages of a run with the trace's name taken out of the prompt.
unnamed() { perl -0pe 's/^from file ".*"\./from file ""./ms' "$1"; }

# Names a user may have: on Windows none with a quote, a question mark
# or a line feed, and some outside ASCII.
long=$(printf 'L%.0s' $(seq 251)).sav
names=("a.sav" "b c.sav" "-dash.sav" "it's.sav" "=eq.sav" "!bang.sav" "/slash.sav"
       "UP.SAV" "Mixed.Sav" "$long" "Ωμέγα.sav" "日本.sav")
case $batch in
*.exe) ;;
*) names+=('q"uote.sav' "?.sav" $'line\nfeed.sav') ;;
esac
# A name with a slash is a path: it stands for a file in a directory.
file() { case $1 in /*) printf 'slash%s' "$1" ;; *) printf %s "$1" ;; esac; }
# The directory of a run: the name without .sav, on Windows cut where
# the whole path would be longer than a current directory may be.
dirof() {
  local n=${1##*/}
  n=${n%.[sS][aA][vV]}
  case $batch in *.exe) [ "$n" = "${long%.sav}" ] && n=$(cd filtered && echo LLLL*) ;; esac
  printf %s "$n"
}

params=(-xp2c '!Thread')
mkdir alone traces traces/slash
cp "$sample" alone/x.sav
(cd alone && kv x.sav "${params[@]}" </dev/null >events.sav 2>kelvar.txt) ||
  { echo "batch: the run alone failed"; exit 1; }
unnamed alone/kelvar.txt >alone/messages
for n in "${names[@]}"; do cp "$sample" "traces/$(file "$n")"; done
# Not traces: another extension, a hidden file, a directory.
cp "$sample" traces/notes.txt
cp "$sample" traces/.hidden.sav
mkdir traces/dir.sav

# Checks the run directory $1 against the run alone.
same() {
  [ -d "$1" ] || { bad "no directory $1"; return; }
  cmp -s "$1/events.sav" alone/events.sav || bad "$1: the events differ"
  cmp -s "$1/debug.dat" alone/debug.dat || bad "$1: the log differs"
  unnamed "$1/kelvar.txt" | cmp -s - alone/messages || bad "$1: the messages differ"
  [ "$(find "$1" -mindepth 1 -printf x)" = xxx ] || bad "$1: other files: $(ls -A "$1")"
}

case=directory
kb traces traces/slash -- "${params[@]}" >table 2>said </dev/null
st=$?
[ $st = 0 ] || bad "status $st: $(cat said table)"
[ ! -s said ] || bad "said: $(cat said)"
for n in "${names[@]}"; do same "filtered/$(dirof "$n")"; done
[ "$(find filtered -mindepth 1 -maxdepth 1 -printf x | wc -c)" = ${#names[@]} ] ||
  bad "other directories: $(ls filtered)"
tail -n 1 table | grep -qx "${#names[@]} traces: ${#names[@]} done, 0 failed, 0 left." ||
  bad "the sums: $(tail -n 1 table)"
[ "$(grep -c '^     0       5  traces[/\\]' table)" = ${#names[@]} ] || bad "the table: $(cat table)"
for n in "${names[@]}"; do
  cmp -s "traces/$(file "$n")" "$sample" || bad "$n: the trace changed"
done

case=names
# Each trace named by itself, the one with a slash by its full path,
# the one with a dash after ./; a failing one among them.
# Traces that are not there, in a directory and beside the batch, and a
# link to nothing, each fail to open in kelvar; the whole of its message
# in the row, where the name holds a line feed too, which the row shows
# as \n, as in the name.
ln -s nowhere.sav broken.sav
missing=(traces/missing.sav absent.sav broken.sav)
case $batch in *.exe) ;; *) missing+=($'traces/new\nline.sav' $'lone\nfeed.sav') ;; esac
set -- "$work/traces/slash/slash.sav" ./traces/-dash.sav "${missing[@]}" traces/a.sav
kb -o out -j 2 "$@" -- "${params[@]}" >table 2>said </dev/null
st=$?
[ $st = 1 ] || bad "status $st: $(cat said table)"
for d in slash -dash a; do same "out/$d"; done
for t in "${missing[@]}"; do
  s=${t//$'\n'/'\n'}
  [ "$(grep -cF -- "  $s: " table)" = 1 ] &&
    [[ $(grep -F -- "  $s: " table) == "     1       -  $s: Input trace file \""*"${s##*/}\" failed to open" ]] ||
    bad "no failure to open shown for $s: $(cat table)"
done
tail -n 1 table | grep -qx "$((${#missing[@]} + 3)) traces: 3 done, ${#missing[@]} failed, 0 left." ||
  bad "the sums: $(tail -n 1 table)"
# The row holds what the run said last, and not a warning before it.
t=${missing[${#missing[@]} - 1]}
s=${t//$'\n'/'\n'}
kb -o warned "$t" -- "${params[@]}" -zz >table 2>said </dev/null
[[ $(sed -n 2p table) == "     1       -  $s: Input trace file \""*"${s##*/}\" failed to open" ]] ||
  bad "after a warning: $(cat table)"

# On Windows a run's directory longer than a current directory may be
# fails that run alone, and the batch goes on to its table.
case $batch in *.exe)
  case=deep
  deep=$(printf 'o%.0s' $(seq 120))/$(printf 'p%.0s' $(seq 120))
  kb -j 1 -o "$deep" traces/a.sav "$work/traces/slash/slash.sav" >table 2>said </dev/null
  st=$?
  [ $st = 1 ] || bad "status $st: $(cat said table)"
  tr -d '\r' <table | grep -q '^     -       -  traces/a.sav: cannot run .*: its directory.s path is longer' ||
    bad "the table: $(cat said table)"
  tail -n 1 table | tr -d '\r' | grep -qx '2 traces: 0 done, 2 failed, 0 left.' || bad "the sums: $(cat table)"
  ;;
esac

case=again
# A second batch on the same tree runs nothing and says why.
kb -o out traces/a.sav >table 2>said </dev/null
st=$?
[ $st = 1 ] || bad "status $st"
grep -q 'traces/a.sav: out[/\\]a exists' said || bad "said: $(cat said)"
grep -q '^  left       -  traces/a.sav: out[/\\]a exists' table || bad "the table: $(cat table)"
same out/a

case=same
# Traces of one name in two directories, and a name that differs in
# case only: each run in a directory of its own, ~2 after the name taken
# already (where the file system does not tell case, ~3 too), cut to
# leave room for it on a name as long as the file system takes.
mkdir same same/x same/y
m=$(printf 'M%.0s' $(seq 255))
case $batch in *.exe) m=${m:0:120} ;; esac
for f in x/a.sav y/a.sav y/A.SAV "x/$m" "y/$m"; do cp "$sample" "same/$f"; done
kb -o sout same/x same/y "same/x/$m" "same/y/$m" -- "${params[@]}" >table 2>said </dev/null
st=$?
[ $st = 0 ] || bad "status $st: $(cat said table)"
[ "$(find sout -mindepth 1 -maxdepth 1 -printf x)" = xxxxx ] || bad "directories: $(ls sout)"
for d in sout/*; do same "$d"; done
renamed=2
[ -d sout/A~2 ] && renamed=3
[ "$(grep -c ': in sout[/\\]' table)" = $renamed ] || bad "the table: $(cat table)"
want=${m:0:$((${#m} - 2))}~2
case $batch in *.exe) want=$m~2 ;; esac
grep -q "^     0       5  same/y/$m: in sout[/\\]$want\$" table ||
  bad "the long name: $(grep ': in' table)"
kb -o sout same/x same/y >table 2>said </dev/null
st=$?
[ $st = 1 ] || bad "again: status $st"
tail -n 1 table | grep -qx '3 traces: 0 done, 0 failed, 3 left.' || bad "again: $(tail -n 1 table)"

case=together
# Two batches started at once on the same traces share them out: each
# directory made by one, each trace done once, the rest left by the other.
mkdir many
for i in $(seq 40); do cp "$sample" "many/t$i.sav"; done
kb -j 3 many -- "${params[@]}" >table1 2>said1 </dev/null &
kb -j 3 many -- "${params[@]}" >table2 2>said2 </dev/null &
wait
# Under Wine a start fails now and then while two batches start runs at
# once (the system's "Internal error", about one start in thousands): that
# trace is still the one batch's, failed in its table, and left by the
# other. Anywhere else every run starts.
nostart1=$(grep -c ': cannot run ' table1)
nostart2=$(grep -c ': cannot run ' table2)
case $batch in
*.exe) grep -h ': cannot run ' table1 table2 ;;
*) [ $((nostart1 + nostart2)) = 0 ] || bad "runs not started: $(grep -h ': cannot run ' table1 table2)" ;;
esac
for i in $(seq 40); do
  grep -q "t$i.sav: cannot run " table1 table2 || same "filtered/t$i"
done
done1=$(grep -c '^     0 ' table1)
done2=$(grep -c '^     0 ' table2)
[ $((done1 + done2 + nostart1 + nostart2)) = 40 ] ||
  bad "done: $done1 and $done2 of 40, not started $nostart1 and $nostart2"
[ "$(grep -c '^  left ' table1)" = $((done2 + nostart2)) ] || bad "the first did not leave the second's"
[ "$(grep -c '^  left ' table2)" = $((done1 + nostart1)) ] || bad "the second did not leave the first's"

case=order
# The runs start with the largest trace (ties in the order given), and
# the table keeps the traces' order. A script stands for kelvar and
# notes each start (not under Wine, which runs only its own programs).
case $batch in
*.exe) ;;
*)
  mkdir sizes
  for t in 1:a 3:b 2:c 3:d 0:e; do head -c $((${t%:*} * 500)) "$sample" >"sizes/${t#*:}.sav"; done
  printf '#!/bin/sh\nprintf "%%s\\n" "${1##*/}" >>"%s/starts"\n' "$work" >noter
  chmod +x noter
  kb -j 1 -o ord --kelvar ./noter sizes >table 2>said </dev/null || bad "status $?: $(cat said)"
  [ "$(tr '\n' ' ' <starts)" = "b.sav d.sav c.sav a.sav e.sav " ] || bad "started: $(cat starts)"
  [ "$(grep -o '[a-e]\.sav$' table | tr '\n' ' ')" = "a.sav b.sav c.sav d.sav e.sav " ] ||
    bad "the table: $(cat table)"
  ;;
esac

case=stdin
# Standard input that never ends: no run reads it.
mkfifo fifo
sleep 200 >fifo 2>/dev/null &
writer=$!
# A run that waited for it would be stopped by the timeout, long before
# the writer ends.
timeout 60 ${runner:+"$runner"} "$batch" "${through[@]}" -o stdin traces/a.sav -- "${params[@]}" <fifo >table 2>said
st=$?
kill "$writer"
[ $st = 0 ] || bad "status $st: $(cat said table)"
same stdin/a

case=usage
# Each a usage error, status 2, nothing made; the words as the shell
# reads them, '' an empty one.
mkdir none
for args in "" "-j 0 ../traces" "-j x ../traces" "--nosuch ../traces" "-o" "../traces --kelvar" \
            "''" "../traces ''" "-o '' ../traces" "--output= ../traces" "--kelvar '' ../traces"; do
  (cd none && eval "kb $args" >../o.txt 2>../e.txt </dev/null)
  st=$?
  [ $st = 2 ] || bad "'$args': status $st"
  [ ! -s o.txt ] && grep -q '^usage: kelvar-batch' e.txt || bad "'$args': no usage: $(cat e.txt)"
  [ -z "$(ls -A none)" ] || bad "'$args': made $(ls -A none)"
  rm -rf none/* none/.[!.]*
done
# A name that can only be a directory's, where there is none: status 2,
# the reason, nothing made.
for t in ../traces/nodir/ ../traces/a.sav/.; do
  (cd none && kb "$t" >../o.txt 2>../e.txt </dev/null)
  st=$?
  [ $st = 2 ] || bad "$t: status $st: $(cat o.txt e.txt)"
  [ ! -s o.txt ] && [ "$(grep -c "^kelvar-batch: $t: ." e.txt)" = "$(wc -l <e.txt)" ] ||
    bad "$t: $(cat o.txt e.txt)"
  [ -z "$(ls -A none)" ] || bad "$t: made $(ls -A none)"
  rm -rf none/* none/.[!.]*
done
kb --help >o.txt 2>e.txt </dev/null || bad "--help: status $?"
grep -q '^usage: kelvar-batch' o.txt && [ ! -s e.txt ] || bad "--help: $(cat o.txt e.txt)"
kb --version >o.txt 2>e.txt </dev/null || bad "--version: status $?"
grep -qx 'kelvar-batch [0-9.]*' o.txt || bad "--version: $(cat o.txt)"

case=processors
# Each of the runs at once on processors of its own: with as many runs
# as processors, one each; with one run, all of the batch's.
# The test's own script runs natively, under an emulator too.
arun=$runner
if [ -z "$affinity" ]; then
  affinity=$work/affinity
  printf '#!/bin/sh\nsed -n "s/^Cpus_allowed_list:\t//p" /proc/self/status\n' >"$affinity"
  chmod +x "$affinity"
  arun=
fi
all=$(${arun:+"$arun"} "$affinity" </dev/null | tr -d '\r')
cpus=$(nproc)
mkdir cpus
for i in $(seq $((2 * cpus))); do : >"cpus/c$i.sav"; done
kb -o procs --kelvar "$affinity" cpus >table 2>said </dev/null || bad "status $?: $(cat said)"
# The first runs fill every slot before any ends: every processor is
# some run's, and no run has another's.
cat procs/*/events.sav | tr -d '\r' | sort | uniq -c >got
[ "$(wc -l <got)" = "$cpus" ] || bad "$cpus at once: $(cat got)"
if [ "$cpus" -gt 1 ]; then
  grep -q "^ *[0-9]* $all\$" got && bad "a run on all: $(cat got)"
  # One processor each: Linux lists it as a number, Windows as a mask
  # of one bit.
  one='[0-9]+'
  case $batch in *.exe) one='0*[1248]0*' ;; esac
  grep -Ev "^ *[0-9]+ $one\$" got && bad "a run on more than one: $(cat got)"
fi
kb -j 1 -o one --kelvar "$affinity" cpus/c1.sav >table 2>said </dev/null || bad "status $?: $(cat said)"
[ "$(tr -d '\r' <one/c1/events.sav)" = "$all" ] || bad "one at a time: $(cat one/c1/events.sav), not $all"

# Ctrl-C: the run going on ends, no new one starts.
if [ -z "$runner" ]; then
  case=interrupt
  printf '#!/bin/sh\nexec sleep 30\n' >slow
  chmod +x slow
  timeout --preserve-status -s INT 2 "$batch" -j 1 -o int --kelvar ./slow many >table 2>said </dev/null
  st=$?
  [ $st = 1 ] || bad "status $st: $(cat said table)"
  grep -qx 'SIGINT       -  many/t1.sav' table || bad "the run going on: $(head -3 table)"
  tail -n 1 table | grep -qx '40 traces: 0 done, 1 failed, 0 left, 39 not run.' ||
    bad "the sums: $(tail -n 1 table)"
  [ "$(ls int)" = t1 ] || bad "directories: $(ls int)"
fi

# The progress line on a terminal (tmux): traces and bytes done, drawn
# while the runs go on, erased before the end; the table is not on it.
if [ -z "$runner" ] && command -v tmux >/dev/null; then
  case=progress
  printf '#!/bin/sh\nexec sleep 0.3\n' >slowish
  chmod +x slowish
  . "$here/terminal.bash"
  onterminal "$work" "'$batch' -j 4 -o prog --kelvar ./slowish many >ptable </dev/null"
  grep -qE '[0-9]+ of 40 traces, [0-9.]+ [KMG]?i?B of [0-9.]+ KiB' raw.log || bad "no progress line: $(tail -c 300 raw.log)"
  [ "$(sed -n '/^started$/,/^finished$/p' screen.txt | sed '1d;$d' | tr -d ' ')" = "" ] ||
    bad "the screen: $(cat screen.txt)"
  tail -n 1 ptable | grep -qx '40 traces: 40 done, 0 failed, 0 left.' || bad "the table: $(tail -n 1 ptable)"
fi

[ "$fail" = 0 ] && echo "batch: ok"
exit "$fail"
