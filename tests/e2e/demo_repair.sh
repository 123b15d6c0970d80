#!/bin/bash
# The demo disk repaired through the real executable: its partition table
# and first FAT copy were zeroed. START rebuilds the table (no search, the
# partition reaches the last cylinder), STEP 3 writes it, STEP 5 writes the
# rebuilt FAT; afterwards the master boot record is the rebuilt one and
# dosfstools finds the volume sound.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/demo_repair.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"

"$BUILD/tools/make-demo-disk" "$work/demo.img" >/dev/null
cp "$work/demo.img" "$work/before.img"
script=$'key s\nkey Enter\nkey n\nkey y\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key e\nkey Enter'
run_tov demo "$script" --disk "$work/demo.img"
expect demo "END ends with status 1: repairs were written" status_is 1
expect demo "table pending and FAT damaged at START" trace_has demo '^drive C 32 0x80000000 0x20000000 0x4'
expect demo "all six steps completed" \
  [ "$(grep '^step ' "$work/demo.trace" | tr '\n' ,)" = "step 0 0 1,step 1 0 2,step 2 0 3,step 3 0 4,step 4 0 5,step 5 0 6," ]
expect demo "STEP 3 wrote the master boot record first" \
  [ "$(grep -m1 '^write ' "$work/demo.trace")" = "write 0x80 0 0 1 1 ok" ]
expect demo "restart asked" trace_has demo '^msg 19 wait '
expect demo "every write succeeded" trace_lacks demo '^write .* fail$'
expect demo "only traced sectors changed" writes_only_traced demo "$work/before.img" "$work/demo.img" 16 63

# The written table: one active FAT16 entry from sector 63 to the disk's end.
mbr=$(od -An -j446 -N16 -tx1 "$work/demo.img" | tr -d ' \n')
sig=$(od -An -j510 -N2 -tx1 "$work/demo.img" | tr -d ' \n')
active_fat16() { [ "${mbr:0:2}" = 80 ] && [ "${mbr:8:2}" = 06 ]; }
expect demo "active entry of id 6" active_fat16
expect demo "signature 55 AA" [ "$sig" = 55aa ]
rel=$(od -An -j454 -N4 -tu4 "$work/demo.img" | tr -d ' ')
total=$(od -An -j458 -N4 -tu4 "$work/demo.img" | tr -d ' ')
expect demo "the partition starts one track in" [ "$rel" = 63 ]
expect demo "it reaches the disk's last cylinder" [ "$total" = $((812 * 16 * 63 - 63)) ]
dd if="$work/demo.img" of="$work/part.img" bs=512 skip="$rel" count="$total" status=none
fsck_ok() { fsck.fat -n "$1" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt"; return 1; }; }
expect demo "fsck.fat finds the repaired volume sound" fsck_ok "$work/part.img"
exit $fail
