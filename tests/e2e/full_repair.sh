#!/bin/bash
# Whole repairs through the real executable: builder drives of several
# shapes with a damaged FAT go through START, the rescue save at STEP 1, the
# FAT rebuild and the GOOD verdict at STEP 2, and the writes of STEP 3 to 5.
# Afterwards dosfstools finds each volume sound, every file of the builder's
# manifest reads back through mtools with its size and checksum, and a fresh
# START finds nothing left to repair.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/full_repair.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"

script=$'key s\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey z\nshot listing.png\nkey g\nkey Enter\nkey Esc\nkey Enter\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null LC_ALL=C.UTF-8
fsck_ok() { fsck.fat -n "$1" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt"; return 1; }; }

# repair NAME PARTITION DAMAGE: a disk of one volume, damaged, repaired from
# START to STEP 5, judged by fsck.fat -n and by every file of the manifest
# through mtools; then a fresh START finds nothing left to repair.
repair() {
  local name=$1 partition=$2 damage=$3
  "$MAKE_DISK" --geometry 400/16/63 --partition "$partition" --damage "$damage" \
    --allow-unhealthy --manifest "$work/$name.txt" "$work/$name.img" >/dev/null ||
    { echo "FAIL [$name]: make-test-disk"; fail=1; return; }
  rm -f "$work/QUILLET.NRM"
  cp --sparse=always "$work/$name.img" "$work/before.img"
  plan_before "$name" --disk "$work/$name.img"
  run_tov "$name" "$script" --disk "$work/$name.img"
  expect "$name" "the report's plan names the sectors each step wrote" plan_matches_trace "$name" 16 63
  expect "$name" "exit 1: a repair written or a damaged drive left" status_is 1
  expect "$name" "the FAT found damaged at START" trace_has "$name" '^drive C [0-9]+ 0x00000000 0x[0-9A-F]{8} 0x4'
  expect "$name" "steps 0 to 5 completed in order" \
    [ "$(grep '^step ' "$work/$name.trace" | tr '\n' ,)" = "step 0 0 1,step 1 0 2,step 2 0 3,step 3 0 4,step 4 0 5,step 5 0 6," ]
  expect "$name" "the rescue file was saved first" trace_has "$name" '^rescue save ok$'
  expect "$name" "verdict GOOD" trace_has "$name" '^msg 11 wait - .*GOOD'
  expect "$name" "no write before STEP 5" \
    [ "$(awk '/^write /{print prev; exit} /^step /{prev=$2}' "$work/$name.trace")" = 4 ]
  expect "$name" "every write succeeded" trace_lacks "$name" '^write .* fail$'
  expect "$name" "only traced sectors changed" writes_only_traced "$name" "$work/before.img" "$work/$name.img" 16 63
  # The check itself sees a change no write line covers (sector 5, before the partition).
  cp --sparse=always "$work/$name.img" "$work/tampered.img"
  printf '\377' | dd of="$work/tampered.img" bs=1 seek=$((5 * 512 + 7)) conv=notrunc status=none
  untraced_seen() { ! writes_only_traced "$name" "$work/before.img" "$work/tampered.img" 16 63 >/dev/null; }
  expect "$name" "an untraced change is caught" untraced_seen
  rm -f "$work/tampered.img" "$work/before.img"
  # The rescue file holds the drive as found.
  expect "$name" "rescue file written" [ -s "$work/QUILLET.NRM" ]

  local start sectors
  start=$(grep '^volume C:' "$work/$name.txt" | sed 's/.*start=\([0-9]*\).*/\1/')
  sectors=$(grep '^volume C:' "$work/$name.txt" | sed 's/.*sectors=\([0-9]*\).*/\1/')
  dd if="$work/$name.img" of="$work/part.img" bs=512 skip="$start" count="$sectors" status=none
  expect "$name" "fsck.fat finds the repaired volume sound" fsck_ok "$work/part.img"
  # Every file of the manifest through mtools: the short-name paths, their
  # code-page bytes as the host's text.
  expect "$name" "every file reads back with its size and checksum" python3 -c '
import subprocess, sys, zlib
bad = 0
for line in open(sys.argv[2], "rb"):
    f = line.decode("cp850").split()
    if len(f) != 4 or f[0] != "file":
        continue
    dos = f[1][2:].replace("\\", "/")
    r = subprocess.run(["mtype", "-i", sys.argv[1], "::" + dos], capture_output=True)
    got = "size=%d crc32=%08x" % (len(r.stdout), zlib.crc32(r.stdout))
    if r.returncode != 0 or got != f[2] + " " + f[3]:
        print("FAIL: %s: %s, manifest %s %s" % (f[1], got, f[2], f[3]))
        bad = 1
sys.exit(bad)' "$work/part.img" "$work/$name.txt"

  rm -f "$work/QUILLET.NRM"
  run_tov "$name-again" $'key s\nkey Enter\nkey Enter\nkey Esc\nkey y' --disk "$work/$name.img"
  expect "$name-again" "nothing left to repair" trace_has "$name-again" '^msg 9 '
  expect "$name-again" "no word of drive C: is damaged or pending" drive_clean "$name-again" C
  expect "$name-again" "nothing written" trace_lacks "$name-again" '^write '
  rm -f "$work/$name.img"
}

# The DOS-era shape, and the shapes of disks formatted and filled since:
# mkfs.fat's 8 reserved sectors and larger FAT, a root of 1,024 entries,
# one FAT, entries dated up to today with code-page and long names.
later=dates=2001-now,later-names
repair dos fat16-dos5:150M:standard fat1-zeroed
repair reserved fat16-dos5:150M:standard:reserved=8,fat+=3,$later fat1-zeroed
repair root fat16-dos5:150M:standard:root=1024,$later chain-loop
repair one-fat fat16-dos5:150M:standard:fats=1 chain-long
repair fat32 fat32:180M:standard:fat+=2,$later fat2-zeroed
repair fat32-one-fat fat32:180M:standard:fats=1,$later chain-loop
if [ -n "${TOV_KEEP_SHOTS:-}" ]; then cp "$work"/shots/*.png "$TOV_KEEP_SHOTS"/ 2>/dev/null; fi
exit $fail
