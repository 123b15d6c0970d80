#!/bin/bash
# Disks whose tables sfdisk wrote, given without C/H/S: the machine takes
# the geometry the table was written with (255 heads, 63 sectors), START
# finds the tables sound, and with mkfs.fat's own boot sectors sound as
# well it has nothing to repair. The volumes are mkfs.fat's with its own
# defaults, filled by mtools; after the run (whose keys would go on through
# STEP 3) no sector was written, fsck.fat -n finds nothing and mtools reads
# every file back.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/sfdisk_geometry.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/sfdisk_disks.bash"

# START, STEP 1 to 3, then leave (surplus Enter keys are ignored).
to_step3=$'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey Esc\nkey y'

# mkfs_volume IMAGE START SECTORS: a volume of mkfs.fat's defaults at START
# with files of long names and today's dates; their sums in IMAGE.sums.
mkfs_volume() {
  local image=$1 start=$2 sectors=$3 at="$1@@$(($2 * 512))"
  mkfs.fat --offset "$start" -n SFDISKVOL "$image" $((sectors / 2)) >/dev/null 2>&1 || return 1
  mkdir -p "$work/in"
  head -c 90000 /dev/urandom >"$work/in/A long file name.txt"
  head -c 5000 /dev/urandom >"$work/in/SHORT.BIN"
  mcopy -i "$at" "$work/in/A long file name.txt" "$work/in/SHORT.BIN" :: || return 1
  mmd -i "$at" "::/Folder with a long name" || return 1
  mcopy -i "$at" "$work/in/SHORT.BIN" "::/Folder with a long name/Inside the folder.bin" || return 1
  (cd "$work/in" && sha256sum "A long file name.txt" SHORT.BIN SHORT.BIN) >"$image.sums"
}

# volume_untouched IMAGE START SECTORS: fsck.fat -n finds nothing and
# mtools reads every file back as it was written.
volume_untouched() {
  local image=$1 at="$1@@$(($2 * 512))"
  dd if="$image" of="$work/part.img" bs=512 skip="$2" count="$3" status=none
  fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt"; return 1; }
  rm -rf "$work/out"; mkdir -p "$work/out"
  mcopy -n -i "$at" "::/A long file name.txt" ::/SHORT.BIN "$work/out/" || return 1
  mcopy -n -i "$at" "::/Folder with a long name/Inside the folder.bin" "$work/out/SHORT.BIN.2" || return 1
  [ "$(cd "$work/out" && sha256sum "A long file name.txt" SHORT.BIN SHORT.BIN.2 | cut -d' ' -f1)" = \
    "$(cut -d' ' -f1 "$image.sums")" ]
}

lacks() { ! grep -q "$1" "$2"; }

# 1. 64 MiB, one FAT16 partition at 2048 to the end: 8 cylinders and a part
# of a ninth, in which the partition ends.
img=$work/small.img
truncate -s 64M "$img"
printf '2048,,6\n' | sfdisk -q "$img" >/dev/null 2>&1 || { echo "FAIL: sfdisk"; exit 1; }
mkfs_volume "$img" 2048 129024 || { echo "FAIL: mkfs.fat or mtools"; exit 1; }
cp "$img" "$work/small.orig"
timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$img" </dev/null >"$work/small.report" 2>&1
expect small "the report sees the geometry sfdisk wrote for" \
  grep -q '^disk 0x80 .*: 9 cylinders, 255 heads, 63 sectors per track$' "$work/small.report"
expect small "the report finds the table clean" grep -q '^  partition table: clean (0x00000000)$' "$work/small.report"
expect small "the report plans no partition sector write" lacks 'STEP 3 writes' "$work/small.report"
expect small "the report leaves mkfs.fat's boot sector as it is" \
  grep -q '^  boot sector: clean, as another formatter or system wrote it (0x2' "$work/small.report"
run_tov small "$to_step3" --disk "$img"
expect small "exit 0" status_is 0
expect small "START finds the partition table sound" trace_has small '^drive C 16 0x00000000 '
expect small "no rebuild question" trace_lacks small '^msg (40|41|44|45|46) '
expect small "START finds nothing to repair" trace_has small '^msg 9 wait '
expect small "the boot sector and the FAT are sound" trace_has small '^drive C 16 0x00000000 0x2[0-9A-F]{7} 0x20000000$'
expect small "no sector written" trace_lacks small '^write '
expect small "the image byte for byte as it was" cmp -s "$img" "$work/small.orig"
expect small "the volume untouched" volume_untouched "$img" 2048 129024

# 2. Three primaries and an extended partition of id 0x05 with two logical
# drives on whole cylinders: C: (the first primary) and the two logical
# drives have clean tables in the report and in the wizard, nothing written.
img=$work/chain.img
make_sfdisk_disk "$img" 40 ',60M,6\n,60M,6\n,60M,e\n,,5\n,40M,6\n,,6' || { echo "FAIL: sfdisk"; exit 1; }
cp "$img" "$work/chain.orig"
timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$img" </dev/null >"$work/chain.report" 2>&1
expect chain "the report sees 40/255/63" \
  grep -q '^disk 0x80 .*: 40 cylinders, 255 heads, 63 sectors per track$' "$work/chain.report"
expect chain "three drives, every table clean" \
  [ "$(grep -c '^  partition table: clean (0x00000000)$' "$work/chain.report")" = 3 ]
rm -f "$work/QUILLET.NRM"  # each run saves its own rescue file
run_tov chain "$to_step3" --disk "$img"
expect chain "exit 0" status_is 0
expect chain "three drives with sound tables" \
  [ "$(grep '^drive ' "$work/chain.trace" | cut -d' ' -f2,4 | tr '\n' ,)" = "C 0x00000000,D 0x00000000,E 0x00000000," ]
expect chain "START finds nothing to repair" trace_has chain '^msg 9 wait '
expect chain "no partition sector written" trace_lacks chain '^write 0x80 [0-9]+ 0 1 '
expect chain "the image byte for byte as it was" cmp -s "$img" "$work/chain.orig"

exit $fail
