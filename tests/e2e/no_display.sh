#!/usr/bin/env bash
# Without any display and without --display headless the program finds no
# VGA: one line on standard error names the cause and --display headless,
# standard output stays empty, exit 2. SDL's silent offscreen driver does
# not count.
set -u
TOV=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# Starting the system's display libraries leaves a few allocations that a
# sanitized build's leak checker would count against the program.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

check() {
  local what=$1; shift
  env -u DISPLAY -u WAYLAND_DISPLAY "$@" timeout 30 "$TOV" </dev/null >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" = 2 ] || { echo "FAIL [$what]: exit status $status, not 2"; fail=1; }
  [ -s "$work/out" ] && { echo "FAIL [$what]: standard output holds:"; cat "$work/out"; fail=1; }
  # (The system's display libraries may add lines of their own.)
  [ "$(grep -c '^tov: ' "$work/err")" = 1 ] && grep -q '^tov: no display can be opened (.*); use --display headless' "$work/err" \
    || { echo "FAIL [$what]: not one line naming the cause and --display headless"; cat "$work/err"; fail=1; }
}

check "no display"
check "offscreen driver asked for" SDL_VIDEODRIVER=offscreen
check "dummy driver asked for" SDL_VIDEODRIVER=dummy
check "unreachable X display" DISPLAY=:9999
check "unreachable X display, offscreen driver" DISPLAY=:9999 SDL_VIDEODRIVER=offscreen

[ "$fail" = 0 ] && echo "PASS: no display gives one line with the cause and the hint"
exit "$fail"
