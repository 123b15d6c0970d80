#!/bin/bash
# The report through the real executable: every damage kind of the disk
# builder is named in words with exit status 1, healthy volumes exit 0 with
# no finding line, the JSON form says the same, and no image is ever
# written. Volumes of mkfs.fat: the report's status words are the ones the
# wizard's START finds on a copy of the same disk.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/report.XXXXXX")
trap 'rm -rf "$work"' EXIT
MAKE_DISK="$BUILD/tools/make-test-disk"
fail=0
F16="--geometry 320/16/63 --partition fat16-dos5:300c"
F32="--geometry 300/16/63 --partition fat32:140M"
TWO="--geometry 620/16/63 --partition fat16-dos5:150M --partition fat16-dos5:150M"

# report NAME IMAGE ARGS...: text and JSON reports of IMAGE; leaves
# $work/NAME.txt, NAME.json, $status and $jstatus; fails when the image changed.
report() {
  local name=$1 image=$2; shift 2
  local before; before=$(sha256sum <"$image")
  timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$image" "$@" </dev/null >"$work/$name.txt" 2>"$work/$name.err"
  status=$?
  timeout 120 "$TOV" --json --data "$BUILD/data" --disk "$image" "$@" </dev/null >"$work/$name.json" 2>>"$work/$name.err"
  jstatus=$?
  [ "$(sha256sum <"$image")" = "$before" ] || { echo "FAIL [$name]: the report wrote to the image"; fail=1; }
  [ "$jstatus" = "$status" ] || { echo "FAIL [$name]: JSON status $jstatus, text status $status"; fail=1; }
  python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); sys.exit(0 if d["status"]==int(sys.argv[2]) else 1)' \
    "$work/$name.json" "$status" || { echo "FAIL [$name]: the JSON does not parse or names another status"; fail=1; }
}

# Damage kinds: name | builder arguments | machine options | words expected
# on one finding line ("A*B": both A and B).
while IFS='|' read -r name build extra words; do
  [ -z "$name" ] && continue
  eval "\"\$MAKE_DISK\" $build --allow-unhealthy \"\$work/\$name.img\"" >/dev/null ||
    { echo "FAIL [$name]: no disk"; fail=1; continue; }
  # shellcheck disable=SC2086
  report "$name" "$work/$name.img" $extra
  [ "$status" = 1 ] || { echo "FAIL [$name]: exit status $status, not 1"; cat "$work/$name.txt"; fail=1; }
  grep '^ *- ' "$work/$name.txt" | grep -F -- "${words%%\**}" | grep -qF -- "${words#*\*}" ||
    { echo "FAIL [$name]: no finding '$words'"; cat "$work/$name.txt"; fail=1; }
done <<'TABLE'
zero-table|$F16 --damage zero-partition-table||all four partition entries are empty
garbled-table|$F16 --damage garble-partition-table||a partition's end head lies past the disk's heads
looping-chain|$TWO --damage self-referencing-extended-chain||the chain of extended partition sectors loops back to a sector already read: its link is cut
jump|$F16 --damage boot-field:C:1||the jump instruction at the start of the boot sector is wrong
fat-count|$F16 --damage boot-field:C:6||the number of FATs is not 2
media|$F16 --damage boot-field:C:7||the media descriptor is not F8h (fixed disk)
signature|$F16 --damage boot-field:C:12||the extended boot signature is not 29h
fs-label|$F16 --damage boot-field:C:13||the file-system label is none of FAT12, FAT16, FAT32
fsinfo-number|$F32 --damage boot-field:C:19||the FSInfo sector number is not 1
fsinfo-lead|$F32 --damage boot-field:C:21||the FSInfo lead signature RRaA is missing
backup|$F32 --damage boot-field:C:23||the backup boot sector disagrees with the boot sector
boot32-destroyed|$F32 --damage fat32-primary-boot-destroyed||the jump instruction at the start of the boot sector is wrong
unreadable-fat|$F16 --damage unreadable-sector:C:fat1|--bad-sector 0:64|entry 0 of FAT 1 is not the media mark
unreadable-boot|$F16 --damage unreadable-sector:C:boot|--bad-sector 0:63|the boot area could not be read
fat1-zeroed|$F16 --damage fat1-zeroed||entry 0 of FAT 1 is not the media mark
fat2-zeroed|$F32 --damage fat2-zeroed||entry 0 of FAT 2 is not the media mark
copies-differ|$F16 --damage fat-copies-differ-one-entry||the two FAT copies differ
cross-link|$F16 --damage cross-link||file \LARGE.BIN (*chain runs into a cluster of another chain (cross-link)
chain-short|$F32 --damage chain-short||file \SEVERAL.BIN (*chain ends before its size is covered in FAT 1 and 2
chain-long|$F16 --damage chain-long||file \ONEBYTE.BIN (*chain goes on past its size in FAT 1 and 2
chain-loop|$F16 --damage chain-loop||file \SEVERAL.BIN (*chain goes on past its size
ancestor|$F16 --damage directory-points-to-ancestor||FAT 1: a chain runs into a cluster of another chain (cross-link)
TABLE

# Where START would ask, the report shows the question and the answer it gave.
grep -q '^question START would ask (message 44); the report answered no:$' "$work/zero-table.txt" ||
  { echo "FAIL [zero-table]: question 44 not shown"; fail=1; }
grep -q '^  ? Should TOV search the disk for the DOS partition that was there?$' "$work/zero-table.txt" ||
  { echo "FAIL [zero-table]: the text of question 44 not shown"; fail=1; }
[ "$(python3 -c 'import json,sys; print(",".join("%d %s" % (q["message"], q["answer"]) for q in json.load(open(sys.argv[1]))["questions"]))' \
    "$work/zero-table.json")" = "44 no,40 no" ] || { echo "FAIL [zero-table]: JSON questions"; fail=1; }

# Healthy volumes of the builder: status 0, no finding line, empty findings in JSON.
while IFS='|' read -r name build; do
  [ -z "$name" ] && continue
  eval "\"\$MAKE_DISK\" $build \"\$work/\$name.img\"" >/dev/null || { echo "FAIL [$name]: no disk"; fail=1; continue; }
  report "$name" "$work/$name.img"
  [ "$status" = 0 ] || { echo "FAIL [$name]: exit status $status, not 0"; cat "$work/$name.txt"; fail=1; }
  grep -q '^ *- ' "$work/$name.txt" && { echo "FAIL [$name]: a finding line on a healthy volume"; cat "$work/$name.txt"; fail=1; }
  grep -q '^result: nothing needs repair (exit status 0)$' "$work/$name.txt" || { echo "FAIL [$name]: no result line"; fail=1; }
done <<'TABLE'
healthy-dos5|$F16
healthy-win95a|--geometry 320/16/63 --partition fat16-win95a:300c
healthy-win95b|--geometry 320/16/63 --partition fat16-win95b:300c
healthy-fat32|$F32
healthy-two|$TWO
TABLE

# mkfs.fat volumes in a table sfdisk wrote: the report's status words are
# those the wizard's START traces on a copy, and its exit status follows them.
if command -v mkfs.fat >/dev/null && command -v sfdisk >/dev/null; then
  while IFS='|' read -r name fat size; do
    [ -z "$name" ] && continue
    img="$work/$name.img"
    truncate -s "$size" "$img"
    printf 'label: dos\nstart=2048, type=%s\n' "$([ "$fat" = 32 ] && echo c || echo 6)" | sfdisk -q "$img"
    mkfs.fat -F "$fat" --offset 2048 "$img" >/dev/null
    report "$name" "$img"
    cp "$img" "$work/$name.copy"
    printf 'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Esc\nkey y\n' >"$work/$name.script"
    timeout 120 "$TOV" --display headless --data "$BUILD/data" --floppy "$work" --script "$work/$name.script" \
      --trace "$work/$name.trace" --disk "$work/$name.copy" </dev/null >/dev/null 2>&1
    want=$(grep '^drive ' "$work/$name.trace" | cut -d' ' -f2-)
    got=$(python3 -c 'import json,sys
for d in json.load(open(sys.argv[1]))["drives"]:
    print(d["letter"], d["fileSystemType"], *("0x%08X" % d[w]["status"] for w in ("partition","boot","fat")))' "$work/$name.json")
    [ -n "$want" ] && [ "$got" = "$want" ] || { echo "FAIL [$name]: report '$got', START '$want'"; fail=1; }
    marks=$(grep -c '0x[4-9A-F]' <<<"$want")
    { [ "$marks" = 0 ] && [ "$status" = 0 ]; } || { [ "$marks" != 0 ] && [ "$status" = 1 ]; } ||
      { echo "FAIL [$name]: exit status $status for '$want'"; fail=1; }
    # mkfs.fat's boot sector is not DOS's: what differs is a note under the
    # clean verdict, not a damage line.
    if [ "$marks" = 0 ]; then
      sed -n '/^  boot sector: clean, as another formatter or system wrote it/,/^  FAT: /p' "$work/$name.txt" >"$work/$name.boot"
      grep -q '^    notes (not damage):$' "$work/$name.boot" && grep -q '^      \* ' "$work/$name.boot" &&
        ! grep -q '^    - ' "$work/$name.boot" || { echo "FAIL [$name]: the notes:"; cat "$work/$name.txt"; fail=1; }
    fi
  done <<'TABLE'
mkfs-fat16|16|200M
mkfs-fat32|32|300M
TABLE
fi

# The legend explains the numbers once, at the top.
grep -q '^legend: the hex word after a verdict is its status word' "$work/zero-table.txt" ||
  { echo "FAIL: no legend"; fail=1; }
[ "$fail" = 0 ] && echo "PASS: the report names every damage kind and writes nothing"
exit "$fail"
