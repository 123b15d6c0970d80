#!/bin/bash
# Captures what the program shows and traces, so that two builds can be
# compared file by file (`cmp`, or `diff -r` over two OUT_DIRs):
#
#   tools/capture-baseline.sh BUILD_DIR OUT_DIR
#
# OUT_DIR/shots/    headless shots of the main screen, the message boxes a
#                   short script reaches and the STEP 1 and STEP 2 dialogs
# OUT_DIR/scenes/   the trace of each scripted scene that took them
# OUT_DIR/e2e/NAME/ the trace of every run the end-to-end check NAME makes
#                   (NN-FILE in run order), the shots it keeps, and status
#                   (the check's exit status)
#
# BUILD_DIR is a built tree (tov, tools/make-test-disk, data/). The same
# build gives the same files on every run: scratch paths in the traces are
# replaced by @WORK@ and @BUILD@.
set -u
if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR OUT_DIR" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd) || exit 2
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
TOV="$BUILD/tov"
MAKE_DISK="$BUILD/tools/make-test-disk"
for need in "$TOV" "$MAKE_DISK" "$BUILD/data"; do
  [ -e "$need" ] || { echo "capture-baseline: $need is missing: build first" >&2; exit 2; }
done
mkdir -p "$2" || exit 2
OUT=$(cd "$2" && pwd)
rm -rf "$OUT/shots" "$OUT/scenes" "$OUT/e2e"
mkdir -p "$OUT/shots" "$OUT/scenes" "$OUT/e2e"

# A sanitized build reports leaks at exit, which the checks do not expect.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tov-baseline.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT

# The trace with the scratch and build paths made fixed (the checks take
# their folders as BUILD/NAME.XXXXXX).
clean_trace() {
  sed -e "s|$scratch|@WORK@|g" -e "s|$BUILD/\([A-Za-z0-9_]*\)\.[A-Za-z0-9]\{6\}|@BUILD@/\1.XXXXXX|g" \
    -e "s|$BUILD|@BUILD@|g" "$1" >"$2"
}

# ---- Scenes: one headless run each, its shots named by what they show.

disks="$scratch/disks"
mkdir -p "$disks"
"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M:standard "$disks/healthy.img" >/dev/null &&
"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M --damage boot-field:C:7 \
  --allow-unhealthy "$disks/boot.img" >/dev/null &&
"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M:standard --damage fat1-zeroed \
  --allow-unhealthy "$disks/fat.img" >/dev/null &&
"$MAKE_DISK" --geometry 400/16/63 --partition fat16-win95a:150M --damage boot-field:C:7 \
  --allow-unhealthy "$disks/win95.img" >/dev/null &&
"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M:standard --damage zero-partition-table \
  --allow-unhealthy "$disks/partition.img" >/dev/null || { echo "capture-baseline: make-test-disk failed" >&2; exit 1; }

scene_fail=0
# scene NAME DISK EVENTS...: runs the wizard on a fresh copy of DISK (an
# empty floppy of its own) with one script event per argument; the run must
# end with exit status 0 when the events are used up.
scene() {
  local name=$1 disk=$2; shift 2
  local dir="$scratch/$name"
  mkdir -p "$dir/floppy" "$dir/shots"
  cp --sparse=always "$disks/$disk" "$dir/disk.img"
  printf '%s\n' "$@" >"$dir/script"
  timeout 120 "$TOV" --display headless --data "$BUILD/data" --floppy "$dir/floppy" --disk "$dir/disk.img" \
    --shots "$dir/shots" --script "$dir/script" --trace "$dir/trace" </dev/null >"$dir/out" 2>"$dir/err"
  local status=$?
  clean_trace "$dir/trace" "$OUT/scenes/$name.trace"
  for shot in "$dir"/shots/*.png; do
    [ -e "$shot" ] && cp "$shot" "$OUT/shots/"
  done
  if [ $status != 0 ] || [ "$(tail -n 1 "$dir/trace")" != "exit 0" ]; then
    echo "capture-baseline: scene $name ended with status $status:" >&2
    cat "$dir/err" >&2
    scene_fail=1
  fi
}

# The main screen, a step out of order, the quit question.
scene main healthy.img 'shot main-screen.png' 'key 3' 'shot msg01-step-order.png' 'key Enter' \
  'key Esc' 'shot msg00-quit.png' 'key y'
# START on a healthy disk: every drive examined, nothing to repair.
scene healthy healthy.img 'key s' 'shot msg05-examined.png' 'key Enter' 'shot msg09-nothing.png' \
  'key Enter' 'key y'
# START rebuilds a boot sector; STEP 1's dialog, the rescue file saved, the
# question before saving over it; STEP 2's dialog.
scene boot boot.img 'key s' 'key Enter' 'shot msg20-start-done.png' 'key Enter' \
  'key 1' 'shot step1-dialog.png' 'key s' 'shot msg06-rescue-saved.png' 'key Enter' \
  'key s' 'shot msg12-replace-rescue.png' 'key n' 'key Esc' 'shot msg20-step1-done.png' 'key Enter' \
  'key 2' 'shot step2-dialog.png' 'key Esc' 'key Esc' 'key y'
# A Windows 95 boot sector to rebuild: the question about its start-up code.
scene win95 win95.img 'key s' 'key Enter' 'shot msg47-boot-code.png' 'key Enter' 'key Enter' \
  'key Esc' 'key y'
# A zeroed partition table: the questions of its rebuild.
scene partition partition.img 'key s' 'key Enter' 'shot msg44-search.png' 'key Enter' \
  'shot msg40-last-cylinder.png' 'key Enter' 'key Enter' 'key Esc' 'key y'
# A zeroed FAT copy through STEP 2 marked GOOD, STEPs 3 to 5 and the restart.
scene repair fat.img 'key s' 'key Enter' 'key Enter' 'key 1' 'key s' 'key Enter' 'key Esc' 'key Enter' \
  'key 2' 'key r' 'shot step2-listing.png' 'key g' 'shot msg11-verdict.png' 'key Enter' 'key Esc' \
  'key Enter' 'key 3' 'key Enter' 'key 4' 'key Enter' 'key 5' 'shot msg20-step5-done.png' 'key Enter' \
  'key e' 'shot msg19-restart.png' 'key Enter'

# ---- The end-to-end checks, each through a stand-in for the program that
# keeps a copy of every trace it writes.

stand_in="$scratch/tov"
cat >"$stand_in" <<EOF
#!/bin/bash
trace=
prev=
for a in "\$@"; do
  [ "\$prev" = --trace ] && trace=\$a
  case \$a in --trace=*) trace=\${a#--trace=} ;; esac
  prev=\$a
done
"$TOV" "\$@"
status=\$?
if [ -n "\$trace" ] && [ -f "\$trace" ]; then
  n=\$((\$(cat "\$TOV_BASELINE_KEEP/.runs" 2>/dev/null || echo 0) + 1))
  echo \$n >"\$TOV_BASELINE_KEEP/.runs"
  cp "\$trace" "\$TOV_BASELINE_KEEP/\$(printf %02d \$n)-\$(basename "\$trace")"
fi
exit \$status
EOF
chmod +x "$stand_in"

e2e_fail=0
for script in "$SOURCE"/tests/e2e/*.sh; do
  name=$(basename "$script" .sh)
  keep="$scratch/e2e/$name"
  mkdir -p "$keep/shots" "$OUT/e2e/$name"
  TOV_BASELINE_KEEP="$keep" TOV_KEEP_SHOTS="$keep/shots" \
    bash "$script" "$stand_in" "$BUILD" "$SOURCE" >"$keep/log" 2>&1 </dev/null
  status=$?
  echo "$status" >"$OUT/e2e/$name/status"
  [ "$status" = 0 ] || { echo "capture-baseline: e2e $name exit $status" >&2; cat "$keep/log" >&2; e2e_fail=1; }
  for t in "$keep"/[0-9]*; do
    [ -e "$t" ] && clean_trace "$t" "$OUT/e2e/$name/$(basename "$t")"
  done
  for shot in "$keep"/shots/*.png; do
    [ -e "$shot" ] && cp "$shot" "$OUT/e2e/$name/"
  done
done

shots=$(ls "$OUT/shots" | wc -l)
traces=$(find "$OUT/e2e" -type f ! -name status ! -name '*.png' | wc -l)
echo "capture-baseline: $shots shots, $traces e2e traces in $OUT"
[ $scene_fail = 0 ] && [ $e2e_fail = 0 ]
