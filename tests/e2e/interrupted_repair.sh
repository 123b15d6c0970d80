#!/bin/bash
# A repair cut short in STEP 5 (the process killed by strace's fault
# injection at a disk write in the middle of the FAT) is found by the next
# START, which says so and offers the restore; taken, with STEPs 3 to 5, it
# gives back the damaged image byte for byte, and so does --undo after the
# same cut. The report names the cut and exits 1. A repair that ran to its
# end leaves no such offer.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/interrupted_repair.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$3/tests/e2e/lib.bash"
command -v strace >/dev/null || { echo "no strace: skipped"; exit 0; }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

repair=$'key s\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'
# START says the repair was cut short: yes restores; then STEPs 1 to 5.
restore=$'key s\nkey Enter\nkey y\nkey Enter\nkey Enter
key 1\nkey Esc\nkey Enter
key 2\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'

"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M --damage boot-field:C:7 --damage fat1-zeroed \
  --allow-unhealthy "$work/disk.img" >/dev/null
cp "$work/disk.img" "$work/damaged.img"

# A whole repair on a copy: how many disk writes come before STEP 5 and in it.
cp "$work/damaged.img" "$work/whole.img"
run_tov whole "$repair" --disk "$work/whole.img"
expect whole "the repair runs to its end" trace_has whole '^step 5 0 6$'
before5=$(awk '/^step 4 0 5$/{ print n; exit } /^write /{ n++ }' "$work/whole.trace")
in5=$(awk '/^step 4 0 5$/{ on = 1 } on && /^write /{ n++ } END { print n + 0 }' "$work/whole.trace")
expect whole "STEP 5 writes the FAT in many calls" [ "$in5" -gt 20 ]
# A second START after the whole repair offers nothing.
run_tov after "$(printf 'key s\nkey Enter\nkey Enter\nkey Esc\nkey y')" --disk "$work/whole.img"
expect after "no interrupted repair after one that ended" trace_lacks after '^msg 82 '
rm -f "$work/QUILLET.NRM" "$work/QUILLET.STP"

differ() { ! cmp -s "$1" "$2"; }
# cut NAME: the repair on a fresh copy of the damaged image, killed at the
# disk write halfway through STEP 5 (each write call is one pwrite).
cut() {
  cp "$work/damaged.img" "$work/disk.img"
  rm -f "$work/QUILLET.NRM" "$work/QUILLET.STP"
  printf '%s\n' "$repair" >"$work/$1.script"
  timeout 120 strace -f -qq -o /dev/null -e trace=pwrite64 \
    -e inject=pwrite64:signal=KILL:when=$((before5 + in5 / 2)) \
    "$TOV" --display headless --data "$BUILD/data" --floppy "$work" --script "$work/$1.script" \
    --trace "$work/$1.trace" --disk "$work/disk.img" </dev/null >/dev/null 2>"$work/$1.err"
  status=$?
  expect "$1" "killed" [ "$status" = 137 ]
  expect "$1" "inside STEP 5" trace_has "$1" '^step 4 0 5$'
  expect "$1" "before STEP 5 ended" trace_lacks "$1" '^step 5 '
  expect "$1" "the disk holds a half-written repair" differ "$work/disk.img" "$work/damaged.img"
}

cut cut1
timeout 60 "$TOV" --report --data "$BUILD/data" --floppy "$work" --disk "$work/disk.img" </dev/null \
  >"$work/report.out" 2>"$work/report.err"
status=$?
expect report "the report exits 1" status_is 1
expect report "it prints the cut" grep -q 'STEP 5 began writing' "$work/report.out"
run_tov restore "$restore" --disk "$work/disk.img"
expect restore "START says the repair was cut short, and the restore is taken" \
  trace_has restore '^msg 82 ask yes The last repair of drive C: did not end: STEP 5 began'
expect restore "the rescue file restores" trace_has restore '^rescue restore ok$'
expect restore "STEPs 3 to 5 ran" trace_has restore '^step 5 0 6$'
expect restore "the image is the damaged one, byte for byte" cmp -s "$work/disk.img" "$work/damaged.img"

cut cut2
timeout 60 "$TOV" --undo "$work/QUILLET.NRM" --disk "$work/disk.img" </dev/null >"$work/undo.out" 2>"$work/undo.err"
status=$?
expect undo "undo exits 0" status_is 0
expect undo "the image is the damaged one, byte for byte" cmp -s "$work/disk.img" "$work/damaged.img"
[ "$fail" = 0 ] && echo "PASS: an interrupted repair is found and undone"
exit "$fail"
