#!/bin/bash
# A rebuilt FAT16 boot sector keeps the root directory the volume has, so
# that its clusters start where its files lie. mkfs.fat's own FAT16 of
# 1.2 GB and 2 GB (32 KB clusters: it rounds the root up to 1,024 entries)
# and of 3.8 GB (64 KB clusters, 2,048 entries), with files in the root only
# or with a subdirectory, and smaller volumes made with -r 512, 1024 and
# 2048 (aligned, and -a with 2048 and 496), filled by mtools: the boot
# sector zeroed, the whole wizard repairs the volume with the root size
# mkfs.fat gave it; fsck.fat -n finds it clean and every file reads back
# identical. Where the disk does not show where the root ends (its one file
# begins with zeros, so no place of its data can be told), the boot sector
# stays unrebuilt: the report says why and exits 2, and the wizard writes
# nothing.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/fat16_root_size.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/sfdisk_disks.bash"

START=2048

root=$work/root
mkdir -p "$root"
for i in $(seq 1 24); do head -c $((i * 9733)) /dev/urandom >"$root/Photo of today number $i.jpeg"; done
echo "hello" >"$root/README.TXT"
tree=$work/tree
cp -r "$root" "$tree"
mkdir -p "$tree/A folder with a long name"
head -c 200000 /dev/urandom >"$tree/A folder with a long name/Inside the folder.bin"
zeros=$work/zeros
mkdir -p "$zeros"
head -c 100000 /dev/zero >"$zeros/EMPTY.DAT"

# volume IMAGE CYLINDERS FILES MKFS-OPTIONS...: an sfdisk partition of id
# 06h from START to the disk's end holding a mkfs.fat FAT16 volume with FILES.
volume() {
  local image=$1 cylinders=$2 files=$3 size; shift 3
  rm -f "$image"
  truncate -s $((cylinders * kSpc * 512)) "$image"
  printf 'start=%d, type=6\n' $START | sfdisk -q "$image" >/dev/null 2>&1 || return 1
  read -r _ size _ < <(sfdisk_partitions "$image")
  mkfs.fat -F 16 "$@" -g 255/63 -h $START --offset $START -n ROOTSIZE "$image" $((size / 2)) >/dev/null || return 1
  mcopy -s -m -i "$image@@$((START * 512))" "$files"/* ::/
}
root_entries() { od -An -tu2 -j $((START * 512 + 17)) -N2 "$1" | tr -d ' '; }
zero_boot() { dd if=/dev/zero of="$1" bs=512 seek=$START count=1 conv=notrunc status=none; }

# repaired NAME CYLINDERS FILES MKFS-OPTIONS...: the volume with its boot
# sector zeroed goes through the whole wizard and comes out with the root
# size mkfs.fat gave it, sound.
repaired() {
  local name=$1 cylinders=$2 files=$3 image=$work/$1.img made; shift 3
  volume "$image" "$cylinders" "$files" "$@" || { echo "FAIL [$name]: making the volume"; fail=1; return; }
  made=$(root_entries "$image")
  zero_boot "$image"
  rm -f "$work/QUILLET.NRM"
  run_tov "$name" "$full_pass" --disk "$image"
  expect "$name" "exit 1: repairs written" status_is 1
  expect "$name" "STEP 4 wrote the boot sector" trace_has "$name" '^step 4 0 5'
  expect "$name" "the root keeps its $made entries" [ "$(root_entries "$image")" = "$made" ]
  sound "$name" "$image" "$files"
  rm -f "$image"
}

repaired big-root-only 150 "$root"            # about 1.2 GB
repaired two-gb-root-only 255 "$root"         # about 2 GB
repaired two-gb-subdirectory 255 "$tree"
repaired r512 30 "$root" -r 512               # about 240 MB, 4 KB clusters
repaired r1024 30 "$root" -r 1024
repaired r2048 30 "$root" -r 2048
repaired r2048-unaligned 30 "$root" -a -r 2048
repaired r1024-subdirectory 30 "$tree" -r 1024
repaired r496-unaligned 30 "$root" -a -r 496  # a root of 31 sectors: where the entries end
repaired four-gb-root-only 500 "$root"        # 64 KB clusters, 128 reserved sectors, 2,048 entries
repaired four-gb-subdirectory 500 "$tree"

# One file of zeros in the root: no candidate root size shows its data, so
# the sector is not rebuilt, and nothing is written.
name=in-doubt
image=$work/$name.img
volume "$image" 150 "$zeros" || { echo "FAIL [$name]: making the volume"; exit 1; }
zero_boot "$image"
cp --sparse=always "$image" "$work/$name-before.img"
timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$image" </dev/null >"$work/$name.report" 2>&1
status=$?
expect $name "the report exits 2" status_is 2
expect $name "the report says why the sector is left" \
  grep -q '^  boot sector: damaged, left as it is: the disk does not show where its root directory ends' \
  "$work/$name.report"
expect $name "the FAT is not examined" grep -q '^  FAT: not examined' "$work/$name.report"
rm -f "$work/QUILLET.NRM"
run_tov $name "$full_pass" --disk "$image"
expect $name "exit 2: the drive not examined, nothing else to repair" status_is 2
expect $name "message 66 says the drive was left as it is" trace_has $name '^msg 66 wait'
expect $name "nothing written" trace_lacks $name '^write '
expect $name "the image is unchanged" cmp -s "$image" "$work/$name-before.img"
exit $fail
