#!/bin/bash
# The report's last words on the tree, on volumes no one here made: an sfdisk
# table (0x0E and 0x0C), mkfs.fat with its own defaults, mtools files with
# long and code-page names and today's dates. Folders with a size or a wrong
# "..", second entries of a name and long-name slots of no entry are named
# by path (fsck.fat -n calls each damage, exit 1); FAT32's FSInfo figures
# poked against the FAT are a note and no more (fsck.fat -n tells the poked
# free count, exit 1; the report exits 0), unknown figures no note at all.
set -u
TOV=$1
BUILD=$2
SOURCE=$3
work=$(mktemp -d "$BUILD/tree_words.XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -n "${KEEP_WORK:-}" ] && trap - EXIT
source "$SOURCE/tests/e2e/lib.bash"
source "$SOURCE/tests/e2e/sfdisk_disks.bash"
export LANG=C.UTF-8 LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1

head -c 9001 /dev/urandom >"$work/nine"
head -c 3000 /dev/urandom >"$work/three"
for bits in 16 32; do
  image="$work/fat$bits.img"
  # Small volumes: a 40 MB FAT16, a 300 MB FAT32 (mkfs.fat's smallest of its defaults).
  one_volume_disk "$image" "$bits" WORDS "$([ "$bits" = 16 ] && echo e || echo c)" \
    "$([ "$bits" = 16 ] && echo 40M || echo 300M)" || { echo "FAIL: mkfs.fat $bits"; exit 1; }
  at="$image@@$((start * 512))"
  mmd -i "$at" ::Docs "::Docs/Sub folder" &&
    mcopy -i "$at" "$work/three" "::Docs/B.TXT" &&
    mcopy -i "$at" "$work/nine" "::Docs/Ünicode näme.txt" &&
    mcopy -i "$at" "$work/three" ::C.TXT &&
    mcopy -i "$at" "$work/nine" "::Gone with the wind.txt" || { echo "FAIL: mtools $bits"; exit 1; }
done

# fsck_n IMAGE: fsck.fat -n's exit status on the volume.
fsck_n() {
  dd if="$1" of="$work/part.img" bs=512 skip="$start" count="$size" status=none
  fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1
  echo $?
}
# fsinfo IMAGE FREE NEXT: writes the FSInfo figures (hex words) of the volume.
fsinfo() {
  python3 - "$1" "$start" "$2" "$3" <<'PY'
import struct, sys
img, start, free, nxt = sys.argv[1], int(sys.argv[2]), int(sys.argv[3], 16), int(sys.argv[4], 16)
with open(img, "r+b") as f:
    f.seek((start + 1) * 512 + 488); f.write(struct.pack("<II", free, nxt))
PY
}

# widths|name|damages (KIND PATH, ';' between; "fsinfo FREE NEXT" pokes
# FSInfo)|fsck.fat -n exit (- where it does not judge)|report exit|python
# test of the JSON drive (d, its tree t)|a text line ('' for none; '!' first: must not be there)
cases=(
  "16 32|healthy||0|0|t['folderFaultPaths'] == [] and t['nameFaultPaths'] == [] and (d['fsInfo'] is None or not d['fsInfo']['wrong'])|!FSInfo"
  "16 32|folder-size|set-size DOCS|1|1|t['folderFaultPaths'] == ['\\\\DOCS'] and t['folderFaults'] == 1|- folder \\DOCS: it has a size or a wrong \".\" or \"..\" entry"
  "16 32|bad-dotdot|bad-dotdot DOCS/SUBFOL~1|1|1|t['folderFaultPaths'] == ['\\\\DOCS\\\\SUBFOL~1'] and t['nameFaultPaths'] == []|- folder \\DOCS\\SUBFOL~1: it has a size"
  "16 32|twin|twin C.TXT|1|1|t['nameFaultPaths'] == ['\\\\C.TXT', '\\\\'] and t['nameFaultPathsNotListed'] == 0|- \\C.TXT: a second entry of this name in its folder"
  "16 32|twin-in-folder|twin DOCS/B.TXT|1|1|t['nameFaultPaths'][0] == '\\\\DOCS\\\\B.TXT' and t['folderFaultPaths'] == []|- folder \\DOCS: long-name slots that belong to no entry"
  "32|free-poked|fsinfo 3E8 5|1|0|d['fsInfo']['wrong'] and d['fsInfo']['freeCount'] == 1000 and not d['needsRepair']|* the FSInfo sector gives 1000 free clusters"
  "32|unknown|fsinfo FFFFFFFF FFFFFFFF|0|0|d['fsInfo']['freeCount'] == 0xFFFFFFFF and not d['fsInfo']['wrong']|!FSInfo"
  "32|hint-out|fsinfo FFFFFFFF 7FFFFFF|-|0|d['fsInfo']['wrong'] and d['fsInfo']['nextFree'] == 0x7FFFFFF|the next free one as 134217727"
  "32|poked-and-damaged|fsinfo 3E8 5;set-size DOCS|1|1|d['fsInfo']['wrong'] and t['folderFaultPaths'] == ['\\\\DOCS'] and d['needsRepair']|    notes (not damage):"
)
for row in "${cases[@]}"; do
  IFS='|' read -r widths name damages fsck_want exit_want test line <<<"$row"
  for bits in $widths; do
    image="$work/fat$bits.img"
    read -r start size _ < <(sfdisk_partitions "$image")
    n=fat$bits-$name
    img="$work/$n.img"
    cp --sparse=always "$image" "$img"
    IFS=';' read -ra kinds <<<"$damages"
    for k in "${kinds[@]}"; do
      if [[ $k == fsinfo* ]]; then
        fsinfo "$img" ${k#fsinfo }
      else
        python3 "$SOURCE/tests/e2e/tree_damage.py" "$img" "$start" $k >/dev/null || { echo "FAIL [$n]: $k"; fail=1; }
      fi
    done
    [ "$fsck_want" = - ] || expect "$n" "fsck.fat -n exits $fsck_want" [ "$(fsck_n "$img")" = "$fsck_want" ]
    timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$img" </dev/null >"$work/$n.txt" 2>/dev/null
    status=$?
    expect "$n" "report status $exit_want" status_is "$exit_want"
    if [[ $line == !* ]]; then
      expect "$n" "the report does not say '${line#!}'" bash -c "! grep -qF -- '${line#!}' '$work/$n.txt'"
    elif [ -n "$line" ]; then
      expect "$n" "the report says '$line'" grep -qF -- "$line" "$work/$n.txt"
    fi
    timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$img" </dev/null >"$work/$n.json" 2>/dev/null
    expect "$n" "the JSON: $test" python3 -c "
import json, sys
d = json.load(open(sys.argv[1]))['drives'][0]
t = d['tree']
sys.exit(0 if $test else 1)" "$work/$n.json"
  done
done

[ "$fail" = 0 ] && echo "PASS: folder and name faults by path, FSInfo figures as a note"
exit "$fail"
