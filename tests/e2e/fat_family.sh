#!/bin/bash
# FAT16 or FAT32 comes from what the volume shows, never from one byte.
# mkfs.fat FAT16 volumes of about 1 GiB (1, 4 and 32 reserved sectors) in
# sfdisk partitions of id 06h and 0Eh, filled by mtools with long names and
# today's dates: with the boot sector zeroed, the FAT's head entries decide
# FAT16 beside the id, and the whole wizard repairs the volume as FAT16;
# with the FATs' first sectors zeroed under a sound boot sector, the boot
# sector decides, with no question. Where the id contradicts the FAT's
# width, message 73 names both before the chooser: the FAT's family is
# repaired, the other leaves the drive unwritten (and the report says it
# was not examined). A builder FAT16 volume whose partition id was changed
# to 0Bh stays FAT16 (its boot sector is intact), and a healthy mkfs.fat
# FAT32 volume in a partition of id 06h stays FAT32 and is not written.
# After each repair fsck.fat -n finds the volume clean, every file reads
# back identical through mtools and the FATs lie where they were.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/fat_family.XXXXXX")
trap "rm -rf \"$work\"" EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/sfdisk_disks.bash"

START=2048
CYLINDERS=131  # about 1 GiB

look=$'key s\nkey Enter\nkey Enter\nkey Esc\nkey y'

src=$work/src
mkdir -p "$src/A folder with a long name"
for i in $(seq 1 40); do head -c $((i * 1733)) /dev/urandom >"$src/File with a long name $i.bin"; done
head -c 300000 /dev/urandom >"$src/A folder with a long name/Photo of today.jpeg"
echo "hello" >"$src/README.TXT"

# mkfs_disk IMAGE ID MKFS-OPTIONS...: an sfdisk partition of ID from START
# to the disk's end holding a mkfs.fat volume with the files of $src.
mkfs_disk() {
  local image=$1 id=$2; shift 2
  rm -f "$image"
  truncate -s $((CYLINDERS * kSpc * 512)) "$image"
  printf 'start=%d, type=%s\n' $START "$id" | sfdisk -q "$image" >/dev/null 2>&1 || return 1
  local size
  read -r _ size _ < <(sfdisk_partitions "$image")
  mkfs.fat "$@" -g 255/63 -h $START --offset $START -n FAMILY "$image" $((size / 2)) >/dev/null || return 1
  mcopy -s -m -i "$image@@$((START * 512))" "$src"/* ::/ || return 1
}

field() { od -An -tu$3 -j $(($START * 512 + $2)) -N$3 "$1" | tr -d ' '; }
# The reserved sectors, number of FATs and sectors per FAT of IMAGE's volume.
layout_of() {
  local s
  s=$(field "$1" 22 2)
  [ "$s" = 0 ] && s=$(field "$1" 36 4)
  echo "$(field "$1" 14 2) $(field "$1" 16 1) $s"
}
zero() { dd if=/dev/zero of="$1" bs=512 seek=$((START + $2)) count="$3" conv=notrunc status=none; }

# family_is NAME TYPES: START gave drive C: one of the type codes TYPES.
family_is() { grep -qE "^drive C ($2) " "$work/$1.trace"; }

# repair NAME IMAGE FILES: the whole wizard over IMAGE (with KEYS, when
# given, instead of $full_pass); START decides FAT16 without a question (or, with
# ASKED, the type FAMILY, FAT16 unless given, after the message 73 it
# matches), and the repaired volume of $work/made.img is sound where it was
# made.
repair() {
  local name=$1 image=$2 files=$3 layout
  layout=$(layout_of "$work/made.img")
  rm -f "$work/QUILLET.NRM"
  run_tov "$name" "${KEYS-$full_pass}" --disk "$image"
  expect "$name" "exit 1: repairs written" status_is 1
  if [ -n "${ASKED-}" ]; then
    expect "$name" "START takes the type chosen" family_is "$name" "${FAMILY-16|32}"
    expect "$name" "message 73 names the evidence" trace_has "$name" "$ASKED"
  else
    # Type 16, the sector's own DOS layout: the chooser, whose start choice
    # is type 32, did not open.
    expect "$name" "START takes the volume for FAT16 unasked" family_is "$name" 16
    expect "$name" "no question about the family" trace_lacks "$name" '^msg 73 '
  fi
  expect "$name" "no message 39" trace_lacks "$name" '^msg 39 '
  expect "$name" "STEP 5 wrote the FAT" trace_has "$name" '^step 5 0 6'
  expect "$name" "the FATs lie where mkfs.fat put them" [ "$(layout_of "$image")" = "$layout" ]
  sound "$name" "$image" "$files"
}

for id in 6 e; do
  for reserved in 1 4 32; do
    mkfs_disk "$work/made.img" $id -F 16 -a -R $reserved || { echo "FAIL: mkfs.fat -R $reserved"; exit 1; }
    fat=$(field "$work/made.img" 22 2)

    cp --sparse=always "$work/made.img" "$work/a.img"
    zero "$work/a.img" 0 1
    repair "id$id-r$reserved-boot-zeroed" "$work/a.img" "$src"

    # Both copies' first sectors: no FAT head is left near the boot sector.
    cp --sparse=always "$work/made.img" "$work/a.img"
    zero "$work/a.img" "$reserved" 2
    zero "$work/a.img" $((reserved + fat)) 2
    repair "id$id-r$reserved-fat-heads-zeroed" "$work/a.img" "$src"
  done
done

# The boot sector zeroed under a partition id that says FAT32: message 73
# names the id and the FAT's width before the chooser opens. FAT16 (its
# start choice) repairs the volume; FAT32, which the FAT contradicts, leaves
# the drive examined only, with message 66 and nothing written.
mkfs_disk "$work/made.img" b -F 16 -a -R 32 || { echo "FAIL: mkfs.fat id 0Bh"; exit 1; }
cp --sparse=always "$work/made.img" "$work/q.img"
zero "$work/q.img" 0 1
cp --sparse=always "$work/q.img" "$work/q-before.img"
named='^msg 73 wait - .*Its partition type 0Bh says FAT32, but its FAT begins with FAT16 entries'
rm -f "$work/QUILLET.NRM"
run_tov id0b-chosen-fat32 $'key s\nkey Enter\nkey Enter\nkey Down\nkey Enter\nkey Enter\nkey Esc\nkey y' \
  --disk "$work/q.img"
expect id0b-chosen-fat32 "exit 2: the drive not examined, nothing else to repair" status_is 2
expect id0b-chosen-fat32 "message 73 names the evidence" trace_has id0b-chosen-fat32 "$named"
expect id0b-chosen-fat32 "the drive is left unexamined" trace_has id0b-chosen-fat32 '^msg 66 wait'
expect id0b-chosen-fat32 "nothing written" trace_lacks id0b-chosen-fat32 '^write '
expect id0b-chosen-fat32 "the image is unchanged" cmp -s "$work/q.img" "$work/q-before.img"
# The chooser's start choice, FAT16, and message 47's "no" take a key each.
ASKED=$named KEYS=$'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n'"${full_pass#key s?}" \
  repair id0b-chosen-fat16 "$work/q-before.img" "$src"

# A builder FAT16 volume, its first FAT zeroed (or only its first sectors),
# in a partition whose id says FAT32: its intact boot sector keeps it FAT16,
# and nothing of FAT32 is written over it.
"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:130M:standard --partition fat32:40M:standard \
  "$work/builder.img" >/dev/null || { echo "FAIL: make-test-disk"; exit 1; }
START=63
mkdir -p "$work/builder-files"
mcopy -s -n -i "$work/builder.img@@$((START * 512))" ::/ "$work/builder-files" || { echo "FAIL: mcopy"; exit 1; }
printf '\x0b' | dd of="$work/builder.img" bs=1 seek=450 conv=notrunc status=none
cp --sparse=always "$work/builder.img" "$work/made.img"
fat=$(field "$work/made.img" 22 2)
for sectors in "$fat" 2; do
  cp --sparse=always "$work/made.img" "$work/b.img"
  zero "$work/b.img" 1 "$sectors"
  damage=fat1-zeroed
  [ "$sectors" = 2 ] && damage=fat1-head-zeroed
  name=builder-id0b-$damage
  repair $name "$work/b.img" "$work/builder-files"
  expect $name "STEP 4 had nothing to write" trace_has $name '^msg 57 wait - STEP 4 had nothing'
  expect $name "the boot sector is as it was" \
    cmp -s <(dd if="$work/b.img" bs=512 skip=$START count=1 status=none) \
    <(dd if="$work/made.img" bs=512 skip=$START count=1 status=none)
done
START=2048

# A healthy FAT32 volume in a partition of id 06h: its boot sector decides.
# With the boot sector and its backup zeroed, message 73 names the id and
# the FAT's width; chosen FAT32, the volume is repaired.
mkfs_disk "$work/fat32.img" 6 -F 32 || { echo "FAIL: mkfs.fat -F 32"; exit 1; }
cp --sparse=always "$work/fat32.img" "$work/made.img"
cp --sparse=always "$work/fat32.img" "$work/w.img"
zero "$work/w.img" 0 1
zero "$work/w.img" 6 1
# The report answers the chooser with FAT16, which the FAT contradicts: the
# drive is examined only, and not everything could be examined.
timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$work/w.img" </dev/null >"$work/w.report" 2>&1
status=$?
expect w-report "exit 2" status_is 2
expect w-report "the drive is left as it is" grep -q '^  boot sector: examined, left as it is' "$work/w.report"
expect w-report "its FAT is not examined" grep -q '^  FAT: not examined' "$work/w.report"
expect w-report "message 73 is a notice" grep -q 'Its partition type 06h says FAT16, but its FAT begins with FAT32' \
  "$work/w.report"
ASKED='^msg 73 wait - .*Its partition type 06h says FAT16, but its FAT begins with FAT32 entries' FAMILY=48 \
  KEYS=$'key s\nkey Enter\nkey Enter\nkey Down\nkey Enter\n'"${full_pass#key s?}" repair id06-fat32-chosen "$work/w.img" "$src"
cp --sparse=always "$work/fat32.img" "$work/fat32-before.img"
rm -f "$work/QUILLET.NRM"
run_tov fat32-id06 "$look" --disk "$work/fat32.img"
expect fat32-id06 "exit 0" status_is 0
expect fat32-id06 "START keeps FAT32" family_is fat32-id06 48
expect fat32-id06 "no question about the family" trace_lacks fat32-id06 '^msg 73 '
expect fat32-id06 "the image is as made" cmp -s "$work/fat32.img" "$work/fat32-before.img"
sound fat32-id06 "$work/fat32.img" "$src"
exit $fail
