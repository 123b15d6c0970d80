#!/bin/bash
# The rescue file of a logical drive undoes its repair wherever the drive's
# partition sector lies: at head 0 sector 1 of a cylinder where DOS puts it
# (the builder's extended partition), and at a megabyte boundary where
# sfdisk puts it. Each disk is repaired START to STEP 5 (the report's plan
# names the sectors each step writes, fsck.fat -n finds the drive clean),
# then `tov --undo` gives back the damaged image byte for byte. The rescue
# file of one disk is refused on the other, nothing written.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/undo_placements.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/sfdisk_disks.bash"
fail=0

undo() {  # undo NAME RESCUEFILE DISK-OPTION: runs tov --undo, leaves $status
  timeout 60 "$TOV" --undo "$2" --disk "$3" --trace "$work/$1.trace" >"$work/$1.out" 2>"$work/$1.err" </dev/null
  status=$?
}
fsck_part() {  # fsck_part IMAGE START SECTORS
  dd if="$1" of="$work/part.img" bs=512 skip="$2" count="$3" status=none
  fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt"; return 1; }
}
# zero_fat1 IMAGE START: the first FAT of the volume at START becomes zero.
zero_fat1() {
  local reserved fatsz
  reserved=$(od -An -tu2 -j$(($2 * 512 + 14)) -N2 "$1")
  fatsz=$(od -An -tu2 -j$(($2 * 512 + 22)) -N2 "$1")
  dd if=/dev/zero of="$1" bs=512 seek=$(($2 + reserved)) count="$fatsz" conv=notrunc status=none
}

# The builder's disk: C:, then D: and E: in an extended partition laid out
# as DOS does; E:'s first FAT zeroed.
"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:40M --partition fat16-dos5:40M \
  --partition fat16-dos5:40M --damage fat1-zeroed:E --allow-unhealthy --manifest "$work/dos.txt" \
  "$work/dos.img" >/dev/null || { echo "FAIL: make-test-disk"; exit 1; }
read -r dos_start dos_sectors < <(sed -n 's/^volume E:.* start=\([0-9]*\) sectors=\([0-9]*\).*/\1 \2/p' "$work/dos.txt")

# sfdisk's disk: C:, then D: and E: behind an extended partition, each a
# mkfs.fat volume with mtools files; E:'s first FAT zeroed.
make_sfdisk_disk "$work/sf.img" 60 ",60M,6\n,,f\n,60M,6\n,,6" || { echo "FAIL: sfdisk"; exit 1; }
read -r sf_start sf_sectors _ < <(sfdisk_partitions "$work/sf.img" | tail -n 1)
zero_fat1 "$work/sf.img" "$sf_start"

# NAME|disk option|heads|sectors per track|E:'s start|E:'s length
cases=(
  "dos|$work/dos.img|16|63|$dos_start|$dos_sectors"
  "sf|$work/sf.img:60/255/63|255|63|$sf_start|$sf_sectors"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name option heads per_track start sectors <<<"$row"
  image=${option%%:*}
  cp --sparse=always "$image" "$work/$name.damaged"
  rm -f "$work/QUILLET.NRM"
  plan_before "$name" --disk "$option"
  run_tov "$name" "$full_pass" --disk "$option"
  expect "$name" "START to STEP 5 ran" trace_has "$name" '^step 5 0 6$'
  expect "$name" "E: was the drive repaired" trace_has "$name" '^drive E [0-9]+ 0x00000000 0x[0-9A-F]{8} 0x4'
  expect "$name" "the report's plan names the sectors each step wrote" plan_matches_trace "$name" "$heads" "$per_track"
  expect "$name" "fsck.fat -n finds E: clean" fsck_part "$image" "$start" "$sectors"
  cp "$work/QUILLET.NRM" "$work/$name.nrm"
  cp --sparse=always "$image" "$work/$name.repaired"

  undo "$name-undo" "$work/$name.nrm" "$option"
  expect "$name-undo" "undo exits 0" status_is 0
  expect "$name-undo" "the partition sector is listed" grep -q '^  partition sector ' "$work/$name-undo.out"
  expect "$name-undo" "the image is the damaged one, byte for byte" cmp -s "$image" "$work/$name.damaged"
  cp --sparse=always "$work/$name.repaired" "$image"
done

# Each rescue file on the other disk: refused, nothing written.
undo cross-sf "$work/dos.nrm" "$work/sf.img:60/255/63"
expect cross-sf "the builder disk's file is refused on sfdisk's disk" status_is 1
expect cross-sf "nothing written" cmp -s "$work/sf.img" "$work/sf.repaired"
undo cross-dos "$work/sf.nrm" "$work/dos.img"
expect cross-dos "sfdisk's disk's file is refused on the builder disk" status_is 1
expect cross-dos "nothing written" cmp -s "$work/dos.img" "$work/dos.repaired"
exit $fail
