#!/bin/bash
# A master boot record lost on 1 GiB disks as sfdisk lays them out (the
# partition at 1 MB or one track in, to the disk's last sector), and one
# wrong CHS byte in C:'s entry: the drive comes back where it lies, sound
# with every file, or nothing is written; no write ever covers the volume.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/sfdisk_lost_table.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/sfdisk_disks.bash"

# disk_1g IMAGE START TYPE BITS: a 1 GiB image whose one partition sfdisk
# lays out from START to the end, a mkfs.fat volume with mtools files in it.
disk_1g() {
  rm -f "$1"; truncate -s 1G "$1"
  echo "start=$2, type=$3" | sfdisk -q "$1" >/dev/null 2>&1 || return 1
  local size; size=$(sfdisk_partitions "$1" | awk '{print $2}')
  fill_fat "$1" "$2" "$size" "$4"
}

# sound_and_intact IMAGE ORIGINAL START: fsck.fat -n finds nothing in the
# volume at START, and mtools reads every file back as it was.
sound_and_intact() {
  local size; size=$(od -An -tu4 -j $(($3 * 512 + 32)) -N4 "$1" | tr -d ' ')
  volume_intact "$1" "$2" "$3" "$size" "$work"
}

# START's answers as keys after message 5, then STEP 1 to 5 of a plain repair
# (surplus keys are ignored by the wizard).
pass() {
  printf 'key s\nkey Enter\n'
  for a in "$@"; do printf 'key %s\n' "$a"; done
  printf '%s' $'key Enter\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter\nkey Enter
key Esc\nkey y'
}

disk_1g "$work/f16.orig" 2048 6 16 || { echo "FAIL: disk"; exit 1; }
disk_1g "$work/f32.orig" 2048 c 32 || { echo "FAIL: disk"; exit 1; }
disk_1g "$work/dos.orig" 63 6 16 || { echo "FAIL: disk"; exit 1; }

# 1. The whole master boot record zeroed, the search asked for (44, 40 yes).
# The volumes of these 1 GiB disks run to the disk's last sector, in the
# part of a cylinder the BIOS does not address by CHS (the geometry of the
# size, or sfdisk's own): no table built without its volume, and then either
# the drive comes back at its own start, sound with every file, or (since
# what lies past the reach cannot be read) it is examined in part, STEPs 2
# to 5 refuse it (message 63) and the disk stays as it was, byte for byte.
# On disks of whole cylinders (520 of 64 heads, the geometry the BIOS gives
# that size) the drive must come back.
disk_cyl() {
  rm -f "$1"; truncate -s $((520 * 64 * 63 * 512)) "$1"
  echo "start=$2, type=$3" | sfdisk -q "$1" >/dev/null 2>&1 || return 1
  local size; size=$(sfdisk_partitions "$1" | awk '{print $2}')
  fill_fat "$1" "$2" "$size" "$4"
}
disk_cyl "$work/c16.orig" 2048 6 16 || { echo "FAIL: disk"; exit 1; }
disk_cyl "$work/c32.orig" 2048 c 32 || { echo "FAIL: disk"; exit 1; }
disk_cyl "$work/cdos.orig" 63 6 16 || { echo "FAIL: disk"; exit 1; }

for kind in f16:2048:: f32:2048:: dos:63:: f16:2048::130/255/63 f32:2048::130/255/63 dos:63::130/255/63 \
            c16:2048:whole: c32:2048:whole: cdos:63:whole:; do
  IFS=: read -r name start whole geometry <<<"$kind"
  case=$name${geometry:+-chs}
  cp --sparse=always "$work/$name.orig" "$work/$case.img"
  dd if=/dev/zero of="$work/$case.img" bs=512 count=1 conv=notrunc status=none
  cp --sparse=always "$work/$case.img" "$work/$case.before"
  rm -f "$work/QUILLET.NRM"
  run_tov "$case" "$(pass y y)" --disk "$work/$case.img${geometry:+:$geometry}"
  expect "$case" "exit 1: repairs written, or a damaged drive left" status_is 1
  expect "$case" "no table built without its volume" trace_lacks "$case" '^msg (46|49|74) '
  if [ -z "$whole" ] && trace_has "$case" '^msg 63 wait '; then
    expect "$case" "nothing written" trace_lacks "$case" '^write '
    expect "$case" "image unchanged" cmp -s "$work/$case.img" "$work/$case.before"
    continue
  fi
  expect "$case" "steps 0 to 5 completed" trace_has "$case" '^step 5 0 6$'
  # The entry covers the volume: exactly, where the volume ends past the
  # cylinders the BIOS reports; else to a cylinder's end at least as far.
  read -r got_start got_size < <(sfdisk_partitions "$work/$case.img" | cut -d' ' -f1,2)
  volume=$(od -An -tu4 -j $((start * 512 + 32)) -N4 "$work/$name.orig" | tr -d ' ')
  if [ -n "$whole" ]; then
    expect "$case" "C: again at $start, covering its volume" [ "$got_start" = "$start" -a "$got_size" -ge "$volume" ]
  else
    expect "$case" "C: again at $start, as large as its volume" [ "$got_start $got_size" = "$start $volume" ]
  fi
  expect "$case" "C: sound with every file" sound_and_intact "$work/$case.img" "$work/$name.orig" "$start"
done

# 2. The same disks looked at by the report: no question answered yes, so
# the drive is left as it is, not examined, and nothing is planned.
for name in f16 f32; do
  cp --sparse=always "$work/$name.orig" "$work/$name-report.img"
  dd if=/dev/zero of="$work/$name-report.img" bs=512 count=1 conv=notrunc status=none
  timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$work/$name-report.img" </dev/null \
    >"$work/$name.report" 2>&1
  status=$?
  expect "$name" "the report exits 2: the drive is not examined" status_is 2
  expect "$name" "the report asks whether to keep a table without its volume" \
    grep -q 'question START would ask (message 49); the report answered no' "$work/$name.report"
  expect "$name" "the report plans no write" bash -c "! grep -q 'STEP [0-9] writes' '$work/$name.report'"
done

# 3. No search (44 no, 40 yes), the table built at 63 in front of the
# volume at 1 MB. Declined (49 no): nothing is written. Confirmed (49 yes):
# the partition's start holds no volume while one begins inside it at 1 MB,
# so no boot sector or FAT is rebuilt at 63 (message 85) and nothing is
# written.
cp --sparse=always "$work/f32.orig" "$work/declined.img"
dd if=/dev/zero of="$work/declined.img" bs=512 count=1 conv=notrunc status=none
cp --sparse=always "$work/declined.img" "$work/declined.before"
rm -f "$work/QUILLET.NRM"
run_tov declined "$(pass n y n)" --disk "$work/declined.img"
expect declined "question 49 answered no" trace_has declined '^msg 49 ask no '
expect declined "the drive not called healthy (message 66, not 9)" trace_has declined '^msg 66 wait '
expect declined "no disk write" trace_lacks declined '^write '
expect declined "image unchanged" cmp -s "$work/declined.img" "$work/declined.before"

cp --sparse=always "$work/declined.before" "$work/confirmed.img"
rm -f "$work/QUILLET.NRM"
run_tov confirmed "$(pass n y y y)" --disk "$work/confirmed.img"  # 38: FAT32
expect confirmed "question 49 answered yes" trace_has confirmed '^msg 49 ask yes '
expect confirmed "the volume inside the partition named (message 85)" \
  trace_has confirmed '^msg 85 wait - Drive C: holds no FAT volume at the start of its partition,\\nbut a FAT volume begins inside it, at sector 2048 '
expect confirmed "the drive not called healthy (message 66, not 9)" trace_has confirmed '^msg 66 wait '
expect confirmed "no disk write" trace_lacks confirmed '^write '
expect confirmed "image unchanged" cmp -s "$work/confirmed.img" "$work/declined.before"

# 4. A sound table whose one partition sfdisk laid out one track in, while
# the volume lies at 1 MB (a disk partitioned again without formatting):
# nothing is rebuilt at 63 in front of the volume; the drive is named and
# left as it is, and the disk stays as it was, byte for byte.
rm -f "$work/moved.img"; truncate -s 1G "$work/moved.img"
echo "start=63, type=c" | sfdisk -q "$work/moved.img" >/dev/null 2>&1 || { echo "FAIL: sfdisk"; exit 1; }
fill_fat "$work/moved.img" 2048 2095104 32 || { echo "FAIL: mkfs"; exit 1; }
cp --sparse=always "$work/moved.img" "$work/moved.orig"
timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$work/moved.img" </dev/null >"$work/moved.report" 2>&1
echo $? >"$work/moved.status"
expect moved "the report names the volume inside the partition" \
  grep -q "no volume at the partition's start, but a FAT volume begins inside it" "$work/moved.report"
expect moved "the report exits 2 (not examined)" [ "$(cat "$work/moved.status")" = 2 ]
expect moved "the report plans no write" bash -c "! grep -q 'STEP [345] writes' '$work/moved.report'"
rm -f "$work/QUILLET.NRM"
run_tov moved "$(pass n n n n)" --disk "$work/moved.img"
expect moved "message 85 names the volume at 1 MB" trace_has moved '^msg 85 wait - .*at sector 2048 of the disk'
expect moved "no disk write" trace_lacks moved '^write '
expect moved "the image unchanged" cmp -s "$work/moved.img" "$work/moved.orig"
# A rescue file on the floppy (saved from another disk's drive C:) does not
# make START take the drive it left alone for STEP 1's restore.
cp --sparse=always "$work/c16.before" "$work/c16-save.img"
run_tov c16-save "$(pass y y)" --disk "$work/c16-save.img"
run_tov moved-rescue "$(pass n n n n)" --disk "$work/moved.img"
expect moved-rescue "the rescue file is there" [ -s "$work/QUILLET.NRM" ]
expect moved-rescue "not examined said (message 66), no restore offered (60)" \
  bash -c "grep -q '^msg 66 wait' '$work/moved-rescue.trace' && ! grep -q '^msg 60 ' '$work/moved-rescue.trace'"
expect moved-rescue "no disk write" trace_lacks moved-rescue '^write '
expect moved-rescue "the image unchanged" cmp -s "$work/moved.img" "$work/moved.orig"

# 5. One wrong end-head byte in C:'s entry (0x10 at offset 451), whatever
# the answers: no rebuild question, C: stays at 1 MB with its size. C:'s
# last sectors lie in the half cylinder the BIOS does not report (in either
# geometry): the INT 13h extensions reach them, and the drive is repaired;
# a BIOS without them cannot read them, and the table's word says so.
for run in "|" ":130/255/63|" ":130/255/63|--no-disk-extensions"; do
  IFS='|' read -r geometry bios <<<"$run"
  case=head${geometry:+-chs}${bios:+-old}
  cp --sparse=always "$work/f16.orig" "$work/$case.img"
  printf '\x10' | dd of="$work/$case.img" bs=1 seek=451 conv=notrunc status=none
  rm -f "$work/QUILLET.NRM"
  run_tov "$case" "$(pass n n n)" --disk "$work/$case.img$geometry" $bios
  expect "$case" "exit 1: repairs written, or a damaged drive left" status_is 1
  expect "$case" "no rebuild question" trace_lacks "$case" '^msg (40|44|46|49|74) '
  word=$(grep '^drive C ' "$work/$case.trace" | cut -d' ' -f4)
  if [ -n "$bios" ]; then
    expect "$case" "the end past the reported cylinders named" [ $(((word >> 19) & 1)) = 1 ]
  else
    expect "$case" "the end past the reported cylinders read: not named" [ $(((word >> 19) & 1)) = 0 ]
    expect "$case" "steps 0 to 5 completed" trace_has "$case" '^step 5 0 6$'
  fi
  expect "$case" "C: stays at 1 MB with its size" \
    [ "$(sfdisk_partitions "$work/$case.img")" = "$(sfdisk_partitions "$work/f16.orig")" ]
  # What lies past the reach cannot be read: the drive is examined in part
  # and nothing is written, or it is repaired sound.
  if trace_has "$case" '^msg 63 wait '; then
    expect "$case" "nothing written" trace_lacks "$case" '^write '
  else
    expect "$case" "steps 0 to 5 completed" trace_has "$case" '^step 5 0 6$'
  fi
  expect "$case" "C: sound with every file" sound_and_intact "$work/$case.img" "$work/f16.orig" 2048
done

exit $fail
