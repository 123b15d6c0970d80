#!/bin/bash
# Volumes of 4,096- and 2,048-byte sectors (mkfs.fat -S, as drives of large
# sectors carry them, filled by mtools) are left exactly as they are: in a
# partition sfdisk wrote, without a partition table (the volume from sector
# 0, also on a disk larger than the BIOS cylinders show), and behind a table
# that counts in 4,096-byte sectors (fdisk -b 4096; this sfdisk cannot write
# one). START names each with message 70 and ends with message 66, never
# 9; the report says "not examined: a volume of N-byte sectors" and exits
# 2; after the full walk nothing was written and the image is byte for byte
# as made, its volume clean for fsck.fat -n.
# Beside such a volume, a damaged 512-byte volume of the same disk is still
# repaired, and the large-sector volume stays as it was.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/other_sector_size.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$3/tests/e2e/lib.bash"
source "$3/tests/e2e/sfdisk_disks.bash"

src=$work/src
mkdir -p "$src/Sub Folder"
head -c 300000 /dev/urandom >"$src/A photo with a long name.jpeg"
head -c 9000 /dev/urandom >"$src/Sub Folder/DATA.BIN"
echo "hello" >"$src/readme.txt"

# large_volume IMAGE BYTE-OFFSET SECTOR-SIZE BITS KB: a mkfs.fat volume of
# that sector size at that offset, with the files of $src.
large_volume() {
  local image=$1 at=$2 size=$3 bits=$4 kb=$5
  mkfs.fat -F "$bits" -S "$size" --offset $((at / size)) -n BIGSECTORS "$image" "$kb" >/dev/null 2>&1 ||
    { echo "FAIL: mkfs.fat $image"; exit 1; }
  mcopy -s -m -i "$image@@$at" "$src"/* ::/ || { echo "FAIL: mcopy $image"; exit 1; }
}

# sfdisk_one IMAGE MIB TYPE: an image of MIB MiB with one partition from
# sector 2048 to its end.
sfdisk_one() {
  rm -f "$1"; truncate -s $(($2 << 20)) "$1"
  printf 'start=2048, type=%s\n' "$3" | sfdisk -q --no-reread "$1" >/dev/null 2>&1 || { echo "FAIL: sfdisk $1"; exit 1; }
}

# volume_clean IMAGE BYTE-OFFSET BYTES: fsck.fat -n finds the volume there clean.
volume_clean() {
  dd if="$1" of="$work/part.img" bs=1M iflag=skip_bytes,count_bytes skip="$2" count="$3" status=none conv=sparse
  fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt"; return 1; }
  [ "$(wc -l <"$work/fsck.txt")" -eq 2 ] || { cat "$work/fsck.txt"; return 1; }
}

walk_keys=$'key s\nkey Enter\nkey Enter\nkey Enter\nkey 1\nkey s\nkey Enter\nkey Esc\nkey Enter\nkey 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter\nkey 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter\nkey Esc\nkey y'

# left_alone NAME SECTOR-SIZE VOLUME-BYTE-OFFSET VOLUME-BYTES: the disk's
# one drive C: holds that volume.
left_alone() {
  local name=$1 size=$2 at=$3 bytes=$4 img=$work/$1.img
  expect "$name" "the volume as made is clean" volume_clean "$img" "$at" "$bytes"
  cp --sparse=always "$img" "$work/$name-made.img"

  timeout 60 "$TOV" --report --data "$BUILD/data" --disk "$img" >"$work/$name.report" 2>&1
  status=$?
  expect "$name" "report status 2" status_is 2
  expect "$name" "report: boot sector not examined" grep -q '^  boot sector: not examined' "$work/$name.report"
  expect "$name" "report: the sector size named" grep -qE "^ +[-*] not examined: a volume of $size-byte sectors$" "$work/$name.report"
  expect "$name" "report: FAT not examined" grep -q '^  FAT: not examined' "$work/$name.report"
  expect "$name" "report: no write planned" bash -c "! grep -q 'STEP [345] writes' '$work/$name.report'"
  expect "$name" "report: one drive, no question" \
    [ "$(grep -c '^drive ' "$work/$name.report"):$(grep -c '^question' "$work/$name.report")" = 1:0 ]

  run_tov "$name" "$walk_keys" --disk "$img"
  expect "$name" "exit 2: a drive not examined, nothing else to repair" status_is 2
  expect "$name" "message 70 names drive C: and the sector size" \
    trace_has "$name" "^msg 70 wait - Drive C: holds a volume of $size-byte sectors"
  expect "$name" "message 66, not 9" trace_has "$name" '^msg 66 wait - TOV has found nothing'
  expect "$name" "never called healthy" trace_lacks "$name" '^msg (9|20) '
  expect "$name" "no verdict on drive C:" trace_has "$name" '^drive C 0 0x[0-9A-F]{8} 0x02000000 0x00000000$'
  expect "$name" "nothing written" trace_lacks "$name" '^write '
  expect "$name" "the image is as made" cmp -s "$img" "$work/$name-made.img"
  rm -f "$img" "$work/$name-made.img"
}

# In a partition of a table sfdisk wrote: FAT32 and FAT16 of 4,096-byte
# sectors, FAT32 of 2,048-byte sectors.
sfdisk_one "$work/part32.img" 1024 c
large_volume "$work/part32.img" $((2048 * 512)) 4096 32 $(((2097152 - 2048) / 2))
left_alone part32 4096 $((2048 * 512)) $(((2097152 - 2048) * 512))

sfdisk_one "$work/part16.img" 512 6
large_volume "$work/part16.img" $((2048 * 512)) 4096 16 $(((1048576 - 2048) / 2))
left_alone part16 4096 $((2048 * 512)) $(((1048576 - 2048) * 512))

sfdisk_one "$work/part32-2k.img" 1024 c
large_volume "$work/part32-2k.img" $((2048 * 512)) 2048 32 $(((2097152 - 2048) / 2))
left_alone part32-2k 2048 $((2048 * 512)) $(((2097152 - 2048) * 512))

# No partition table: the volume from sector 0 fills the disk.
for bits in 32 16; do
  rm -f "$work/whole$bits.img"; truncate -s 512M "$work/whole$bits.img"
  large_volume "$work/whole$bits.img" 0 4096 "$bits" $((512 * 1024))
  left_alone whole$bits 4096 0 $((512 << 20))
done

# A volume without a table on a disk past the cylinders the BIOS shows
# (16 GiB): its size cannot be checked against the disk, and it is still
# known and left alone (the report alone: the walk is the one above).
img=$work/whole-16g.img
truncate -s 16G "$img"
mkfs.fat -F 32 -S 4096 "$img" >/dev/null 2>&1 || { echo "FAIL: mkfs.fat $img"; exit 1; }
timeout 60 "$TOV" --report --data "$BUILD/data" --disk "$img" >"$work/whole-16g.report" 2>&1
status=$?
expect whole-16g "report status 2" status_is 2
expect whole-16g "report: the sector size named" grep -qE "^ +[-*] not examined: a volume of 4096-byte sectors$" "$work/whole-16g.report"
rm -f "$img"

# A table that counts in 4,096-byte sectors: a FAT32 volume from 4K sector
# 256, and a FAT16 one in a logical partition behind it; the chain, read in
# 512-byte units, would lead nowhere, so it is not followed.
img=$work/units32.img
rm -f "$img"; truncate -s 1G "$img"
printf 'o\nn\np\n1\n256\n+512M\nn\ne\n2\n\n\nn\n\n\nt\n1\nc\nt\n5\n6\nw\n' | fdisk -b 4096 "$img" >/dev/null 2>&1 ||
  { echo "FAIL: fdisk -b 4096"; exit 1; }
parts=$(fdisk -b 4096 -l -o Start,Sectors "$img" | tail -n 3)
read -r c_start c_size < <(echo "$parts" | sed -n 1p)
read -r e_start e_size < <(echo "$parts" | sed -n 3p)
large_volume "$img" $((c_start * 4096)) 4096 32 $((c_size * 4))
large_volume "$img" $((e_start * 4096)) 4096 16 $((e_size * 4))
expect units32 "the logical volume as made is clean" volume_clean "$img" $((e_start * 4096)) $((e_size * 4096))
left_alone units32 4096 $((c_start * 4096)) $((c_size * 4096))

# A 4,096-byte-sector FAT32 volume as C: beside a 512-byte FAT16 volume as
# logical drive D: whose first FAT sector is zeroed: D: is repaired
# (fsck.fat -n clean, every file as written), C: stays byte for byte as made.
name=mixed img=$work/mixed.img
rm -f "$img"; truncate -s 1G "$img"
printf ',512M,c\n,,5\n,,6\n' | sfdisk -q --no-reread "$img" >/dev/null 2>&1 || { echo "FAIL: sfdisk mixed"; exit 1; }
large_volume "$img" $((2048 * 512)) 4096 32 $((512 * 1024))
read -r d_start d_size _ < <(sfdisk_partitions "$img" | tail -n 1)
mkfs.fat -F 16 --offset "$d_start" -h "$d_start" -g 255/63 -n SMALLSECTS "$img" $((d_size / 2)) >/dev/null 2>&1 ||
  { echo "FAIL: mkfs.fat mixed"; exit 1; }
mcopy -s -m -i "$img@@$((d_start * 512))" "$src"/* ::/ || { echo "FAIL: mcopy mixed"; exit 1; }
c_sum=$(region_sum "$img" 2048 1048576)
reserved=$(od -An -tu2 -j $((d_start * 512 + 14)) -N2 "$img" | tr -d ' ')
dd if=/dev/zero of="$img" bs=512 seek=$((d_start + reserved)) count=1 conv=notrunc status=none
run_tov $name $'key s\nkey Enter\nkey Enter\nkey Enter\nkey 1\nkey s\nkey Enter\nkey Esc\nkey Enter\nkey 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter\nkey 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter\nkey Enter\nkey Esc\nkey y' \
  --disk "$img"
expect $name "exit 1: repairs written" status_is 1
expect $name "message 70 names drive C:" trace_has $name '^msg 70 wait - Drive C: holds a volume of 4096-byte sectors'
expect $name "START selects drive D:" trace_has $name '^msg 20 wait .*drive D:'
expect $name "STEP 5 completes the repair" trace_has $name '^msg 58 wait - The repair of drive D: is complete'
expect $name "C: is byte for byte as made" [ "$(region_sum "$img" 2048 1048576)" = "$c_sum" ]
expect $name "D: is clean" volume_clean "$img" $((d_start * 512)) $((d_size * 512))
rm -rf "$work/out"; mkdir -p "$work/out"
expect $name "D: holds every file as written" \
  bash -c "mcopy -s -n -i '$work/part.img' ::/ '$work/out' && diff -r '$src' '$work/out'"

[ "$fail" = 0 ] && echo "PASS: volumes of large sectors are left as they are"
exit "$fail"
