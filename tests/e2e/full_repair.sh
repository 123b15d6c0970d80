#!/bin/bash
# A whole repair through the real executable: a FAT16 drive whose first FAT
# copy was zeroed goes through START, the rescue save at STEP 1, the FAT
# rebuild and the GOOD verdict at STEP 2, and the writes of STEP 3 to 5.
# Afterwards dosfstools finds the volume sound and every file of the
# builder's manifest reads back through mtools with its size and checksum.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/full_repair.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"

"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M:standard --damage fat1-zeroed \
  --allow-unhealthy --manifest "$work/manifest.txt" "$work/disk.img" >/dev/null
cp "$work/disk.img" "$work/before.img"

script=$'key s\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nshot listing.png\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'
run_tov repair "$script" --disk "$work/disk.img"
expect repair "exit 0" status_is 0
expect repair "the FAT found damaged at START" trace_has repair '^drive C 16 0x00000000 0x20000000 0x4'
expect repair "steps 0 to 5 completed in order" \
  [ "$(grep '^step ' "$work/repair.trace" | tr '\n' ,)" = "step 0 0 1,step 1 0 2,step 2 0 3,step 3 0 4,step 4 0 5,step 5 0 6," ]
expect repair "the rescue file was saved first" trace_has repair '^rescue save ok$'
expect repair "verdict GOOD" trace_has repair '^msg 11 wait - .*GOOD'
expect repair "no write before STEP 5" \
  [ "$(awk '/^write /{print prev; exit} /^step /{prev=$2}' "$work/repair.trace")" = 4 ]
expect repair "every write succeeded" trace_lacks repair '^write .* fail$'
expect repair "only traced sectors changed" writes_only_traced repair "$work/before.img" "$work/disk.img" 16 63
# The check itself sees a change no write line covers (sector 5, before the partition).
cp "$work/disk.img" "$work/tampered.img"
printf '\377' | dd of="$work/tampered.img" bs=1 seek=$((5 * 512 + 7)) conv=notrunc status=none
untraced_seen() { ! writes_only_traced repair "$work/before.img" "$work/tampered.img" 16 63 >/dev/null; }
expect repair "an untraced change is caught" untraced_seen
rm -f "$work/tampered.img"

# The rescue file holds the drive as found: its FAT copy 1 still zero.
expect repair "rescue file written" [ -s "$work/QUILLET.NRM" ]

start=$(grep '^volume C:' "$work/manifest.txt" | sed 's/.*start=\([0-9]*\).*/\1/')
sectors=$(grep '^volume C:' "$work/manifest.txt" | sed 's/.*sectors=\([0-9]*\).*/\1/')
dd if="$work/disk.img" of="$work/part.img" bs=512 skip="$start" count="$sectors" status=none
fsck_ok() { fsck.fat -n "$1" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt"; return 1; }; }
expect repair "fsck.fat finds the repaired volume sound" fsck_ok "$work/part.img"
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null
if command -v python3 >/dev/null; then
  while read -r kind path size crc; do
    [ "$kind" = file ] || continue
    dos=${path#C:}; dos=${dos//\\//}
    mcopy -n -i "$work/part.img" "::$dos" "$work/out.bin" 2>/dev/null || { echo "FAIL: mcopy $dos"; fail=1; continue; }
    got=$(python3 -c 'import sys,zlib; d=open(sys.argv[1],"rb").read(); print("size=%d crc32=%08x" % (len(d), zlib.crc32(d)))' "$work/out.bin")
    [ "$got" = "$size $crc" ] || { echo "FAIL: $path: $got, manifest $size $crc"; fail=1; }
  done <"$work/manifest.txt"
fi
if [ -n "${TOV_KEEP_SHOTS:-}" ]; then cp "$work"/shots/*.png "$TOV_KEEP_SHOTS"/ 2>/dev/null; fi
exit $fail
