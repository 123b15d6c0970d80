#!/bin/bash
# Drive A: is a folder of this host: a saved rescue file is named by its
# full path on standard error, and a floppy folder that cannot take the
# file is said at start-up, before any step runs. Run as root, the program
# runs as nobody so that a folder's permissions hold.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/floppy_folder.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
source "$3/tests/e2e/lib.bash"
as_user=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || { echo "SKIP: root without setpriv"; exit 0; }
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

"$MAKE_DISK" --geometry 320/16/63 --partition fat16-dos5:300c --damage chain-short "$work/disk.img" >/dev/null
chmod 666 "$work/disk.img"
mkdir -m 777 "$work/floppy"
mkdir -m 555 "$work/locked"
printf '%s\n' 'key s' 'key Enter' 'key Enter' 'key 1' 'key s' 'key Enter' 'key Esc' 'key Enter' 'key Esc' 'key y' \
  >"$work/save.script"
chmod 644 "$work/save.script"

# A save: one line with the file's full path.
(cd "$work" && "${as_user[@]}" timeout 60 "$TOV" --display headless --data "$BUILD/data" --floppy floppy \
  --script save.script --disk disk.img </dev/null >/dev/null 2>"$work/save.err")
expect save "the rescue file is there" [ -s "$work/floppy/QUILLET.NRM" ]
expect save "its full path on standard error" grep -qx "tov: rescue file written: $work/floppy/QUILLET.NRM" "$work/save.err"
expect save "no warning about the folder" bash -c "! grep -q 'floppy folder' '$work/save.err'"

# A folder nobody may write: said at start-up, and the save then fails.
(cd "$work" && "${as_user[@]}" timeout 60 "$TOV" --display headless --data "$BUILD/data" --floppy locked \
  --script save.script --disk disk.img </dev/null >/dev/null 2>"$work/locked.err")
expect locked "the warning names the folder and --floppy" grep -q \
  "^tov: the floppy folder $work/locked (drive A:, where STEP 1 saves the rescue file) is not writable; --floppy DIR" \
  "$work/locked.err"
expect locked "no rescue file" [ ! -e "$work/locked/QUILLET.NRM" ]
# The report saves nothing and says nothing of the folder.
"${as_user[@]}" timeout 60 "$TOV" --report --data "$BUILD/data" --floppy "$work/locked" --disk "$work/disk.img" \
  </dev/null >/dev/null 2>"$work/report.err"
expect report "no warning for the report" [ ! -s "$work/report.err" ]
[ "$fail" = 0 ] && echo "PASS: the floppy folder is named and checked"
exit "$fail"
