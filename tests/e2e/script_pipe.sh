#!/bin/bash
# Scripts that react: a driver writes each command only after the trace
# shows the box it answers (the open line), through a FIFO and through
# standard input. A program that read its script to the end before starting
# would wait for ever here; every wait of the driver is bounded.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/script_pipe.XXXXXX")
trap 'kill "$tov_pid" 2>/dev/null; rm -rf "$work"' EXIT
source "$3/tests/e2e/lib.bash"
tov_pid=

"$MAKE_DISK" --geometry 320/16/63 --partition fat16-dos5:300c --damage chain-short "$work/d.img" >/dev/null

# drive NAME: answers START's boxes, then quits, one command per open box
# (START's last box is 86: the cut chain leaves clusters nothing reaches).
drive() {
  local name=$1
  echo "key s"
  wait_for "$name" '^msg 5 open - ' && echo "key Enter"
  wait_for "$name" '^msg (20|86) open - START is done' && echo "key Enter"
  wait_for "$name" '^step 0 0 1$' && echo "key Esc"
  wait_for "$name" '^msg 0 open - ' && echo "key y"
}

# Through a FIFO named with --script.
mkfifo "$work/fifo"
cp "$work/d.img" "$work/fifo.img"
timeout 60 "$TOV" --display headless --data "$BUILD/data" --script "$work/fifo" --trace "$work/fifo.trace" \
  --disk "$work/fifo.img" </dev/null >/dev/null 2>"$work/fifo.err" &
tov_pid=$!
drive fifo >"$work/fifo"
wait "$tov_pid"; status=$?
expect fifo "exit 1 after the answers (a damaged drive left)" status_is 1
expect fifo "each box answered after it opened" trace_has fifo '^msg 0 ask yes '
expect fifo "an open line comes before its close" \
  [ "$(grep -E '^msg (20|86) (open|wait)' "$work/fifo.trace" | cut -d' ' -f3 | tr '\n' ,)" = "open,wait," ]

# Through standard input (--script -).
cp "$work/d.img" "$work/stdin.img"
coproc TOVRUN { timeout 60 "$TOV" --display headless --data "$BUILD/data" --script - --trace "$work/stdin.trace" \
  --disk "$work/stdin.img" >/dev/null 2>"$work/stdin.err"; }
tov_pid=$TOVRUN_PID
drive stdin >&"${TOVRUN[1]}"
eval "exec ${TOVRUN[1]}>&-"
wait "$tov_pid"; status=$?
expect stdin "exit 1 after the answers (a damaged drive left)" status_is 1
expect stdin "the quit question answered yes" trace_has stdin '^msg 0 ask yes '

# The type chooser is a window that takes input: its open line tells the
# driver that it waits, and its pick line what it gave. A partition of type
# 06h over an empty volume gives type detection nothing to go on.
truncate -s 100M "$work/chooser.img"
printf 'label: dos\nstart=63, size=150000, type=6\n' | sfdisk -q "$work/chooser.img"
# answer NAME: presses START, then answers every box and the chooser as its
# line appears (only whole lines of the trace are read), until the program ends.
answer() {
  local seen=0 i line lines
  echo "key s"
  for ((i = 0; i < 1200; i++)); do
    mapfile -t lines < <(head -n "$(wc -l <"$work/$1.trace")" "$work/$1.trace" 2>/dev/null)
    while ((seen < ${#lines[@]})); do
      line=${lines[seen]}; seen=$((seen + 1))
      case $line in
        "chooser open") echo "key Down"; echo "key Enter" ;;
        "msg 0 open "*) echo "key y" ;;
        "msg "*" open "*) echo "key Enter" ;;
        "step 0 0 1") echo "key Esc" ;;
        "exit "*) return 0 ;;
      esac
    done
    sleep 0.05
  done
  echo "FAIL [$1]: the run did not end"; fail=1
}
mkfifo "$work/chooser.fifo"
: >"$work/chooser.trace"
timeout 60 "$TOV" --display headless --data "$BUILD/data" --script "$work/chooser.fifo" \
  --trace "$work/chooser.trace" --disk "$work/chooser.img" --read-only </dev/null >/dev/null 2>"$work/chooser.err" &
tov_pid=$!
answer chooser >"$work/chooser.fifo"
wait "$tov_pid"; status=$?
expect chooser "exit 1 after the answers (a damaged drive left)" status_is 1
expect chooser "the chooser's lines: open, then the type the keys picked" \
  [ "$(grep -E '^chooser ' "$work/chooser.trace" | tr '\n' ,)" = "chooser open,chooser pick 48," ]
expect chooser "its pick comes before the drive's line" \
  [ "$(grep -nE '^chooser pick' "$work/chooser.trace" | cut -d: -f1)" -lt "$(grep -nE '^drive C' "$work/chooser.trace" | cut -d: -f1)" ]

# A bad line arriving on the pipe ends the run with status 2 and says where.
printf 'key s\nkey Enter\nfly away\n' | timeout 60 "$TOV" --display headless --data "$BUILD/data" --script - \
  --trace "$work/bad.trace" --disk "$work/d.img" --read-only >/dev/null 2>"$work/bad.err"
status=$?
expect bad "exit 2" status_is 2
expect bad "the line is named" grep -q "^tov: --script -: line 3: unknown command 'fly'" "$work/bad.err"
[ "$fail" = 0 ] && echo "PASS: scripts on pipes are read as the program asks"
exit "$fail"
