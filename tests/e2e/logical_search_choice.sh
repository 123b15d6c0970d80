#!/bin/bash
# The search on a 1 MB aligned 0Fh chain sfdisk laid out (C: FAT32, D:
# FAT16, E: FAT32 by mkfs.fat, files by mtools) whose master boot record
# lost its extended entry:
#  - with an old volume's boot sector left one track into the extended
#    partition, over D:'s volume, the disk holds two layouts: the operator
#    is asked (message 93); No writes nothing and calls nothing healthy,
#    Yes gives the chain back;
#  - the report names the finding and plans STEP 3 (exit 1);
#  - after the repair, --undo gives the damaged disk back byte for byte,
#    and so after D:'s zeroed partition sector was rewritten where it was.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/logical_search_choice.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/sfdisk_disks.bash"

# steps ANSWER: START with ANSWER to the first question, then STEP 1 to 5.
steps() {
  printf 'key s\nkey Enter\nkey %s\n' "$1"
  printf '%s' $'key Enter\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter\nkey Enter
key Esc\nkey y'
}

base=$work/base.img
make_sfdisk_disk "$base" 100 ',300M,c\n,,f\n,60M,e\n,,c' || { echo "FAIL: making the disk"; exit 1; }
mapfile -t parts < <(sfdisk_partitions "$base")
read -r ext _ _ <<<"${parts[1]}"
read -r d_start _ _ <<<"${parts[2]}"
lost=$work/lost.img
cp --sparse=always "$base" "$lost"
dd if=/dev/zero of="$lost" bs=1 seek=$((446 + 16)) count=16 conv=notrunc status=none

# Two layouts: D:'s boot sector copied one track into the extended partition.
cp --sparse=always "$lost" "$work/two.img"
dd if="$base" of="$work/two.img" bs=512 skip="$d_start" seek=$((ext + 63)) count=1 conv=notrunc status=none
cp --sparse=always "$work/two.img" "$work/two.before"
rm -f "$work/QUILLET.NRM"
run_tov two-no "$(steps n)" --disk "$work/two.img:100/255/63"
expect two-no "the operator asked (message 93), answered no" trace_has two-no '^msg 93 ask no '
expect two-no "no disk write" trace_lacks two-no '^write '
expect two-no "the disk not called healthy (message 66, not 9)" trace_has two-no '^msg 66 wait '
expect two-no "the image unchanged" cmp -s "$work/two.img" "$work/two.before"
timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$work/two.img:100/255/63" </dev/null >"$work/two.report" 2>&1
expect two-no "the report plans no write" bash -c "! grep -q 'STEP [345] writes' '$work/two.report'"
expect two-no "the report names the two volumes" grep -q 'two FAT volumes that overlap' "$work/two.report"
expect two-no "the disk unchanged by the report" cmp -s "$work/two.img" "$work/two.before"

rm -f "$work/QUILLET.NRM"
run_tov two-yes "$(steps y)" --disk "$work/two.img:100/255/63"
expect two-yes "the operator asked (message 93), answered yes" trace_has two-yes '^msg 93 ask yes '
expect two-yes "STEP 3 wrote the master boot record" trace_has two-yes '^write 0x80 0 0 1 '
expect two-yes "sfdisk lists the chain again" \
  bash -c "sfdisk -d '$work/two.img' 2>/dev/null | grep -c 'start=' | grep -qx 4"

# The lost extended entry alone: a finding the report names, STEP 3 planned.
timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$lost:100/255/63" </dev/null >"$work/lost.report" 2>&1
status=$?
expect lost "the report exits 1" status_is 1
expect lost "the report names the drives found" grep -q 'the search found a logical drive no entry reached' "$work/lost.report"
expect lost "the report plans STEP 3" grep -q 'STEP 3 writes' "$work/lost.report"

# repair_and_undo NAME DAMAGED WRITE-PATTERN: START -> STEP 5 on a copy of
# DAMAGED writes WRITE-PATTERN, puts back every partition's start and size
# sfdisk wrote, and --undo with its rescue file gives DAMAGED back byte for
# byte.
repair_and_undo() {
  local name=$1 damaged=$2 image=$work/$1.img
  cp --sparse=always "$damaged" "$image"
  rm -f "$work/QUILLET.NRM"
  run_tov "$name" "$(steps Enter)" --disk "$image:100/255/63"
  expect "$name" "STEP 3 wrote the partition sector" trace_has "$name" "$3"
  expect "$name" "every partition where sfdisk put it" \
    bash -c "diff <(sfdisk -d '$image' | grep start= | sed 's/.*: //; s/type=.*//') \
                  <(sfdisk -d '$base' | grep start= | sed 's/.*: //; s/type=.*//')"
  timeout 60 "$TOV" --undo "$work/QUILLET.NRM" --disk "$image:100/255/63" >"$work/$name.undo" 2>&1 </dev/null
  status=$?
  expect "$name" "undo exits 0" status_is 0
  expect "$name" "the damaged image again, byte for byte" cmp -s "$image" "$damaged"
}

# The lost extended entry, given back in the master boot record.
repair_and_undo entry "$lost" '^write 0x80 0 0 1 1 ok'
# D:'s partition sector zeroed, rewritten where it was (a 1 MB boundary).
cp --sparse=always "$base" "$work/table.damaged"
dd if=/dev/zero of="$work/table.damaged" bs=512 seek="$ext" count=1 conv=notrunc status=none
repair_and_undo table "$work/table.damaged" "^write 0x80 $((ext / 16065)) $((ext % 16065 / 63)) $((ext % 63 + 1)) 1 ok"
exit $fail
