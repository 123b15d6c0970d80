# Disks laid out by sfdisk with 255 heads and 63 sectors per track (sparse
# images): FAT partitions made by mkfs.fat and filled by mtools with long
# names and today's dates, partitions of other systems filled with random
# bytes at both ends. Sourced by the scripted runs and the in-process tests.
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
kSpc=16065

# start size type of every partition of IMAGE, one line each.
sfdisk_partitions() {
  sfdisk -d "$1" | sed -n 's/.*start= *\([0-9]*\), size= *\([0-9]*\), type=\([0-9a-zA-Z-]*\).*/\1 \2 \3/p'
}

# fill_fat IMAGE START SIZE BITS: a mkfs.fat volume with a few files.
fill_fat() {
  local image=$1 start=$2 size=$3 bits=$4 extra=""
  [ "$bits" = 32 ] && [ "$size" -lt 2000000 ] && extra="-s 1"
  mkfs.fat -F "$bits" $extra -g 255/63 -h "$start" --offset "$start" -n TOVTEST "$image" $((size / 2)) \
    >/dev/null 2>&1 || return 1
  local at="$image@@$((start * 512))" files
  files=$(mktemp -d)
  head -c 70000 /dev/urandom >"$files/Read me first.txt"
  head -c 3000 /dev/urandom >"$files/DATA.BIN"
  mcopy -i "$at" "$files/Read me first.txt" "$files/DATA.BIN" :: || return 1
  mmd -i "$at" "::/Long folder name" || return 1
  mcopy -i "$at" "$files/DATA.BIN" "::/Long folder name/A file with a long name.bin" || return 1
  rm -rf "$files"
}

# fill_other IMAGE START SIZE: 64 KiB of random bytes at each end.
fill_other() {
  local image=$1 start=$2 size=$3
  dd if=/dev/urandom of="$image" bs=512 seek="$start" count=128 conv=notrunc status=none
  dd if=/dev/urandom of="$image" bs=512 seek=$((start + size - 128)) count=128 conv=notrunc status=none
}

# make_sfdisk_disk IMAGE CYLINDERS LAYOUT: LAYOUT is sfdisk's input (with \n).
make_sfdisk_disk() {
  local image=$1 cylinders=$2 layout=$3 start size type
  rm -f "$image"
  truncate -s $((cylinders * kSpc * 512)) "$image"
  printf '%b' "$layout" | sfdisk -q "$image" >/dev/null 2>&1 || return 1
  while read -r start size type; do
    case $type in
      1|4|6|e|EBD0A0A2-B9E5-4433-87C0-68B6B72699C7) fill_fat "$image" "$start" "$size" 16 || return 1 ;;
      b|c) fill_fat "$image" "$start" "$size" 32 || return 1 ;;
      5|f) ;;
      *) fill_other "$image" "$start" "$size" ;;
    esac
  done < <(sfdisk_partitions "$image")
}

# one_volume_disk IMAGE BITS LABEL [TYPE [BYTES]]: a disk of one partition
# from sector 63 (FAT16: 40 cylinders, FAT32: 300, or BYTES as truncate
# takes them) holding a mkfs.fat volume of its own defaults; the partition's
# type is TYPE (hex), else 06 or 0C; sets start and size to the partition's.
one_volume_disk() {
  local image=$1 bits=$2 label=$3 type=${4:-} bytes=${5:-}
  rm -f "$image"
  [ -n "$bytes" ] || bytes=$(($([ "$bits" = 16 ] && echo 40 || echo 300) * kSpc * 512))
  truncate -s "$bytes" "$image"
  [ -n "$type" ] || type=$([ "$bits" = 16 ] && echo 6 || echo c)
  printf 'start=63, type=%s\n' "$type" | sfdisk -q "$image" >/dev/null 2>&1
  read -r start size _ < <(sfdisk_partitions "$image")
  mkfs.fat -F "$bits" -g 255/63 -h "$start" --offset "$start" -n "$label" "$image" $((size / 2)) >/dev/null 2>&1
}

# region_sum IMAGE START COUNT: a digest of COUNT sectors from START.
region_sum() { dd if="$1" bs=512 skip="$2" count="$3" status=none | sha256sum | cut -d' ' -f1; }

# volume_intact IMAGE ORIGINAL START SIZE SCRATCH: fsck.fat -n finds the
# volume of SIZE sectors at START of IMAGE clean, and mtools reads every file
# back as in ORIGINAL (SCRATCH: a folder of the caller's).
volume_intact() {
  local image=$1 original=$2 start=$3 size=$4 scratch=$5
  dd if="$image" of="$scratch/part.img" bs=512 skip="$start" count="$size" status=none
  fsck.fat -n "$scratch/part.img" >"$scratch/fsck.txt" 2>&1 || { cat "$scratch/fsck.txt"; return 1; }
  rm -rf "$scratch/now" "$scratch/was"; mkdir "$scratch/now" "$scratch/was"
  mcopy -s -n -i "$scratch/part.img" ::/ "$scratch/now" 2>/dev/null || return 1
  mcopy -s -n -i "$original@@$((start * 512))" ::/ "$scratch/was" 2>/dev/null || return 1
  [ -s "$scratch/was/Read me first.txt" ] && diff -r "$scratch/was" "$scratch/now"
}
