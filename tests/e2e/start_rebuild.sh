#!/bin/bash
# START on a disk whose master boot record was zeroed: the table is found
# damaged, rebuilt in memory after the operator's answers, and nothing is
# written to the disk.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/start_rebuild.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"

"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M:standard --damage zero-partition-table \
  --allow-unhealthy "$work/zero.img" >/dev/null
before=$(sha256sum <"$work/zero.img")

# 44: no search; 40: the partition reaches the last cylinder.
run_tov zeroed $'key s\nkey Enter\nkey n\nkey y\nkey Enter\nkey Esc\nkey y' --disk "$work/zero.img:400/16/63"
expect zeroed "exit 1: a repair written or a damaged drive left" status_is 1
expect zeroed "questions 44 (no) and 40 (yes), then START completes" \
  [ "$(grep -E '^msg (5|44|40|20) (ask|wait)' "$work/zeroed.trace" | cut -d' ' -f1-4 | tr '\n' ,)" = \
    "msg 5 wait -,msg 44 ask no,msg 40 ask yes,msg 20 wait -," ]
expect zeroed "partition table rebuilt and pending, the drive examined as C:" \
  trace_has zeroed '^drive C 16 0x80000000 '
expect zeroed "START completed" trace_has zeroed '^step 0 0 1$'
expect zeroed "no disk write" trace_lacks zeroed '^write '
expect zeroed "image unchanged" [ "$(sha256sum <"$work/zero.img")" = "$before" ]

exit $fail
