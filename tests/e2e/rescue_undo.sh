#!/bin/bash
# The rescue file undoes a repair, through the real executable. Each disk of
# the table (FAT16, FAT32, and FAT32 with lost directory clusters that the
# rebuild links back behind their folder) is saved at STEP 1 and repaired at STEPs 2 to 5 into a
# volume that fsck.fat -n finds clean; then `tov --undo` gives back the
# damaged image byte for byte, and so does a second wizard run on the
# repaired image that restores at STEP 1 and runs STEPs 3 to 5. A rescue
# file of another disk, or no rescue file at all, is refused with exit
# status 1 and nothing written; so is the rescue file of a twin (a copy of
# the disk whose data differ), by --undo and by STEP 1. A restore works from
# a floppy folder that cannot be written.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/rescue_undo.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null

# Extra Enters land on the main screen (ignored) when no box waits for them
# (the rescue file is saved again after STEP 2 only when the rebuild left
# directory sectors for STEP 5).
repair=$'key s\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'
restore=$'key s\nkey Enter\nkey Enter\nkey Enter
key 1\nkey l\nkey Enter\nkey Esc\nkey Enter
key 2\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'

# NAME|FAT width|the step that writes first|directory sectors written
# beside the FAT (yes or no)|builder arguments. A case with a function
# damage_NAME has its damage made by it on the healthy image, and one with
# check_NAME has the repaired volume checked by it as well.
cases=(
  "fat16|16|4|no|--geometry 400/16/63 --partition fat16-dos5:150M --damage boot-field:C:7 --damage fat1-zeroed"
  "fat32|32|4|no|--geometry 1000/16/63 --partition fat32:300M --damage fat32-primary-boot-destroyed --damage fat2-zeroed"
  "lost32|32|5|no|--geometry 1000/16/63 --partition fat32:300M:standard"
)

same() { cmp -s "$1" "$2"; }
differ() { ! cmp -s "$1" "$2"; }
undo() {  # undo NAME RESCUEFILE IMAGE: runs tov --undo, leaves $status
  timeout 60 "$TOV" --undo "$2" --disk "$3" --trace "$work/$1.trace" >"$work/$1.out" 2>"$work/$1.err" </dev/null
  status=$?
}
volume_field() { grep '^volume C:' "$work/$1.manifest" | sed "s/.* $2=\([0-9]*\).*/\1/"; }
# fsck.fat -n on the volume cut out of the image, its findings shown.
fsck_clean() { fsck.fat -n "$work/$1.part" >"$work/$1.fsck" 2>&1 || { cat "$work/$1.fsck"; return 1; }; }
# The step whose line comes last before the first write of a run.
first_writing_step() { awk '/^write /{ print prev + 1; exit } /^step /{ prev = $2 }' "$work/$1.trace"; }
# A subdirectory written by mtools in the third cluster of \MANY, with files
# of today's date (cut from the volume's own data), a long name and a nested
# folder; then \MANY keeps only
# its first cluster (its link cut, the two after it reached by no chain) and
# FAT copy 2 is zeroed, so that START finds the FAT damaged.
damage_lost32() {
  local img=$work/lost32.img off=$(($(volume_field lost32 start) * 512))
  local at="$img@@$off" src=$work/lost32-src
  mkdir -p "$src/INNER"
  printf 'kept in a lost cluster\r\n' >"$src/notes.txt"
  mtype -i "$at" ::/LARGE.BIN | head -c 10000 >"$src/DATA.BIN"
  mtype -i "$at" ::/LARGE.BIN | tail -c 4097 >"$src/Long name kept.dat"
  printf 'deeper\r\n' >"$src/INNER/DEEP.TXT"
  mmd -i "$at" ::/MANY/KID && mcopy -s -i "$at" "$src"/* ::/MANY/KID/ || return 1
  local many reserved fatsz
  many=$(mshowfat -i "$at" ::/MANY | sed 's/.*<\([0-9]*\).*/\1/')
  reserved=$(od -An -tu2 -j$((off + 14)) -N2 "$img")
  fatsz=$(od -An -tu4 -j$((off + 36)) -N4 "$img")
  printf '\xff\xff\xff\x0f' | dd of="$img" bs=1 seek=$((off + reserved * 512 + many * 4)) conv=notrunc status=none
  dd if=/dev/zero of="$img" bs=512 seek=$((off / 512 + reserved + fatsz)) count="$fatsz" conv=notrunc status=none
}
# The cut-off part is linked on behind \MANY again (KID's ".." names it), so
# the subdirectory is back at its own path, every file of it as written; only
# FAT sectors change.
check_lost32() {
  local out=$work/lost32-out
  mcopy -s -n -i "$work/lost32.part" ::/MANY/KID "$out" 2>"$work/lost32.mcopy" || { cat "$work/lost32.mcopy"; return 1; }
  diff -r "$work/lost32-src" "$out"
}

for row in "${cases[@]}"; do
  IFS='|' read -r kind width writer dirs args <<<"$row"
  saves=1 listed=0
  [ $dirs = yes ] && saves=2 listed=1
  # shellcheck disable=SC2086  # the builder's arguments are words
  "$MAKE_DISK" $args --allow-unhealthy --manifest "$work/$kind.manifest" "$work/$kind.img" >/dev/null
  if declare -F damage_$kind >/dev/null; then
    expect $kind "the damage is made" damage_$kind
  fi
  cp "$work/$kind.img" "$work/$kind-damaged.img"
  rm -f "$work/QUILLET.NRM"

  plan_before $kind-repair --disk "$work/$kind.img"
  run_tov $kind-repair "$repair" --disk "$work/$kind.img"
  expect $kind-repair "repair runs START to STEP 5" trace_has $kind-repair '^step 5 0 6$'
  expect $kind-repair "the report's plan names the sectors each step wrote" plan_matches_trace $kind-repair 16 63
  expect $kind-repair "nothing written before STEP $writer" [ "$(first_writing_step $kind-repair)" = "$writer" ]
  expect $kind-repair "every write ok" trace_lacks $kind-repair '^write .* fail$'
  expect $kind-repair "the repair changed the disk" differ "$work/$kind.img" "$work/$kind-damaged.img"
  expect $kind-repair "the rescue file saved at STEP 1, and again after STEP 2 with directory sectors" \
    [ "$(grep -c '^rescue save ok$' "$work/$kind-repair.trace")" = $saves ]
  dd if="$work/$kind.img" of="$work/$kind.part" bs=512 skip="$(volume_field $kind start)" \
    count="$(volume_field $kind sectors)" status=none
  expect $kind-repair "fsck.fat -n finds the repaired volume clean" fsck_clean $kind
  if declare -F check_$kind >/dev/null; then
    expect $kind-repair "the repaired volume holds what it held" check_$kind
  fi
  cp "$work/QUILLET.NRM" "$work/$kind.nrm"
  cp "$work/$kind.img" "$work/$kind-repaired.img"

  # --undo: every saved sector back where it was read.
  undo $kind-undo "$work/$kind.nrm" "$work/$kind.img"
  expect $kind-undo "undo exits 0" status_is 0
  expect $kind-undo "the image is the damaged one, byte for byte" same "$work/$kind.img" "$work/$kind-damaged.img"
  expect $kind-undo "the sectors are listed first" grep -q '^  FAT  *sectors ' "$work/$kind-undo.out"
  expect $kind-undo "every write traced and ok" trace_lacks $kind-undo '^write .* fail$'
  [ $width = 32 ] && expect $kind-undo "the FAT32 backup area goes back too" \
    grep -q '^  backup boot area ' "$work/$kind-undo.out"
  expect $kind-undo "directory sectors go back when the repair wrote some" \
    [ "$(grep -c -m1 '^  directory sector ' "$work/$kind-undo.out")" = $listed ]

  # The wizard: repair again, then restore at STEP 1 and write it back.
  rm -f "$work/QUILLET.NRM"
  run_tov $kind-again "$repair" --disk "$work/$kind.img"
  expect $kind-again "second repair done" trace_has $kind-again '^step 5 0 6$'
  expect $kind-again "the image is the repaired one again" same "$work/$kind.img" "$work/$kind-repaired.img"
  cp "$work/$kind.nrm" "$work/QUILLET.NRM"
  run_tov $kind-restore "$restore" --disk "$work/$kind.img"
  expect $kind-restore "restored" trace_has $kind-restore '^rescue restore ok$'
  expect $kind-restore "STEPs 3 to 5 ran" trace_has $kind-restore '^step 5 0 6$'
  expect $kind-restore "every sector the repair wrote is back as found" \
    same "$work/$kind.img" "$work/$kind-damaged.img"
done
# A twin of the repaired FAT16 disk (the image copied, one byte of its first
# data cluster changed): the same table and boot sector, another disk. Its
# rescue file is refused by --undo and by the STEP 1 restore.
first_data_byte() {  # the image offset of the first data sector of drive C:
  local img=$1 off=$(($(volume_field fat16 start) * 512))
  local reserved fats roots fatsz
  reserved=$(od -An -tu2 -j$((off + 14)) -N2 "$img")
  fats=$(od -An -tu1 -j$((off + 16)) -N1 "$img")
  roots=$(od -An -tu2 -j$((off + 17)) -N2 "$img")
  fatsz=$(od -An -tu2 -j$((off + 22)) -N2 "$img")
  echo $((off + (reserved + fats * fatsz) * 512 + roots * 32))
}
cp "$work/fat16-repaired.img" "$work/twin.img"
printf '\x5a' | dd of="$work/twin.img" bs=1 seek=$(($(first_data_byte "$work/twin.img") + 100)) conv=notrunc status=none
cp "$work/twin.img" "$work/twin-before.img"
undo twin-undo "$work/fat16.nrm" "$work/twin.img"
expect twin-undo "a twin's rescue file is refused: exit 1" status_is 1
expect twin-undo "the line says the data differs" grep -q "data is not what the file recorded" "$work/twin-undo.err"
expect twin-undo "nothing written" same "$work/twin.img" "$work/twin-before.img"
cp "$work/fat16.nrm" "$work/QUILLET.NRM"
run_tov twin-restore "$restore" --disk "$work/twin.img"
expect twin-restore "STEP 1 says the file belongs to another disk" trace_has twin-restore '^msg 80 wait - '
expect twin-restore "nothing restored" trace_lacks twin-restore '^rescue restore ok$'
expect twin-restore "nothing written" same "$work/twin.img" "$work/twin-before.img"

# A restore from a read-only floppy folder (the file and its folder without
# write permission; run as nobody when root, so that the permissions hold).
ro=$(mktemp -d "${TMPDIR:-/tmp}/rescue_undo_ro.XXXXXX")
trap 'chmod -R u+w "$ro"; rm -rf "$work" "$ro"' EXIT
as_user=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
mkdir "$ro/floppy" "$ro/run"
cp "$work/fat16.nrm" "$ro/floppy/QUILLET.NRM"
cp "$work/fat16-repaired.img" "$ro/run/disk.img"
chmod 444 "$ro/floppy/QUILLET.NRM"; chmod 555 "$ro/floppy"; chmod 777 "$ro" "$ro/run"; chmod 666 "$ro/run/disk.img"
printf '%s\n' "$restore" >"$ro/run/restore.script"
"${as_user[@]}" timeout 120 "$TOV" --display headless --data "$BUILD/data" --floppy "$ro/floppy" \
  --script "$ro/run/restore.script" --trace "$ro/run/ro.trace" --disk "$ro/run/disk.img" </dev/null \
  >"$work/ro.out" 2>"$work/ro.err"
cp "$ro/run/ro.trace" "$work/ro.trace" 2>/dev/null
expect ro "a read-only floppy folder restores" trace_has ro '^rescue restore ok$'
expect ro "and STEPs 3 to 5 give back the damaged image" same "$ro/run/disk.img" "$work/fat16-damaged.img"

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
