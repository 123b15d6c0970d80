#!/bin/bash
# Disks past the CHS reach, through the real program, on sparse images laid
# out by sfdisk, with volumes by mkfs.fat and files by mtools:
# - a 2 TiB disk: C: at its start and, behind a 0Fh extended entry, a
#   logical FAT32 drive D: that ends with the disk's last sector, its folder
#   LAST in its last clusters. Both are examined in full; a bad sector under
#   LAST is seen (the walk reads that far); on a BIOS without the INT 13h
#   extensions D: is not examined and never called healthy.
# - D: with FAT 1's first 64 sectors zeroed: the wizard repairs it (STEP 1
#   to 5); fsck.fat -n finds it clean, every file reads back as written, and
#   C:, the master boot record and the extended partition sector are as they
#   were; every write lies inside D:, past cylinder 1023.
# - `tov --undo` gives D: back as it was found, and so does a restore from
#   the rescue file at STEP 1 on the repaired disk with STEPs 3 to 5.
# - 1 GiB disks (no whole number of cylinders): examined in full, with the
#   geometry of the table and with one given as C/H/S that leaves the last
#   cylinders out of the CHS reach.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/large_disks.XXXXXX")
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")
source "$here/lib.bash"
source "$here/sfdisk_disks.bash"
places() { python3 "$here/fat_places.py" "$@"; }

report() {  # report NAME ARGS...: the text report in NAME.txt; $status
  local name=$1; shift
  timeout 120 "$TOV" --report --data "$BUILD/data" "$@" </dev/null >"$work/$name.txt" 2>"$work/$name.err"
  status=$?
}
# The FAT verdict line of drive LETTER in report NAME.
fat_line() { sed -n "/^drive $2: /,/^  repair/p" "$work/$1.txt" | grep '^  FAT: '; }
# Every write of trace NAME lies in sectors FIRST .. LAST (255 heads, 63 sectors).
writes_within() {
  awk -v a="$2" -v b="$3" '$1 == "write" { lba = ($3 * 255 + $4) * 63 + $5 - 1
    if (lba < a || lba + $6 - 1 > b) { print "write outside: " $0; bad = 1 } ; n++ }
    END { exit bad || n == 0 }' "$work/$1.trace"
}

# 1. The 2 TiB disk.
total=$((1 << 32))
dsize=204800
dstart=$((total - dsize))
img=$work/2t.img
truncate -s 2T "$img"
printf 'start=2048, size=131072, type=c\nstart=133120, type=f\nstart=%d, type=c\n' "$dstart" |
  sfdisk -q "$img" >/dev/null 2>&1 || { echo "FAIL: sfdisk"; exit 1; }
fill_fat "$img" 2048 131072 32 && fill_fat "$img" "$dstart" "$dsize" 32 || { echo "FAIL: mkfs.fat, mtools"; exit 1; }
at="$img@@$((dstart * 512))"
# D: filled but for two clusters of 512 bytes: folder LAST and its file.
free=$(mdir -i "$at" :: | grep 'bytes free' | tr -d ' ' | sed 's/bytesfree//')
head -c $((free - 1024)) /dev/urandom >"$work/FILL.BIN"
printf 'written at the end of the disk\r\n' >"$work/END.TXT"
{ mcopy -i "$at" "$work/FILL.BIN" :: && mmd -i "$at" ::LAST && mcopy -i "$at" "$work/END.TXT" ::LAST/; } ||
  { echo "FAIL: mtools"; exit 1; }
rm -f "$work/FILL.BIN"
last=$(places "$img" "$dstart" cluster-lba LAST)
[ "$last" -ge $((total - 64)) ] || { echo "FAIL: LAST at $last, not in the disk's last sectors"; exit 1; }
mkdir "$work/d-files"
mcopy -s -n -i "$at" "::*" "$work/d-files/" || { echo "FAIL: mcopy"; exit 1; }

report 2t --disk "$img"
expect 2t "exit 0" status_is 0
for d in C D; do
  expect 2t "$d: examined in full and clean" bash -c "[[ '$(fat_line 2t $d)' == '  FAT: clean'* ]]"
done
expect 2t "D: lies past cylinder 1023" grep -q "^drive D: .*first sector $dstart, $dsize sectors" "$work/2t.txt"
expect 2t "the disk is told by its size, the geometry by its CHS fields" \
  grep -q "^disk 0x80 .*: $total sectors (2048 GiB), CHS fields of 1024 cylinders, 255 heads, 63 sectors per track$" \
  "$work/2t.txt"
report 2t-bad --disk "$img" --bad-sector "0:$last:r"
expect 2t-bad "LAST's sector read and found bad: D: examined in part, exit 2" \
  bash -c "[ $status = 2 ] && [[ '$(fat_line 2t-bad D)' == *'examined in part: a sector its checks need could not be read'* ]]"
report 2t-old --disk "$img" --no-disk-extensions
expect 2t-old "without the extensions D: is not examined (exit 2), never clean" \
  bash -c "[ $status = 2 ] && [[ '$(fat_line 2t-old D)' != *'FAT: clean'* ]]"

# 2. D:'s FAT 1 loses its first 64 sectors; C:, the tables and D: as they are.
reserved=$(od -An -tu2 -j$((dstart * 512 + 14)) -N2 "$img" | tr -d ' ')
dd if=/dev/zero of="$img" bs=512 seek=$((dstart + reserved)) count=64 conv=notrunc status=none
front=$(region_sum "$img" 0 133121)
damaged=$(region_sum "$img" "$dstart" "$dsize")
repair=$'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'
rm -f "$work/QUILLET.NRM"
run_tov repair "$repair" --disk "$img"
expect repair "START selects D: and the run reaches STEP 5" \
  bash -c "grep -q '^msg 20 ' '$work/repair.trace' && grep -q '^step 5 0 6$' '$work/repair.trace'"
expect repair "every write ok" trace_lacks repair '^write .* fail$'
expect repair "every write inside D:" writes_within repair "$dstart" $((total - 1))
expect repair "the master boot record, C: and the extended partition sector untouched" \
  [ "$(region_sum "$img" 0 133121)" = "$front" ]
dd if="$img" of="$work/d.part" bs=512 skip="$dstart" count="$dsize" status=none
expect repair "fsck.fat -n finds D: clean" fsck.fat -n "$work/d.part"
mkdir "$work/d-after"
expect repair "every file of D: reads back as written" \
  bash -c "mcopy -s -n -i '$work/d.part' '::*' '$work/d-after/' && diff -r '$work/d-files' '$work/d-after'"
cp "$work/QUILLET.NRM" "$work/d.nrm"
# D:'s two FATs make a rescue file larger than a floppy: its size is said
# before it is written.
kb=$((($(stat -c %s "$work/d.nrm") + 1023) / 1024))
expect repair "the save names the file's $kb KB first (message 75)" \
  trace_has repair "^msg 75 open - Writing the rescue file A:.QUILLET.NRM \\($kb KB\\)"

# 3. --undo gives D: back as found; so does a restore at STEP 1.
timeout 60 "$TOV" --undo "$work/d.nrm" --disk "$img" --trace "$work/undo.trace" >"$work/undo.out" 2>"$work/undo.err" </dev/null
status=$?
expect undo "undo exits 0" status_is 0
expect undo "D: is the damaged drive again" [ "$(region_sum "$img" "$dstart" "$dsize")" = "$damaged" ]
expect undo "every write ok" trace_lacks undo '^write .* fail$'
expect undo "the front of the disk as it was (its partition sector written back as found)" [ "$(region_sum "$img" 0 133121)" = "$front" ]
dd if="$work/d.part" of="$img" bs=512 seek="$dstart" conv=notrunc status=none
restore=$'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter
key 1\nkey l\nkey Enter\nkey Esc\nkey Enter
key 2\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'
cp "$work/d.nrm" "$work/QUILLET.NRM"
run_tov restore "$restore" --disk "$img"
expect restore "the rescue file restored" trace_has restore '^rescue restore ok$'
expect restore "STEP 5 written" trace_has restore '^step 5 0 6$'
expect restore "D: is the damaged drive again" [ "$(region_sum "$img" "$dstart" "$dsize")" = "$damaged" ]
expect restore "the front of the disk untouched" [ "$(region_sum "$img" 0 133121)" = "$front" ]
rm -f "$img" "$work/d.part"

# 4. 1 GiB disks: 2,097,152 sectors, 130.5 cylinders of 255 x 63.
one=$work/1g.img
truncate -s 1G "$one"
printf 'start=2048, type=c\n' | sfdisk -q "$one" >/dev/null 2>&1 || { echo "FAIL: sfdisk"; exit 1; }
read -r start size _ < <(sfdisk_partitions "$one")
fill_fat "$one" "$start" "$size" 32 || { echo "FAIL: mkfs.fat"; exit 1; }
for geometry in "" ":130/255/63"; do
  name=1g${geometry//[:\/]/-}
  report "$name" --disk "$one$geometry"
  expect "$name" "examined in full and clean, exit 0" \
    bash -c "[ $status = 0 ] && [[ '$(fat_line "$name" C)' == '  FAT: clean'* ]]"
done

[ "$fail" = 0 ] && echo "PASS: disks past the CHS reach are read, repaired and undone in full"
exit "$fail"
