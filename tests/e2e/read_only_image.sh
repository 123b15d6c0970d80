#!/bin/bash
# An image the user may read but not write is opened read-only with a
# one-line notice instead of refused: the report works, and a whole repair
# runs with every write failing as with --read-only; the image is unchanged.
# Run as root, the program runs as nobody so that the permission holds.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/read_only_image.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 777 "$work"
source "$3/tests/e2e/lib.bash"
as_user=()
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || { echo "SKIP: root without setpriv"; exit 0; }
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

"$MAKE_DISK" --geometry 320/16/63 --partition fat16-dos5:300c --damage fat1-zeroed "$work/disk.img" >/dev/null
chmod 444 "$work/disk.img"
before=$(sha256sum <"$work/disk.img")
notice="^tov: --disk $work/disk.img: cannot be opened for writing \\(the file has no write permission\\); opened read-only, as with --read-only"

"${as_user[@]}" timeout 60 "$TOV" --report --data "$BUILD/data" --disk "$work/disk.img" </dev/null \
  >"$work/report.out" 2>"$work/report.err"
status=$?
expect report "the report runs: status 1" status_is 1
expect report "no notice for the report, which opens read-only anyway" [ ! -s "$work/report.err" ]

printf '%s\n' 'key s' 'key Enter' 'key Enter' 'key 1' 'key s' 'key Enter' 'key Esc' 'key Enter' \
  'key 2' 'key r' 'key g' 'key Enter' 'key Esc' 'key Enter' 'key 3' 'key Enter' 'key 4' 'key Enter' \
  'key 5' 'key Enter' 'key Enter' 'key Esc' 'key y' >"$work/repair.script"
"${as_user[@]}" timeout 120 "$TOV" --display headless --data "$BUILD/data" --floppy "$work" \
  --script "$work/repair.script" --trace "$work/repair.trace" --disk "$work/disk.img" </dev/null \
  >"$work/repair.out" 2>"$work/repair.err"
status=$?
expect repair "exit 1: a repair written or a damaged drive left" status_is 1
expect repair "one notice naming the image" [ "$(grep -cE "$notice" "$work/repair.err")" = 1 ]
expect repair "the FAT write fails as on a read-only disk" trace_has repair '^write 0x80 .* fail$'
expect repair "no write succeeds" trace_lacks repair '^write .* ok$'
expect repair "message 21 says the FAT was not written" trace_has repair '^msg 21 wait - The FAT has NOT been written'
expect repair "the image is unchanged" [ "$(sha256sum <"$work/disk.img")" = "$before" ]
[ "$fail" = 0 ] && echo "PASS: an image that cannot be written is opened read-only"
exit "$fail"
