#!/bin/bash
# A drive START examined only in part is never called healthy. On sfdisk
# disks with mkfs.fat volumes filled by mtools (a few thousand files, long
# names, today's dates) that hold a cross-link fsck.fat -n reports, each
# cause of a check skipped or cut short gives "examined in part: REASON" in
# the report's text and JSON with exit status 2, and the wizard ends START
# with message 71, never 9: tables or claim map past the extended memory
# (--xms-kb), a walk without conventional memory (--low-kb), 64 KB clusters,
# a volume past cylinder 1023, an unreadable directory sector, a tree
# deeper than the walks go. With the memory and sectors it needs, the same
# volume shows its cross-link, and a healthy one still gives exit 0 and
# message 9. STEPs 2 to 5 refuse a drive
# past cylinder 1023 on a BIOS without the INT 13h extensions (message 63), and STEP 2 refuses GOOD for a FAT rebuilt
# from part of the tree (message 72); nothing is written in either.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/examined_in_part.XXXXXX")
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")
source "$here/lib.bash"
source "$here/sfdisk_disks.bash"
places() { python3 "$here/fat_places.py" "$@"; }
kStart=2048

# The files: 30 folders of 100 short-named files, a long-named file, and
# files AAAA.BIN and BBBB.BIN of 200 KB (chains of several clusters at any
# cluster size) in the root and in D7, for a cross-link in each place; and
# apart, a tree sixty folders deep (L1/.../L60) with the two at its bottom.
mkdir -p "$work/files/Long folder name"
for d in $(seq 1 30); do
  mkdir -p "$work/files/D$d"
  for i in $(seq 1 100); do echo "file $i of folder $d" >"$work/files/D$d/F$i.TXT"; done
done
head -c 3000 /dev/urandom >"$work/files/Long folder name/A file with a long name.bin"
deep=$(seq -s/ -f "L%g" 1 60)
mkdir -p "$work/tree/$deep"
head -c 200000 /dev/urandom >"$work/files/AAAA.BIN"
head -c 200000 /dev/urandom >"$work/files/BBBB.BIN"
cp "$work/files/AAAA.BIN" "$work/files/BBBB.BIN" "$work/files/D7/"
cp "$work/files/AAAA.BIN" "$work/files/BBBB.BIN" "$work/tree/$deep/"

# volume IMAGE CYLINDERS BITS MKFS-OPTIONS...: one partition at 2048 over the
# disk (FAT32 of id 0Ch, or FAT16 of id 06h), the files on it by mtools.
volume() {
  local image=$1 cylinders=$2 bits=$3 size id=c; shift 3
  [ "$bits" = 16 ] && id=6
  rm -f "$image"
  truncate -s $((cylinders * kSpc * 512)) "$image"
  printf 'start=%d, type=%s\n' "$kStart" "$id" | sfdisk -q "$image" >/dev/null 2>&1 || return 1
  size=$(sfdisk_partitions "$image" | cut -d' ' -f2)
  mkfs.fat -F "$bits" "$@" -g 255/63 -h "$kStart" --offset "$kStart" -n TOVTEST "$image" $((size / 2)) \
    >/dev/null 2>&1 || return 1
  local at="$image@@$((kStart * 512))"
  mcopy -s -i "$at" "$work/files/"* :: || return 1
}

# crosslink IMAGE FOLDER: AAAA.BIN runs into BBBB.BIN's second cluster in
# FOLDER (empty for the root), and fsck.fat -n reports them sharing clusters.
crosslink() {
  local in=${2:+$2/}
  places "$1" "$kStart" crosslink "${in}AAAA.BIN" "${in}BBBB.BIN" || return 1
  dd if="$1" of="$work/part.img" bs=1M skip=$((kStart * 512)) iflag=skip_bytes conv=sparse status=none
  fsck.fat -n "$work/part.img" 2>&1 | grep -q 'share clusters'
  local found=$?
  rm -f "$work/part.img"
  return $found
}

# report NAME IMAGE ARGS...: the text and the JSON report; $status is the text's.
report() {
  local name=$1 image=$2; shift 2
  timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$image" "$@" </dev/null >"$work/$name.json" 2>/dev/null
  jstatus=$?
  timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$image" "$@" </dev/null >"$work/$name.txt" 2>"$work/$name.err"
  status=$?
}
# unchanged IMAGE: the image's first 512 MB (everything mtools wrote) as
# they were in before.img; the rest of a sparse image is not read.
unchanged() { cmp -s -n $((512 << 20)) "$1" "$work/before.img"; }
json_fat_verdict() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["drives"][0]["fat"]["verdict"])' "$work/$1.json"
}

start=$'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter'
# Every wizard run starts without a rescue file on the floppy.
wizard() { rm -f "$work/QUILLET.NRM"; run_tov "$@"; }

# A volume examined in part: the report's verdict and status, the JSON's;
# the image as it was.
in_part_report() {
  local name=$1 image=$2 reason=$3; shift 3
  dd if="$image" of="$work/before.img" bs=1M count=512 status=none
  report "$name" "$image" "$@"
  expect "$name" "report exit 2 (got $status)" status_is 2
  expect "$name" "report: examined in part: $reason" grep -q "^  FAT: examined in part: $reason" "$work/$name.txt"
  expect "$name" "JSON exit 2, the same verdict" \
    [ "$jstatus" = 2 ] && [[ "$(json_fat_verdict "$name")" == "examined in part: $reason"* ]]
  expect "$name" "the image unchanged" unchanged "$image"
}
# The same, and the wizard ends START with message 71 naming the reason.
in_part() {
  local name=$1 image=$2 reason=$3; shift 3
  in_part_report "$name" "$image" "$reason" "$@"
  wizard "$name" "$start" --disk "$image" "$@"
  expect "$name" "message 71 names drive C: and the reason" \
    trace_has "$name" "^msg 71 wait - TOV has found nothing .*On drive C: $reason"
  expect "$name" "no message 9, nothing selected" trace_lacks "$name" '^msg (9|20) '
  expect "$name" "the FAT word is not clean" trace_has "$name" '^drive C [0-9]+ 0x[0-9A-F]+ 0x[0-9A-F]+ 0x00[0-9A-F]{2}0000$'
  expect "$name" "the image unchanged" unchanged "$image"
}

memory="its checks did not get the memory they need"
unreadable="a sector its checks need could not be read"
past="it runs past cylinder 1023, the last the BIOS reaches"

# 1. A few thousand files on a 470 MB FAT32 volume of mkfs.fat's own cluster size.
volume "$work/healthy.img" 60 32 || { echo "FAIL: volume"; exit 1; }

# The claim map past the extended memory: the FAT image fits, the tables
# and the claim map beside it do not. The memory the FAT needs and what
# start-up takes of it come from message 65 with too little.
cp "$work/healthy.img" "$work/v.img"
expect control "fsck.fat -n reports the cross-link" crosslink "$work/v.img"
report control "$work/v.img"
expect control "with memory enough: the cross-link, exit 1" \
  bash -c "[ $status = 1 ] && grep -q 'FAT 1: a chain runs into a cluster of another chain' '$work/control.txt'"
report probe "$work/v.img" --xms-kb 1000
need=$(sed -n 's/.*its FAT needs \([0-9]*\) KB.*/\1/p' "$work/probe.txt" | head -n 1)
free=$(sed -n 's/.*and only \([0-9]*\) KB are free.*/\1/p' "$work/probe.txt" | head -n 1)
[ -n "$need" ] && [ -n "$free" ] || { echo "FAIL: no message 65 with the figures"; cat "$work/probe.txt"; exit 1; }
in_part xms "$work/v.img" "$memory" --xms-kb $((need + 1000 - free + 16))

# The walk sixty folders down in little conventional memory, the cross-link
# at the bottom: the walk reads its folders a sector at a time, so it fits,
# sees the whole tree and finds the cross-link.
cp "$work/healthy.img" "$work/v.img"
mcopy -s -i "$work/v.img@@$((kStart * 512))" "$work/tree/L1" ::
expect low-kb "fsck.fat -n reports the cross-link" crosslink "$work/v.img" "$deep"
report low-kb "$work/v.img" --low-kb 200
expect low-kb "in 200 KB: the cross-link found, exit 1" \
  bash -c "[ $status = 1 ] && grep -q 'FAT 1: a chain runs into a cluster of another chain' '$work/low-kb.txt'"

# A sector of the folder that holds the cross-link does not read.
cp "$work/healthy.img" "$work/v.img"
expect bad-sector "fsck.fat -n reports the cross-link" crosslink "$work/v.img" D7
lba=$(places "$work/v.img" "$kStart" cluster-lba D7)
in_part bad-sector "$work/v.img" "$unreadable" --bad-sector "0:$lba:r"
rm -f "$work/v.img"

# The same on FAT16: the folder's sector unreadable hides its cross-link.
volume "$work/f16.img" 20 16 || { echo "FAIL: volume"; exit 1; }
expect fat16 "fsck.fat -n reports the cross-link" crosslink "$work/f16.img" D7
lba=$(places "$work/f16.img" "$kStart" cluster-lba D7)
in_part fat16 "$work/f16.img" "$unreadable" --bad-sector "0:$lba:r"
rm -f "$work/f16.img"

# 2. 64 KB clusters (mkfs.fat -s 128): more than a buffer holds, so the walk
# reads a sector at a time; it sees the whole tree and finds the cross-link.
volume "$work/c64.img" 600 32 -s 128 || { echo "FAIL: volume"; exit 1; }
expect c64 "fsck.fat -n reports the cross-link" crosslink "$work/c64.img"
report c64 "$work/c64.img"
expect c64 "the cross-link found, exit 1" \
  bash -c "[ $status = 1 ] && grep -q 'FAT 1: a chain runs into a cluster of another chain' '$work/c64.txt'"
expect c64 "examined in full" bash -c "! grep -q 'examined in part' '$work/c64.txt'"
rm -f "$work/c64.img"

# 3. A sparse 9 GB disk whose volume runs past cylinder 1023 (-s 32, as such
# volumes often are made), on a BIOS without the INT 13h extensions.
old_bios=--no-disk-extensions
volume "$work/big.img" 1100 32 -s 32 || { echo "FAIL: volume"; exit 1; }
in_part big "$work/big.img" "$past" $old_bios
# With the extensions the same volume is read in full.
report big-ext "$work/big.img"
expect big-ext "with the extensions: clean, exit 0" \
  bash -c "[ $status = 0 ] && grep -q '^  FAT: clean' '$work/big-ext.txt'"

# With a cross-link START finds it and selects the drive, and STEP 2 (and
# so every later step) is refused with message 63.
places "$work/big.img" "$kStart" crosslink AAAA.BIN BBBB.BIN || { echo "FAIL: crosslink"; exit 1; }
report big-damaged "$work/big.img" $old_bios
expect big-damaged "report: damaged, examined in part" grep -q "^  FAT: damaged, examined in part: $past" "$work/big-damaged.txt"
dd if="$work/big.img" of="$work/before.img" bs=1M count=512 status=none
wizard big-damaged $'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey Enter\nkey 3\nkey Enter\nkey Esc\nkey y' --disk "$work/big.img" $old_bios
expect big-damaged "START selects C:" trace_has big-damaged '^step 0 0 1$'
expect big-damaged "STEP 2 refused with message 63" trace_has big-damaged '^msg 63 wait - Drive C: runs past cylinder 1023'
expect big-damaged "STEP 2 not completed" trace_has big-damaged '^step 2 0 2$'
expect big-damaged "nothing written" trace_lacks big-damaged '^write '
expect big-damaged "the image unchanged" unchanged "$work/big.img"
report big-damaged-ext "$work/big.img"
expect big-damaged-ext "with the extensions: the cross-link found, examined in full" \
  bash -c "[ $status = 1 ] && grep -q 'FAT 1: a chain runs into a cluster of another chain' '$work/big-damaged-ext.txt' &&
           ! grep -q 'examined in part' '$work/big-damaged-ext.txt'"
rm -f "$work/big.img"

# 4. A tree deeper than the walks go (fsck.fat finds it sound): examined in
# part at the bound. With a cross-link beside it START selects the drive,
# and the FAT STEP 2 rebuilds from the part of the tree it sees cannot be
# marked GOOD.
cp "$work/healthy.img" "$work/deep.img"
at="$work/deep.img@@$((kStart * 512))"
path=""
for i in $(seq 1 66); do path="$path/D"; mmd -i "$at" "::$path"; done
mcopy -i "$at" "$work/files/AAAA.BIN" "::$path/DEEPEST.BIN"
bound="a directory walk stopped at one of its bounds"
in_part deep-sound "$work/deep.img" "$bound"
expect deep "fsck.fat -n reports the cross-link" crosslink "$work/deep.img"
report deep "$work/deep.img"
expect deep "report: damaged, examined in part at a bound" grep -q "^  FAT: damaged, examined in part: $bound" "$work/deep.txt"
dd if="$work/deep.img" of="$work/before.img" bs=1M count=512 status=none
wizard deep $'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey Enter\nkey g\nkey Enter\nkey Esc\nkey Enter\nkey Enter\nkey 3\nkey Enter\nkey Esc\nkey y' --disk "$work/deep.img"
expect deep "GOOD refused with message 72" trace_has deep '^msg 72 wait - The FAT of drive C: has been rebuilt from part of its directory tree'
expect deep "STEP 2 not completed" trace_has deep '^step 2 0 2$'
expect deep "nothing written" trace_lacks deep '^write '
expect deep "the image unchanged" unchanged "$work/deep.img"
rm -f "$work/deep.img"

# 5. The healthy volume: examined in full, exit 0 and message 9.
report healthy "$work/healthy.img"
expect healthy "report exit 0" status_is 0
expect healthy "FAT clean" grep -q '^  FAT: clean' "$work/healthy.txt"
wizard healthy "$start" --disk "$work/healthy.img"
expect healthy "message 9" trace_has healthy '^msg 9 wait'

[ "$fail" = 0 ] && echo "PASS: drives examined in part are said so, never called healthy"
exit "$fail"
