#!/bin/bash
# Start-up through the real executable: the refusals in their text-mode
# lines with exit status 2, the program's own arguments behind machine
# options, and the trace's exit line.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/cli_startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail=0
usage_head="tov mb <size>"

# No display reachable and no --display headless: no VGA, said in one line
# on standard error alone.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$TOV" </dev/null 2>"$work/err"); status=$?
if [ "$status" != 2 ] || [ -n "$out" ]; then
  echo "FAIL: no display: status $status, output '$out'"; fail=1
fi
grep -q -- "--display headless" "$work/err" || { echo "FAIL: stderr does not suggest --display headless"; fail=1; }

# Conventional memory too small for the first start-up buffer.
out=$(timeout 60 "$TOV" --display headless --low-kb 0 </dev/null 2>/dev/null); status=$?
if [ "$status" != 2 ] || [[ "$out" != *"1024"* ]] || [[ "$out" != *"Could not initialize application" ]]; then
  echo "FAIL: --low-kb 0: status $status, output '$out'"; fail=1
fi

# Memory enough for the start-up buffers but not for the data files: the
# cause named on standard error is memory, with the option that gives more,
# never the data files.
printf 'key Enter\nkey Enter\nkey Enter\n' >"$work/keys.script"
for row in "--low-kb 50|conventional memory.*--low-kb" "--low-kb 80|conventional memory.*--low-kb" \
           "--xms-kb 64|extended memory.*--xms-kb"; do
  IFS='|' read -r option cause <<<"$row"
  # shellcheck disable=SC2086  # the option and its value are two words
  timeout 60 "$TOV" --display headless --data "$BUILD/data" --script "$work/keys.script" $option \
    </dev/null >/dev/null 2>"$work/mem.err"; status=$?
  if [ "$status" != 2 ] || ! grep -q "^tov: cannot start: not enough $cause" "$work/mem.err" ||
     grep -q "data files could not be loaded" "$work/mem.err"; then
    echo "FAIL: $option: status $status, stderr '$(cat "$work/mem.err")'"; fail=1
  fi
done

# The program's arguments pass the machine options: mbfoo 12 is accepted
# (no usage text), and the trace ends with the exit status.
head -c 1048576 /dev/zero >"$work/d.img"
: >"$work/empty.script"
out=$(timeout 120 "$TOV" --display headless --script "$work/empty.script" --disk "$work/d.img" \
      --trace "$work/trace.txt" mbfoo 12 </dev/null 2>/dev/null); status=$?
[[ "$out" == *"$usage_head"* ]] && { echo "FAIL: mbfoo 12 was rejected"; fail=1; }
last=$(tail -n 1 "$work/trace.txt" 2>/dev/null)
[ "$last" = "exit $status" ] || { echo "FAIL: trace ends with '$last', status $status"; fail=1; }

# Usage path with a trace: the exit line is written there too.
timeout 60 "$TOV" --display headless --trace "$work/t2.txt" mb </dev/null >/dev/null 2>&1; status=$?
[ "$status" = 2 ] && [ "$(cat "$work/t2.txt")" = "exit 2" ] || { echo "FAIL: usage trace '$(cat "$work/t2.txt")'"; fail=1; }

exit $fail
