#!/bin/bash
# Volumes made by mkfs.fat (FAT16 with its 8 reserved sectors, FAT16 with
# 1,024 root entries, FAT16 of 32 and 100 MB with mkfs.fat's cluster sizes,
# one without a label, FAT32 with its own FAT size, both with one FAT, also
# empty and unlabelled), filled by mtools with long names, subdirectories
# and today's dates, go through the wizard.
# Healthy volumes carry mkfs.fat's own boot program, not the DOS one: START
# finds nothing to repair and writes nothing. A boot sector with one field
# damaged, or zeroed, is rebuilt at START and written at STEP 4, keeping
# mkfs.fat's program where the sector still carries it; under FAT damage
# alone the boot area stays as it was. Each goes on through STEP 5.
# Afterwards fsck.fat -n finds each volume clean, every file reads back
# identical through mtools, and a fresh START finds nothing left to repair.
# Full volumes whose total is cut short get it back from the partition, or
# (their partition cut short as well) are refused at STEP 2 with nothing
# written.
# A FAT12 volume is examined and left alone, byte for byte.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/mkfs_repair.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null

HEADS=255 SECTORS=63 START=63

# The files mtools writes: long names, a subdirectory two levels deep, sizes
# from one byte to several hundred clusters.
src=$work/src
mkdir -p "$src/Sub Folder/Deeper Still"
for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
  head -c $((i * 3777)) /dev/urandom >"$src/A long file name number $i.bin"
done
head -c 300000 /dev/urandom >"$src/Sub Folder/big photo.jpeg"
echo "hello" >"$src/Sub Folder/Deeper Still/readme.txt"
head -c 70000 /dev/urandom >"$src/SMALL.DAT"

# make_volume NAME CYLINDERS ID MKFS-OPTIONS...: a partitioned disk image
# with one volume from sector 63 to the last cylinder, filled with the files
# of FILES ($src unless given; an empty folder leaves the root empty);
# labelled MYVOL unless LABEL gives other mkfs.fat options ("" for none).
declare -A files_of
empty=$work/empty
mkdir -p "$empty"
make_volume() {
  local name=$1 cylinders=$2 id=$3; shift 3
  files_of[$name]=${FILES-$src}
  local total=$((cylinders * HEADS * SECTORS))
  truncate -s $((total * 512)) "$work/$name.img"
  printf 'start=%d, size=%d, type=%s\n' $START $((total - START)) "$id" |
    sfdisk -q --no-reread "$work/$name.img" >/dev/null 2>&1 || { echo "FAIL: sfdisk $name"; exit 1; }
  mkfs.fat "$@" --offset=$START -h $START -g $HEADS/$SECTORS ${LABEL--n MYVOL} "$work/$name.img" \
    $(((total - START) / 2)) >/dev/null || { echo "FAIL: mkfs.fat $name"; exit 1; }
  [ "${files_of[$name]}" = "$empty" ] && return
  mcopy -s -m -i "$work/$name.img@@$((START * 512))" "${files_of[$name]}"/* ::/ || { echo "FAIL: mcopy $name"; exit 1; }
}

make_volume fat16 27 6 -F 16               # about 220 MB, 8 reserved sectors
make_volume fat16s 4 6 -F 16               # about 32 MB, 4 sectors per cluster
make_volume fat16m 13 6 -F 16              # about 100 MB
LABEL= make_volume fat16n 13 6 -F 16       # no label: "NO NAME" in the boot sector only
make_volume fat16r 27 6 -F 16 -r 1024      # 1,024 root entries
make_volume fat16s 8 6 -F 16               # about 60 MB: 4 reserved sectors, 4-sector clusters
make_volume fat32 77 c -F 32               # about 630 MB
make_volume fat12 1 1 -F 12                # a FAT12 volume in an id 0x01 partition
make_volume fat16one 27 6 -F 16 -f 1       # one FAT
LABEL= FILES=$empty make_volume fat16one-empty 27 6 -F 16 -f 1  # one FAT, no label, no files
make_volume fat32one 77 c -F 32 -f 1
LABEL= FILES=$empty make_volume fat32one-empty 77 c -F 32 -f 1
# Full to the far end: files of 1,400 KB, their last ones near the end of
# a volume of about 32 MB (FAT16) or 40 MB (FAT32, 512-byte clusters).
for n in 21 27; do
  mkdir -p "$work/full$n"
  for i in $(seq 1 $n); do head -c 1433600 /dev/urandom >"$work/full$n/Filled to the end $i.bin"; done
done
FILES=$work/full21 make_volume fat16full 4 6 -F 16
FILES=$work/full27 make_volume fat32full 5 c -F 32

# poke IMAGE SECTOR OFFSET HEX: bytes into partition sector SECTOR; HEX
# "zero:N" writes N zero bytes.
poke() {
  local seek=$(((START + $2) * 512 + $3))
  case $4 in
    zero:*)
      local n=${4#zero:}
      if [ "$3" = 0 ] && [ $((n % 512)) = 0 ]; then
        dd if=/dev/zero of="$1" bs=512 count=$((n / 512)) seek=$((START + $2)) conv=notrunc status=none
      else
        dd if=/dev/zero of="$1" bs=1 count="$n" seek=$seek conv=notrunc status=none
      fi ;;
    *) printf "$(echo "$4" | sed 's/../\\x&/g')" | dd of="$1" bs=1 seek=$seek conv=notrunc status=none ;;
  esac
}

start_keys=$'key s\nkey Enter\nkey Enter'
save_keys=$'key 1\nkey s\nkey Enter\nkey Esc\nkey Enter'
rebuild_keys=$'key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter'
write_keys=$'key 3\nkey Enter\nkey 4\nkey Enter'
quit_keys=$'key Esc\nkey y'

# judge NAME IMAGE LAST-STEP FILES: fsck.fat -n finds the volume clean, mtools
# reads back every file of FILES as it was written, and nothing else. Before
# STEP 5 has written a FAT, a FAT32 FSInfo sector claims no free-cluster
# count, which fsck.fat notes.
judge() {
  local name=$1 image=$2 last=$3 files=$4
  dd if="$image" of="$work/part.img" bs=512 skip=$START status=none conv=sparse
  local notes=0
  fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1
  local rc=$?
  if [ "$last" = 4 ]; then notes=$(grep -c '^Free cluster summary uninitialized' "$work/fsck.txt"); fi
  if [ $rc -ne 0 ] || [ "$(wc -l <"$work/fsck.txt")" -ne $((2 + notes)) ]; then
    echo "FAIL [$name]: fsck.fat -n"; cat "$work/fsck.txt"; fail=1
  fi
  rm -rf "$work/out"
  mkdir -p "$work/out"
  if ! mcopy -s -n -i "$work/part.img" ::/ "$work/out" 2>"$work/mcopy.txt" || ! diff -r "$files" "$work/out" >/dev/null; then
    echo "FAIL [$name]: files differ after the repair"; cat "$work/mcopy.txt"; diff -rq "$files" "$work/out"; fail=1
  fi
}

# layout_of IMAGE: the reserved sectors, number of FATs and sectors per FAT
# its boot sector gives.
layout_of() {
  local at=$((START * 512)) s
  s=$(od -An -tu2 -j $((at + 22)) -N2 "$1" | tr -d ' ')
  [ "$s" = 0 ] && s=$(od -An -tu4 -j $((at + 36)) -N4 "$1" | tr -d ' ')
  echo "$(od -An -tu2 -j $((at + 14)) -N2 "$1" | tr -d ' ') $(od -An -tu1 -j $((at + 16)) -N1 "$1" | tr -d ' ') $s"
}

# boot_area_kept NAME VOLUME: the reserved sectors of the repaired copy are
# those of the volume as made, but for the FAT32 FSInfo sectors (1 and 7),
# whose free count STEP 5 sets from the FAT it writes.
boot_area_kept() {
  local r i
  read -r r _ < <(fat_place "$2")
  for ((i = 0; i < r; i++)); do
    case "$2:$i" in fat32:1 | fat32:7) continue ;; esac
    cmp -s <(dd if="$work/$1.img" bs=512 skip=$((START + i)) count=1 status=none) \
      <(dd if="$work/$2.img" bs=512 skip=$((START + i)) count=1 status=none) || return 1
  done
}

# program_kept NAME VOLUME: the rebuilt boot sector carries mkfs.fat's boot
# program as made (its jump, OEM name and code; FAT32's third sector too).
program_kept() {
  local code=62 at=$((START * 512))
  [ "$2" = fat32 ] && code=90
  local pieces="0:11 $code:$((510 - code))"
  [ "$2" = fat32 ] && pieces+=" 1024:512"
  for piece in $pieces; do
    cmp -s <(dd if="$work/$1.img" bs=1 skip=$((at + ${piece%:*})) count=${piece#*:} status=none) \
      <(dd if="$work/$2.img" bs=1 skip=$((at + ${piece%:*})) count=${piece#*:} status=none) || return 1
  done
}

# repair NAME VOLUME LAST-STEP DAMAGE...: a copy of the volume, damaged by
# the poke arguments (SECTOR OFFSET HEX, repeated), through START to the
# last step, then judged. With KEEP_BOOT=1 the damage lies outside the boot
# area, which must stay as it was; else STEP 4 writes the rebuilt sector. The
# FATs must keep their place, unless ANY_LAYOUT=1 says the disk cannot tell
# it: then only fsck.fat and mtools judge.
repair() {
  local name=$1 volume=$2 last=$3; shift 3
  cp --sparse=always "$work/$volume.img" "$work/$name.img"
  while [ $# -ge 3 ]; do poke "$work/$name.img" "$1" "$2" "$3"; shift 3; done
  # A damaged sector that still opens with a jump and ends in 55 AA keeps
  # mkfs.fat's program when it is rebuilt.
  local own=0
  [ "$(od -An -tx1 -j $((START * 512)) -N1 "$work/$name.img" | tr -d ' ')" = eb ] &&
    [ "$(od -An -tx1 -j $((START * 512 + 510)) -N2 "$work/$name.img" | tr -d ' ')" = 55aa ] && own=1
  local keys="$start_keys"$'\n'"$save_keys"$'\n'"$rebuild_keys"$'\n'"$write_keys"
  local steps="step 0 0 1,step 1 0 2,step 2 0 3,step 3 0 4,step 4 0 5,"
  if [ "$last" = 5 ]; then keys+=$'\nkey 5\nkey Enter'; steps+="step 5 0 6,"; fi
  rm -f "$work/QUILLET.NRM"
  plan_before "$name" --disk "$work/$name.img"
  run_tov "$name" "$keys"$'\n'"$quit_keys" --disk "$work/$name.img"
  expect "$name" "exit 1: a repair written or a damaged drive left" status_is 1
  expect "$name" "the report's plan names the sectors each step wrote" \
    plan_matches_trace "$name" $HEADS $SECTORS "$last"
  expect "$name" "START to STEP $last completed in order" \
    [ "$(grep '^step ' "$work/$name.trace" | tr '\n' ,)" = "$steps" ]
  if [ -n "${ANY_LAYOUT-}" ]; then
    :
  elif [ "${KEEP_BOOT:-0}" = 1 ]; then
    expect "$name" "STEP 4 had nothing to write" trace_has "$name" '^msg 57 wait - STEP 4 had nothing'
    expect "$name" "the boot area is as mkfs.fat made it" boot_area_kept "$name" "$volume"
  else
    expect "$name" "the boot sector was written at STEP 4" trace_has "$name" '^write 0x80 0 1 1 (1|3) ok$'
    if [ $own = 1 ]; then expect "$name" "mkfs.fat's boot program is kept" program_kept "$name" "$volume"; fi
  fi
  judge "$name" "$work/$name.img" "$last" "${files_of[$volume]}"
  if [ -z "${ANY_LAYOUT-}" ]; then
    expect "$name" "the FATs lie where mkfs.fat put them" \
      [ "$(layout_of "$work/$name.img")" = "$(layout_of "$work/$volume.img")" ]
  fi
  if [ "$last" = 5 ]; then again "$name"; fi
  rm -f "$work/$name.img"
}

# untouched NAME VOLUME: a healthy volume, whose boot program is mkfs.fat's:
# START finds nothing to repair, nothing is written and the image stays
# byte for byte as made.
untouched() {
  local name=$1 volume=$2
  cp --sparse=always "$work/$volume.img" "$work/$name.img"
  rm -f "$work/QUILLET.NRM"
  run_tov "$name" "$start_keys"$'\n'"$quit_keys" --disk "$work/$name.img"
  expect "$name" "exit 0: nothing needed repair" status_is 0
  expect "$name" "nothing to repair" trace_has "$name" '^msg 9 '
  expect "$name" "no word of drive C: is damaged or pending" drive_clean "$name" C
  expect "$name" "nothing written" trace_lacks "$name" '^write '
  expect "$name" "the image is as made" cmp -s "$work/$name.img" "$work/$volume.img"
  judge "$name" "$work/$name.img" 5 "${files_of[$volume]}"
  rm -f "$work/$name.img"
}

# again NAME: a fresh START over the repaired disk finds nothing to repair
# and writes nothing.
again() {
  local name=$1
  rm -f "$work/QUILLET.NRM"
  run_tov "$name-again" "$start_keys"$'\n'"$quit_keys" --disk "$work/$name.img"
  expect "$name-again" "nothing left to repair" trace_has "$name-again" '^msg 9 '
  expect "$name-again" "no word of drive C: is damaged or pending" drive_clean "$name-again" C
  expect "$name-again" "nothing written" trace_lacks "$name-again" '^write '
}

# Healthy volumes: another boot program over a layout the disk bears out
# is not damage.
untouched fat16-healthy fat16
untouched fat16s-healthy fat16s
untouched fat16m-healthy fat16m
untouched fat16r-healthy fat16r
untouched fat16s-healthy fat16s
untouched fat32-healthy fat32

# One boot-sector field damaged: bytes per sector, sectors per cluster,
# reserved sectors, number of FATs, root entries, sectors per FAT, media,
# extended signature, trailer, a total that cuts the volume short.
# Bytes per sector damaged to 4,096 is damage, not a volume of 4,096-byte
# sectors: its layout in those units does not fit the partition.
for vol in fat16 fat16r fat16s fat16m; do
  repair $vol-bytes-per-sector $vol 5 0 11 0004
  repair $vol-bytes-per-sector-4096 $vol 5 0 11 0010
  repair $vol-cluster-size $vol 5 0 13 40
  repair $vol-reserved $vol 5 0 14 0100
  repair $vol-fat-count $vol 5 0 16 01
  repair $vol-root-entries $vol 5 0 17 0001
  repair $vol-fat-size $vol 5 0 22 1000
  repair $vol-media $vol 5 0 21 f0
  repair $vol-signature $vol 5 0 38 28
  repair $vol-trailer $vol 5 0 510 0000
  repair $vol-zeroed $vol 5 0 0 zero:512
  if [ "$(od -An -tu2 -j $((START * 512 + 19)) -N2 "$work/$vol.img" | tr -d ' ')" = 0 ]; then
    repair $vol-total-sectors $vol 5 0 32 00000100
  else
    repair $vol-total-sectors $vol 5 0 19 0010
  fi
done
untouched fat16n-healthy fat16n
repair fat16n-zeroed fat16n 5 0 0 zero:512
repair fat32-bytes-per-sector fat32 5 0 11 0004
repair fat32-bytes-per-sector-4096 fat32 5 0 11 0010
repair fat32-bytes-per-sector-2048 fat32 5 0 11 0008
repair fat32-cluster-size fat32 5 0 13 01
repair fat32-reserved fat32 5 0 14 1000
repair fat32-fat-count fat32 5 0 16 01
repair fat32-fat-size fat32 5 0 36 00010000
repair fat32-root-cluster fat32 5 0 44 05000000
repair fat32-media fat32 5 0 21 f0
repair fat32-signature fat32 5 0 66 28
repair fat32-trailer fat32 5 0 510 0000
repair fat32-total-sectors fat32 5 0 32 00000100
repair fat32-primary-zeroed fat32 5 0 0 zero:1536

# One FAT, with files or with an empty root and no label: the sector's FAT
# count damaged to 2, or the sector zeroed (FAT32: its backup as mkfs.fat
# left it). No FAT copy may be put where the root and the first clusters lie.
# FAT16 has no backup: behind a lone FAT with an empty, unlabelled root the
# disk cannot tell a zeroed copy from the root, so a damaged count stands
# and a zeroed sector gets the rules' layout, with nothing there to lose.
for vol in fat16one fat16one-empty fat32one fat32one-empty; do
  any=
  [ $vol = fat16one-empty ] && any=1
  untouched $vol-healthy $vol
  ANY_LAYOUT=$any repair $vol-fat-count $vol 5 0 16 02
  ANY_LAYOUT=$any repair $vol-zeroed $vol 5 0 0 zero:512
done

# FAT damage under a sound boot sector: the first FAT zeroed, or its first
# sector. The boot area stays as it was, and the FAT is rebuilt where the
# sector places it.
fat_place() {  # VOLUME: its reserved sectors and sectors per FAT, as made
  local img=$work/$1.img r s
  r=$(od -An -tu2 -j $((START * 512 + 14)) -N2 "$img" | tr -d ' ')
  s=$(od -An -tu2 -j $((START * 512 + 22)) -N2 "$img" | tr -d ' ')
  [ "$s" = 0 ] && s=$(od -An -tu4 -j $((START * 512 + 36)) -N4 "$img" | tr -d ' ')
  echo "$r $s"
}
for vol in fat16 fat16r fat16s fat32; do
  read -r r s < <(fat_place $vol)
  KEEP_BOOT=1 repair $vol-fat1-zeroed $vol 5 "$r" 0 "zero:$((s * 512))"
  KEEP_BOOT=1 repair $vol-fat1-head-zeroed $vol 5 "$r" 0 zero:512
  # With a boot field damaged as well, START rebuilds the sector, and the
  # layout must still come from what the disk shows (the second copy, the
  # root), never from the sizing rules.
  repair $vol-fat1-zeroed-media $vol 5 "$r" 0 "zero:$((s * 512))" 0 21 f0
done

# A total cut short by 7 MB, so that the last files of a full volume lie
# past its end. total_poke VOLUME SECTORS: the poke arguments that write
# that total into the boot sector.
cut=14000
total_poke() {
  if [ "$1" = fat16full ]; then
    echo 0 19 "$(printf '%02x%02x' $(($2 & 255)) $(($2 >> 8)))"
  else
    echo 0 32 "$(printf '%02x%02x%02x00' $(($2 & 255)) $(($2 >> 8 & 255)) $(($2 >> 16)))"
  fi
}
for vol in fat16full fat32full; do
  size=$(($(stat -c %s "$work/$vol.img") / 512 - START - cut))
  # The partition entry left whole: the total grows back to the
  # partition's, and every file comes back.
  repair $vol-total-short $vol 5 $(total_poke $vol $size)

  # The partition entry cut short with it (as a wrong answer about the
  # partition's end leaves it): the volume looks whole, and START leaves it
  # as it is. With its first FAT sector zeroed as well, both copies still
  # chain the last files past the volume's end, so STEP 2 refuses to build
  # a FAT that would lose them (message 68). Nothing on the disk is written.
  for fat in whole fat1-head-zeroed; do
    name=$vol-total-cut-$fat
    cp --sparse=always "$work/$vol.img" "$work/$name.img"
    printf 'start=%d, size=%d, type=%s\n' $START $size "$([ $vol = fat16full ] && echo 6 || echo c)" |
      sfdisk -q --no-reread "$work/$name.img" >/dev/null 2>&1 || { echo "FAIL: sfdisk $name"; fail=1; }
    poke "$work/$name.img" $(total_poke $vol $size)
    if [ $fat != whole ]; then read -r r _ < <(fat_place $vol); poke "$work/$name.img" "$r" 0 zero:512; fi
    cp --sparse=always "$work/$name.img" "$work/$name-before.img"
    rm -f "$work/QUILLET.NRM"
    run_tov "$name" "$start_keys"$'\n'"$save_keys"$'\n'"$rebuild_keys"$'\n'"$quit_keys" --disk "$work/$name.img"
    # Nothing to repair gives 0; a damaged FAT left as it is, 1.
    expect "$name" "exit status" status_is "$([ $fat = whole ] && echo 0 || echo 1)"
    if [ $fat = whole ]; then
      expect "$name" "nothing to repair" trace_has "$name" '^msg 9 '
    else
      expect "$name" "message 68 names drive C:" trace_has "$name" '^msg 68 wait - Files of drive C: go on past the end'
      expect "$name" "STEP 2 does not complete" trace_lacks "$name" '^step 2 0 3'
    fi
    expect "$name" "nothing written" trace_lacks "$name" '^write '
    expect "$name" "the image is unchanged" cmp -s "$work/$name.img" "$work/$name-before.img"
    rm -f "$work/$name.img" "$work/$name-before.img"
  done
done

# FAT12: examined, announced, never written.
cp --sparse=always "$work/fat12.img" "$work/fat12-before.img"
run_tov fat12 "$start_keys"$'\n'"$quit_keys" --disk "$work/fat12.img"
expect fat12 "message 48 names drive C:" trace_has fat12 '^msg 48 wait - Drive C: holds a FAT12'
expect fat12 "nothing written" trace_lacks fat12 '^write '
expect fat12 "the image is unchanged" cmp -s "$work/fat12.img" "$work/fat12-before.img"
exit $fail
