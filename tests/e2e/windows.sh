#!/usr/bin/env bash
# The Windows build under Wine, where it differs from the others: names
# in any script and of any length, unpaired surrogates in them, the
# command line split as the C runtime splits it, strings in the trace's
# code page, the temporary directory under a name outside it, named
# pipes as the output and the input, standard output that is the input
# or a pipe whose reader goes away, volumes without a serial, full disks,
# Ctrl-Z at a wait, and the console: its mode and its screen after a run
# with a progress line, and Ctrl-Z typed there at a wait. The cases on
# volumes of their own mount small file systems, and are skipped where
# that cannot be done.
#   windows.sh KELVAR PIPESERVER CONSOLEMODE SPAWN
set -u
[ $# = 4 ] || { echo "usage: windows.sh KELVAR PIPESERVER CONSOLEMODE SPAWN" >&2; exit 2; }
kelvar=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
server=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
modetool=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
spawn=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
sample=$(cd "$(dirname "$0")/../../examples" && pwd)/VOSKADER.SAV
runner=${KELVAR_RUNNER:-wine}
. "$(dirname "$0")/terminal.bash"
export LANG=C.UTF-8 WINEDEBUG=-all
top=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-windows.XXXXXX")
mounts=()
trap 'for m in "${mounts[@]}"; do umount "$m"; done; rm -rf "$top"' EXIT
fail=0
bad() { echo "windows: $case: $*"; fail=1; }
kv() { timeout 120 "$runner" "$kelvar" "$@"; }
# Runs a command line given exactly, \uXXXX in it being that UTF-16 unit;
# kelvar.exe and spawn.exe are in the current directory.
line() { timeout 120 "$runner" "$spawn" "$1"; }
# A file system of its own at DIR (made), of SIZE; false where none can
# be mounted. unmount DIR takes it away.
fs() { mkdir -p "$1" && mount -t tmpfs -o size="$2" tmpfs "$1" 2>/dev/null && mounts+=("$1"); }
unmount() {
  umount "$1"
  local m rest=()
  for m in "${mounts[@]}"; do [ "$m" = "$1" ] || rest+=("$m"); done
  mounts=("${rest[@]}")
}
# The Windows form of a path of this machine (Wine's drive Z:).
winpath() { printf 'Z:%s' "$(printf %s "$1" | tr / '\\')"; }

cd "$top" || exit 1
cp "$sample" VOSKADER.SAV
cp "$kelvar" kelvar.exe
cp "$spawn" spawn.exe
kv VOSKADER.SAV want.sav -xp2c </dev/null 2>want.err || { echo "windows: the plain run failed"; exit 1; }

case=names
printf 'keep\r\n' >Omega.sav
kv VOSKADER.SAV Ωmega.sav -xp2c </dev/null 2>err || bad "status $?"
[ "$(cat Omega.sav)" = $'keep\r' ] || bad "Omega.sav was written"
cmp -s Ωmega.sav want.sav || bad "Ωmega.sav not written whole"
cp "$sample" 日本.sav
kv 日本.sav 日本.out -xp2c </dev/null >out 2>err || bad "日本.sav: status $?"
cmp -s 日本.out want.sav || bad "日本.sav was not the input"
grep -q 'press enter' err && [ "$(grep -c 'press enter' err)" = 1 ] || bad "日本.sav: help shown"
grep -q '^from file "日本.sav"\.' err || bad "日本.sav: the name in the prompt: $(tail -c 80 err)"

# A name holding an unpaired surrogate reaches the system as it was
# typed (Wine can make no such file); the name with U+FFFD in its place
# is another file. A string holding one has no character of the trace.
case=surrogates
printf 'keep\r\n' >a$'\xef\xbf\xbd'.sav
line 'kelvar.exe VOSKADER.SAV a\uD800.sav -xp2c' </dev/null >/dev/null 2>err
[ "$(cat a$'\xef\xbf\xbd'.sav)" = $'keep\r' ] || bad "a<D800>.sav wrote a<FFFD>.sav"
LC_ALL=C grep -q $'^Output file "a\xed\xa0\x80.sav" failed to open' err || bad "a<D800>.sav: $(head -c 80 err)"
printf 'EVENT 1\r\n\r\n' >b$'\xef\xbf\xbd'.sav
line 'kelvar.exe b\uD800.sav o.sav' </dev/null >/dev/null 2>err
[ $? = 1 ] || bad "b<D800>.sav: status"
LC_ALL=C grep -q $'^Input trace file "b\xed\xa0\x80.sav" failed to open' err ||
  bad "b<D800>.sav: $(tail -c 80 err)"
line 'kelvar.exe VOSKADER.SAV o.sav =\uDC00x' </dev/null >/dev/null 2>err
[ $? = 2 ] || bad "=<DC00>x: not refused"
LC_ALL=C grep -q $'^parameter =\xed\xb0\x80x holds a character' err || bad "=<DC00>x: $(tail -c 80 err)"
line 'kelvar.exe VOSKADER.SAV \uD83D\uDE00.sav -xp2c' </dev/null >/dev/null 2>err || bad "U+1F600: status $?"
cmp -s $'\xf0\x9f\x98\x80'.sav want.sav || bad "U+1F600: not written"

# The parameters of each line are what the C runtime gives main for it:
# quotes doubled inside and outside quotes, backslashes before quotes and
# elsewhere, blanks and tabs. Each parameter is a string to look for, so
# that the settings report shows them all.
case=split
while IFS= read -r p; do
  want=$(line "spawn.exe -argv $p" </dev/null | tr -d '\r' | sed 's/^<=//;s/>$//')
  got=$(line "kelvar.exe VOSKADER.SAV o.sav $p" </dev/null 2>&1 >/dev/null | tr -d '\r' |
    sed -n '/MUST be present/,/^Please press/p' | sed '1d;$d;s/^"//;s/"$//')
  [ -n "$want" ] && [ "$want" = "$got" ] || bad "[$p]: the runtime: [$want], kelvar: [$got]"
done <<'LINES'
=a""b =c
"=a""b =c"
"=a"" =b" =c
"=a"""b" =c
"=""""a =b"
=a\"b =c
"=a\\"b =c
=a\\\"b
"=a b\\" =c
=a"b c"d
"=a\\\\\"b"
=\\\\a	=b
""=a ""=b""
LINES
# The program's own name: quoted, with a blank.
mkdir 'a dir'
cp kelvar.exe 'a dir/'
line '"a dir\kelvar.exe" VOSKADER.SAV o.sav -xp2c' </dev/null 2>err || bad "a quoted program: status $?"
cmp -s o.sav want.sav || bad "a quoted program: $(tail -c 80 err)"
rm -f o.sav

case=directories
mkdir Ωμέγα
cp "$sample" Ωμέγα/t.sav
kv "$(winpath "$top/Ωμέγα/t.sav")" "$(winpath "$top/Ωμέγα/o.sav")" -xp2c </dev/null 2>err ||
  bad "status $?"
cmp -s Ωμέγα/o.sav want.sav || bad "output through a Greek directory"
d=$(printf 'd%.0s' $(seq 100))
mkdir -p "$d/$d/$d"
cp "$sample" "$d/$d/$d/t.sav"
(cd "$d/$d" && kv "$d\\t.sav" "$d\\o.sav" -xp2c </dev/null 2>"$top/err") || bad "deep: status $?"
cmp -s "$d/$d/$d/o.sav" want.sav || bad "a path beyond 260 characters"

case=strings
kv VOSKADER.SAV o.sav '=Ω' </dev/null >/dev/null 2>err
[ $? = 2 ] || bad "=Ω: not refused"
grep -q '^parameter =Ω holds a character' err || bad "=Ω: $(tail -c 80 err)"
[ -e o.sav ] && bad "=Ω: a file was made"
printf 'EVENT 1\r\n    Gr\xf6\xdfe\r\n\r\nEVENT 2\r\n    Grosse\r\n\r\n' >cp.sav
kv cp.sav o.sav '=Größe' </dev/null 2>err || bad "=Größe: status $?"
[ "$(cat o.sav)" = $'EVENT 1\r\n    Gr\xf6\xdfe\r\n\r' ] || bad "=Größe: not the code page's bytes"
LC_ALL=C grep -q $'^"Gr\xf6\xdfe"$' err || bad "=Größe: the report: $(head -c 200 err)"

case=temporary
mkdir tmpΩ
for i in $(seq 6000); do printf 'line %d of a long event, long enough\r\n' "$i"; done >long.sav
timeout 120 "$runner" cmd /c "set TMP=$(winpath "$top/tmpΩ")&& set TEMP=$(winpath "$top/tmpΩ")&& kelvar.exe long.sav lo.sav <NUL" >/dev/null 2>err ||
  bad "status $?: $(tail -c 120 err)"
{ cat long.sav; printf '\r\n'; } | cmp -s - lo.sav || bad "the long event was not written whole"

case=pipe
rm -f ready got
timeout 120 "$runner" "$server" kvtest got ready &
pid=$!
for _ in $(seq 300); do [ -e ready ] && break; sleep 0.1; done
kv VOSKADER.SAV '\\.\pipe\kvtest' -xp2c </dev/null >so 2>err || bad "status $?"
wait $pid || bad "the server failed"
cmp -s got want.sav || bad "the pipe got $(wc -c <got 2>/dev/null) bytes: $(tail -c 80 err)"
[ -s so ] && bad "the events went to standard output"

# A named pipe as the input: ended by its server's close, or the way
# Microsoft shows, flushed and disconnected; both deliver every byte and
# end the trace.
case=pipe_input
for end in close disconnect; do
  rm -f ready o.sav
  timeout 120 "$runner" "$server" kvin VOSKADER.SAV ready $end &
  pid=$!
  for _ in $(seq 300); do [ -e ready ] && break; sleep 0.1; done
  kv '\\.\pipe\kvin' o.sav -xp2c </dev/null >/dev/null 2>err || bad "$end: status $?: $(tail -c 80 err)"
  wait $pid || bad "$end: the server failed"
  cmp -s o.sav want.sav || bad "$end: not the whole trace"
done

case=stdout_is_input
cp "$sample" x.sav
kv x.sav </dev/null >>x.sav 2>err
[ $? = 1 ] || bad ">>: status"
grep -q '^Output to stdout is the input trace file "x.sav"$' err || bad ">>: $(tail -c 80 err)"
cmp -s x.sav "$sample" || bad ">>: the input changed"
kv x.sav </dev/null 1<>x.sav 2>err
[ $? = 1 ] || bad "1<>: status"
cmp -s x.sav "$sample" || bad "1<>: the input changed"

# A reader of standard output that goes away ends the run unfinished,
# without a word; the log holds what the run did up to there.
case=closed_pipe
for _ in $(seq 2000); do cat "$sample"; done >many.sav
kv many.sav </dev/null >/dev/null 2>clean.err && mv debug.dat clean.log || bad "the whole run failed"
for n in 1 2 3; do
  rm -f debug.dat
  kv many.sav </dev/null 2>err | head -c $((n * 1000)) >/dev/null
  st=${PIPESTATUS[0]}
  [ "$st" = 1 ] || bad "$n: status $st"
  [ "$(cat err)" = "$(sed 's/[0-9]* events found\.$//' clean.err)" ] || bad "$n: messages: $(tail -c 80 err)"
  [ -s debug.dat ] && cmp -s -n "$(wc -c <debug.dat)" debug.dat clean.log ||
    bad "$n: the log is not the start of the whole run's"
done

# While a run waits at its prompt, its files are open under share modes:
# another run may read its input too, but write neither its input nor
# its output (a second run in another directory, for a log of its own).
case=shares
cp "$sample" x.sav
cp "$sample" y.sav
rm -f in debug.dat o.sav
mkfifo in
timeout 120 "$runner" "$kelvar" x.sav o.sav -xp2c <in >/dev/null 2>err &
pid=$!
exec 3>in
for _ in $(seq 1200); do
  grep -q 'from file' err && break
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
grep -q 'from file' err || bad "no prompt: $(cat err)"
mkdir -p second
(
  cd second || exit 1
  kv ../x.sav o.sav -xp2c </dev/null >/dev/null 2>err || bad "a second reader: status $?"
  cmp -s o.sav ../want.sav || bad "a second reader: output differs"
  kv ../x.sav ../o.sav -xp2c </dev/null >so 2>err || bad "a second writer of the output: status $?"
  grep -q '^Output file "../o.sav" failed to open, stdout used\.$' err || bad "a second writer of the output: not refused: $(cat err)"
  cmp -s so ../want.sav || bad "a second writer of the output: its events"
  kv ../y.sav ../x.sav -xp2c </dev/null >so 2>err || bad "a writer of the input: status $?"
  grep -q '^Output file "../x.sav" failed to open, stdout used\.$' err || bad "a writer of the input: not refused: $(cat err)"
  kv ../o.sav p.sav </dev/null >/dev/null 2>err
  [ $? = 1 ] || bad "the output as an input: status"
  grep -q '^Input trace file "../o.sav" failed to open$' err || bad "the output as an input: not refused"
  exit "$fail"
) || fail=1
echo >&3
exec 3>&-
wait $pid || bad "the first run: status $?"
cmp -s x.sav "$sample" || bad "the input changed"
cmp -s o.sav want.sav || bad "the first run: output differs"

# Files of one number on volumes without a serial (Wine gives none to
# mounts outside its drives, nor to inherited handles): another file,
# standard output, the log and the null device are others than the
# input, while the input through a hard or a symbolic link, named or as
# standard output, is still the input. The other files' times are not
# the input's.
case=volume0
if fs m1 1m && fs m2 1m; then
  cp "$sample" m1/a    # the first file of each: one number
  printf 'keep\r\n' >m2/b
  touch -d '2001-01-01 00:00' m2/b
  kv m1/a "$(winpath "$top/m2/b")" -xp2c </dev/null >so 2>err || bad "named: status $?"
  cmp -s m2/b want.sav || bad "named: not written: $(head -c 80 err)"
  printf 'keep\r\n' >m2/b
  touch -d '2001-01-01 00:00' m2/b
  kv m1/a -xp2c </dev/null >>m2/b 2>err || bad "stdout: status $?"
  { printf 'keep\r\n'; cat want.sav; } | cmp -s - m2/b || bad "stdout: not written: $(head -c 80 err)"
  unmount m2
  fs m2 1m || bad "no second mount"
  (cd m2 && kv "$(winpath "$top/m1/a")" -xp2c </dev/null >/dev/null 2>"$top/err") || bad "log: status $?"
  [ "$(stat -c %i m2/debug.dat)" = "$(stat -c %i m1/a)" ] || bad "log: not the input's number"
  [ -s m2/debug.dat ] || bad "log: not written: $(head -c 80 err)"
  ln m1/a m1/hard
  ln -s a m1/soft
  for o in hard soft; do
    kv m1/a m1/$o -xp2c </dev/null >so 2>err
    grep -q "^Output file \"m1/$o\" failed to open, stdout used" err || bad "$o: $(head -c 80 err)"
    cmp -s m1/a "$sample" || bad "$o: the input was written"
  done
  for o in hard soft; do
    kv m1/a -xp2c </dev/null >>m1/$o 2>err
    [ $? = 1 ] || bad "stdout to the $o link: status"
    cmp -s m1/a "$sample" || bad "stdout to the $o link: the input was written"
  done
  # The input on the null device's number.
  unmount m1
  fs m1 1m || bad "no third mount"
  null=$(stat -c %i /dev/null)
  for i in $(seq 2 $((null - 1))); do : >m1/f$i; done
  cp "$sample" m1/a
  if [ "$(stat -c %i m1/a)" = "$null" ]; then
    kv m1/a NUL -xp2c </dev/null >so 2>err || bad "NUL: status $?"
    [ -s so ] && bad "NUL: the events went to standard output: $(head -c 80 err)"
  fi
else
  echo "windows: $case: skipped, no file system can be mounted here"
fi

# A full disk: the output, the log and the temporary file give the
# system's reason.
case=full
if fs full 64k; then
  for i in $(seq 3000); do printf 'line %d of a long event, long enough\r\n' "$i"; done >long3.sav
  kv long3.sav "$(winpath "$top/full/o.sav")" </dev/null >/dev/null 2>err
  [ $? = 1 ] || bad "output: status"
  grep -q 'failed to write: No space left on device$' err || bad "output: $(tail -c 80 err)"
  rm -f full/*
  (cd full && kv "$(winpath "$top/long3.sav")" </dev/null >/dev/null 2>"$top/err") || bad "log: status $?"
  grep -q 'Processing log "debug.dat" failed to write: No space left on device, log stopped' err ||
    bad "log: $(tail -c 80 err)"
  rm -f full/*
  timeout 120 "$runner" cmd /c "set TMP=$(winpath "$top/full")&& set TEMP=$(winpath "$top/full")&& kelvar.exe long3.sav lo.sav <NUL" >/dev/null 2>err
  [ $? = 1 ] || bad "temporary: status"
  grep -q 'Temporary file for a long event failed to write: No space left on device$' err ||
    bad "temporary: $(tail -c 80 err)"
else
  echo "windows: $case: skipped, no file system can be mounted here"
fi

# Ctrl-Z then Enter at a wait, as the bytes Wine's console hands over,
# ends standard input: the later waits return at once, while the writer
# of the pipe is still there.
case=ctrlz
mkfifo fifo
for first in '' 'x\r\n'; do
  { printf "$first"'\x1a\r\n'; exec sleep 300; } >fifo &
  pid=$!
  timeout 60 "$runner" "$kelvar" '?' <fifo >/dev/null 2>err
  st=$?
  kill $pid 2>/dev/null
  wait $pid 2>/dev/null
  [ $st = 0 ] || bad "[$first]: status $st"
  [ "$(grep -c 'press enter' err)" -ge 3 ] || bad "[$first]: $(tail -c 80 err)"
done

# In a console (Wine's, in tmux): the mode is as it was, and the screen
# after a run that showed its progress line is the redirected run's.
case=console
if command -v tmux >/dev/null; then
  head -c $((70 * 1048576)) /dev/zero | tr '\0' x | fold -w 70 | sed 's/$/\r/' >big.sav
  cp "$modetool" cm.exe
  kv big.sav out.sav -xp2c </dev/null 2>want.txt
  onterminal "$top" "'$runner' cmd /c 'cm.exe & kelvar.exe big.sav out.sav -xp2c <NUL & cm.exe'" 120
  sed -n '/^started$/,/^finished$/p' screen.txt | sed '1d;$d' >got.txt
  [ "$(sed -n 1p got.txt)" = "$(sed -n '$p' got.txt)" ] || bad "the mode changed: $(grep mode got.txt | tr '\n' ' ')"
  grep -q '^mode [0-9a-f]*$' got.txt || bad "no console: $(head -3 got.txt)"
  sed '1d;$d' got.txt | diff - want.txt >/dev/null || bad "the screen differs: $(sed '1d;$d' got.txt | diff - want.txt | head -5)"
  grep -qE '[0-9]+%' raw.log || bad "no progress line was shown"
fi

# Ctrl-Z then Enter typed at the first of the help's waits in a console
# (the terminal's own suspend key set aside, so that the key reaches
# Wine's console): no later wait waits, and the run goes on to its end.
case=console_ctrlz
if command -v tmux >/dev/null; then
  rm -f o.sav
  sock=$(mktemp -u /tmp/kvtmux.XXXXXX)  # a short path: one in $top may be too long
  tmux -S "$sock" new-session -d -x 120 -y 40 "env PS1='$ ' bash --norc --noprofile"
  tmux -S "$sock" send-keys "stty susp undef; cd '$top' && '$runner' cmd /c 'kelvar.exe VOSKADER.SAV o.sav -xp2c ?'; echo \"finish\"\"ed \$?\"" Enter
  for _ in $(seq 1200); do
    tmux -S "$sock" capture-pane -p | grep -q 'press enter' && break
    sleep 0.1
  done
  tmux -S "$sock" send-keys C-z Enter
  for _ in $(seq 1200); do
    tmux -S "$sock" capture-pane -p | grep -q '^finished' && break
    sleep 0.1
  done
  tmux -S "$sock" capture-pane -p >screen2.txt
  tmux -S "$sock" kill-server
  rm -f "$sock"
  grep -q '^finished 0$' screen2.txt || bad "the run did not end: $(grep -v '^$' screen2.txt | tail -3)"
  cmp -s o.sav want.sav || bad "the run's output"
fi

[ "$fail" = 0 ] && echo "windows: ok"
exit "$fail"
