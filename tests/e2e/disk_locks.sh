#!/bin/bash
# An image that a paused emulator holds open is refused before the program
# starts: status 2, one line naming the image, not a byte of it changed.
# While tov holds an image, the emulator cannot open it either.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/disk_locks.XXXXXX")
qemu_pid=
cleanup() {
  [ -n "$qemu_pid" ] && kill "$qemu_pid" 2>/dev/null && wait "$qemu_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/lib.bash"
QEMU=$(command -v qemu-system-i386 || command -v qemu-system-x86_64) || { echo "no qemu: skipped"; exit 0; }

"$MAKE_DISK" --geometry 320/16/63 --partition fat16-dos5:150M:standard --damage fat1-zeroed \
  --allow-unhealthy "$work/disk.img" >/dev/null
cp "$work/disk.img" "$work/before.img"
inode=$(stat -c %i "$work/disk.img")

# The emulator, paused, holding the image as its hard disk.
"$QEMU" -S -display none -monitor none -serial none -parallel none -nodefaults \
  -drive file="$work/disk.img",format=raw,if=ide >"$work/qemu.log" 2>&1 &
qemu_pid=$!
held=0
for _ in $(seq 1 300); do
  grep -q ":$inode " /proc/locks && { held=1; break; }
  kill -0 "$qemu_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$held" = 1 ]; then
  script=$'key s\nkey Enter\nkey Enter\nkey 1\nkey Esc\nkey 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter\nkey Esc\nkey y'
  run_tov held "$script" --disk "$work/disk.img"
  expect held "status 2" status_is 2
  expect held "one line naming the image" [ "$(wc -l <"$work/held.err")" = 1 ]
  expect held "the line names the image" grep -q "disk.img.*lock" "$work/held.err"
  expect held "no trace: the program never started" [ ! -s "$work/held.trace" ]
  expect held "the image unchanged" cmp -s "$work/disk.img" "$work/before.img"
else
  echo "FAIL: the emulator did not come up holding the image:"; cat "$work/qemu.log"; fail=1
fi
kill "$qemu_pid" 2>/dev/null; wait "$qemu_pid" 2>/dev/null; qemu_pid=

# tov holding the image (waiting at a question of its script's pipe): the
# emulator is refused.
mkfifo "$work/script.fifo"
timeout 60 "$TOV" --display headless --data "$BUILD/data" --script "$work/script.fifo" \
  --disk "$work/disk.img" </dev/null >/dev/null 2>&1 &
tov_pid=$!
exec 3>"$work/script.fifo"
locked=0
for _ in $(seq 1 300); do grep -q ":$inode " /proc/locks && { locked=1; break; }; sleep 0.1; done
[ "$locked" = 1 ] || { echo "FAIL: tov did not come up holding the image"; fail=1; }
timeout 20 "$QEMU" -S -display none -monitor none -serial none -parallel none -nodefaults \
  -drive file="$work/disk.img",format=raw,if=ide >"$work/qemu2.log" 2>&1 &
q2=$!
sleep 0.1
for _ in $(seq 1 300); do kill -0 "$q2" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$q2" 2>/dev/null; then
  echo "FAIL: the emulator opened an image tov holds"; kill "$q2"; fail=1
fi
wait "$q2" 2>/dev/null
grep -qi "lock" "$work/qemu2.log" || { echo "FAIL: the emulator did not say the image is locked:"; cat "$work/qemu2.log"; fail=1; }
printf 'key Esc\nkey y\n' >&3
exec 3>&-
wait "$tov_pid"
exit $fail
