#!/bin/bash
# Disks of a 0Fh chain laid out by sfdisk (C: FAT32, D: FAT16, E: FAT32 by
# mkfs.fat, files by mtools). Sound, the report finds nothing (exit 0); with
# the second extended partition sector zeroed, E:'s volume, which no entry
# reaches any more, is a finding (exit 1): the search finds it and STEP 3
# would rewrite the sector where it was. The report writes nothing: fsck.fat
# -n still finds every volume clean.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/chain_end.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sfdisk_disks.bash"
fail() { echo "FAIL: $*"; exit 1; }
finding='the search found a logical drive no entry reached'

image=$work/disk.img
make_sfdisk_disk "$image" 100 ',300M,c\n,,f\n,60M,e\n,,c' || fail "making the disk"
report() { timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$image:100/255/63" </dev/null >"$work/$1.txt" 2>&1; }

report sound
status=$?
[ "$status" = 0 ] || { cat "$work/sound.txt"; fail "sound disk: exit status $status, not 0"; }
! grep -q "$finding" "$work/sound.txt" || fail "sound disk: a finding"

mapfile -t parts < <(sfdisk_partitions "$image")
read -r e_start _ _ <<<"${parts[3]}"
dd if=/dev/zero of="$image" bs=512 seek=$((e_start - 2048)) count=1 conv=notrunc status=none
before=$(sha256sum <"$image")
report zeroed
status=$?
[ "$status" = 1 ] || { cat "$work/zeroed.txt"; fail "zeroed sector: exit status $status, not 1"; }
grep -q "$finding" "$work/zeroed.txt" || fail "zeroed sector: no finding"
grep -q "STEP 3 writes the partition sector: 1 sector from sector $((e_start - 2048)) " "$work/zeroed.txt" ||
  { cat "$work/zeroed.txt"; fail "STEP 3 is not planned where E:'s partition sector was"; }
[ "$(sha256sum <"$image")" = "$before" ] || fail "the disk was written"
for p in 0 2 3; do
  read -r start size _ <<<"${parts[$p]}"
  dd if="$image" of="$work/vol.img" bs=512 skip="$start" count="$size" status=none
  fsck.fat -n "$work/vol.img" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt"; fail "fsck.fat -n on partition $p"; }
done
echo "ok"
