#!/bin/bash
# The report names files as people know them, on volumes no one here made:
# a FAT16 and a FAT32 volume of mkfs.fat, in a table of sfdisk, filled by
# mtools with long names and code-page 8.3 names. Each file's chain is cut
# after its first cluster in both FATs, so that the report lists every one: the
# text and the JSON give the 8.3 path in UTF-8 and, where the entry has
# one, the long path (JSON: longPath, null where there is none). mtools
# writes code page 850: the names use letters that it shares with 437.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/report_names.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$3/tests/e2e/lib.bash"
source "$3/tests/e2e/sfdisk_disks.bash"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

head -c 9000 /dev/urandom >"$work/nine"

for bits in 16 32; do
  name=fat$bits
  image="$work/$name.img"
  # FAT16 at 330 MB (clusters of 8 KB); FAT32 at 2.3 GB.
  one_volume_disk "$image" $bits NAMES || { echo "FAIL [$name]: mkfs.fat"; fail=1; continue; }
  at="$image@@$((start * 512))"
  mcopy -i "$at" "$work/nine" "::Big backup.zip" &&
    mcopy -i "$at" "$work/nine" "::ÉTÉ.TXT" &&
    mcopy -i "$at" "$work/nine" "::ÄRGER.DOC" &&
    mmd -i "$at" "::Long folder name" &&
    mcopy -i "$at" "$work/nine" "::Long folder name/Ünicode näme.txt" || { echo "FAIL [$name]: mtools"; fail=1; }
  # Most files stay whole, so that the volume still shows mkfs.fat's layout.
  for i in 1 2 3 4 5 6 7 8 9 10 11 12; do mcopy -i "$at" "$work/nine" "::DATA$i.BIN"; done
  # Both FATs: the first cluster of each file becomes its last.
  reserved=$(od -An -tu2 -j $((start * 512 + 14)) -N2 "$image" | tr -d ' ')
  width=$([ $bits = 16 ] && echo 2 || echo 4)
  if [ $bits = 16 ]; then fatsize=$(od -An -tu2 -j $((start * 512 + 22)) -N2 "$image" | tr -d ' ')
  else fatsize=$(od -An -tu4 -j $((start * 512 + 36)) -N4 "$image" | tr -d ' '); fi
  for f in "Big backup.zip" "ÉTÉ.TXT" "ÄRGER.DOC" "Long folder name/Ünicode näme.txt"; do
    first=$(mshowfat -i "$at" "::$f" | sed -n 's/.*<\([0-9]*\)[->].*/\1/p')
    [ -n "$first" ] || { echo "FAIL [$name]: no cluster for $f"; fail=1; continue; }
    for fat in 0 1; do
      printf '\xff\xff\xff\x0f' | head -c "$width" |
        dd of="$image" bs=1 seek=$(((start + reserved + fat * fatsize) * 512 + first * width)) conv=notrunc status=none
    done
  done
  cp --sparse=always "$image" "$work/$name-before.img"

  timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$image" </dev/null >"$work/$name.txt" 2>"$work/$name.err"
  status=$?
  expect "$name" "report status 1" status_is 1
  for line in '\BIGBAC~1.ZIP (long name \Big backup.zip)' '\ÉTÉ.TXT (first cluster' '\ÄRGER.DOC (first cluster' \
              '\LONGFO~1\ÜNICOD~1.TXT (long name \Long folder name\Ünicode näme.txt)'; do
    grep -qF -- "- file $line" "$work/$name.txt" || { echo "FAIL [$name]: no line '- file $line'"; cat "$work/$name.txt"; fail=1; }
  done
  timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$image" </dev/null >"$work/$name.json" 2>>"$work/$name.err"
  python3 - "$work/$name.json" <<'PY' || { echo "FAIL [$name]: the JSON names"; cat "$work/$name.json"; fail=1; }
import json, sys
files = {f["path"]: f["longPath"] for d in json.load(open(sys.argv[1], encoding="utf-8"))["drives"] for f in d["files"]}
want = {"\\BIGBAC~1.ZIP": "\\Big backup.zip", "\\ÉTÉ.TXT": None, "\\ÄRGER.DOC": None,
        "\\LONGFO~1\\ÜNICOD~1.TXT": "\\Long folder name\\Ünicode näme.txt"}
if files != want:
    print("got", files)
    sys.exit(1)
PY
  expect "$name" "the report wrote nothing" cmp -s "$image" "$work/$name-before.img"
done
[ "$fail" = 0 ] && echo "PASS: the report names files by their long and code-page names"
exit "$fail"
