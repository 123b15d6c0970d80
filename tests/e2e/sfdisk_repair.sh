#!/bin/bash
# Whole repair passes on disks whose tables sfdisk wrote: the drive under
# repair is a volume of the project's builder with its first FAT zeroed,
# placed in an sfdisk partition; beside it lie mkfs.fat volumes filled by
# mtools and partitions of other systems. After START and STEP 1 to 5 every
# partition sector is the one sfdisk wrote (a stale entry of C: mended back
# to it), every other partition is untouched byte for byte, and fsck.fat and
# mtools find the repaired volume sound with all its files.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/sfdisk_repair.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/sfdisk_disks.bash"

# START with room for the notices of other disks, then STEP 1 to 5 as in a
# plain repair (surplus Enter keys are ignored by the wizard).
pass=$'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'

# builder_volume KIND SIZE NAME: a builder volume with its first FAT zeroed,
# cut out of its disk into NAME.vol; its manifest in NAME.txt; prints its size.
builder_volume() {
  "$MAKE_DISK" --geometry 1000/255/63 --partition "$1:$2:standard" --damage fat1-zeroed --allow-unhealthy \
    --manifest "$work/$3.txt" "$work/$3.builder" >/dev/null || return 1
  local start sectors
  start=$(sed -n 's/^volume C:.* start=\([0-9]*\).*/\1/p' "$work/$3.txt")
  sectors=$(sed -n 's/^volume C:.* sectors=\([0-9]*\).*/\1/p' "$work/$3.txt")
  dd if="$work/$3.builder" of="$work/$3.vol" bs=512 skip="$start" count="$sectors" status=none
  rm -f "$work/$3.builder"
  echo "$sectors"
}

# place_volume IMAGE NAME START: the builder volume NAME into IMAGE at START.
place_volume() { dd if="$work/$2.vol" of="$1" bs=512 seek="$3" conv=notrunc status=none; }

# volume_sound IMAGE START SECTORS MANIFEST: fsck.fat -n finds nothing and
# every file of the manifest reads back with its size and checksum.
volume_sound() {
  dd if="$1" of="$work/part.img" bs=512 skip="$2" count="$3" status=none
  fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt"; return 1; }
  [ -n "$4" ] || return 0
  # Every file out through mtools, then one checksum pass over them all.
  local kind path size crc i=0
  rm -rf "$work/out"; mkdir -p "$work/out"
  while read -r kind path size crc; do
    [ "$kind" = file ] || continue
    i=$((i + 1)); path=${path#C:}; path=${path//\\//}
    mcopy -n -i "$work/part.img" "::$path" "$work/out/$i" 2>/dev/null || { echo "mcopy $path"; return 1; }
    echo "$i $size $crc"
  done <"$4" >"$work/out.list"
  [ "$i" -gt 0 ] || { echo "no files in the manifest"; return 1; }
  python3 - "$work/out" "$work/out.list" <<'PY'
import sys, zlib
bad = 0
for line in open(sys.argv[2]):
    i, size, crc = line.split()
    d = open(sys.argv[1] + "/" + i, "rb").read()
    got = "size=%d crc32=%08x" % (len(d), zlib.crc32(d))
    if got != size + " " + crc:
        print("file %s: %s, manifest %s %s" % (i, got, size, crc)); bad = 1
sys.exit(bad)
PY
}

# The sums of every partition sector and partition of IMAGE but the one at
# SKIP, one line each.
sums_but() {
  local start size type
  region_sum "$1" 0 1
  while read -r start size type; do
    case $type in 5|f) region_sum "$1" "$start" 1; continue ;; esac
    [ "$start" = "$2" ] && continue
    region_sum "$1" $((start - 2048)) 2048
    region_sum "$1" "$start" "$size"
  done < <(sfdisk_partitions "$1")
}

# 1. An extended partition of id 0x0F with two logical FAT16 drives, the
# CHS end of C:'s entry gone stale: C: is mended in that entry alone.
n=$(builder_volume fat16-dos5 150M ext) || { echo "FAIL: builder"; exit 1; }
make_sfdisk_disk "$work/ext.img" 60 "2048,$n,6\n,,f\n,60M,6\n,,6" || { echo "FAIL: sfdisk"; exit 1; }
place_volume "$work/ext.img" ext 2048
cp "$work/ext.img" "$work/ext.orig"
printf '\x07' | dd of="$work/ext.img" bs=1 seek=$((446 + 5)) conv=notrunc status=none  # end head 7
rm -f "$work/QUILLET.NRM"  # each pass saves its own rescue file
plan_before ext --disk "$work/ext.img:60/255/63"
run_tov ext "$pass" --disk "$work/ext.img:60/255/63"
expect ext "exit 1: a repair written or a damaged drive left" status_is 1
expect ext "C: pending, D: and E: sound" \
  [ "$(grep '^drive ' "$work/ext.trace" | cut -d' ' -f2,4 | sed 's/0x8000[0-9A-F]*/pending/' | tr '\n' ,)" = \
    "C pending,D 0x00000000,E 0x00000000," ]
expect ext "no rebuild question" trace_lacks ext '^msg (40|41|44|45|46) '
expect ext "steps 0 to 5 completed" trace_has ext '^step 5 0 6$'
expect ext "the report's plan names the sectors each step wrote" plan_matches_trace ext 255 63
expect ext "the master boot record is the one sfdisk wrote" \
  [ "$(region_sum "$work/ext.img" 0 1)" = "$(region_sum "$work/ext.orig" 0 1)" ]
expect ext "everything but C: untouched" [ "$(sums_but "$work/ext.img" 2048)" = "$(sums_but "$work/ext.orig" 2048)" ]
expect ext "C: sound with all its files" volume_sound "$work/ext.img" 2048 "$n" "$work/ext.txt"

# 2. A FAT32 primary of id 0x0C beside a Linux partition of id 0x83.
n=$(builder_volume fat32 300M f32) || { echo "FAIL: builder"; exit 1; }
make_sfdisk_disk "$work/f32.img" 80 "2048,$n,c\n,,83" || { echo "FAIL: sfdisk"; exit 1; }
place_volume "$work/f32.img" f32 2048
cp "$work/f32.img" "$work/f32.orig"
rm -f "$work/QUILLET.NRM"  # each pass saves its own rescue file
plan_before f32 --disk "$work/f32.img:80/255/63"
run_tov f32 "$pass" --disk "$work/f32.img:80/255/63"
expect f32 "exit 1: a repair written or a damaged drive left" status_is 1
expect f32 "C: FAT32, its table sound beside the other system's id" trace_has f32 '^drive C 48 0x00000800 '
expect f32 "steps 0 to 5 completed" trace_has f32 '^step 5 0 6$'
expect f32 "the report's plan names the sectors each step wrote" plan_matches_trace f32 255 63
expect f32 "no partition sector written" trace_lacks f32 '^write 0x80 0 0 1 '
expect f32 "the table and the Linux partition untouched" \
  [ "$(sums_but "$work/f32.img" 2048)" = "$(sums_but "$work/f32.orig" 2048)" ]
expect f32 "C: sound with all its files" volume_sound "$work/f32.img" 2048 "$n" "$work/f32.txt"

# 3. A GPT disk and a Linux-only disk before a FAT16 disk of the builder:
# both are listed and left alone, the repair goes on with E:.
make_sfdisk_disk "$work/gpt.img" 40 'label: gpt\n,60M,EBD0A0A2-B9E5-4433-87C0-68B6B72699C7' || exit 1
make_sfdisk_disk "$work/linux.img" 40 ',,83' || exit 1
"$MAKE_DISK" --geometry 300/255/63 --partition fat16-dos5:150M:standard --damage fat1-zeroed \
  --allow-unhealthy --manifest "$work/fat.txt" "$work/fat.img" >/dev/null
gpt_sum=$(sha256sum <"$work/gpt.img"); linux_sum=$(sha256sum <"$work/linux.img")
rm -f "$work/QUILLET.NRM"  # each pass saves its own rescue file
plan_before foreign --disk "$work/gpt.img:40/255/63" --disk "$work/linux.img:40/255/63" \
  --disk "$work/fat.img:300/255/63"
run_tov foreign "$pass" --disk "$work/gpt.img:40/255/63" --disk "$work/linux.img:40/255/63" \
  --disk "$work/fat.img:300/255/63"
expect foreign "exit 1: a repair written or a damaged drive left" status_is 1
expect foreign "messages 53 and 55 name disks 1 and 2" \
  [ "$(grep -E '^msg 5[35] wait ' "$work/foreign.trace" | cut -c1-30 | tr '\n' ,)" = \
    "msg 53 wait - Hard disk 1 carr,msg 55 wait - Hard disk 2 hold," ]
expect foreign "C: and D: listed and left alone, E: repaired" \
  [ "$(grep '^drive ' "$work/foreign.trace" | cut -d' ' -f2,3 | tr '\n' ,)" = "C 0,D 0,E 16," ]
expect foreign "the repair ran on E:" trace_has foreign '^msg 20 wait - STEP 1 is done for drive E:'
expect foreign "steps 0 to 5 completed" trace_has foreign '^step 5 0 6$'
expect foreign "the report's plan names the sectors each step wrote" plan_matches_trace foreign 255 63
expect foreign "nothing written to disks 1 and 2" trace_lacks foreign '^write 0x8[01] '
expect foreign "the GPT disk untouched" [ "$(sha256sum <"$work/gpt.img")" = "$gpt_sum" ]
expect foreign "the Linux disk untouched" [ "$(sha256sum <"$work/linux.img")" = "$linux_sum" ]
start=$(sed -n 's/^volume C:.* start=\([0-9]*\).*/\1/p' "$work/fat.txt")
sectors=$(sed -n 's/^volume C:.* sectors=\([0-9]*\).*/\1/p' "$work/fat.txt")
expect foreign "E: sound with all its files" volume_sound "$work/fat.img" "$start" "$sectors" "$work/fat.txt"

# 4. A 32 GB disk whose entry holds the CHS values of a partition past the
# CHS reach (cylinder 1023): the table is sound and stays as it is.
n=$(builder_volume fat32 300M big) || { echo "FAIL: builder"; exit 1; }
make_sfdisk_disk "$work/big.img" 4177 "2048,,c" || { echo "FAIL: sfdisk"; exit 1; }
place_volume "$work/big.img" big 2048
mbr_sum=$(region_sum "$work/big.img" 0 1)
rm -f "$work/QUILLET.NRM"  # each pass saves its own rescue file
plan_before big --disk "$work/big.img:1024/255/63"
run_tov big "$pass" --disk "$work/big.img:1024/255/63"
expect big "exit 1: a repair written or a damaged drive left" status_is 1
expect big "C: FAT32 with a sound table" trace_has big '^drive C 48 0x00000000 '
expect big "steps 0 to 5 completed" trace_has big '^step 5 0 6$'
expect big "the report's plan names the sectors each step wrote" plan_matches_trace big 255 63
expect big "the master boot record unchanged" [ "$(region_sum "$work/big.img" 0 1)" = "$mbr_sum" ]
expect big "C: sound with all its files" volume_sound "$work/big.img" 2048 "$n" "$work/big.txt"

# 5. mkfs.fat volumes throughout, on a chain of id 0x05, C:'s first FAT
# zeroed: the pass leaves every partition sector as sfdisk wrote it and the
# other drives byte for byte as they were.
make_sfdisk_disk "$work/mk.img" 40 ',60M,6\n,,5\n,60M,6\n,,6' || { echo "FAIL: sfdisk"; exit 1; }
reserved=$(od -An -tu2 -j $((2048 * 512 + 14)) -N2 "$work/mk.img" | tr -d ' ')
fat=$(od -An -tu2 -j $((2048 * 512 + 22)) -N2 "$work/mk.img" | tr -d ' ')
cp "$work/mk.img" "$work/mk.orig"
dd if=/dev/zero of="$work/mk.img" bs=512 seek=$((2048 + reserved)) count="$fat" conv=notrunc status=none
rm -f "$work/QUILLET.NRM"
plan_before mk --disk "$work/mk.img:40/255/63"
run_tov mk "$pass" --disk "$work/mk.img:40/255/63"
expect mk "exit 1: a repair written or a damaged drive left" status_is 1
expect mk "three drives with sound tables" \
  [ "$(grep '^drive ' "$work/mk.trace" | cut -d' ' -f2,4 | tr '\n' ,)" = "C 0x00000000,D 0x00000000,E 0x00000000," ]
expect mk "steps 0 to 5 completed" trace_has mk '^step 5 0 6$'
expect mk "the report's plan names the sectors each step wrote" plan_matches_trace mk 255 63
expect mk "no partition sector written" trace_lacks mk '^write 0x80 0 0 1 '
expect mk "every partition sector as sfdisk wrote it, D: and E: untouched" \
  [ "$(sums_but "$work/mk.img" 2048)" = "$(sums_but "$work/mk.orig" 2048)" ]

# 6. C:'s entry cleared (16 bytes) beside a sound extended partition: START
# gives the FAT16 volume still at 1 MB its entry back (to the 1 MB boundary
# where the extended partition starts), STEP 3 writes the
# master boot record and nothing else, and every volume stays as it was.
make_sfdisk_disk "$work/lost.img" 40 ',40M,6,*\n,,5\n,40M,6' || { echo "FAIL: sfdisk"; exit 1; }
cp "$work/lost.img" "$work/lost.orig"
dd if=/dev/zero of="$work/lost.img" bs=1 seek=446 count=16 conv=notrunc status=none
c_size=$(od -An -tu4 -j $((2048 * 512 + 32)) -N4 "$work/lost.img" | tr -d ' ')
timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$work/lost.img:40/255/63" </dev/null >"$work/lost.report" 2>&1
rm -f "$work/QUILLET.NRM"
plan_before lost --disk "$work/lost.img:40/255/63"
run_tov lost "$pass" --disk "$work/lost.img:40/255/63"
expect lost "exit 1: a repair written or a damaged drive left" status_is 1
expect lost "C: pending with its entry found again, D: sound" \
  [ "$(grep '^drive ' "$work/lost.trace" | cut -d' ' -f2,4 | tr '\n' ,)" = "C 0x80010000,D 0x00000000," ]
expect lost "steps 0 to 5 completed" trace_has lost '^step 5 0 6$'
expect lost "the report's plan names the sectors each step wrote" plan_matches_trace lost 255 63
expect lost "STEP 3 writes the master boot record alone" \
  [ "$(awk '/^step 2 /{on=1; next} /^step 3 /{on=0} on && /^write /' "$work/lost.trace")" = "write 0x80 0 0 1 1 ok" ]
expect lost "the report names the table mended and its write at STEP 3" \
  grep -q "START rebuilt the partition table in memory" "$work/lost.report"
expect lost "sfdisk finds C: again at 1 MB, ending where sfdisk ended it" \
  [ "$(sfdisk_partitions "$work/lost.img" | head -n 1)" = "$(sfdisk_partitions "$work/lost.orig" | head -n 1)" ]
expect lost "the rest of the table as sfdisk wrote it" \
  cmp -s <(dd if="$work/lost.img" bs=1 skip=462 count=50 status=none) \
    <(dd if="$work/lost.orig" bs=1 skip=462 count=50 status=none)
expect lost "D: and the extended partition sectors untouched" \
  [ "$(sums_but "$work/lost.img" 2048 | sed 1d)" = "$(sums_but "$work/lost.orig" 2048 | sed 1d)" ]
expect lost "C: clean" volume_sound "$work/lost.img" 2048 "$c_size" ""
mcopy -n -i "$work/lost.img@@$((2048 * 512))" "::/Long folder name/A file with a long name.bin" "$work/lost.file" 2>/dev/null
mcopy -n -i "$work/lost.orig@@$((2048 * 512))" "::/Long folder name/A file with a long name.bin" "$work/orig.file" 2>/dev/null
expect lost "mtools reads C:'s files back" cmp -s "$work/lost.file" "$work/orig.file"

exit $fail
