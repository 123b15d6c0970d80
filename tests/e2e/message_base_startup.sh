#!/bin/bash
# Start-up and the message base through the real executable: with the built
# data files the program gets past the message base; with BRAMBLE.DAT
# missing it shows the blue fatal error box naming LoadMessageBase, then
# says it could not initialize, names the file and the data folder on
# standard error, and exits 2.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/message_base_startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0

# The colour of one pixel of an 8-bit RGB or RGBA PNG, as "R G B".
pixel() { python3 "$(dirname "$0")/png_pixels.py" at "$1" "$2" "$3"; }

# BRAMBLE.DAT missing: the fatal error box, one key, then the refusal line.
mkdir -p "$work/empty" "$work/shots"
printf 'shot box.png\nkey Enter\n' >"$work/fatal.script"
out=$(timeout 60 "$TOV" --display headless --data "$work/empty" --script "$work/fatal.script" \
      --shots "$work/shots" --trace "$work/fatal.trace" </dev/null 2>"$work/fatal.err"); status=$?
[ "$status" = 2 ] || { echo "FAIL: missing BRAMBLE.DAT: exit status $status"; cat "$work/fatal.err"; fail=1; }
[ "$(cat "$work/fatal.err")" = "tov: cannot start: LoadMessageBase: Could not open BRAMBLE.DAT.; data folder $work/empty (--data DIR names another)" ] ||
  { echo "FAIL: missing BRAMBLE.DAT: standard error:"; cat "$work/fatal.err"; fail=1; }
[[ "$out" == *"Could not initialize application"* ]] || { echo "FAIL: missing BRAMBLE.DAT: output '$out'"; fail=1; }
grep -qx "fatal 11 LoadMessageBase Could not open BRAMBLE.DAT." "$work/fatal.trace" ||
  { echo "FAIL: no fatal line in the trace:"; cat "$work/fatal.trace"; fail=1; }
if [ ! -s "$work/shots/box.png" ]; then
  echo "FAIL: no screenshot of the fatal error box"; fail=1
elif command -v python3 >/dev/null; then
  # Inside the box (y 175..250), above its first line, the fill is bright blue.
  read -r r g b <<<"$(pixel "$work/shots/box.png" 320 184)"
  { [ "${b:-0}" -gt 200 ] && [ "${r:-255}" -lt 160 ]; } || { echo "FAIL: box pixel is $r $g $b, not blue"; fail=1; }
  read -r r g b <<<"$(pixel "$work/shots/box.png" 320 300)"
  [ "${r:-0}" = "${b:-1}" ] || { echo "FAIL: below the box the pixel is $r $g $b, not grey"; fail=1; }
fi

# The built data files: start-up gets past the message base, and the quit
# question (Esc, answered with y) is shown from it.
printf 'key Esc\nkey y\n' >"$work/quit.script"
out=$(timeout 60 "$TOV" --display headless --data "$BUILD/data" --script "$work/quit.script" \
      --trace "$work/good.trace" </dev/null 2>/dev/null)
if grep -q "LoadMessageBase" "$work/good.trace"; then
  echo "FAIL: the built message base did not load:"; cat "$work/good.trace"; fail=1
fi
grep -q "^msg 0 ask yes Do you want to leave TOV now?" "$work/good.trace" ||
  { echo "FAIL: no quit question from the message base:"; cat "$work/good.trace"; fail=1; }
[[ "$out" == *"Message "* ]] && { echo "FAIL: a message went to text mode: '$out'"; fail=1; }
exit $fail
