#!/bin/bash
# Volumes whose FAT and tree outgrow what a machine of the DOS era holds, on
# sparse sfdisk disks with mkfs.fat volumes filled by mtools: a FAT32 of
# 512-byte clusters with a 60 MB FAT is examined in full, and with the first
# sectors of its FAT 1 zeroed repaired through STEP 1 to 5 so that fsck.fat
# -n finds it sound with every file as it was; 200,000 files on a 2 GB FAT32
# with a cross-link fsck.fat -n reports: the cross-link is found; 30,000
# files in 64 KB clusters are examined in full.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/large_volumes.XXXXXX")
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")
source "$here/lib.bash"
source "$here/sfdisk_disks.bash"
kStart=2048

# volume IMAGE CYLINDERS FILES MKFS-OPTIONS...: one FAT32 partition of id 0Ch
# at 2048 over the disk, the folder FILES copied onto it by mtools.
volume() {
  local image=$1 cylinders=$2 files=$3 size; shift 3
  rm -f "$image"
  truncate -s $((cylinders * kSpc * 512)) "$image"
  printf 'start=%d, type=c\n' "$kStart" | sfdisk -q "$image" >/dev/null 2>&1 || return 1
  size=$(sfdisk_partitions "$image" | cut -d' ' -f2)
  mkfs.fat -F 32 "$@" -g 255/63 -h "$kStart" --offset "$kStart" -n TOVTEST "$image" $((size / 2)) \
    >/dev/null 2>&1 || return 1
  mcopy -s -i "$image@@$((kStart * 512))" "$files/"* :: || return 1
}
# partition IMAGE: the volume alone, as a sparse file part.img (only the
# parts of the image that hold data are read).
partition() {
  python3 - "$1" "$work/part.img" $((kStart * 512)) <<'PY'
import os, sys
src, dst, start = sys.argv[1], sys.argv[2], int(sys.argv[3])
i, o = os.open(src, os.O_RDONLY), os.open(dst, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
end = os.fstat(i).st_size
os.ftruncate(o, end - start)
at = start
while at < end:
    try:
        at = os.lseek(i, at, os.SEEK_DATA)
    except OSError:
        break
    hole = os.lseek(i, at, os.SEEK_HOLE)
    while at < hole:
        n = min(hole - at, 1 << 22)
        os.pwrite(o, os.pread(i, n, at), at - start)
        at += n
PY
}
# many_files DIR FOLDERS: FOLDERS folders of 1000 small files each (folders
# keep mtools fast), and AAAA.BIN and BBBB.BIN of several clusters.
many_files() {
  python3 - "$1" "$2" <<'PY'
import os, sys
root, folders = sys.argv[1], int(sys.argv[2])
for d in range(folders):
    os.makedirs('%s/D%03d' % (root, d))
    for i in range(1000):
        with open('%s/D%03d/F%04d.TXT' % (root, d, i), 'w') as f:
            f.write('file %d of folder %d\n' % (i, d))
for name in ('AAAA.BIN', 'BBBB.BIN'):
    with open('%s/%s' % (root, name), 'wb') as f:
        f.write(os.urandom(300000))
PY
}
report() {
  local name=$1; shift
  timeout 240 "$TOV" --report --data "$BUILD/data" "$@" </dev/null >"$work/$name.txt" 2>"$work/$name.err"
  status=$?
}
examined_in_full() { ! grep -qE 'not examined|examined in part' "$work/$1.txt"; }
# fat_word_full NAME: the trace's FAT word of C: has none of the bits of a
# FAT not examined or examined in part.
fat_word_full() {
  local word
  word=$(sed -n 's/^drive C [0-9]* 0x[0-9A-F]* 0x[0-9A-F]* \(0x[0-9A-F]*\)$/\1/p' "$work/$1.trace")
  [ -n "$word" ] && [ $((word & 0x003F0000)) = 0 ]
}

# 1. A 7.5 GB disk, FAT32 at 512-byte clusters: about 15 million clusters.
mkdir -p "$work/big/Long folder name"
for i in 1 2 3 4 5 6; do head -c $((i * 91000)) /dev/urandom >"$work/big/File number $i.bin"; done
head -c 5000 /dev/urandom >"$work/big/Long folder name/A file with a long name.dat"
volume "$work/big.img" 955 "$work/big" -s 1 || { echo "FAIL: big volume"; exit 1; }
report big --disk "$work/big.img"
expect big "healthy, exit 0 (got $status)" status_is 0
expect big "examined in full" examined_in_full big
fat1=$(python3 -c 'import struct,sys; f=open(sys.argv[1],"rb"); f.seek(int(sys.argv[2])*512+14); print(int(sys.argv[2])+struct.unpack("<H",f.read(2))[0])' \
  "$work/big.img" "$kStart")
dd if=/dev/zero of="$work/big.img" bs=512 seek="$fat1" count=64 conv=notrunc status=none
pass=$'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'
run_tov big-repair "$pass" --disk "$work/big.img"
expect big-repair "the FAT examined in full" fat_word_full big-repair
expect big-repair "steps 0 to 5 completed" trace_has big-repair '^step 5 0 6$'
partition "$work/big.img"
expect big-repair "fsck.fat -n finds the volume sound" fsck.fat -n "$work/part.img"
rm -rf "$work/out"
mkdir "$work/out"
mcopy -s -n -i "$work/part.img" ::/ "$work/out/" 2>/dev/null
expect big-repair "every file as it was" diff -r "$work/big" "$work/out"
rm -rf "$work/big.img" "$work/part.img" "$work/out"

# 2. 200,000 files on a 2 GB FAT32 of mkfs.fat's own cluster size, the
# cross-link in the root.
many_files "$work/many" 200
volume "$work/many.img" 261 "$work/many" || { echo "FAIL: many-files volume"; exit 1; }
rm -rf "$work/many"
python3 "$here/fat_places.py" "$work/many.img" "$kStart" crosslink AAAA.BIN BBBB.BIN
partition "$work/many.img"
expect many "fsck.fat -n reports the cross-link" bash -c "fsck.fat -n '$work/part.img' 2>&1 | grep -q 'share clusters'"
rm -f "$work/part.img"
report many --disk "$work/many.img"
expect many "the cross-link found, exit 1 (got $status)" \
  bash -c "[ $status = 1 ] && grep -q 'FAT 1: a chain runs into a cluster of another chain' '$work/many.txt'"
expect many "examined in full" examined_in_full many
rm -f "$work/many.img"

# 3. 30,000 files in 64 KB clusters (mkfs.fat -s 128) on a 5 GB FAT32.
many_files "$work/c64" 30
volume "$work/c64.img" 640 "$work/c64" -s 128 || { echo "FAIL: 64 KB volume"; exit 1; }
report c64 --disk "$work/c64.img"
expect c64 "healthy, exit 0 (got $status)" status_is 0
expect c64 "examined in full" examined_in_full c64

[ "$fail" = 0 ] && echo "PASS: large FATs and trees are examined in full, repaired and their cross-link found"
exit "$fail"
