#!/bin/bash
# The screen at the end of START over a FAT16 and a FAT32 drive of many
# files (the scans' running numbers change with every entry, the FAT16
# drive's first FAT copy is zeroed): a headless shot pixel for pixel the
# one kept in tests/e2e/data, which the program made before its drawing was
# made faster. When the picture is changed on purpose, run with
# TOV_UPDATE_SHOT=1 to keep the new one.
set -u
TOV=$1
BUILD=$2
SOURCE=$3
work=$(mktemp -d "$BUILD/start_end_shot.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
kept="$SOURCE/tests/e2e/data/start_end_shot.png"

"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:130M:wide-30x40 --partition fat32:60M:wide-20x60 \
  --damage fat1-zeroed --allow-unhealthy "$work/disk.img" >/dev/null
run_tov start $'key s\nkey Enter\nshot end.png\nkey Enter\nkey Esc\nkey y' --disk "$work/disk.img"
expect start "exit 1: a repair written or a damaged drive left" status_is 1
expect start "START ended with drive C: selected" trace_has start '^step 0 0 1$'
if [ -n "${TOV_UPDATE_SHOT:-}" ]; then cp "$work/shots/end.png" "$kept"; fi

# Pixels, not bytes: the PNG encoder may pack the same picture differently.
same_pixels() { python3 "$(dirname "$0")/png_pixels.py" same "$1" "$2"; }
expect start "the end of START looks as it always did" same_pixels "$work/shots/end.png" "$kept"
exit $fail
