#!/bin/bash
# Volumes made by mkfs.fat straight on the disk, with its own defaults and
# no partition table (a stick, a card, an image of one partition), FAT16 of
# 64 MB and FAT32 of 2 GB, filled by mtools with long and code-page names.
# START examines each as drive C: from sector 0 and says that the volume
# fills the disk (message 69, the report's drive line and JSON); nothing
# ever plans or writes a partition sector there.
# Healthy: no finding, and a full walk of the wizard leaves the image byte
# for byte as made. With the first sectors of FAT 1 zeroed: STEP 5 alone
# writes, fsck.fat -n finds the image clean, every file reads back identical
# and sector 0 is the boot sector mkfs.fat wrote; `tov --undo` gives the
# damaged image back byte for byte, and so does a restore at STEP 1 written
# back at STEPs 3 to 5, where STEP 3 has nothing to write. On a second disk
# the volume is drive D:. A FAT12 volume is examined and left alone.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/no_table.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null

src=$work/src
mkdir -p "$src/Sub Folder/Deeper Still"
for i in 1 2 3 4 5 6; do head -c $((i * 5111)) /dev/urandom >"$src/A long file name number $i.bin"; done
head -c 300000 /dev/urandom >"$src/Sub Folder/big photo.jpeg"
echo "menu" >"$src/Sub Folder/Deeper Still/Café crème.txt"
head -c 70000 /dev/urandom >"$src/SMALL.DAT"

# make_volume NAME SIZE BITS: mkfs.fat with its defaults over a sparse image.
make_volume() {
  truncate -s "$2" "$work/$1.img"
  mkfs.fat -F "$3" "$work/$1.img" >/dev/null || { echo "FAIL: mkfs.fat $1"; exit 1; }
  mcopy -s -m -i "$work/$1.img" "$src"/* ::/ || { echo "FAIL: mcopy $1"; exit 1; }
}
make_volume fat16 64M 16
make_volume fat32 2G 32

# Extra Enters land on the main screen (ignored) when no box waits for them.
walk=$'key s\nkey Enter\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'
restore=$'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter
key 1\nkey l\nkey Enter\nkey Esc\nkey Enter
key 2\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'

# judge NAME IMAGE: fsck.fat -n finds the image clean and mtools reads back
# every file as it was written, and nothing else.
judge() {
  if ! fsck.fat -n "$2" >"$work/$1.fsck" 2>&1 || [ "$(wc -l <"$work/$1.fsck")" -ne 2 ]; then
    echo "FAIL [$1]: fsck.fat -n"; cat "$work/$1.fsck"; fail=1
  fi
  rm -rf "$work/out"
  mkdir -p "$work/out"
  if ! mcopy -s -n -i "$2" ::/ "$work/out" 2>"$work/$1.mcopy" || ! diff -r "$src" "$work/out" >/dev/null; then
    echo "FAIL [$1]: files differ"; cat "$work/$1.mcopy"; diff -rq "$src" "$work/out"; fail=1
  fi
}
sector0() { dd if="$1" bs=512 count=1 status=none | od -An -tx1; }
# The report of IMAGE as text and JSON: the drive line says there is no
# table; no partition sector is planned; the exit status is WANT.
report() {
  local name=$1 image=$2 want=$3
  timeout 120 "$TOV" --report --disk "$image" >"$work/$name.report" 2>&1
  local rc=$?
  expect "$name" "report exit $want" [ $rc = "$want" ]
  expect "$name" "the drive line says the volume fills the disk" \
    grep -q '^drive C: no partition table: the volume fills the disk, first sector 0, ' "$work/$name.report"
  expect "$name" "no partition sector planned" bash -c "! grep -q 'partition sector' '$work/$name.report'"
  timeout 120 "$TOV" --json --disk "$image" >"$work/$name.json" 2>/dev/null
  expect "$name" "the JSON says so too" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))["drives"][0]
assert d["partitionTable"] is False and d["firstSector"] == 0
assert "no partition table: the volume fills the disk" in d["partition"]["findings"]
assert not any(w["step"] == 3 for w in d["writes"])' "$work/$name.json"
}

for vol in fat16 fat32; do
  # Healthy: nothing found, nothing written, the image as made.
  name=$vol-healthy
  cp --sparse=always "$work/$vol.img" "$work/$name.img"
  report $name "$work/$name.img" 0
  rm -f "$work/QUILLET.NRM"
  run_tov $name "$walk" --disk "$work/$name.img"
  expect $name "exit 0" status_is 0
  expect $name "message 69 names the disk and drive C:" trace_has $name \
    '^msg 69 wait - Hard disk 1 has no partition table: the volume fills the disk.\\nTOV examines it as drive C:'
  expect $name "nothing to repair" trace_has $name '^msg 9 '
  expect $name "no word of drive C: is damaged or pending" drive_clean $name C
  expect $name "nothing written" trace_lacks $name '^write '
  expect $name "the image is as made" cmp -s "$work/$name.img" "$work/$vol.img"
  judge $name "$work/$name.img"

  # The first sectors of FAT 1 zeroed.
  name=$vol-fat1-head
  reserved=$(od -An -tu2 -j 14 -N2 "$work/$vol.img" | tr -d ' ')
  cp --sparse=always "$work/$vol.img" "$work/$name.img"
  dd if=/dev/zero of="$work/$name.img" bs=512 seek="$reserved" count=4 conv=notrunc status=none
  cp --sparse=always "$work/$name.img" "$work/$name-damaged.img"
  report $name "$work/$name.img" 1
  rm -f "$work/QUILLET.NRM"
  run_tov $name "$walk" --disk "$work/$name.img"
  expect $name "exit 1: repairs written" status_is 1
  expect $name "START to STEP 5 completed" trace_has $name '^step 5 0 6$'
  expect $name "STEP 3 had nothing to write" trace_has $name '^msg 57 wait - STEP 3 had nothing'
  expect $name "STEP 4 had nothing to write" trace_has $name '^msg 57 wait - STEP 4 had nothing'
  expect $name "sector 0 was never written" trace_lacks $name '^write 0x80 0 0 1 '
  expect $name "sector 0 is the boot sector mkfs.fat wrote" \
    [ "$(sector0 "$work/$name.img")" = "$(sector0 "$work/$vol.img")" ]
  judge $name "$work/$name.img"
  cp --sparse=always "$work/$name.img" "$work/$name-repaired.img"
  cp "$work/QUILLET.NRM" "$work/$name.nrm"

  timeout 120 "$TOV" --undo "$work/$name.nrm" --disk "$work/$name.img" >"$work/$name-undo.out" 2>&1
  expect $name-undo "undo exits 0" [ $? = 0 ]
  expect $name-undo "no partition sector goes back" bash -c "! grep -q 'partition sector' '$work/$name-undo.out'"
  expect $name-undo "the image is the damaged one, byte for byte" cmp -s "$work/$name.img" "$work/$name-damaged.img"

  # A restore at STEP 1 over the repaired image, written back.
  cp --sparse=always "$work/$name-repaired.img" "$work/$name.img"
  cp "$work/$name.nrm" "$work/QUILLET.NRM"
  run_tov $name-restore "$restore" --disk "$work/$name.img"
  expect $name-restore "restored" trace_has $name-restore '^rescue restore ok$'
  expect $name-restore "STEPs 3 to 5 ran" trace_has $name-restore '^step 5 0 6$'
  expect $name-restore "STEP 3 had nothing to write" trace_has $name-restore '^msg 57 wait - STEP 3 had nothing'
  expect $name-restore "the image is the damaged one, byte for byte" \
    cmp -s "$work/$name.img" "$work/$name-damaged.img"
  rm -f "$work"/$name*.img
done

# Behind a disk with a table, the volume is the next primary drive: D:.
source "$(dirname "$0")/sfdisk_disks.bash"
make_sfdisk_disk "$work/table.img" 40 ',60M,6\n,,5\n,60M,6' || { echo "FAIL: sfdisk table.img"; exit 1; }
timeout 120 "$TOV" --report --disk "$work/table.img" --disk "$work/fat16.img" >"$work/second.report" 2>&1
expect second "the second disk's volume is drive D:" \
  grep -q '^drive D: no partition table: the volume fills the disk, first sector 0, ' "$work/second.report"
expect second "message 69 names hard disk 2 and drive D:" \
  grep -q 'Hard disk 2 has no partition table' "$work/second.report"
expect second "report exit 0" grep -q '(exit status 0)$' "$work/second.report"

# FAT12 (mkfs.fat's own, its FAT sized for more clusters than it has):
# examined, announced, never written.
make_volume fat12 16M 12
cp --sparse=always "$work/fat12.img" "$work/fat12-before.img"
run_tov fat12 "$walk" --disk "$work/fat12.img"
expect fat12 "message 48 names drive C:" trace_has fat12 '^msg 48 wait - Drive C: holds a FAT12'
expect fat12 "nothing written" trace_lacks fat12 '^write '
expect fat12 "the image is unchanged" cmp -s "$work/fat12.img" "$work/fat12-before.img"
exit $fail
