#!/usr/bin/env bash
# The real window under a virtual X server: it opens at scale 2, shows the
# headless frame pixel for pixel, and keys and clicks sent with xdotool
# arrive as BIOS codes and 640 x 480 positions (Ctrl+C as Esc); SIGINT ends
# the program with its window open at once. Skips only when Xvfb or
# xdotool is not installed. Every wait is bounded; the server is stopped by
# its own process id.
set -u
TOV=$1
BUILD=$2
PROBE="$BUILD/tov-window-probe"

if ! command -v Xvfb >/dev/null 2>&1 || ! command -v xdotool >/dev/null 2>&1; then
  echo "SKIP: Xvfb or xdotool is not installed"
  exit 0
fi
[ -x "$PROBE" ] || { echo "FAIL: $PROBE was not built"; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
probe_pid=""
cleanup() {
  [ -n "$probe_pid" ] && kill "$probe_pid" 2>/dev/null
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail=0

# The server picks a free display number itself and writes it once it
# listens, so servers started side by side never race for one.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
disp=""
for _ in $(seq 1 200); do
  read -r disp <"$work/display" 2>/dev/null
  [ -n "$disp" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$disp" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$disp"
unset WAYLAND_DISPLAY
up=0
for _ in $(seq 1 100); do
  if xdotool getdisplaygeometry >/dev/null 2>&1; then up=1; break; fi
  sleep 0.1
done
[ "$up" = 1 ] || { echo "FAIL: Xvfb on :$disp does not answer"; cat "$work/xvfb.log"; exit 1; }

# The frame as the headless display has it.
timeout 30 "$PROBE" --display headless --shot "$work/headless.png" >"$work/headless.out" 2>&1 \
  || { echo "FAIL: headless probe"; cat "$work/headless.out"; exit 1; }

# The window: compared with that frame, then echoing what it receives. The
# system's display libraries keep a few allocations to the end of the
# process, which the leak checker of a sanitized build would count.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout 60 "$PROBE" --display sdl --scale 2 --compare "$work/headless.png" --events 12 \
  >"$work/window.out" 2>"$work/window.err" &
probe_pid=$!
ready=0
for _ in $(seq 1 200); do
  if grep -q '^ready' "$work/window.out" 2>/dev/null; then ready=1; break; fi
  kill -0 "$probe_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$ready" != 1 ]; then
  echo "FAIL: the window probe did not get ready"; cat "$work/window.out" "$work/window.err"; exit 1
fi
grep -q '^window 1280x960 shows the frame$' "$work/window.out" \
  || { echo "FAIL: the window does not show the headless frame at scale 2"; cat "$work/window.out"; fail=1; }

wid=$(xdotool search --name '^tov$' 2>/dev/null | head -1)
[ -n "$wid" ] || { echo "FAIL: no window named tov"; exit 1; }
geometry=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "1280x960" ] || { echo "FAIL: window geometry is '$geometry', not 1280x960"; fail=1; }

send() { xdotool "$@"; sleep 0.15; }
send mousemove --window "$wid" 200 100
send click 1
send mousemove --window "$wid" 1279 959
send click 3
send mousemove --window "$wid" 640 480
send key s
send key shift+y
send key 5
send key Return
send key F1
send key Up
send key BackSpace
# Ctrl+C is Esc, which ends the probe's echo.
send key ctrl+c
wait "$probe_pid"
status=$?
probe_pid=""
[ "$status" = 0 ] || { echo "FAIL: the window probe ended with status $status"; cat "$work/window.err"; fail=1; }

expected="button 1 at 100 50
button 2 at 639 479
key 0x1F73
key 0x1559
key 0x0635
key 0x1C0D
key 0x3B00
key 0x4800
key 0x0E08
key 0x011B"
got=$(grep -E '^(key|button)' "$work/window.out")
if [ "$got" != "$expected" ]; then
  echo "FAIL: the window's events were"; echo "$got"; echo "--- expected"; echo "$expected"; fail=1
fi

# SIGINT to the program with its window open ends it at once, as in a
# terminal: the window's library does not turn it into a close of the window.
"$BUILD/tools/make-test-disk" --geometry 320/16/63 --partition fat16-dos5:300c "$work/disk.img" >/dev/null
mkfifo "$work/answers"
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$TOV" --display sdl --data "$BUILD/data" \
  --floppy "$work" --script "$work/answers" --trace "$work/run.trace" --disk "$work/disk.img" \
  </dev/null >/dev/null 2>"$work/run.err" &
tov_pid=$!
exec 4>"$work/answers"
echo "key s" >&4
for _ in $(seq 1 300); do grep -q '^msg 5 open' "$work/run.trace" 2>/dev/null && break; sleep 0.1; done
kill -INT "$tov_pid"
for _ in $(seq 1 300); do kill -0 "$tov_pid" 2>/dev/null || break; sleep 0.1; done
kill -9 "$tov_pid" 2>/dev/null
wait "$tov_pid"; status=$?
exec 4>&-
[ "$status" = 130 ] && grep -qx 'tov: stopped by SIGINT: nothing was written in this step' "$work/run.err" ||
  { echo "FAIL: SIGINT with the window open: status $status"; cat "$work/run.err"; fail=1; }

[ "$fail" = 0 ] && echo "PASS: window at scale 2 shows the frame; keys and clicks arrive as BIOS codes and screen positions"
exit "$fail"
