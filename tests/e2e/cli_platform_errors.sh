#!/bin/bash
# Machine options that are malformed, images that cannot be opened and
# images locked by another process: one line on standard error naming the
# option or file, exit status 2, and the program never starts.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/cli_errors.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
head -c 1048576 /dev/zero >"$work/d.img"

# expect_refusal NEEDLE ARGS...: status 2, one stderr line holding NEEDLE, no stdout.
expect_refusal() {
  local needle=$1; shift
  local out err status
  out=$(timeout 60 "$TOV" "$@" </dev/null 2>"$work/err"); status=$?
  err=$(cat "$work/err")
  if [ "$status" != 2 ] || [[ "$err" != *"$needle"* ]] || [ "$(wc -l <"$work/err")" != 1 ] || [ -n "$out" ]; then
    echo "FAIL: tov $*: status $status, stderr '$err', stdout '$out'"; fail=1
  fi
}

expect_refusal "$work/no-such.img" --disk "$work/no-such.img"
expect_refusal "--bogus" --bogus
expect_refusal "--scale" --scale 0
expect_refusal "--display" --display vga
expect_refusal "--disk" --disk
expect_refusal "geometry" --disk "$work/d.img:0/16/63"
expect_refusal "--xms-kb" --xms-kb lots
expect_refusal "--bad-sector" --disk "$work/d.img" --bad-sector 1:0
expect_refusal "--floppy" --floppy "$work/nowhere"
expect_refusal "given twice" --disk "$work/d.img" --disk "$work/d.img"
expect_refusal "--pretend" --pretend dos
expect_refusal "cannot be given together" --report --undo "$work/d.img" --disk "$work/d.img"

# Another process holds the image's lock.
out=$(timeout 60 flock -n "$work/d.img" "$TOV" --display headless --disk "$work/d.img" </dev/null 2>"$work/err")
status=$?
if [ "$status" != 2 ] || ! grep -q "d.img.*locked" "$work/err"; then
  echo "FAIL: locked image: status $status, stderr '$(cat "$work/err")'"; fail=1
fi

# A trace that cannot be written: said on standard error, and the run ends
# as a machine error at its first wait for input.
printf 'key Esc\nkey y\n' >"$work/quit.script"
timeout 60 "$TOV" --display headless --data "$BUILD/data" --script "$work/quit.script" --trace /dev/full \
  </dev/null >/dev/null 2>"$work/err"
status=$?
if [ "$status" != 2 ] || ! grep -q -- "--trace /dev/full: cannot write" "$work/err"; then
  echo "FAIL: unwritable trace: status $status, stderr '$(cat "$work/err")'"; fail=1
fi

# A folder given as the script, and a negative geometry, are named as such.
expect_refusal "is a folder, not a script file" --script "$work"
expect_refusal "bad geometry -1/16/63" --disk "$work/d.img:-1/16/63"

# A refused start writes no trace.
timeout 60 "$TOV" --trace "$work/trace.txt" --bogus </dev/null 2>/dev/null
[ -s "$work/trace.txt" ] && { echo "FAIL: a refused start wrote a trace"; fail=1; }

exit $fail
