#!/usr/bin/env bash
# The command under failures and hostile set-ups: its own files under
# other names and kinds, closed or odd standard descriptors, pipes that
# close or would block, interrupted prompts, and system calls that fail
# (through the preload shim). Each case runs in a fresh directory.
#   robust.sh KELVAR SHIM
set -u
[ $# = 2 ] || { echo "usage: robust.sh KELVAR SHIM" >&2; exit 2; }
kelvar=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shim=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
sample=$(cd "$(dirname "$0")/../../examples" && pwd)/VOSKADER.SAV
top=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-robust.XXXXXX")
trap 'rm -rf "$top"' EXIT
# The preload list parts names at blanks: the shim goes by a link in the
# work directory. An ASan build needs its runtime ahead of it.
ln -s "$shim" "$top/shim.so"
preload=$top/shim.so
asan=$(ldd "$kelvar" 2>/dev/null | awk '/libasan/ { print $3 }')
[ -n "$asan" ] && preload=$asan:$preload
# Cases run in subshells: a failure is recorded in a file.
bad() { echo "$case: $*"; echo "$case" >>"$top/failed"; }
# Runs kelvar, bounded: a hang is a failure.
kv() { timeout 60 "$kelvar" "$@"; }
shimmed() { LD_PRELOAD=$preload timeout 60 "$kelvar" "$@"; }
# Waits until file $1 holds text $2.
await() {
  for _ in $(seq 600); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
# Waits until another process holds a lock of file $1, of either kind.
locked() {
  for _ in $(seq 600); do
    flock -n -x "$1" true || return 0
    sleep 0.05
  done
  return 1
}
# Starts kelvar in the background on the parameters given, waiting at its
# prompt on FIFO "in", written through descriptor 3; its pid in pid.
# False when it ends before its prompt.
prompted() {
  rm -f in
  mkfifo in
  timeout 60 "$kelvar" "$@" <in >/dev/null 2>err &
  pid=$!
  exec 3>in
  for _ in $(seq 600); do
    grep -q 'from file' err 2>/dev/null && return 0
    kill -0 $pid 2>/dev/null || break
    sleep 0.05
  done
  bad "no prompt: $(cat err)"
  return 1
}
# Presses Enter for the kelvar that prompted; false when it failed.
enter() {
  echo >&3
  exec 3>&-
  wait $pid
}
# A trace of 2000 copies of the sample, and its clean run.
big() {
  for _ in $(seq 2000); do cat "$sample"; done >big.sav
}
clean() { kv "$@" </dev/null >clean.out 2>clean.err; mv debug.dat clean.log 2>/dev/null; }

# The output and the log are refused when they are the input under any
# name and of any kind: a FIFO, a device.
case_same_file() {
  mkfifo p
  (printf 'a\r\n\r\nb\r\n' >p &)
  kv p p </dev/null >out 2>err
  [ $? = 0 ] || bad "fifo as output: status"
  grep -q '^Output file "p" failed to open, stdout used\.$' err || bad "fifo as output: message"
  [ "$(cat out)" = $'a\r\n\r\nb\r\n\r' ] || bad "fifo as output: events"
  rm -f debug.dat
  ln -s p debug.dat
  (printf 'a\r\n' >p &)
  kv p </dev/null >out 2>err || bad "fifo as log: status $?"
  [ -L debug.dat ] && [ -p p ] || bad "fifo as log: files changed"
  ln -s /dev/null n
  kv n n </dev/null >out 2>err
  grep -q '^Output file "n" failed to open, stdout used\.$' err || bad "device as output: message"
}

# Standard output that is the input is refused before anything is read;
# standard output that is the log keeps the events alone.
case_stdout_is_input() {
  cp "$sample" g.sav
  kv g.sav </dev/null >>g.sav 2>err
  [ $? = 1 ] || bad "appended to the input: status"
  grep -q '^Output to stdout is the input trace file "g.sav"$' err || bad "message: $(cat err)"
  cmp -s "$sample" g.sav || bad "the input changed"
  [ -e debug.dat ] && bad "a log was made"
  clean g.sav
  kv g.sav </dev/null >debug.dat 2>err || bad "stdout as log: status $?"
  cmp -s debug.dat clean.out || bad "stdout as log: not the events alone"
}

# Standard output is the shell's, never emptied: a run appended to a
# file keeps the lines it held.
case_stdout_kept() {
  cp "$sample" x.sav
  clean x.sav
  printf 'earlier\r\n' >keep.txt
  kv x.sav </dev/null >>keep.txt 2>err || bad "status $?"
  { printf 'earlier\r\n'; cat clean.out; } | cmp -s - keep.txt || bad "the earlier lines were lost"
}

# The output and the log are emptied when the run begins, whatever they
# held at the open: what another program wrote to them during the wait
# is gone, and each holds the run's bytes alone.
case_emptied_at_begin() {
  cp "$sample" x.sav
  clean x.sav want
  for f in out.sav debug.dat; do
    for before in empty held; do
      rm -f out.sav debug.dat
      if [ $before = empty ]; then : >$f; else printf 'old\r\n' >$f; fi
      prompted x.sav out.sav || { exec 3>&-; continue; }
      locked $f || bad "$f $before: not held at the prompt"
      # More than the run writes, so that none of it is written over.
      head -c $(($(wc -c <want) + $(wc -c <clean.log) + 3500)) /dev/zero | tr '\0' y >>$f
      enter || bad "$f $before: status $?"
      cmp -s out.sav want || bad "$f $before: the output holds $(wc -c <out.sav) bytes"
      cmp -s debug.dat clean.log || bad "$f $before: the log holds $(wc -c <debug.dat) bytes"
    done
  done
}

# A log that cannot be emptied is left out of the run, unreported; an
# output that cannot be is given up for standard output, as one that
# cannot be created: the events go there and the run goes on.
case_empty_fails() {
  cp "$sample" x.sav
  clean x.sav want
  printf 'old\r\n' >old
  for e in EIO EPERM; do
    cp old debug.dat
    KV_FAIL=ftruncate:1:$e:debug.dat shimmed x.sav out.sav </dev/null >/dev/null 2>err || bad "log $e: status $?"
    cmp -s out.sav want || bad "log $e: output differs"
    cmp -s err clean.err || bad "log $e: messages differ"
    cmp -s debug.dat old || bad "log $e: the log was written"
    cp old out.sav
    rm -f debug.dat
    KV_FAIL=ftruncate:1:$e:out.sav shimmed x.sav out.sav </dev/null >got 2>err || bad "output $e: status $?"
    cmp -s got want || bad "output $e: the events are not on stdout"
    cmp -s out.sav old || bad "output $e: the output was written"
    cmp -s debug.dat clean.log || bad "output $e: log differs"
    # The message comes once the wait is over.
    prompt='from file "x.sav".'
    msgs=$(cat clean.err)
    [ "$(cat err)" = "${msgs/"$prompt"/"$prompt"'Output file "out.sav" failed to open, stdout used.'$'\n'}" ] ||
      bad "output $e: messages: $(cat err)"
  done
  # Standard output that is the input is refused then too.
  cp old out.sav
  KV_FAIL=ftruncate:1:EIO:out.sav shimmed x.sav out.sav </dev/null >>x.sav 2>err
  [ $? = 1 ] || bad "stdout is the input: status"
  grep -q '^Output to stdout is the input trace file "x.sav"$' err || bad "stdout is the input: no message"
  cmp -s x.sav "$sample" || bad "stdout is the input: the input changed"
}

# A trace that is the pipe, FIFO or terminal standard input reads, by
# any of the names that lead there, is refused before anything is read from it or
# any file is made or emptied; a regular file or a device has a read
# position of each open's own and is read as any other.
case_stdin_is_input() {
  cp "$sample" s.sav
  clean s.sav want
  up=$(pwd | sed 's|/[^/]*|../|g')
  mkfifo f
  for name in dev/stdin proc/self/fd/0 dev/fd/0; do
    for kind in pipe fifo tty; do
      rm -f out.sav debug.dat rest done st err
      # The FIFO's runs find an output and a log there already.
      [ $kind = fifo ] && printf 'old\r\n' >out.sav && printf 'old log\r\n' >debug.dat
      case $kind in
      pipe) cat s.sav | { kv "$up$name" out.sav 2>err; echo $? >st; cat >rest; } ;;
      # Its writer stays until the run is over: a FIFO without one would
      # keep the open of its name waiting.
      fifo) (cat s.sav; until [ -e done ]; do sleep 0.05; done) >f &
            { kv "$up$name" out.sav 2>err; echo $? >st; touch done; cat >rest; } <f
            wait ;;
      tty) command -v script >/dev/null || continue
           script -qec "timeout 60 '$kelvar' '$up$name' out.sav 2>err; echo \$? >st" /dev/null \
             </dev/null >/dev/null
           : >rest ;;
      esac
      c="$name, $kind"
      [ "$(cat st)" = 1 ] || bad "$c: status $(cat st)"
      [ "$(cat err)" = "Input trace file \"$up$name\" is stdin" ] || bad "$c: message: $(cat err)"
      [ $kind = tty ] || cmp -s rest s.sav || bad "$c: the trace was read"
      if [ $kind = fifo ]; then
        [ "$(cat out.sav)" = $'old\r' ] || bad "$c: the output changed"
        [ "$(cat debug.dat)" = $'old log\r' ] || bad "$c: the log changed"
      else
        [ -e out.sav ] && bad "$c: an output was made"
        [ -e debug.dat ] && bad "$c: a log was made"
      fi
    done
  done
  for name in "${up}dev/stdin" s.sav; do
    rm -f out.sav debug.dat
    kv "$name" out.sav <s.sav 2>err || bad "regular $name: status $?"
    cmp -s out.sav want && cmp -s debug.dat clean.log || bad "regular $name: not the plain run's files"
  done
  kv "${up}dev/stdin" out.sav </dev/null 2>err || bad "/dev/null: status $?"
  [ -e out.sav ] && [ ! -s out.sav ] || bad "/dev/null: the output is not empty"
  grep -q '"\.0 events found\.$' err || bad "/dev/null: $(tail -c 80 err)"
}

# Closed standard descriptors are never taken by the run's files.
case_closed_std() {
  cp "$sample" v.sav
  clean v.sav want
  kv v.sav out <&- 2>err || bad "stdin closed: status $?"
  cmp -s out want || bad "stdin closed: output differs"
  kv v.sav out <&- 2>&- || bad "stdin and stderr closed: status $?"
  cmp -s out want || bad "stdin and stderr closed: output differs"
  kv v.sav out </dev/null >&- 2>err || bad "stdout closed: status $?"
  cmp -s out want || bad "stdout closed: output differs"
  # Events for a standard output that was closed are lost: a write
  # error, with the log kept, or without one.
  cp clean.log want.log
  for log in kept none; do
    rm -rf debug.dat
    [ $log = none ] && mkdir debug.dat
    kv v.sav </dev/null >&- 2>err
    [ $? = 1 ] || bad "events to a closed stdout, log $log: status"
    grep -q '^from file "v.sav"\.Output to stdout failed to write: Bad file descriptor$' err ||
      bad "events to a closed stdout, log $log: $(tail -c 80 err)"
    [ $log = kept ] && ! cmp -s debug.dat want.log && bad "events to a closed stdout: log differs"
  done
  return 0
}

# A file size limit is a write failure like any other: told, with the
# status, not a death by signal.
case_size_limit() {
  big
  prlimit --fsize=1000000 "$kelvar" big.sav out.sav </dev/null >/dev/null 2>err
  [ $? = 1 ] || bad "status"
  grep -q '^Output file "out.sav" failed to write: File too large$' err || bad "$(tail -c 80 err)"
  grep -q 'events found' err && bad "a count after the error"
  [ -s debug.dat ] || bad "no log"
}

# A log that is a pipe nobody reads is no log; the run does not wait.
case_log_fifo() {
  cp "$sample" x.sav
  clean x.sav want
  mkfifo debug.dat
  kv x.sav out </dev/null 2>err || bad "status $?"
  cmp -s out want || bad "output differs"
  cmp -s err clean.err || bad "messages differ"
}

# A reader of standard output that goes away ends the run unfinished,
# without a word: the status says so, and the log holds what the run
# did up to there. A named output's reader that goes away is told.
case_closed_pipe() {
  big
  clean big.sav
  for n in 1 2 3; do
    rm -f debug.dat
    kv big.sav </dev/null 2>err | head -c $((n * 1000)) >/dev/null
    st=${PIPESTATUS[0]}
    [ "$st" = 1 ] || bad "stdout, $n: status $st"
    [ "$(cat err)" = "$(sed 's/[0-9]* events found\.$//' clean.err)" ] ||
      bad "stdout, $n: messages: $(tail -c 80 err)"
    [ -s debug.dat ] && cmp -s -n "$(wc -c <debug.dat)" debug.dat clean.log ||
      bad "stdout, $n: the log is not the start of the whole run's"
  done
  mkfifo p
  head -c 1000 p >/dev/null &
  kv big.sav p </dev/null >/dev/null 2>err
  [ $? = 1 ] || bad "named pipe: status"
  grep -q 'Output file "p" failed to write: Broken pipe$' err || bad "named pipe: $(tail -c 80 err)"
  grep -q 'events found' err && bad "named pipe: a count after the error"
  wait
}

# Transient failures change nothing: a non-blocking standard output with
# a slow reader, and interrupted calls on every file.
case_transient() {
  big
  clean big.sav
  KV_NONBLOCK=1 LD_PRELOAD=$preload timeout 60 "$kelvar" big.sav </dev/null 2>err |
    { sleep 0.5; cat; } >got
  [ "${PIPESTATUS[0]}" = 0 ] || bad "non-blocking stdout: status ${PIPESTATUS[0]}"
  cmp -s got clean.out || bad "non-blocking stdout: $(wc -c <got) of $(wc -c <clean.out) bytes"
  for f in read:2:EINTR:big.sav read:3:EAGAIN:big.sav write:2:EINTR:pipe write:3:EAGAIN:debug.dat \
      open:1:EINTR:debug.dat open:1:EINTR:big.sav; do
    rm -f debug.dat
    KV_FAIL=$f shimmed big.sav </dev/null 2>err | cat >got
    [ "${PIPESTATUS[0]}" = 0 ] || bad "$f: status ${PIPESTATUS[0]}"
    cmp -s got clean.out || bad "$f: output differs"
    cmp -s err clean.err || bad "$f: messages differ"
    cmp -s debug.dat clean.log || bad "$f: log differs"
  done
}

# Stopped at the prompt, the run has changed no file.
case_prompt_interrupt() {
  cp "$sample" x.sav
  printf 'old output\r\n' >out.sav
  printf 'old log\r\n' >debug.dat
  mkfifo in
  timeout 60 "$kelvar" x.sav out.sav <in >/dev/null 2>err &
  pid=$!
  exec 3>in
  await err 'from file' || bad "no prompt"
  kill $pid
  wait $pid
  exec 3>&-
  [ "$(cat out.sav)" = $'old output\r' ] || bad "the output was changed"
  [ "$(cat debug.dat)" = $'old log\r' ] || bad "the log was changed"
  kv x.sav out.sav </dev/null 2>/dev/null || bad "status $?"
  [ "$(head -c 3 out.sav)" = "old" ] && bad "the output was not emptied by the run"
}

# Long events through the temporary file: each failure of it is told.
case_temp_file() {
  { for i in $(seq 10000); do printf 'line %d of a long event\r\n' $i; done; printf '\r\nend\r\n'; } >long.sav
  mkdir tmp ro
  chmod 555 ro
  printf 'x\r\n' >afile
  for call in pwrite:write pread:read; do
    TMPDIR=$PWD/tmp KV_FAIL=${call%:*}:1:EIO:$PWD/tmp/ shimmed long.sav out.sav </dev/null >/dev/null 2>err
    [ $? = 1 ] || bad "$call: status"
    grep -q "Temporary file for a long event failed to ${call#*:}: Input/output error\$" err ||
      bad "$call: no message"
    grep -q 'events found' err && bad "$call: a count after the error"
  done
  # Where the file is made is told by a fault on its first write there:
  # the temporary file alone is written by position. TMPDIR is used
  # above; here it is not set, empty, or no file can be made in it.
  for t in unset empty "$PWD/missing" "$PWD/afile" /proc "$PWD/ro"; do
    [ "$t" = "$PWD/ro" ] && [ -w ro ] && continue  # for root it can hold one
    (
      case $t in unset) unset TMPDIR ;; empty) export TMPDIR= ;; *) export TMPDIR=$t ;; esac
      KV_FAIL=pwrite:1:EIO:/tmp/kvl- shimmed long.sav out.sav </dev/null >/dev/null 2>err
      [ $? = 1 ] && grep -q "Temporary file for a long event failed to write: Input/output error\$" err ||
        bad "TMPDIR $t: not in /tmp: $(tail -c 80 err)"
      kv long.sav out.sav </dev/null 2>err || bad "TMPDIR $t: status $?"
      { cat long.sav; printf '\r\n'; } | cmp -s - out.sav || bad "TMPDIR $t: output differs"
    )
  done
  # A file that cannot be made at all: at some limit of descriptors the
  # run's own files open and the temporary file is the one refused. The
  # sanitizers' own checks need descriptors, and fail first.
  [ -n "$asan" ] && return
  made=0
  for n in $(seq 4 16); do
    prlimit --nofile=$n "$kelvar" long.sav out.sav </dev/null >/dev/null 2>err
    st=$?
    grep -q 'Temporary file for a long event failed to write: Too many open files$' err || continue
    made=1
    [ $st = 1 ] || bad "$n descriptors: status $st"
    grep -q 'events found' err && bad "$n descriptors: a count after the error"
  done
  [ $made = 1 ] || bad "no limit of descriptors left the temporary file alone unmade"
}

# An error that surfaces when the output is closed is a write error.
case_close_error() {
  cp "$sample" x.sav
  for e in EIO:'Input/output error' ENOSPC:'No space left on device'; do
    why=${e#*:}
    e=${e%%:*}
    KV_FAIL=close:1:$e:out.sav shimmed x.sav out.sav </dev/null >/dev/null 2>err
    [ $? = 1 ] || bad "$e: status"
    grep -q "Output file \"out.sav\" failed to write: $why\$" err || bad "$e: no message"
    KV_FAIL=close:1:$e:pipe shimmed x.sav </dev/null 2>err | cat >/dev/null
    [ "${PIPESTATUS[0]}" = 1 ] || bad "$e on stdout: status"
    grep -q "Output to stdout failed to write: $why\$" err || bad "$e on stdout: no message"
  done
}

# Without locks the files are used all the same, and the same file is
# still refused; a lock held elsewhere refuses.
case_locks() {
  cp "$sample" x.sav
  clean x.sav want
  KV_FAIL=flock:0:ENOLCK shimmed x.sav out.sav </dev/null 2>err || bad "no locks: status $?"
  cmp -s out.sav want || bad "no locks: output differs"
  cmp -s debug.dat clean.log || bad "no locks: log differs"
  KV_FAIL=flock:0:ENOLCK shimmed x.sav ./x.sav </dev/null >/dev/null 2>err
  grep -q '^Output file "./x.sav" failed to open, stdout used\.$' err || bad "no locks: the input as output"
  cmp -s x.sav "$sample" || bad "no locks: the input changed"
  printf 'held\r\n' >held.sav
  flock -x held.sav -c "timeout 60 '$kelvar' x.sav held.sav </dev/null >/dev/null 2>err"
  grep -q '^Output file "held.sav" failed to open, stdout used\.$' err || bad "locked elsewhere: not refused"
  [ "$(cat held.sav)" = $'held\r' ] || bad "locked elsewhere: changed"
  # Another reader shares the input; a writer of it, or any other user of
  # the output, keeps the run out.
  flock -s x.sav -c "timeout 60 '$kelvar' x.sav out.sav </dev/null >/dev/null 2>err" ||
    bad "input read elsewhere: status $?"
  cmp -s out.sav want || bad "input read elsewhere: output differs"
  flock -x x.sav -c "timeout 60 '$kelvar' x.sav out.sav </dev/null >/dev/null 2>err"
  [ $? = 1 ] || bad "input written elsewhere: status"
  grep -q '^Input trace file "x.sav" failed to open$' err || bad "input written elsewhere: not refused"
  flock -s held.sav -c "timeout 60 '$kelvar' x.sav held.sav </dev/null >/dev/null 2>err"
  grep -q '^Output file "held.sav" failed to open, stdout used\.$' err || bad "output read elsewhere: not refused"
  # While a run waits at its prompt, readers of its input come in, but
  # no writer; nobody else opens its output or its log: a second run
  # writes its events to standard output and keeps no log.
  prompted x.sav out.sav || { exec 3>&-; return; }
  locked debug.dat || bad "at the prompt: the log is not held"
  flock -n -s debug.dat true && bad "at the prompt: the log is shared"
  flock -n -s x.sav true || bad "at the prompt: a reader of the input is locked out"
  flock -n -x x.sav true && bad "at the prompt: a writer of the input is let in"
  flock -n -s out.sav true && bad "at the prompt: the output is not held"
  mv err err1
  kv x.sav out.sav </dev/null >second.out 2>err || bad "a second run: status $?"
  grep -q '^Output file "out.sav" failed to open, stdout used\.$' err || bad "a second run: the output not refused"
  cmp -s second.out want || bad "a second run: its events differ"
  mv err1 err
  enter || bad "the first run: status $?"
  cmp -s out.sav want || bad "the first run: output differs"
  cmp -s debug.dat clean.log || bad "the first run: log differs"
}

# A read error ends the input as its end does: the event held is judged
# and written, then the error is told.
case_read_error() {
  { printf 'EVENT a\r\n\r\nEVENT b\r\n'; head -c 200000 /dev/zero | tr '\0' x; } >r.sav
  KV_FAIL=read:2:EIO:r.sav shimmed r.sav out.sav </dev/null >/dev/null 2>err
  [ $? = 1 ] || bad "status"
  grep -q 'Input trace file "r.sav" failed to read: Input/output error$' err || bad "no message"
  grep -q '^EVENT b'$'\r''$' out.sav || bad "the event held was not written"
  [ "$(grep -o 'prtevent: [0-9]*' debug.dat | wc -l)" = 2 ] || bad "no emit record for the event held"
}

# Every written event is judged on the bytes that are written: while
# another program rewrites the input in place (taking no lock), no event
# with a string that must not be present is written, whoever judged it.
case_rewritten_input() {
  awk 'BEGIN { for (i = 0; i < 60000; i++)
    printf "EVENT %05d  Trap PID [000e] MAJOR [0002]\r\n    mark okk here\r\n    filler line\r\n\r\n", i }' >a.sav
  sed 's/mark okk here/mark BAD here/' a.sav >b.sav
  cp a.sav t.sav
  (for _ in $(seq 400); do
    dd if=b.sav of=t.sav bs=1M conv=notrunc status=none
    dd if=a.sav of=t.sav bs=1M conv=notrunc status=none
  done) &
  flipper=$!
  for _ in 1 2 3; do
    kv t.sav out.sav '!BAD' '!zz1' '!zz2' </dev/null 2>err || bad "status $?"
    grep -q BAD out.sav && bad "$(grep -c BAD out.sav) written lines hold BAD"
  done
  kill $flipper 2>/dev/null
  wait $flipper 2>/dev/null
  return 0
}

# A slow source of small reads leaves the run's threads asleep: the CPU
# time follows the work, a few small events, not the time the run takes.
case_trickle() {
  mkfifo p
  perl -e '$| = 1; for (1 .. 4000) { print "EVENT $_ PID [0001] MAJOR [0002]\r\n\r\n";
    select(undef, undef, undef, 0.0003) }' >p &
  TIMEFORMAT='%R %U %S'
  { time kv p out.sav '!a1x' '!b2x' '!c3x' </dev/null 2>err; } 2>cpu || bad "status"
  read -r wall user sys <cpu
  awk -v w="$wall" -v u="$user" -v s="$sys" 'BEGIN { exit !(u + s < w / 2) }' ||
    bad "CPU time $user s user, $sys s system for $wall s"
  [ "$(grep -c '^EVENT' out.sav)" = 4000 ] || bad "events lost"
}

# A read that never returns holds up only what needs its bytes: a run
# that fails before them ends and tells why, and on a terminal the
# events before them show.
case_held_read() {
  awk 'BEGIN { for (i = 0; i < 3000; i++) printf "EVENT %d PID [0001] MAJOR [0002]\r\n  filler\r\n\r\n", i
    for (i = 0; i < 100000; i++) printf "line %d of a long event\r\n", i }' >h.sav
  # The temporary file is made where this case says, and fails there.
  mkdir tmp
  TMPDIR=$PWD/tmp KV_HOLD=262144:h.sav KV_FAIL=pwrite:1:EIO:$PWD/tmp/ shimmed h.sav out.sav \
    '!zzzz' '!yyyy' '!xxxx' </dev/null >/dev/null 2>err
  st=$?
  [ $st = 1 ] || bad "failed temporary file: status $st"
  grep -q 'Temporary file for a long event failed to write: Input/output error$' err ||
    bad "failed temporary file: no message"
  timeout 60 script -qfec "KV_HOLD=131072:h.sav LD_PRELOAD='$preload' '$kelvar' h.sav '!zzzz' '!yyyy' \
    '!xxxx' </dev/null 2>/dev/null" tty.txt >/dev/null 2>&1 &
  pid=$!
  await tty.txt 'EVENT 2000 PID' || bad "terminal: the events read were not shown"
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
}

# While nothing arrives on a pipe, the run takes no processor time.
case_idle_pipe() {
  mkfifo p
  awk 'BEGIN { for (i = 0; i < 4000; i++) printf "EVENT %d PID [0001] MAJOR [0002]\r\n\r\n", i }' >burst
  { cat burst; sleep 2; cat burst; } >p &
  "$kelvar" p out.sav '!a1x' '!b2x' '!c3x' </dev/null 2>err &
  pid=$!
  sleep 0.5
  t0=$(awk '{ print $14 + $15 }' /proc/$pid/stat)
  sleep 1
  t1=$(awk '{ print $14 + $15 }' /proc/$pid/stat)
  wait $pid || bad "status"
  [ $((t1 - t0)) -le 10 ] || bad "$((t1 - t0)) clock ticks of processor time in a second of an idle pipe"
  [ "$(grep -c '^EVENT' out.sav)" = 8000 ] || bad "events lost"
}

# Short of memory, the run ends before it empties a file, or goes on with
# fewer threads: never a crash, never a file emptied for nothing.
case_memory_limit() {
  [ -n "$asan" ] && return 0  # the sanitizer's shadow needs room of its own
  cp "$sample" x.sav
  clean x.sav want '!a1' '!b2' '!c3'
  for mib in 5 6 7 8 9 10 12 16 17 18 24; do
    printf 'old output\r\n' >want.new
    cp want.new out.sav
    printf 'old log\r\n' >debug.dat
    prlimit --as=$((mib * 1048576)) "$kelvar" x.sav out.sav '!a1' '!b2' '!c3' </dev/null >/dev/null 2>err
    st=$?
    case $st in
    0) cmp -s out.sav want || bad "$mib MiB: output differs" ;;
    1) grep -q 'Not enough memory to run$' err || bad "$mib MiB: status 1 but $(tail -c 80 err)"
       cmp -s out.sav want.new || bad "$mib MiB: the output was emptied"
       [ "$(cat debug.dat)" = $'old log\r' ] || bad "$mib MiB: the log was emptied" ;;
    127) ;;  # too little for the loader itself
    *) bad "$mib MiB: status $st, $(tail -c 80 err)" ;;
    esac
  done
}

cases=${CASES:-"same_file stdout_is_input stdin_is_input stdout_kept emptied_at_begin empty_fails closed_std log_fifo closed_pipe transient
  prompt_interrupt temp_file close_error locks read_error rewritten_input trickle held_read idle_pipe
  memory_limit size_limit"}
for case in $cases; do
  mkdir "$top/$case"
  (cd "$top/$case" && "case_$case")
  [ -n "${VERBOSE:-}" ] && echo "$case: done $(date +%T.%N)"
done
[ -e "$top/failed" ] && exit 1
echo "robust: ok"
