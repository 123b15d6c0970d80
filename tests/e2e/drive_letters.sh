#!/bin/bash
# A disk of C: and 24 logical drives made by sfdisk and mkfs.fat: the report
# gives C: to Z:, lists the 25th drive without a letter, shows no character
# past Z:, finds nothing to repair and writes nothing.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/drive_letters.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/sfdisk_disks.bash"
fail() { echo "FAIL: $*"; exit 1; }

image=$work/disk.img
layout=',20M,6\n,,5'
for _ in $(seq 24); do layout="$layout\n,20M,6"; done
make_sfdisk_disk "$image" 70 "$layout" || fail "making the disk"
before=$(sha256sum <"$image")

timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$image" </dev/null >"$work/report.txt" 2>"$work/err.txt"
status=$?
[ "$status" = 0 ] || { cat "$work/report.txt" "$work/err.txt"; fail "exit status $status, not 0"; }
[ "$(grep -c '^drive [C-Z]: ' "$work/report.txt")" = 24 ] || fail "C: to Z: not all listed"
[ "$(grep -c '^drive no letter: past Z: ' "$work/report.txt")" = 1 ] || fail "the 25th drive not listed without a letter"
! grep -q '^drive [^C-Zn]' "$work/report.txt" || fail "a letter past Z:"
timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$image" </dev/null >"$work/report.json" 2>>"$work/err.txt"
[ "$(grep -o '"letter":null' "$work/report.json" | wc -l)" = 1 ] || fail "JSON: the 25th drive has a letter"
[ "$(sha256sum <"$image")" = "$before" ] || fail "the disk was written"
echo "ok"
