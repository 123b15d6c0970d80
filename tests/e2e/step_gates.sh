#!/bin/bash
# The steps tell the truth, through the real executable and its trace:
# leaving STEP 1 without a rescue file takes a yes; GOOD without a completed
# rebuild of a damaged FAT does not complete STEP 2; a step with nothing to
# write says so; a failed write keeps STEP 3 or STEP 5 open; after STEP 5
# the repair is announced complete; and with nothing left to repair, a
# rescue file on the floppy keeps STEP 1 reachable.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/step_gates.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"

steps() { grep '^step ' "$work/$1.trace" | tr '\n' ,; }
boxes() { grep -E '^msg [0-9]+ (ask|wait|keep) ' "$work/$1.trace" | cut -d' ' -f2-4 | tr '\n' ,; }

"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M --damage fat1-zeroed --allow-unhealthy \
  "$work/fat.img" >/dev/null
cp "$work/fat.img" "$work/fat-damaged.img"

# START ends with 20: copy 2 still holds what copy 1 lost.
# STEP 1 closed without a save: question 56, no keeps it open, yes goes on.
# STEP 2 GOOD before FIX: message 59, the verdict stays BAD and the step
# open. STEPs 3 and
# 4 have nothing to write (57), STEP 5 writes and ends with 58; e restarts.
run_tov gates $'key s\nkey Enter\nkey Enter
key 1\nkey Esc\nkey n
key 1\nkey Esc\nkey y\nkey Enter
key 2\nkey g\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key e\nkey Enter' --disk "$work/fat.img"
expect gates "END ends with 1: STEP 5 wrote" status_is 1
expect gates "the steps: STEP 1 and STEP 2 held open once each" \
  [ "$(steps gates)" = "step 0 0 1,step 1 0 1,step 1 0 2,step 2 0 2,step 2 0 3,step 3 0 4,step 4 0 5,step 5 0 6," ]
expect gates "the boxes in order" [ "$(boxes gates)" = \
  "5 wait -,20 wait -,56 ask no,56 ask yes,20 wait -,59 wait -,10 keep -,11 wait -,20 wait -,57 wait -,57 wait -,58 wait -,19 wait -," ]
expect gates "57 names STEP 3 and its area" trace_has gates '^msg 57 wait - STEP 3 had nothing to write to drive C:.*PARTITION SECTOR'
expect gates "57 names STEP 4 and its area" trace_has gates '^msg 57 wait - STEP 4 .*BOOT AREA'
expect gates "58: the repair is complete, END ends the program" \
  trace_has gates '^msg 58 wait - The repair of drive C: is complete.*END button'
expect gates "nothing written before STEP 5" \
  [ "$(awk '/^write /{print prev; exit} /^step /{prev=$2}' "$work/gates.trace")" = 4 ]

# A failing disk: STEP 3's write fails (message 18) and STEP 3 stays open,
# pressed twice; no "done" for it.
"$BUILD/tools/make-demo-disk" "$work/demo.img" >/dev/null
cp "$work/demo.img" "$work/demo-before.img"
prefix=$'key s\nkey Enter\nkey n\nkey y\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter'
run_tov readonly "$prefix"$'\nkey 3\nkey Enter\nkey 3\nkey Enter\nkey Esc\nkey y' --disk "$work/demo.img" --read-only
expect readonly "STEP 3 failed twice and stayed open" \
  [ "$(grep '^step 3 ' "$work/readonly.trace" | tr '\n' ,)" = "step 3 0 3,step 3 0 3," ]
expect readonly "message 18 for the partition sector" trace_has readonly '^msg 18 wait - .*PARTITION SECTOR'
expect readonly "no done message for STEP 3" trace_lacks readonly '^msg 20 wait - STEP 3'
expect readonly "the image untouched" cmp -s "$work/demo.img" "$work/demo-before.img"

# The disk takes one write: STEP 3 is done, STEP 4 has nothing to write,
# STEP 5 fails at its first FAT sector (message 21) and stays open.
rm -f "$work/QUILLET.NRM"
run_tov budget "$prefix"$'\nkey 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter\nkey 5\nkey Enter\nkey Esc\nkey y' \
  --disk "$work/demo.img" --write-budget 1
expect budget "STEP 3 done, STEP 4 nothing to write, STEP 5 open twice" \
  [ "$(grep -E '^step [345] ' "$work/budget.trace" | tr '\n' ,)" = "step 3 0 4,step 4 0 5,step 5 0 5,step 5 0 5," ]
expect budget "message 21 for the FAT" trace_has budget '^msg 21 wait - The FAT has NOT'
expect budget "no completion message" trace_lacks budget '^msg 58 '

# A second disk with the rescue file of the first on the floppy: declining
# to replace it is no save, so leaving STEP 1 asks.
cp "$work/fat-damaged.img" "$work/other.img"
run_tov other $'key s\nkey Enter\nkey Enter\nkey 1\nkey s\nkey n\nkey Esc\nkey n\nkey Esc\nkey y' --disk "$work/other.img"
expect other "the old file is kept (12 no), then 56 asked" \
  [ "$(boxes other)" = "5 wait -,20 wait -,12 ask no,56 ask no,0 ask yes," ]
expect other "STEP 1 open" trace_has other '^step 1 0 1$'

# Nothing left to repair, a rescue file on the floppy: START selects its
# drive (60), and STEP 1 with nothing to write closes without a question.
"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M "$work/healthy.img" >/dev/null
run_tov healthy $'key s\nkey Enter\nkey Enter\nkey Enter\nkey 1\nkey Esc\nkey Enter\nkey Esc\nkey y' --disk "$work/healthy.img"
expect healthy "START completes with message 60" [ "$(boxes healthy)" = "5 wait -,60 wait -,20 wait -,20 wait -,0 ask yes," ]
expect healthy "START and STEP 1 done" [ "$(steps healthy)" = "step 0 0 1,step 1 0 2," ]
rm -f "$work/QUILLET.NRM"
run_tov healthy2 $'key s\nkey Enter\nkey Enter' --disk "$work/healthy.img"
expect healthy2 "without a rescue file: message 9 as before" trace_has healthy2 '^step 0 -1 0$'
exit $fail
