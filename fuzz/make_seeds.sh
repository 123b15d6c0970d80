#!/bin/bash
# Seed inputs of the fuzz harnesses, made fresh by the project's disk builder
# and by mkfs.fat/sfdisk/mtools, into SEEDS/<harness>/.
#   make_seeds.sh BUILD SEEDS
set -eu
BUILD=$1
SEEDS=$2
MAKE_DISK="$BUILD/tools/make-test-disk"
SEED="$BUILD/fuzz/make-fuzz-seeds"
work=$(mktemp -d "${TMPDIR:-/tmp}/tov-seeds.XXXXXX")
trap 'rm -rf "$work"' EXIT
for h in discovery boot_area fat_analysis step2_rebuild data_files; do mkdir -p "$SEEDS/$h"; done

# disk NAME C/H/S ANSWERS: one image's seeds for the four disk harnesses.
disk() {
  local name=$1 chs=$2 answers=$3 img="$work/$1.img"
  for h in discovery fat_analysis step2_rebuild; do "$SEED" disk "$img" "$chs" "$answers" "$SEEDS/$h/$name"; done
  "$SEED" boot "$img" "$answers" "$SEEDS/boot_area/$name"
}

# The builder's volumes, healthy and with each kind of damage.
builder() {
  local name=$1 chs=$2; shift 2
  "$MAKE_DISK" --geometry "$chs" "$@" --allow-unhealthy "$work/$name.img" >/dev/null
  disk "$name" "$chs" 0
}
F16=(--partition fat16-dos5:150M:standard)
builder b16 320/16/63 "${F16[@]}"
builder b16-win95 320/16/63 --partition fat16-win95a:150M:standard
builder b16-two 400/16/63 --partition fat16-dos5:150c --partition fat16-win95b:150c
builder b32 80/16/63 --partition fat32:80c:standard
builder b16-fat1 320/16/63 "${F16[@]}" --damage fat1-zeroed
builder b16-cross 320/16/63 "${F16[@]}" --damage cross-link
builder b16-loop 320/16/63 "${F16[@]}" --damage chain-loop
builder b16-ancestor 320/16/63 "${F16[@]}" --damage directory-points-to-ancestor
builder b16-table 320/16/63 "${F16[@]}" --damage zero-partition-table
builder b16-garble 320/16/63 "${F16[@]}" --damage garble-partition-table
builder b16-boot 320/16/63 "${F16[@]}" --damage boot-field:C:2
builder b32-lost 80/16/63 --partition fat32:80c:standard --damage fat32-lost-directory-cluster
builder b32-boot 80/16/63 --partition fat32:80c:standard --damage fat32-primary-boot-destroyed
# A table whose rebuild asks its questions: answered yes to everything.
"$MAKE_DISK" --geometry 320/16/63 "${F16[@]}" --damage zero-partition-table --allow-unhealthy "$work/b16-ask.img" >/dev/null
disk b16-ask 320/16/63 0xFFFFFFFF

# mkfs.fat volumes with its own defaults in an sfdisk table, files and long
# names by mtools.
mkfs_disk() {
  local name=$1 cylinders=$2 id=$3; shift 3
  local img="$work/$name.img" sectors=$((cylinders * 16 * 63))
  truncate -s $((sectors * 512)) "$img"
  printf 'start=63, type=%s, bootable\n' "$id" | sfdisk -q "$img" >/dev/null 2>&1
  mkfs.fat "$@" --offset 63 -h 63 -S 512 "$img" $(((sectors - 63) / 2)) >/dev/null 2>&1
  export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
  printf 'hello\n' >"$work/a.txt"
  head -c 5000 /dev/zero | tr '\0' x >"$work/b.txt"
  mmd -i "$img@@32256" "::/Long Directory Name" 2>/dev/null || true
  mcopy -i "$img@@32256" "$work/a.txt" "::/readme.txt" 2>/dev/null || true
  mcopy -i "$img@@32256" "$work/b.txt" "::/Long Directory Name/A file with a long name.txt" 2>/dev/null || true
  disk "$name" "$cylinders/16/63" 0
}
# mkfs.fat volumes made straight on the disk, without a partition table.
bare_disk() {
  local name=$1 cylinders=$2; shift 2
  local img="$work/$name.img"
  truncate -s $((cylinders * 16 * 63 * 512)) "$img"
  mkfs.fat "$@" -g 16/63 "$img" >/dev/null 2>&1
  mmd -i "$img" "::/Long Directory Name" 2>/dev/null || true
  mcopy -i "$img" "$work/b.txt" "::/Long Directory Name/A file with a long name.txt" 2>/dev/null || true
  disk "$name" "$cylinders/16/63" 0
}
if command -v mkfs.fat >/dev/null && command -v sfdisk >/dev/null && command -v mcopy >/dev/null; then
  mkfs_disk m16 64 6 -F 16
  mkfs_disk m32 80 c -F 32
  # A volume of 4,096-byte sectors from sector 0, without a table.
  truncate -s $((80 * 16 * 63 * 512)) "$work/m32-4k.img"
  mkfs.fat -F 32 -S 4096 "$work/m32-4k.img" >/dev/null 2>&1
  disk m32-4k 80/16/63 0
  bare_disk bare16 64 -F 16
  bare_disk bare32 80 -F 32
fi

# The data files as built, and the rescue file of the harness's drive.
"$SEED" messages "$BUILD/data/BRAMBLE.IDX" "$BUILD/data/BRAMBLE.DAT" "$SEEDS/data_files/messages"
"$SEED" file 1 "$BUILD/data/BRAMBLE.GRP" "$SEEDS/data_files/graphics"
"$SEED" rescue "$SEEDS/data_files/rescue"
