#!/bin/bash
# Who may open a disk beside whom, through the real executable. Runs that
# only read (--report, --read-only) share a disk; a run that may write holds
# it alone. A loop device and its backing file are one disk: neither is
# opened while a run holds the other, and both given to one run are refused.
# A file without write permission is opened read-only, even by root.
set -u
TOV=$1
BUILD=$2
work=$(cd "$(mktemp -d "$BUILD/lock_table.XXXXXX")" && pwd)
loop=
holder=
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$3/tests/e2e/lib.bash"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$MAKE_DISK" --geometry 320/16/63 --partition fat16-dos5:300c --damage fat1-zeroed --allow-unhealthy \
  "$work/disk.img" >/dev/null
printf 'key Esc\nkey y\n' >"$work/quit.script"
mkfifo "$work/hold"

inode=$(stat -c %i "$work/disk.img")
# hold ARGS...: a wizard holding its disks while it waits for its first key
# (the image's lock seen in /proc/locks; at most 30 s).
hold() {
  timeout 60 "$TOV" --display headless --data "$BUILD/data" --script "$work/hold" "$@" </dev/null \
    >/dev/null 2>"$work/holder.err" &
  holder=$!
  exec 3<>"$work/hold"  # never blocks, whether or not the holder came up
  local i
  for ((i = 0; i < 300; i++)); do
    grep -q ":$inode " /proc/locks && return 0
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL [hold $*]: the holder did not come up holding the image:"; cat "$work/holder.err"; fail=1
}
release() {
  printf 'key Esc\nkey y\n' >&3
  exec 3>&-
  wait "$holder"
  holder=
}
# second NAME WANT ARGS...: a second run beside the holder ends with status
# WANT (2: refused as locked, naming the disk).
second() {
  local name=$1 want=$2; shift 2
  timeout 60 "$TOV" --data "$BUILD/data" "$@" </dev/null >/dev/null 2>"$work/$name.err"
  status=$?
  expect "$name" "status $want" status_is "$want"
  [ "$want" = 2 ] && expect "$name" "refused as locked" grep -q "locked by another program" "$work/$name.err"
}
report() { second "$1" "$2" --report --disk "$3"; }
wizard() { second "$1" "$2" --display headless --script "$work/quit.script" --disk "$3"; }

# holder | second run | expected status
hold --read-only --disk "$work/disk.img"
report ro-holder-report 1 "$work/disk.img"
second ro-holder-read-only 0 --display headless --script "$work/quit.script" --read-only --disk "$work/disk.img"
wizard ro-holder-writer 2 "$work/disk.img"
release
hold --disk "$work/disk.img"
report writer-holder-report 2 "$work/disk.img"
second writer-holder-read-only 2 --display headless --script "$work/quit.script" --read-only --disk "$work/disk.img"
release

# A loop device over the image (root only; skipped where none can be made).
if loop=$(losetup -f --show "$work/disk.img" 2>/dev/null) && [ -b "$loop" ]; then
  hold --disk "$loop"
  report loop-holder-file 2 "$work/disk.img"
  release
  hold --disk "$work/disk.img"
  report file-holder-loop 2 "$loop"
  release
  hold --read-only --disk "$loop"
  report ro-loop-holder-file 1 "$work/disk.img"
  release
  timeout 60 "$TOV" --report --data "$BUILD/data" --disk "$work/disk.img" --disk "$loop" </dev/null >/dev/null \
    2>"$work/both-names.err"
  status=$?
  expect both-names "status 2" status_is 2
  expect both-names "the two names are one disk" grep -q "given twice ($work/disk.img is the same disk)" \
    "$work/both-names.err"
  losetup -d "$loop"
  loop=
else
  echo "no loop device can be made here: the loop cases are skipped"
  loop=
fi

# A file without write bits: read-only with the notice, whoever runs tov
# (root too); a whole repair writes nothing.
chmod 444 "$work/disk.img"
before=$(sha256sum <"$work/disk.img")
run_tov mode "$(printf '%s\n' 'key s' 'key Enter' 'key Enter' 'key 1' 'key s' 'key Enter' 'key Esc' 'key Enter' \
  'key 2' 'key r' 'key g' 'key Enter' 'key Esc' 'key Enter' 'key 3' 'key Enter' 'key 4' 'key Enter' \
  'key 5' 'key Enter' 'key Enter' 'key Esc' 'key y')" --disk "$work/disk.img"
expect mode "the notice names the mode" grep -q "^tov: --disk $work/disk.img: cannot be opened for writing (the file has no write permission); opened read-only" "$work/mode.err"
expect mode "the FAT write fails" trace_has mode '^write 0x80 .* fail$'
expect mode "no write succeeds" trace_lacks mode '^write .* ok$'
expect mode "the image is unchanged" [ "$(sha256sum <"$work/disk.img")" = "$before" ]
[ "$fail" = 0 ] && echo "PASS: the lock table holds"
exit "$fail"
