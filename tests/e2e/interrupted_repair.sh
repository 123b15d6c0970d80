#!/bin/bash
# A repair cut short in STEP 5 (the process killed by strace's fault
# injection at a disk write of that step) is found by the next
# START, which says so and offers the restore. Taken, with STEPs 3 to 5, it
# gives back the damaged image byte for byte; so does --undo after the same
# cut; declined, the repair repeated (or none needed) leaves a volume
# fsck.fat -n finds clean.
# The report shows the cut and exits 1. A repair that ran to its end leaves
# no such offer. Each disk of the table: FAT16, and FAT32 whose rebuild
# writes directory sectors beside the FAT.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/interrupted_repair.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$3/tests/e2e/lib.bash"
command -v strace >/dev/null || { echo "no strace: skipped"; exit 0; }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

steps=$'key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'
repair=$'key s\nkey Enter\nkey Enter\nkey 1\nkey s\nkey Enter\nkey Esc\nkey Enter\n'"$steps"
# START says the repair was cut short: yes restores; then STEPs 1 to 5.
restore=$'key s\nkey Enter\nkey y\nkey Enter\nkey Enter
key 1\nkey Esc\nkey Enter
key 2\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'
# No: the repair again, its save replacing the rescue file (12 yes).
again=$'key s\nkey Enter\nkey n\nkey Enter\nkey 1\nkey s\nkey y\nkey Enter\nkey Esc\nkey Enter\n'"$steps"

# NAME|builder arguments
cases=(
  "fat16|--geometry 400/16/63 --partition fat16-dos5:150M --damage boot-field:C:7 --damage fat1-zeroed"
  "fat32|--geometry 1000/16/63 --partition fat32:300M:standard --damage fat32-lost-directory-cluster --damage fat2-zeroed"
)

differ() { ! cmp -s "$1" "$2"; }
volume_field() { grep '^volume C:' "$work/$1.manifest" | sed "s/.* $2=\([0-9]*\).*/\1/"; }
fsck_clean() {  # fsck_clean NAME IMAGE: fsck.fat -n on drive C: cut out of the image
  dd if="$2" of="$work/$1.part" bs=512 skip="$(volume_field "$kind" start)" count="$(volume_field "$kind" sectors)" \
    status=none
  fsck.fat -n "$work/$1.part" >"$work/$1.fsck" 2>&1 || { cat "$work/$1.fsck"; return 1; }
}

# cut NAME: the repair on a fresh copy of the damaged image, killed at the
# disk write half way into STEP 5 (each write call is one pwrite; STEP 5
# writes only the FAT sectors the disk does not already hold).
cut() {
  cp "$work/$kind-damaged.img" "$work/$kind.img"
  rm -f "$work/QUILLET.NRM" "$work/QUILLET.STP"
  printf '%s\n' "$repair" >"$work/$1.script"
  timeout 120 strace -f -qq -o /dev/null -e trace=pwrite64 \
    -e inject=pwrite64:signal=KILL:when=$((before5 + (in5 + 1) / 2)) \
    "$TOV" --display headless --data "$BUILD/data" --floppy "$work" --script "$work/$1.script" \
    --trace "$work/$1.trace" --disk "$work/$kind.img" </dev/null >/dev/null 2>"$work/$1.err"
  status=$?
  expect "$1" "killed" [ "$status" = 137 ]
  expect "$1" "inside STEP 5" trace_has "$1" '^step 4 0 5$'
  expect "$1" "before STEP 5 ended" trace_lacks "$1" '^step 5 '
  expect "$1" "the disk holds a half-written repair" differ "$work/$kind.img" "$work/$kind-damaged.img"
}

for row in "${cases[@]}"; do
  IFS='|' read -r kind args <<<"$row"
  # shellcheck disable=SC2086  # the builder's arguments are words
  "$MAKE_DISK" $args --allow-unhealthy --manifest "$work/$kind.manifest" "$work/$kind-damaged.img" >/dev/null

  # A whole repair on a copy: how many disk writes come before STEP 5 and in it.
  cp "$work/$kind-damaged.img" "$work/$kind.img"
  rm -f "$work/QUILLET.NRM" "$work/QUILLET.STP"
  run_tov $kind-whole "$repair" --disk "$work/$kind.img"
  expect $kind-whole "the repair runs to its end" trace_has $kind-whole '^step 5 0 6$'
  before5=$(awk '/^step 4 0 5$/{ print n + 0; exit } /^write /{ n++ }' "$work/$kind-whole.trace")
  in5=$(awk '/^step 4 0 5$/{ on = 1 } on && /^write /{ n++ } END { print n + 0 }' "$work/$kind-whole.trace")
  expect $kind-whole "STEP 5 writes the FAT" [ "$in5" -ge 1 ]
  run_tov $kind-after $'key s\nkey Enter\nkey Enter\nkey Esc\nkey y' --disk "$work/$kind.img"
  expect $kind-after "no interrupted repair after one that ended" trace_lacks $kind-after '^msg 82 '

  cut $kind-cut1
  timeout 60 "$TOV" --report --data "$BUILD/data" --floppy "$work" --disk "$work/$kind.img" </dev/null \
    >"$work/$kind-report.out" 2>"$work/$kind-report.err"
  status=$?
  expect $kind-report "the report exits 1" status_is 1
  expect $kind-report "it shows the cut" grep -q 'STEP 5 began writing' "$work/$kind-report.out"
  run_tov $kind-restore "$restore" --disk "$work/$kind.img"
  expect $kind-restore "START says the repair was cut short, and the restore is taken" \
    trace_has $kind-restore '^msg 82 ask yes The last repair of drive C: did not end: STEP 5 began'
  expect $kind-restore "the rescue file restores" trace_has $kind-restore '^rescue restore ok$'
  expect $kind-restore "STEPs 3 to 5 ran" trace_has $kind-restore '^step 5 0 6$'
  expect $kind-restore "the image is the damaged one, byte for byte" \
    cmp -s "$work/$kind.img" "$work/$kind-damaged.img"

  cut $kind-cut2
  timeout 60 "$TOV" --undo "$work/QUILLET.NRM" --disk "$work/$kind.img" </dev/null >"$work/$kind-undo.out" \
    2>"$work/$kind-undo.err"
  status=$?
  expect $kind-undo "undo exits 0" status_is 0
  expect $kind-undo "the image is the damaged one, byte for byte" cmp -s "$work/$kind.img" "$work/$kind-damaged.img"

  cut $kind-cut3
  run_tov $kind-again "$again" --disk "$work/$kind.img"
  expect $kind-again "the offer declined" trace_has $kind-again '^msg 82 ask no '
  # The cut may have left a FAT whose copies already agree: then START finds
  # nothing to repair; otherwise the repair runs again to its end.
  expect $kind-again "the repair repeated, or nothing left to repair" \
    trace_has $kind-again '^step 5 0 6$|^msg 60 wait '
  expect $kind-again "fsck.fat -n finds the repaired volume clean" fsck_clean $kind-again "$work/$kind.img"
done
[ "$fail" = 0 ] && echo "PASS: an interrupted repair is found, undone or repeated"
exit "$fail"
