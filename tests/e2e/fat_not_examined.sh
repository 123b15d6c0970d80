#!/bin/bash
# A FAT whose examination does not fit the extended memory is not examined:
# START shows message 65 (more extended memory would do, naming --xms-kb),
# selects nothing, and ends with message 66 instead of calling the drive
# healthy; the report says "not examined" with status 2. (Message 64, a FAT
# no arena below 4 GB holds, is seen in the unit tests.)
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/fat_not_examined.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$3/tests/e2e/lib.bash"

# name | builder arguments | --xms-kb | message | family
while IFS='|' read -r name build xms msg family; do
  [ -z "$name" ] && continue
  # shellcheck disable=SC2086
  "$MAKE_DISK" $build "$work/$name.img" >/dev/null || { echo "FAIL [$name]: no disk"; fail=1; continue; }
  run_tov "$name" $'key s\nkey Enter\nkey Enter\nkey Enter' --disk "$work/$name.img" ${xms:+--xms-kb $xms}
  expect "$name" "message $msg names drive C: ($family)" trace_has "$name" "^msg $msg wait - Drive C: \\($family\\) was not examined"
  expect "$name" "no drive selected: message 66, not 9 or 20" trace_has "$name" '^msg 66 wait - TOV has found nothing'
  expect "$name" "no step completed" trace_lacks "$name" '^msg (9|20) '
  expect "$name" "the FAT word is neither damaged nor clean" trace_has "$name" '^drive C [0-9]+ 0x00000000 0x20000000 0x00010000$'
  [ "$msg" = 65 ] && expect "$name" "message 65 names --xms-kb" trace_has "$name" '^msg 65 .*--xms-kb'
  timeout 60 "$TOV" --report --data "$BUILD/data" --disk "$work/$name.img" ${xms:+--xms-kb $xms} >"$work/$name.report" 2>&1
  status=$?
  expect "$name" "report status 2" status_is 2
  expect "$name" "report says not examined" grep -q '^  FAT: not examined' "$work/$name.report"
done <<'TABLE'
fat32-more-memory|--geometry 300/16/63 --partition fat32:140M|1000|65|FAT32
fat16-more-memory|--geometry 320/16/63 --partition fat16-dos5:300c|300|65|FAT16
TABLE

# With the memory the machine can give, the same FAT32 drive is examined,
# and so is one whose FAT once outgrew a 15 MB arena.
"$MAKE_DISK" --geometry 1000/255/63 --partition fat32:4500M "$work/big.img" >/dev/null || { echo "FAIL [big]: no disk"; fail=1; }
for name in fat32-more-memory big; do
  timeout 60 "$TOV" --report --data "$BUILD/data" --disk "$work/$name.img" >"$work/$name.enough" 2>&1
  status=$?
  expect "$name" "examined and healthy with the default memory" status_is 0
  expect "$name" "nothing said to be not examined" bash -c "! grep -q 'not examined' \"$work/$name.enough\""
done
[ "$fail" = 0 ] && echo "PASS: FATs that do not fit are left unexamined and said so"
exit "$fail"
