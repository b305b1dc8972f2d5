#!/usr/bin/env bash
# Two release builds of the last commit, from clones in folders of
# different names and depths, give the same package byte for byte (the
# .deb, or the Windows zip and its .exe), with no SOURCE_DATE_EPOCH given:
# the times recorded are the commit's. Uncommitted changes are not in the
# clones.
#   reproducible.sh SOURCE [TOOLCHAIN]
set -u
[ $# = 1 ] || [ $# = 2 ] || { echo "usage: reproducible.sh SOURCE [TOOLCHAIN]" >&2; exit 2; }
src=$(cd "$1" && pwd)
toolchain=${2:+-DCMAKE_TOOLCHAIN_FILE=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")}
unset SOURCE_DATE_EPOCH
# A checkout of another owner is still read (git refuses it otherwise,
# root too): here, and by the clones' reader, which git starts with an
# environment of its own.
export GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0=*
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvar-repro.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "reproducible: $*"; fail=1; }
epoch=$(git -C "$src" log -1 --format=%ct) || { echo "reproducible: $src is no git clone"; exit 1; }

# build DIR: clones the source into DIR, builds it there and packs it.
build() {
  git clone -q --upload-pack="git -c safe.directory='*' upload-pack" "$src" "$1/src" &&
  cmake -S "$1/src" -B "$1/build" -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF -DKV_BENCH=OFF \
    ${toolchain:+"$toolchain"} >"$1/log" 2>&1 &&
  cmake --build "$1/build" -j 2 >>"$1/log" 2>&1 &&
  (cd "$1/build" && cpack >>"$1/log" 2>&1)
}
a=$work/a
b=$work/elsewhere/deeper/b
mkdir -p "$a" "$b"
build "$a" & pa=$!
build "$b" & pb=$!
wait $pa || { tail -20 "$a/log"; echo "reproducible: the first build failed"; exit 1; }
wait $pb || { tail -20 "$b/log"; echo "reproducible: the second build failed"; exit 1; }

n=0
for p in "$a"/build/*.deb "$a"/build/*.zip "$a"/build/kelvar.exe "$a"/build/kelvar-batch.exe; do
  [ -f "$p" ] || continue
  n=$((n + 1))
  q=$b/build/${p##*/}
  cmp -s "$p" "$q" || bad "${p##*/} differs: $(cmp "$p" "$q" 2>&1 | head -1)"
done
[ $n -gt 0 ] || bad "no package was made"

# The times recorded are the commit's.
for p in "$a"/build/*.deb; do
  [ -f "$p" ] || continue
  t=$(dpkg-deb --fsys-tarfile "$p" | TZ=UTC tar -tv --full-time | awk '/usr\/bin\/kelvar$/ { print $4 " " $5 }')
  [ "$t" = "$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" ] || bad "${p##*/}: kelvar's time is $t, not the commit's"
done
if [ -f "$a/build/kelvar.exe" ]; then
  # The PE header's time stamp: 8 bytes into the header that 0x3c points at.
  pe=$(od -An -t u4 -j 60 -N 4 "$a/build/kelvar.exe" | tr -d ' ')
  t=$(od -An -t u4 -j $((pe + 8)) -N 4 "$a/build/kelvar.exe" | tr -d ' ')
  [ "$t" = "$epoch" ] || bad "kelvar.exe: its time stamp is $t, not the commit's $epoch"
fi
[ "$fail" = 0 ] && echo "reproducible: ok ($n files)"
exit "$fail"
