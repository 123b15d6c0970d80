# Volumes of every cluster size mkfs.fat makes, 1 to 128 sectors, each the
# smallest mkfs.fat accepts without a warning for that size and family, in
# an sfdisk partition at sector 63, filled by mtools with long and code-page
# names, today's dates, a subdirectory and a directory of one-cluster files
# (whose end marks fill whole FAT sectors, so that a sector inside the FAT
# looks like a FAT's first). mkfs.fat aligns the reserved sectors to the
# cluster size and its cluster sizes are not the DOS rules' ones: the disk
# bears those fields out.
# With FAT 1's first sector, or its first 8 or 64 sectors, zeroed, START
# leaves the boot area as it is, STEP 2 rebuilds the FAT and STEP 5 writes
# it; fsck.fat -n then finds the volume clean, every file reads back through
# mtools, the reserved sectors (FAT32: with the backup boot area) are byte for
# byte as mkfs.fat made them but for the FSInfo free count, and a fresh
# START finds nothing to repair. A boot sector whose sectors per FAT is
# damaged, or that is zeroed, is still rebuilt at STEP 4 with the layout
# mkfs.fat gave. The volumes as made are healthy and left as they are.
# Sourced by cluster_sizes_fat16.sh and cluster_sizes_fat32.sh
# (needs lib.bash and TOV, BUILD, work).
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null LC_ALL=C.UTF-8
START=63 TRACK_CYLINDER=16065

# smallest_kib BITS SPC: the smallest volume, in KiB, that mkfs.fat makes
# for the family and cluster size without a warning (a binary search over a
# range whose top it accepts).
smallest_kib() {
  local bits=$1 spc=$2 lo=1 hi mid
  if [ "$bits" = 16 ]; then hi=$((30000 * spc)); else hi=$((2000000 * spc)); fi
  accepts() {
    rm -f "$work/probe.img"
    truncate -s $(($1 * 1024 + START * 512)) "$work/probe.img"
    local out
    out=$(mkfs.fat -F "$bits" -s "$spc" --offset=$START -h $START -g 255/63 "$work/probe.img" "$1" 2>&1) &&
      ! grep -qi warn <<<"$out"
  }
  accepts $hi || { echo 0; return; }
  while [ $((hi - lo)) -gt 1 ]; do
    mid=$(((lo + hi) / 2))
    if accepts $mid; then hi=$mid; else lo=$mid; fi
  done
  rm -f "$work/probe.img"
  echo $hi
}

# field IMAGE OFFSET BYTES: an unsigned field of the volume's boot sector.
field() { od -An -tu"$3" -j $((START * 512 + $2)) -N"$3" "$1" | tr -d ' '; }
fat_sectors() { local s; s=$(field "$1" 22 2); [ "$s" = 0 ] && s=$(field "$1" 36 4); echo "$s"; }
layout_of() { echo "$(field "$1" 14 2) $(field "$1" 16 1) $(field "$1" 13 1) $(fat_sectors "$1")"; }

# make_volume BITS SPC: $work/vol.img and its files in $work/src.
make_volume() {
  local bits=$1 spc=$2 kib
  kib=$(smallest_kib "$bits" "$spc")
  [ "$kib" != 0 ] || { echo "FAIL: mkfs.fat makes no FAT$bits volume of $spc-sector clusters"; fail=1; return 1; }
  local sectors=$((kib * 2)) image=$work/vol.img
  rm -f "$image"
  truncate -s $((((START + sectors + TRACK_CYLINDER - 1) / TRACK_CYLINDER) * TRACK_CYLINDER * 512)) "$image"
  printf 'start=%d, size=%d, type=%s\n' $START $sectors "$([ "$bits" = 32 ] && echo c || echo 6)" |
    sfdisk -q --no-reread "$image" >/dev/null 2>&1 || { echo "FAIL: sfdisk FAT$bits/$spc"; fail=1; return 1; }
  mkfs.fat -F "$bits" -s "$spc" --offset=$START -h $START -g 255/63 -n MYVOL "$image" "$kib" >/dev/null 2>&1 ||
    { echo "FAIL: mkfs.fat FAT$bits/$spc"; fail=1; return 1; }
  local cb=$((spc * 512)) src=$work/src i
  rm -rf "$src"
  mkdir -p "$src/Sub Folder/Deeper" "$src/MANY"
  head -c $((3 * cb + 100)) /dev/urandom >"$src/A long file name.bin"
  head -c $((cb + 1)) /dev/urandom >"$src/SMALL.DAT"
  head -c $((2 * cb + 5)) /dev/urandom >"$src/Sub Folder/M$(printf '\xc3\x9c')ller.txt"
  echo "hello" >"$src/Sub Folder/Deeper/readme.txt"
  for i in $(seq 1 600); do echo "file $i" >"$src/MANY/F$i.DAT"; done
  mcopy -s -m -i "$image@@$((START * 512))" "$src"/* ::/ || { echo "FAIL: mcopy FAT$bits/$spc"; fail=1; return 1; }
}

start_keys=$'key s\nkey Enter\nkey Enter'
repair_keys=$'key 1\nkey s\nkey Enter\nkey Esc\nkey Enter\nkey 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter\nkey 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter'
quit_keys=$'key Esc\nkey y'

# judge NAME: fsck.fat -n finds the volume clean and mtools reads back every
# file as written.
judge() {
  local name=$1
  dd if="$work/$name.img" of="$work/part.img" bs=512 skip=$START status=none conv=sparse
  if ! fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1 || [ "$(wc -l <"$work/fsck.txt")" -ne 2 ]; then
    echo "FAIL [$name]: fsck.fat -n"; cat "$work/fsck.txt"; fail=1
  fi
  rm -rf "$work/out"
  mkdir -p "$work/out"
  if ! mcopy -s -n -i "$work/part.img" ::/ "$work/out" 2>"$work/mcopy.txt" || ! diff -r "$work/src" "$work/out" >/dev/null; then
    echo "FAIL [$name]: files differ after the repair"; cat "$work/mcopy.txt"; fail=1
  fi
  rm -f "$work/part.img"
}

# reserved_kept NAME BITS: the reserved sectors are as mkfs.fat made them,
# but for the FAT32 FSInfo sectors (1 and 7), whose free count STEP 5 sets.
reserved_kept() {
  local r i
  r=$(field "$work/vol.img" 14 2)
  for ((i = 0; i < r; i++)); do
    [ "$2" = 32 ] && { [ $i = 1 ] || [ $i = 7 ]; } && continue
    cmp -s <(dd if="$work/$1.img" bs=512 skip=$((START + i)) count=1 status=none) \
      <(dd if="$work/vol.img" bs=512 skip=$((START + i)) count=1 status=none) || return 1
  done
}

# repair NAME BITS KEEP-BOOT SECTOR COUNT [OFFSET HEX]: a copy of the volume
# with COUNT sectors zeroed from partition sector SECTOR (and HEX written at
# OFFSET of the boot sector), through START to STEP 5. KEEP-BOOT 1: the boot
# area must stay as made; 0: STEP 4 writes a rebuilt one with mkfs.fat's
# layout.
repair() {
  local name=$1 bits=$2 keep=$3 sector=$4 count=$5 offset=${6-} hex=${7-}
  cp --sparse=always "$work/vol.img" "$work/$name.img"
  [ "$count" -gt 0 ] && dd if=/dev/zero of="$work/$name.img" bs=512 seek=$((START + sector)) count="$count" \
    conv=notrunc status=none
  [ -n "$hex" ] && printf "$(echo "$hex" | sed 's/../\\x&/g')" |
    dd of="$work/$name.img" bs=1 seek=$((START * 512 + offset)) conv=notrunc status=none
  # The question START asks before it rebuilds a Windows 95 boot sector
  # takes its default answer (its box reads two keys).
  rm -f "$work/QUILLET.NRM"
  local answers=$start_keys
  if [ "$keep" = 0 ]; then
    run_tov "$name-start" "$start_keys"$'\n'"$quit_keys" --disk "$work/$name.img"
    trace_has "$name-start" '^msg 47 open' && answers+=$'\nkey Enter\nkey Enter'
  fi
  run_tov "$name" "$answers"$'\n'"$repair_keys"$'\n'"$quit_keys" --disk "$work/$name.img"
  expect "$name" "exit 1: repairs written" status_is 1
  expect "$name" "START to STEP 5 completed in order" \
    [ "$(grep '^step ' "$work/$name.trace" | tr '\n' ,)" = "step 0 0 1,step 1 0 2,step 2 0 3,step 3 0 4,step 4 0 5,step 5 0 6," ]
  if [ "$keep" = 1 ]; then
    expect "$name" "STEP 4 had nothing to write" trace_has "$name" '^msg 57 wait - STEP 4 had nothing'
    expect "$name" "the reserved sectors are as mkfs.fat made them" reserved_kept "$name" "$bits"
  else
    expect "$name" "the boot sector was written at STEP 4" trace_has "$name" '^write 0x80 0 1 1 (1|3) ok$'
    expect "$name" "the layout is mkfs.fat's" [ "$(layout_of "$work/$name.img")" = "$(layout_of "$work/vol.img")" ]
  fi
  judge "$name"
  rm -f "$work/QUILLET.NRM"
  run_tov "$name-again" "$start_keys"$'\n'"$quit_keys" --disk "$work/$name.img"
  expect "$name-again" "nothing left to repair" trace_has "$name-again" '^msg 9 '
  expect "$name-again" "nothing written" trace_lacks "$name-again" '^write '
  rm -f "$work/$name.img"
}

# untouched NAME: the volume as made: START finds nothing to repair and
# writes nothing.
untouched() {
  cp --sparse=always "$work/vol.img" "$work/$1.img"
  run_tov "$1" "$start_keys"$'\n'"$quit_keys" --disk "$work/$1.img"
  expect "$1" "nothing to repair" trace_has "$1" '^msg 9 '
  expect "$1" "the image is as made" cmp -s "$work/$1.img" "$work/vol.img"
  rm -f "$work/$1.img"
}

# reported NAME SECTOR COUNT FAT-SECTORS: the report over a copy with COUNT
# sectors zeroed from partition sector SECTOR leaves the boot area as it is
# and plans both FAT copies where the boot sector puts them.
reported() {
  local name=$1
  cp --sparse=always "$work/vol.img" "$work/$name.img"
  dd if=/dev/zero of="$work/$name.img" bs=512 seek=$((START + $2)) count="$3" conv=notrunc status=none
  "$TOV" --report --data "$BUILD/data" --disk "$work/$name.img" >"$work/$name.report" 2>&1
  expect "$name" "the boot sector is left as it is" grep -q 'boot sector: clean, as another formatter' "$work/$name.report"
  expect "$name" "STEP 4 writes nothing" not_in_report "$name" 'STEP 4 writes'
  expect "$name" "STEP 5 writes both copies whole" \
    grep -q "STEP 5 writes the FAT copies 1 and 2: $((2 * $4)) sectors from sector $((START + $2))" "$work/$name.report"
  rm -f "$work/$name.img"
}
not_in_report() { ! grep -q "$2" "$work/$1.report" || { cat "$work/$1.report"; false; }; }

# cluster_size_matrix BITS: every cluster size of the family, 64 KB
# clusters too (the walks read a sector at a time).
cluster_size_matrix() {
  local bits=$1 spc r s name zeroed
  for spc in 1 2 4 8 16 32 64 128; do
    make_volume "$bits" "$spc" || continue
    r=$(field "$work/vol.img" 14 2)
    s=$(fat_sectors "$work/vol.img")
    name=fat$bits-s$spc
    untouched "$name-healthy"
    for zeroed in 1 8 64; do
      repair "$name-fat1-head-$zeroed" "$bits" 1 "$r" $((zeroed < s ? zeroed : s))
    done
    if [ "$bits" = 16 ]; then
      repair "$name-fat-size" "$bits" 0 0 0 22 "$(printf '%02x%02x' $(((s + 8) & 255)) $(((s + 8) >> 8)))"
    else
      repair "$name-fat-size" "$bits" 0 0 0 36 "$(printf '%02x%02x%02x00' $(((s + 8) & 255)) $(((s + 8) >> 8 & 255)) $(((s + 8) >> 16)))"
    fi
    repair "$name-boot-zeroed" "$bits" 0 0 1
  done
}
