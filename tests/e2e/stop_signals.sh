#!/bin/bash
# SIGINT and SIGTERM: at a prompt the program ends at once (130, 143) with
# one line saying that nothing was written in this step, and the image is
# as it was; during STEP 5 the step finishes its writes first, the image is
# the one a full repair gives, and the line names what was written and the
# rescue file that can undo it; --undo, stopped the same way, undoes
# everything first.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/stop_signals.XXXXXX")
tov_pid=
trap '[ -n "$tov_pid" ] && kill -9 "$tov_pid" 2>/dev/null; rm -rf "$work"' EXIT
source "$3/tests/e2e/lib.bash"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$MAKE_DISK" --geometry 320/16/63 --partition fat16-dos5:300c --damage chain-short "$work/d.img" >/dev/null

# A signal at a prompt: START's first box is up, the program waits on its
# FIFO. The program is started without `timeout`, which would hand it a
# signal of its own choice; its end is waited for at most 30 s.
for sig in INT TERM; do
  name=prompt-$sig
  cp --sparse=always "$work/d.img" "$work/$name.img"
  mkfifo "$work/$name.fifo"
  "$TOV" --display headless --data "$BUILD/data" --floppy "$work" --script "$work/$name.fifo" \
    --trace "$work/$name.trace" --disk "$work/$name.img" </dev/null >/dev/null 2>"$work/$name.err" &
  tov_pid=$!
  exec 3>"$work/$name.fifo"
  echo "key s" >&3
  if wait_for "$name" '^msg 5 open - '; then
    kill -s "$sig" "$tov_pid"
    for ((i = 0; i < 600 && $(kill -0 "$tov_pid" 2>/dev/null && echo 1 || echo 0); i++)); do sleep 0.05; done
  fi
  kill -9 "$tov_pid" 2>/dev/null
  wait "$tov_pid"; status=$?
  exec 3>&-
  tov_pid=
  want=$([ $sig = INT ] && echo 130 || echo 143)
  expect "$name" "status $want" status_is "$want"
  expect "$name" "one line: stopped, nothing written in this step" \
    [ "$(cat "$work/$name.err")" = "tov: stopped by SIG$sig: nothing was written in this step" ]
  expect "$name" "the image as it was" cmp -s "$work/$name.img" "$work/d.img"
  expect "$name" "no write" trace_lacks "$name" '^write '
  expect "$name" "the trace ends with the status" [ "$(tail -n 1 "$work/$name.trace")" = "exit $want" ]
done

# The full repair with a rescue file, once without a signal and once with
# one that comes after the first write of STEP 5.
repair=$'key s\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey f\nkey Enter\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter\nkey e\nkey Enter'
cp --sparse=always "$work/d.img" "$work/full.img"
run_tov full "$repair" --disk "$work/full.img"
expect full "the full repair ends with 1" status_is 1
writes=$(grep -c '^write .* ok$' "$work/full.trace")
expect full "STEP 5 writes more than once" [ "$writes" -gt 1 ]
for sig in INT TERM; do
  name=step5-$sig
  cp --sparse=always "$work/d.img" "$work/$name.img"
  rm -f "$work/QUILLET.NRM"
  run_tov "$name" "$repair" --disk "$work/$name.img" --raise-after-writes 1:$sig
  want=$([ $sig = INT ] && echo 130 || echo 143)
  expect "$name" "status $want" status_is "$want"
  expect "$name" "every write of STEP 5 was made" [ "$(grep -c '^write .* ok$' "$work/$name.trace")" = "$writes" ]
  expect "$name" "the image equals the full repair's" cmp -s "$work/$name.img" "$work/full.img"
  expect "$name" "the line names STEP 5 and the rescue file" grep -qE \
    "^tov: stopped by SIG$sig: STEP 5 finished its writes first; STEP 5 wrote to drive C:, and the rescue file /.*/QUILLET.NRM can undo it" \
    "$work/$name.err"
  expect "$name" "the completion box never came" trace_lacks "$name" '^msg 58 '
done
# --undo is one run of writes: a signal after its first write waits for the
# last, and the disk is back as it was found.
cp --sparse=always "$work/step5-TERM.img" "$work/undo.img"
timeout 60 "$TOV" --undo "$work/QUILLET.NRM" --disk "$work/undo.img" --raise-after-writes 1:INT \
  </dev/null >/dev/null 2>"$work/undo.err"
status=$?
expect undo "status 130" status_is 130
expect undo "the line says the undo finished" grep -qx 'tov: stopped by SIGINT: the undo finished its writes first' \
  "$work/undo.err"
expect undo "the disk as it was found" cmp -s "$work/undo.img" "$work/d.img"
[ "$fail" = 0 ] && echo "PASS: the stop signals"
exit "$fail"
