#!/bin/bash
# Lost folders and deleted files given back where they were, on volumes no
# one here made (sourced with BITS 16 or 32): an sfdisk table (0x0E or 0x0C),
# mkfs.fat with its own defaults, mtools files with long and code-page names
# and today's dates, a folder of two files, a folder of 600 files over many
# clusters. The damages: a folder's entry deleted with its clusters in use, a
# folder's chain cut after its first cluster (its rest also in a ring), a
# deleted file whose chain is in use (with a long name, and with none, when
# its first letter comes back as a stand-in). Each damage, and three at once:
# fsck.fat -n calls it damage and so must the report, naming the paths; the
# real program's repair from START to STEP 5 then leaves fsck.fat -n clean,
# every file identical at its own path (but the stand-in's), more files there
# than fsck.fat -a leaves on the same damage, a second START with nothing to
# repair, and --undo gives the damaged image back byte for byte.
set -u
TOV=$1
BUILD=$2
SOURCE=$3
work=$(mktemp -d "$BUILD/lost_places_fat$BITS.XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -n "${KEEP_WORK:-}" ] && trap - EXIT
source "$SOURCE/tests/e2e/lib.bash"
source "$SOURCE/tests/e2e/sfdisk_disks.bash"
export LANG=C.UTF-8 LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1

image="$work/healthy.img"
one_volume_disk "$image" "$BITS" LOST "$([ "$BITS" = 16 ] && echo e || echo c)" \
  "$([ "$BITS" = 16 ] && echo 40M || echo 300M)" || { echo "FAIL: mkfs.fat"; exit 1; }
at="$image@@$((start * 512))"
head -c 9001 /dev/urandom >"$work/nine"
head -c 3000 /dev/urandom >"$work/three"
head -c 20000 /dev/urandom >"$work/twenty"
mkdir "$work/big"
for i in $(seq 1 600); do echo "file $i $RANDOM" >"$work/big/Long file name number $i.txt"; done
mmd -i "$at" ::Docs ::Big &&
  mcopy -i "$at" "$work/nine" "::Docs/Ünicode näme.txt" &&
  mcopy -i "$at" "$work/three" "::Docs/ÉTÉ.TXT" &&
  mcopy -i "$at" "$work/twenty" ::C.TXT &&
  mcopy -i "$at" "$work/twenty" "::Gone with the wind.txt" &&
  mcopy -i "$at" "$work/big/"* ::Big/ || { echo "FAIL: mtools"; exit 1; }
[ "$(mshowfat -i "$at" ::Big | grep -o '<[^>]*>' | tr -cd ',-' | wc -c)" -ge 1 ] ||
  { echo "FAIL: the folder of 600 files is in one run of clusters"; exit 1; }

# fsck_n IMAGE: fsck.fat -n's exit status on the volume.
fsck_n() {
  dd if="$1" of="$work/part.img" bs=512 skip="$start" count="$size" status=none
  fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1
  echo $?
}
# tree IMAGE DIR: every file of the volume, copied out by mtools.
tree() {
  rm -rf "$2"; mkdir -p "$2"
  mcopy -s -n -i "$1@@$((start * 512))" "::*" "$2/" 2>/dev/null
}
# same_files DIR: the files of the healthy tree found identical at their own
# path under DIR.
same_files() {
  (cd "$work/tree-healthy" && find . -type f -print0) |
    while IFS= read -r -d '' f; do cmp -s "$work/tree-healthy/$f" "$1/$f" && echo; done | wc -l
}
tree "$image" "$work/tree-healthy"
all=$(same_files "$work/tree-healthy")
[ "$all" = 604 ] || { echo "FAIL: the healthy tree holds $all files, not 604"; exit 1; }

walk=$'key s\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'

# name|damages (KIND PATH, ';' between)|lines the report must hold ('@' between)|
# a file that comes back under a stand-in first letter (no long name tells it)
cases=(
  "lost-folder|delete-entry DOCS|- lost folder \\DOCS from cluster @its deleted entry is still there (long name \"Docs\"); 2 files and 0 folders inside"
  "cut-folder|cut-folder BIG|- cut-off part of folder \\BIG from cluster "
  "cut-ring|cut-ring BIG|- cut-off part of folder \\BIG from cluster "
  "deleted-file|delete-file GONEWI~1.TXT|- deleted file \\GONEWI~1.TXT from cluster @20000 bytes: its clusters are still in use (long name \"Gone with the wind.txt\")"
  "all-three|delete-entry DOCS;cut-folder BIG;delete-file GONEWI~1.TXT|- lost folder \\DOCS from@- cut-off part of folder \\BIG from@- deleted file \\GONEWI~1.TXT from"
  "short-name|delete-file C.TXT|- deleted file \\_.TXT from cluster @20000 bytes: its clusters are still in use|C.TXT=_.TXT"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name damages lines moved <<<"$row"
  name=fat$BITS-$name
  img="$work/$name.img"
  cp --sparse=always "$image" "$img"
  IFS=';' read -ra kinds <<<"$damages"
  for k in "${kinds[@]}"; do
    python3 "$SOURCE/tests/e2e/tree_damage.py" "$img" "$start" $k >/dev/null || { echo "FAIL [$name]: $k"; fail=1; }
  done
  cp --sparse=always "$img" "$work/$name-damaged.img"
  expect "$name" "damaged: fsck.fat -n exits 1" [ "$(fsck_n "$img")" = 1 ]

  # What fsck.fat -a keeps on the same damage.
  fsck_n "$img" >/dev/null
  fsck.fat -a "$work/part.img" >/dev/null 2>&1
  dd if="$work/part.img" of="$work/$name-fsck.img" bs=512 seek="$start" conv=notrunc status=none
  cp --sparse=always "$image" "$work/$name-peer.img"
  dd if="$work/part.img" of="$work/$name-peer.img" bs=512 seek="$start" conv=notrunc status=none
  tree "$work/$name-peer.img" "$work/tree-$name-peer"
  peer=$(same_files "$work/tree-$name-peer")

  # The report names the damage with its paths.
  timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$img" </dev/null >"$work/$name.txt" 2>/dev/null
  status=$?
  expect "$name" "report status 1" status_is 1
  IFS='@' read -ra want <<<"$lines"
  for l in "${want[@]}"; do
    expect "$name" "the report says '$l'" grep -qF -- "$l" "$work/$name.txt"
  done
  timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$img" </dev/null >"$work/$name.json" 2>/dev/null
  expect "$name" "the JSON tree lists it" python3 - "$work/$name.json" "$damages" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))["drives"][0]
t, damages = d["tree"], sys.argv[2]
ok = d["needsRepair"] and d["selected"] and not t["atLeast"]
if "delete-entry" in damages:
    ok &= [(p["path"], p["longName"], p["named"], p["files"]) for p in t["lostFolders"]] == [("\\DOCS", "Docs", True, 2)]
if "cut-" in damages:
    ok &= [(p["path"], p["joined"]) for p in t["folderParts"]] == [("\\BIG", True)]
if "delete-file GONEWI" in damages:
    ok &= [(p["path"], p["size"]) for p in t["deletedFiles"]] == [("\\GONEWI~1.TXT", 20000)]
if "delete-file C.TXT" in damages:
    ok &= [(p["path"], p["longName"]) for p in t["deletedFiles"]] == [("\\_.TXT", None)]
sys.exit(0 if ok else 1)
PY
  expect "$name" "the report wrote nothing" cmp -s "$img" "$work/$name-damaged.img"

  # The repair through the real program, START to STEP 5.
  rm -f "$work/QUILLET.NRM"
  run_tov "$name" "$walk" --disk "$img"
  expect "$name" "the repair ends with status 1" status_is 1
  expect "$name" "START says what is lost and where" trace_has "$name" '^msg 87 wait - START is done for drive C:'
  expect "$name" "STEP 5 wrote the FAT" trace_has "$name" '^step 5 0 6$'
  expect "$name" "repaired: fsck.fat -n exits 0" [ "$(fsck_n "$img")" = 0 ]
  tree "$img" "$work/tree-$name"
  ours=$(same_files "$work/tree-$name")
  echo "[$name] files identical at their own path: tov $ours of $all, fsck.fat -a $peer"
  if [ -n "$moved" ]; then
    # Its bytes are all there, under the name the stand-in gives.
    expect "$name" "every other file identical at its own path ($ours of $all)" [ "$ours" = $((all - 1)) ]
    expect "$name" "${moved%=*} is back as ${moved#*=}" cmp -s "$work/tree-healthy/${moved%=*}" "$work/tree-$name/${moved#*=}"
    expect "$name" "at least as many files at their own paths as fsck.fat -a ($ours, $peer)" [ "$ours" -ge "$peer" ]
  else
    expect "$name" "every file identical at its own path ($ours of $all)" [ "$ours" = "$all" ]
    expect "$name" "more files at their own paths than fsck.fat -a ($ours, $peer)" [ "$ours" -gt "$peer" ]
  fi
  if [[ $damages == *DOCS* ]]; then
    expect "$name" "Docs is back under its long name" bash -c \
      "mdir -i '$img@@$((start * 512))' :: | grep -qE '^DOCS +<DIR>.* Docs$'"
  fi
  timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$img" </dev/null >"$work/$name-again.txt" 2>/dev/null
  status=$?
  expect "$name" "a second START finds nothing to repair" status_is 0

  cp "$work/QUILLET.NRM" "$work/$name.nrm"
  timeout 120 "$TOV" --undo "$work/$name.nrm" --disk "$img" >"$work/$name-undo.out" 2>&1
  expect "$name" "undo exits 0" [ $? = 0 ]
  expect "$name" "undo gives the damaged image back byte for byte" cmp -s "$img" "$work/$name-damaged.img"
done

# Where the disk's evidence does not settle it, the report says no more than
# it tells (these chains stay lost, kept in use): a deleted file whose name
# comes back as one a live file has, a deleted file whose size does not fit
# its chain, a folder whose long-name slots carry another checksum (its name
# comes back with the stand-in letter).
# name|damages|python test of the JSON tree (t)
refusals=(
  "clash|copy C.TXT _.TXT;delete-file C.TXT|t['deletedFiles'] == [] and t['lostClusters'] > 0"
  "size-unfit|set-size GONEWI~1.TXT;delete-file GONEWI~1.TXT|t['deletedFiles'] == [] and t['lostClusters'] > 0"
  "slots-broken|break-slots DOCS;delete-entry DOCS|[(p['path'], p['longName'], p['named']) for p in t['lostFolders']] == [('\\\\_OCS', None, True)]"
)
for row in "${refusals[@]}"; do
  IFS='|' read -r name damages test <<<"$row"
  name=fat$BITS-$name
  img="$work/$name.img"
  cp --sparse=always "$image" "$img"
  IFS=';' read -ra kinds <<<"$damages"
  for k in "${kinds[@]}"; do
    if [[ $k == copy* ]]; then
      read -r _ from to <<<"$k"
      mcopy -i "$img@@$((start * 512))" "$work/tree-healthy/$from" "::$to" || { echo "FAIL [$name]: mcopy"; fail=1; }
    else
      python3 "$SOURCE/tests/e2e/tree_damage.py" "$img" "$start" $k >/dev/null || { echo "FAIL [$name]: $k"; fail=1; }
    fi
  done
  expect "$name" "damaged: fsck.fat -n exits 1" [ "$(fsck_n "$img")" = 1 ]
  timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$img" </dev/null >"$work/$name.json" 2>/dev/null
  status=$?
  expect "$name" "report status 1" status_is 1
  expect "$name" "the JSON tree: $test" python3 -c "
import json, sys
t = json.load(open(sys.argv[1]))['drives'][0]['tree']
sys.exit(0 if $test else 1)" "$work/$name.json"
done

[ "$fail" = 0 ] && echo "PASS: lost folders and deleted files come back at their own paths (FAT$BITS)"
exit "$fail"
