#!/bin/bash
# Lost chains on volumes no one here made: mkfs.fat volumes (FAT16 and
# FAT32, in a table of sfdisk) filled by mtools with a folder of two files,
# long and code-page names. A folder's entry marked deleted (E5) with its
# clusters still in use leaves the folder and its files reached by nothing:
# fsck.fat -n calls that damage (exit 1), and so must the report, naming
# every cluster of them in lost chains. The healthy volume gives no finding.
# The wizard's repair then keeps those clusters in use, as they were. A
# deleted entry's first byte set to 0 hides the live entry after it. With
# FAT 1's first sectors zeroed, the files and the further clusters of a
# folder lead on through copy 2: no lost chain, no folder cut off.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/tree_findings.XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -n "${KEEP_WORK:-}" ] && trap - EXIT
source "$3/tests/e2e/lib.bash"
source "$3/tests/e2e/sfdisk_disks.bash"
export LANG=C.UTF-8 LC_ALL=C.UTF-8

head -c 20000 /dev/urandom >"$work/twenty"
head -c 5000 /dev/urandom >"$work/five"
# A folder of 120 long-named files spans several clusters.
mkdir -p "$work/many"
for i in $(seq 100 219); do head -c 700 /dev/urandom >"$work/many/A long file name $i.txt"; done

# fsck_status IMAGE START SECTORS: fsck.fat -n's exit status on the volume.
fsck_status() {
  dd if="$1" of="$work/part.img" bs=512 skip="$2" count="$3" status=none
  fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1
  echo $?
}
# clusters AT PATH: the clusters of PATH's chain, one a line.
clusters() {
  mshowfat -i "$1" "::$2" | sed 's/.*<\(.*\)>.*/\1/' | tr ' ' '\n' |
    while IFS=- read -r a b; do [ -n "$a" ] && seq "$a" "${b:-$a}"; done
}

# mark_end IMAGE START DELETED: writes a 0 first byte on the entry of the
# folder's long-named file (its deleted entry with DELETED=1, else the first
# long-name slot in front of its live entry).
mark_end() {
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
img, start, deleted = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
with open(img, "r+b") as f:
    f.seek(start * 512); bs = f.read(512)
    res, nfats = struct.unpack_from("<H", bs, 14)[0], bs[16]
    fat = struct.unpack_from("<H", bs, 22)[0] or struct.unpack_from("<I", bs, 36)[0]
    data = start + res + nfats * fat
    f.seek(data * 512); d = f.read(4 << 20)
    at = next(i for i in range(0, len(d), 32) if d[i + 1:i + 11] == b"NICOD~1TXT" and (d[i] == 0xE5) == deleted)
    while not deleted and at >= 32 and d[at - 32 + 11] == 0x0F: at -= 32
    f.seek(data * 512 + at); f.write(b"\x00")
PY
}

for bits in 16 32; do
  name=fat$bits
  image="$work/$name.img"
  one_volume_disk "$image" $bits TREE || { echo "FAIL [$name]: mkfs.fat"; fail=1; continue; }
  at="$image@@$((start * 512))"
  mmd -i "$at" "::Documents" &&
    mcopy -i "$at" "$work/twenty" "::Documents/Ünicode näme.txt" &&
    mcopy -i "$at" "$work/five" "::Documents/ÉTÉ.TXT" &&
    mcopy -i "$at" "$work/five" "::Read me.txt" &&
    mmd -i "$at" "::Many" && mcopy -i "$at" "$work/many/"* "::Many/" || { echo "FAIL [$name]: mtools"; fail=1; continue; }

  # Healthy: no finding, exit 0, fsck.fat agrees.
  timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$image" </dev/null >"$work/$name-healthy.json" 2>/dev/null
  status=$?
  expect "$name" "healthy: report status 0" status_is 0
  expect "$name" "healthy: fsck.fat -n exits 0" [ "$(fsck_status "$image" "$start" "$size")" = 0 ]

  cp --sparse=always "$image" "$work/$name-healthy.img"

  # FAT 1's first sectors zeroed: every file still leads to its clusters
  # through copy 2, and so do the further clusters of the folder Many and
  # the files they list: the FAT is damaged, but there is no lost chain and
  # no folder cut off. Copies that differ leave no FAT to hold FSInfo's
  # figures against: no note of them.
  zeroed="$work/$name-zeroed.img"
  cp --sparse=always "$image" "$zeroed"
  python3 - "$zeroed" "$start" <<'PY'
import struct, sys
img, start = sys.argv[1], int(sys.argv[2])
with open(img, "r+b") as f:
    f.seek(start * 512); bs = f.read(512)
    f.seek((start + struct.unpack_from("<H", bs, 14)[0]) * 512); f.write(bytes(4 * 512))
PY
  timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$zeroed" </dev/null >"$work/$name-zeroed.json" 2>/dev/null
  status=$?
  expect "$name" "FAT 1 zeroed: report status 1" status_is 1
  expect "$name" "FAT 1 zeroed: no lost chain, the FAT damaged" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))["drives"][0]
t = d["tree"]
sys.exit(0 if d["fat"]["verdict"] == "damaged" and t["lostChains"] == [] and t["lostClusters"] == 0 and
         t["lostFolders"] == [] and t["folderParts"] == [] and d.get("fsInfo") is None else 1)' "$work/$name-zeroed.json"
  rm -f "$zeroed"

  # A deleted entry's first byte set to 0 in the folder: DOS and mtools stop
  # there, and the file after it vanishes from view (mtools is the oracle).
  hidden="$work/$name-hidden.img"
  cp --sparse=always "$image" "$hidden"
  mdel -i "$hidden@@$((start * 512))" "::Documents/Ünicode näme.txt"
  mark_end "$hidden" "$start" 1 || { echo "FAIL [$name]: no deleted entry"; fail=1; continue; }
  expect "$name" "hidden: mtools no longer lists the file behind the mark" \
    bash -c "mdir -b -i '$image@@$((start * 512))' ::Documents | grep -q 'TXT' &&
      ! mdir -b -i '$hidden@@$((start * 512))' ::Documents | grep -q 'TXT'"
  timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$hidden" </dev/null >"$work/$name-hidden.json" 2>/dev/null
  status=$?
  expect "$name" "hidden: report status 1" status_is 1
  expect "$name" "hidden: the JSON counts the entry behind the mark" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))["drives"][0]
sys.exit(0 if d["tree"]["hiddenEntries"] == 1 and d["tree"]["lostClusters"] >= 1 else 1)' "$work/$name-hidden.json"

  # The same mark on the first long-name slot of a live file: DOS and mtools
  # stop there too, though the slot keeps its long-name attribute.
  slot="$work/$name-slot.img"
  cp --sparse=always "$image" "$slot"
  mark_end "$slot" "$start" 0 || { echo "FAIL [$name]: no long-name slot"; fail=1; continue; }
  timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$slot" </dev/null >"$work/$name-slot.json" 2>/dev/null
  status=$?
  expect "$name" "slot: report status 1" status_is 1
  expect "$name" "slot: the JSON counts the entries behind the mark" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))["drives"][0]
sys.exit(0 if d["tree"]["hiddenEntries"] >= 1 else 1)' "$work/$name-slot.json"
  rm -f "$slot"

  # The clusters of the folder and its files, then the folder's entry deleted.
  lost=$( (clusters "$at" "Documents"; clusters "$at" "Documents/Ünicode näme.txt"; clusters "$at" "Documents/ÉTÉ.TXT") |
    sort -n | uniq | wc -l)
  folder=$(clusters "$at" "Documents" | head -1)
  python3 - "$image" "$start" <<'PY' || { echo "FAIL [$name]: no entry to delete"; fail=1; continue; }
import struct, sys
img, start = sys.argv[1], int(sys.argv[2])
with open(img, "r+b") as f:
    f.seek(start * 512); bs = f.read(512)
    res, nfats, spc = struct.unpack_from("<H", bs, 14)[0], bs[16], bs[13]
    fat = struct.unpack_from("<H", bs, 22)[0] or struct.unpack_from("<I", bs, 36)[0]
    root = start + res + nfats * fat
    if struct.unpack_from("<H", bs, 22)[0] == 0:
        root += (struct.unpack_from("<I", bs, 44)[0] - 2) * spc
    f.seek(root * 512); d = f.read(512 * spc)
    at = next(i for i in range(0, len(d), 32) if d[i:i + 11] == b"DOCUME~1   ")
    f.seek(root * 512 + at); f.write(b"\xe5")
PY
  cp --sparse=always "$image" "$work/$name-before.img"
  expect "$name" "damaged: fsck.fat -n exits 1" [ "$(fsck_status "$image" "$start" "$size")" = 1 ]

  timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$image" </dev/null >"$work/$name.txt" 2>/dev/null
  status=$?
  expect "$name" "damaged: report status 1" status_is 1
  expect "$name" "the report names the lost chains" grep -qF -- "- lost chain from cluster $folder," "$work/$name.txt"
  timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$image" </dev/null >"$work/$name.json" 2>/dev/null
  python3 - "$work/$name-healthy.json" "$work/$name.json" "$lost" <<'PY' || { echo "FAIL [$name]: the JSON tree"; cat "$work/$name.json"; fail=1; }
import json, sys
healthy = json.load(open(sys.argv[1]))["drives"][0]
damaged = json.load(open(sys.argv[2]))["drives"][0]
want = int(sys.argv[3])
tree = damaged["tree"]
empty = {"lostChains": [], "lostChainsNotListed": 0, "lostClusters": 0, "hiddenEntries": 0, "lostFolders": [],
         "lostFoldersNotListed": 0, "folderParts": [], "folderPartsNotListed": 0, "deletedFiles": [],
         "deletedFilesNotListed": 0, "atLeast": False, "folderFaults": 0, "nameFaults": 0,
         "folderFaultPaths": [], "folderFaultPathsNotListed": 0, "nameFaultPaths": [], "nameFaultPathsNotListed": 0}
ok = (healthy["tree"] == empty
      and tree["lostClusters"] == want and sum(c["length"] for c in tree["lostChains"]) == want
      and all(c["copiesAgree"] for c in tree["lostChains"]) and damaged["needsRepair"] and damaged["selected"])
sys.exit(0 if ok else 1)
PY
  expect "$name" "the report wrote nothing" cmp -s "$image" "$work/$name-before.img"

  # The whole repair: START ends with 87 naming the folder, and after STEP 5
  # every lost cluster is still in use with the link it had.
  run_tov $name-repair $'key s\nkey Enter\nkey Enter\nkey 1\nkey Esc\nkey y\nkey Enter
key 2\nkey r\nkey z\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter\nkey e\nkey Enter' --disk "$image"
  expect "$name-repair" "START names the lost folder" \
    trace_has $name-repair '^msg 87 wait - START is done for drive C:.n1 folders .*The first of them:.n    .DOCUME~1.n' 
  expect "$name-repair" "the repair ends with status 1" status_is 1
  expect "$name-repair" "STEP 5 wrote the FAT" trace_has $name-repair '^step 5 0 6$'
  python3 - "$work/$name-before.img" "$image" "$start" <<'PY' || { echo "FAIL [$name]: lost clusters freed"; fail=1; }
import struct, sys
def fat(img, start):
    with open(img, "rb") as f:
        f.seek(start * 512); bs = f.read(512)
        res = struct.unpack_from("<H", bs, 14)[0]
        n16 = struct.unpack_from("<H", bs, 22)[0]
        f.seek((start + res) * 512)
        data = f.read((n16 or struct.unpack_from("<I", bs, 36)[0]) * 512)
    w = 2 if n16 else 4
    return [int.from_bytes(data[i:i + w], "little") & 0x0FFFFFFF for i in range(0, len(data), w)]
before, after = fat(sys.argv[1], int(sys.argv[3])), fat(sys.argv[2], int(sys.argv[3]))
freed = [c for c in range(2, len(before)) if before[c] != 0 and after[c] == 0]
sys.exit(1 if freed else 0)
PY
done
# Every free cluster of a FAT16 volume made a lost chain of its own in both
# copies, the last two linked in a ring: each is counted, a hundred are
# listed and the rest counted past the list.
name=many
one_volume_disk "$work/many.img" 16 MANY || { echo "FAIL [many]: mkfs.fat"; fail=1; }
want=$(python3 - "$work/many.img" 63 <<'PY'
import struct, sys
img, start = sys.argv[1], int(sys.argv[2])
with open(img, "r+b") as f:
    f.seek(start * 512); bs = f.read(512)
    res, nfats, fat = struct.unpack_from("<H", bs, 14)[0], bs[16], struct.unpack_from("<H", bs, 22)[0]
    total = struct.unpack_from("<H", bs, 19)[0] or struct.unpack_from("<I", bs, 32)[0]
    root = struct.unpack_from("<H", bs, 17)[0] * 32 // 512
    last = (total - res - nfats * fat - root) // bs[13] + 1
    f.seek((start + res) * 512); table = bytearray(f.read(fat * 512))
    free = [c for c in range(2, last + 1) if struct.unpack_from("<H", table, 2 * c)[0] == 0]
    for c in free: struct.pack_into("<H", table, 2 * c, 0xFFFF)
    struct.pack_into("<H", table, 2 * free[-2], free[-1]); struct.pack_into("<H", table, 2 * free[-1], free[-2])
    for k in range(nfats):
        f.seek((start + res + k * fat) * 512); f.write(table)
print(len(free) - 1, len(free))
PY
)
read -r chains clusters <<<"$want"
timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$work/many.img" </dev/null >"$work/many.json" 2>/dev/null
status=$?
expect many "report status 1" status_is 1
expect many "$chains chains of $clusters clusters: a hundred listed, the rest counted" python3 -c '
import json, sys
t = json.load(open(sys.argv[1]))["drives"][0]["tree"]
sys.exit(0 if len(t["lostChains"]) == 100 and t["lostChainsNotListed"] == int(sys.argv[2]) - 100
         and t["lostClusters"] == int(sys.argv[3]) and t["atLeast"] == (int(sys.argv[2]) > 10000) else 1)' \
  "$work/many.json" "$chains" "$clusters"

[ "$fail" = 0 ] && echo "PASS: lost chains of a deleted folder are found and kept"
exit "$fail"
