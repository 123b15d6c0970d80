#!/bin/bash
# A disk that stops taking writes in the middle of STEP 5 (--write-budget N
# for every number of write calls N a whole repair makes): the step stays open,
# nothing lies written outside the FAT area, a later run that restores the
# rescue file and runs STEPs 3 to 5 gives back the damaged image byte for
# byte; that disk, repaired in full, is a volume that fsck.fat -n finds
# clean with every file of the manifest intact.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/rescue_write_budget.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"

"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M --damage fat1-zeroed --allow-unhealthy \
  --manifest "$work/manifest.txt" "$work/damaged.img" >/dev/null
start=$(grep '^volume C:' "$work/manifest.txt" | sed 's/.*start=\([0-9]*\).*/\1/')
sectors=$(grep '^volume C:' "$work/manifest.txt" | sed 's/.*sectors=\([0-9]*\).*/\1/')
fat=$(grep '^volume C:' "$work/manifest.txt" | sed 's/.*fat=\([0-9]*\).*/\1/')
fat_sectors=$((2 * fat))  # STEP 3 and 4 have nothing to write; STEP 5 writes in both FAT copies

# Extra Enters land on the main screen (ignored) when no box waits for them.
repair=$'key s\nkey Enter\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter\nkey Enter
key Esc\nkey y'
restore=$'key s\nkey Enter\nkey Enter\nkey Enter
key 1\nkey l\nkey Enter\nkey Esc\nkey Enter
key 2\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter\nkey Enter
key Esc\nkey y'

# The sectors where two images differ, one number a line.
changed_sectors() { cmp -l "$1" "$2" | awk '{ s = int(($1 - 1) / 512); if (s != last) print s; last = s }'; }
inside_fat() { awk -v lo=$((start + 1)) -v hi=$((start + fat_sectors)) '$1 < lo || $1 > hi { bad = 1 } END { exit bad }'; }
files_intact() {
  dd if="$1" of="$work/part.img" bs=512 skip="$start" count="$sectors" status=none
  fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt"; return 1; }
  # Every file of the manifest read back through mtools, size and CRC-32.
  MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null python3 - "$work/manifest.txt" "$work/part.img" <<'PY'
import subprocess, sys, zlib
bad = 0
for line in open(sys.argv[1]):
    w = line.split()
    if not w or w[0] != "file": continue
    dos = w[1][2:].replace("\\", "/")
    r = subprocess.run(["mtype", "-i", sys.argv[2], "::" + dos], capture_output=True)
    got = "size=%d crc32=%08x" % (len(r.stdout), zlib.crc32(r.stdout))
    if r.returncode != 0 or got != w[2] + " " + w[3]:
        print(w[1], got, "manifest", w[2], w[3]); bad = 1
sys.exit(bad)
PY
}

# The write calls of a whole repair: those of STEP 5, whose FAT sectors the
# disk does not already hold.
cp --sparse=always "$work/damaged.img" "$work/disk.img"
run_tov whole "$repair" --disk "$work/disk.img"
total=$(grep -c '^write .* ok$' "$work/whole.trace")
expect whole "STEP 5 writes" [ "$total" -ge 1 ]
rm -f "$work/QUILLET.NRM"

budgets=$(seq 0 50; seq 50 25 "$total"; echo $((total - 1)))
for n in $(printf '%s\n' $budgets | sort -nu); do
  [ "$n" -lt "$total" ] || continue
  cp --sparse=always "$work/damaged.img" "$work/disk.img"
  rm -f "$work/QUILLET.NRM"
  run_tov budget-$n "$repair" --disk "$work/disk.img" --write-budget "$n"
  expect budget-$n "STEP 5 stays open" trace_has budget-$n '^step 5 0 5$'
  expect budget-$n "its writes stop at the budget" [ "$(grep -c '^write .* ok$' "$work/budget-$n.trace")" = "$n" ]
  expect budget-$n "nothing written outside the FAT area" inside_fat < <(changed_sectors "$work/damaged.img" "$work/disk.img")

  run_tov restore-$n "$restore" --disk "$work/disk.img"
  expect restore-$n "restore and STEPs 3 to 5 give back the damaged disk" cmp -s "$work/disk.img" "$work/damaged.img"

  [ $fail = 0 ] || break
done

# What every restore gave back, repaired in full without a budget, is judged
# by the outside tools.
rm -f "$work/QUILLET.NRM"
run_tov full "$repair" --disk "$work/disk.img"
expect full "the full repair completes" trace_has full '^step 5 0 6$'
expect full "fsck.fat -n clean, every file intact" files_intact "$work/disk.img"
exit $fail
