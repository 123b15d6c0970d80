#!/bin/bash
# The README's table of exit statuses, through the real executable: one
# case per situation the table names, each with its status, and for the
# runs that cannot go on one line on standard error naming the cause. Every
# status of the table has a case here.
set -u
TOV=$1
BUILD=$2
SOURCE=$3
work=$(cd "$(mktemp -d "$BUILD/exit_statuses.XXXXXX")" && pwd)
trap 'rm -rf "$work"' EXIT
MAKE_DISK="$BUILD/tools/make-test-disk"
fail=0
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

"$MAKE_DISK" --geometry 320/16/63 --partition fat16-dos5:300c "$work/healthy.img" >/dev/null
"$MAKE_DISK" --geometry 320/16/63 --partition fat16-dos5:300c --damage chain-short "$work/damaged.img" >/dev/null
mkdir -p "$work/empty"
printf 'key Esc\nkey y\n' >"$work/quit.script"
printf 'key s\nkey Enter\n' >"$work/short.script"
# The wizard's own outcomes: START finds nothing (9, then it closes); a
# damaged drive left after START; a full repair ended with END; a drive
# that could not be examined (65, 66).
printf 'key s\nkey Enter\nkey Enter\n' >"$work/nothing.script"
printf 'key s\nkey Enter\nkey Enter\nkey Esc\nkey y\n' >"$work/left.script"
printf '%s\n' 'key s' 'key Enter' 'key Enter' 'key 1' 'key s' 'key Enter' 'key Esc' 'key Enter' \
  'key 2' 'key f' 'key Enter' 'key g' 'key Enter' 'key Esc' 'key Enter' 'key 3' 'key Enter' 'key 4' 'key Enter' \
  'key 5' 'key Enter' 'key e' 'key Enter' >"$work/repair.script"
printf 'key s\nkey Enter\nkey Enter\nkey Enter\n' >"$work/unexamined.script"
cp "$work/damaged.img" "$work/repaired.img"
mkdir -p "$work/floppy"
# The same repair stopped by a signal inside STEP 5 (the scripted test of
# the signals at a prompt is stop_signals.sh).
for sig in int term; do cp "$work/damaged.img" "$work/$sig.img"; mkdir -p "$work/floppy-$sig"; done
# A FAT16 partition of 4.9 GB with an empty boot sector: no cluster size fits its rebuild.
truncate -s 5G "$work/huge.img"
printf 'label: dos\nstart=63, size=9638937, type=6\n' | sfdisk -q "$work/huge.img"
printf 'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n' >"$work/huge.script"
# Drives tov lists but never examines, though a FAT volume lies there: a
# FAT16 volume behind a GPT, and a FAT12 volume (examined only).
truncate -s 100M "$work/gpt.img"
printf 'label: gpt\nstart=2048, size=100000, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n' | sfdisk -q "$work/gpt.img"
mkfs.fat -F 16 --offset 2048 "$work/gpt.img" 50000 >/dev/null 2>&1
truncate -s 16M "$work/fat12.img"
echo "start=2048, type=1" | sfdisk -q "$work/fat12.img"
mkfs.fat -F 12 --offset 2048 "$work/fat12.img" 7000 >/dev/null 2>&1

H="--display headless --data $BUILD/data"
# status | case | stderr must match (grep -E, empty: anything) | environment | arguments
while IFS='|' read -r want name cause environment args; do
  [ -z "$want" ] && continue
  (cd "$work" && eval "timeout 60 env $environment \"$TOV\" $args" </dev/null >"$work/$name.out" 2>"$work/$name.err")
  status=$?
  [ "$status" = "$want" ] || { echo "FAIL [$name]: status $status, the README says $want"; cat "$work/$name.err"; fail=1; }
  if [ -n "$cause" ]; then
    grep -qE -- "$cause" "$work/$name.err" || { echo "FAIL [$name]: standard error lacks '$cause':"; cat "$work/$name.err"; fail=1; }
    [ "$want" = 2 ] && [ "$(grep -c '^tov: ' "$work/$name.err")" != 1 ] &&
      { echo "FAIL [$name]: not one line naming the cause:"; cat "$work/$name.err"; fail=1; }
  fi
done <<TABLE
0|quit|||$H --script quit.script --disk healthy.img
0|wizard-nothing-to-repair|||$H --script nothing.script --disk healthy.img
1|wizard-damage-left|^tov: nothing was written; drive C: still needs repair$||$H --script left.script --disk damaged.img
1|wizard-repaired|^tov: STEP 5 wrote to drive C:, and the rescue file /.*/floppy/QUILLET.NRM can undo it||$H --script repair.script --floppy floppy --disk repaired.img
2|wizard-unexamined|^tov: 1 FAT drive\\(s\\) could not be examined||$H --script unexamined.script --disk healthy.img --xms-kb 250
0|report-healthy|||--report --data $BUILD/data --disk healthy.img
1|report-damaged|||--report --data $BUILD/data --disk damaged.img
1|json-damaged|||--json --data $BUILD/data --disk damaged.img
2|bad-option|^tov: --scale 9: expected a number from 1 to 8||$H --scale 9
2|no-image|^tov: --disk missing.img: cannot open||$H --disk missing.img
2|usage|||$H --disk healthy.img MB 8
2|windows|^tov: cannot start: Windows is running||$H --pretend windows --disk healthy.img
2|xms-driver|^tov: cannot start: an extended-memory driver is loaded||$H --pretend xms-driver --disk healthy.img
2|no-display|^tov: no display can be opened|-u DISPLAY -u WAYLAND_DISPLAY|--data $BUILD/data --disk healthy.img
2|data-files|^tov: cannot start: LoadMessageBase: Could not open BRAMBLE.DAT.; data folder (.*/)?empty \\(--data DIR names another\\)||--display headless --data empty --script quit.script
2|low-memory|^tov: cannot start: not enough conventional memory||$H --low-kb 0
2|report-data-files|^tov: cannot start: LoadMessageBase: Could not open BRAMBLE.DAT.||--report --data empty --disk healthy.img
2|report-windows|^tov: cannot start: Windows is running||--report --data $BUILD/data --pretend windows --disk healthy.img
2|report-no-disk|^tov: report: there is no hard disk to examine||--report --data $BUILD/data
2|report-unexamined|^tov: report: not every drive could be examined||--report --data $BUILD/data --disk healthy.img --xms-kb 250
2|report-gpt|^tov: report: not every drive could be examined||--report --data $BUILD/data --disk gpt.img
2|report-fat12|^tov: report: not every drive could be examined||--report --data $BUILD/data --disk fat12.img
2|undo-no-disk|^tov: --undo missing.nrm: no disk was given||--undo missing.nrm
130|signal-int|^tov: stopped by SIGINT: STEP 5 finished its writes first||$H --script repair.script --floppy floppy-int --disk int.img --raise-after-writes 1:INT
143|signal-term|^tov: stopped by SIGTERM: STEP 5 finished its writes first||$H --script repair.script --floppy floppy-term --disk term.img --raise-after-writes 1:TERM
3|script-ran-out|^tov: the event script has run out||$H --script short.script --disk healthy.img
4|boot-rebuild|||$H --script huge.script --disk huge.img --read-only
4|report-boot-rebuild|^tov: The boot sector of this drive cannot be rebuilt||--report --data $BUILD/data --disk huge.img
TABLE

# The usage is on standard error, standard output stays empty.
[ -s "$work/usage.out" ] && { echo "FAIL [usage]: output on standard output"; fail=1; }
grep -q '^tov mb <size>$' "$work/usage.err" || { echo "FAIL [usage]: no usage on standard error"; fail=1; }
# A report that cannot start leaves standard output empty: it holds the report alone.
for name in report-data-files report-windows; do
  [ -s "$work/$name.out" ] && { echo "FAIL [$name]: standard output holds:"; cat "$work/$name.out"; fail=1; }
done
# A locked image: a second run on the same image while the first waits.
mkfifo "$work/hold"
timeout 60 "$TOV" --display headless --data "$BUILD/data" --script "$work/hold" --disk "$work/healthy.img" \
  </dev/null >/dev/null 2>&1 &
holder=$!
exec 3>"$work/hold"
for ((i = 0; i < 100; i++)); do
  timeout 60 "$TOV" --report --data "$BUILD/data" --disk "$work/healthy.img" </dev/null >/dev/null 2>"$work/locked.err"
  status=$?
  [ "$status" = 2 ] && break
  sleep 0.05
done
[ "$status" = 2 ] && grep -q "locked by another program" "$work/locked.err" ||
  { echo "FAIL [locked]: status $status"; cat "$work/locked.err"; fail=1; }
echo "key Esc" >&3; echo "key y" >&3; exec 3>&-
wait "$holder"

# Every status of the README's table has a case above.
table=$(sed -n '/^### Exit statuses/,/^## /p' "$SOURCE/README.md" | grep -oE '^\| [0-9][0-9, ]* ' | tr -dc '0-9,\n' |
  tr ',' '\n' | sort -nu | tr '\n' ,)
[ "$table" = "0,1,2,3,4,130,143," ] || { echo "FAIL: the README's table lists the statuses $table"; fail=1; }
# The manual page's EXIT STATUS lists the same statuses.
manual=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH ENVIRONMENT/p' "$SOURCE/man/tov.1" | grep -E '^\.BR? [0-9]' |
  tr -dc '0-9 \n' | tr ' ' '\n' | grep . | sort -nu | tr '\n' ,)
[ "$manual" = "0,1,2,3,4,130,143," ] || { echo "FAIL: the manual's EXIT STATUS lists $manual"; fail=1; }
[ "$fail" = 0 ] && echo "PASS: the exit statuses of the README hold"
exit "$fail"
