#!/bin/bash
# The rescue file undoes a repair, through the real executable. A FAT16 disk
# (boot field and FAT copy 1 damaged) and a FAT32 disk (primary boot area
# destroyed, FAT copy 2 zeroed) are saved at STEP 1 and repaired at STEPs 2
# to 5; then `tov --undo` gives back the damaged image byte for byte, and so
# does a second wizard run that restores at STEP 1 and runs STEPs 3 to 5.
# A rescue file of another disk, or no rescue file at all, is refused with
# exit status 1 and nothing written.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/rescue_undo.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"

repair=$'key s\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'
# Extra Enters land on the main screen (ignored) when no box waits for them.
restore=$'key s\nkey Enter\nkey Enter\nkey Enter
key 1\nkey l\nkey Enter\nkey Esc\nkey Enter
key 2\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'

same() { cmp -s "$1" "$2"; }
differ() { ! cmp -s "$1" "$2"; }
undo() {  # undo NAME RESCUEFILE IMAGE: runs tov --undo, leaves $status
  timeout 60 "$TOV" --undo "$2" --disk "$3" --trace "$work/$1.trace" >"$work/$1.out" 2>"$work/$1.err" </dev/null
  status=$?
}

for kind in fat16 fat32; do
  if [ $kind = fat16 ]; then
    "$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M --damage boot-field:C:7 --damage fat1-zeroed \
      --allow-unhealthy "$work/$kind.img" >/dev/null
  else
    "$MAKE_DISK" --geometry 1000/16/63 --partition fat32:300M --damage fat32-primary-boot-destroyed \
      --damage fat2-zeroed --allow-unhealthy "$work/$kind.img" >/dev/null
  fi
  cp "$work/$kind.img" "$work/$kind-damaged.img"
  rm -f "$work/QUILLET.NRM"

  run_tov $kind-repair "$repair" --disk "$work/$kind.img"
  expect $kind-repair "repair runs START to STEP 5" trace_has $kind-repair '^step 5 0 6$'
  expect $kind-repair "the boot area was written at STEP 4" trace_has $kind-repair '^step 4 0 5$'
  expect $kind-repair "the repair changed the disk" differ "$work/$kind.img" "$work/$kind-damaged.img"
  cp "$work/QUILLET.NRM" "$work/$kind.nrm"

  # --undo: every saved sector back where it was read.
  undo $kind-undo "$work/$kind.nrm" "$work/$kind.img"
  expect $kind-undo "undo exits 0" status_is 0
  expect $kind-undo "the image is the damaged one, byte for byte" same "$work/$kind.img" "$work/$kind-damaged.img"
  expect $kind-undo "the sectors are listed first" grep -q '^  FAT  *sectors ' "$work/$kind-undo.out"
  expect $kind-undo "every write traced and ok" trace_lacks $kind-undo '^write .* fail$'
  [ $kind = fat32 ] && expect $kind-undo "the FAT32 backup area goes back too" \
    grep -q '^  backup boot area ' "$work/$kind-undo.out"

  # The wizard: repair again, then restore at STEP 1 and write it back.
  rm -f "$work/QUILLET.NRM"
  run_tov $kind-again "$repair" --disk "$work/$kind.img"
  expect $kind-again "second repair done" trace_has $kind-again '^step 5 0 6$'
  cp "$work/$kind.nrm" "$work/QUILLET.NRM"
  run_tov $kind-restore "$restore" --disk "$work/$kind.img"
  expect $kind-restore "restored" trace_has $kind-restore '^rescue restore ok$'
  expect $kind-restore "STEPs 3 to 5 ran" trace_has $kind-restore '^step 5 0 6$'
  expect $kind-restore "every sector the repair wrote is back as found" \
    same "$work/$kind.img" "$work/$kind-damaged.img"
done

# Another disk's rescue file: refused, exit 1, the image unchanged.
cp "$work/fat16.img" "$work/fat16-before.img"
undo foreign "$work/fat32.nrm" "$work/fat16.img"
expect foreign "exit status 1" status_is 1
expect foreign "one line on standard error" [ "$(wc -l <"$work/foreign.err")" = 1 ]
expect foreign "nothing written" same "$work/fat16.img" "$work/fat16-before.img"
expect foreign "no write at all" trace_lacks foreign '^write '

# A repaired table that someone changed since: refused as well.
printf '\x0c' | dd of="$work/fat16.img" bs=1 seek=450 conv=notrunc status=none
cp "$work/fat16.img" "$work/fat16-before.img"
undo changed "$work/fat16.nrm" "$work/fat16.img"
expect changed "a changed partition table is refused" status_is 1
expect changed "nothing written" same "$work/fat16.img" "$work/fat16-before.img"

# Not a rescue file at all, and no file.
head -c 5000 /dev/urandom >"$work/garbage.nrm"
undo garbage "$work/garbage.nrm" "$work/fat16.img"
expect garbage "garbage refused" status_is 1
undo missing "$work/none.nrm" "$work/fat16.img"
expect missing "a missing file refused" status_is 1
expect missing "nothing written" same "$work/fat16.img" "$work/fat16-before.img"
exit $fail
