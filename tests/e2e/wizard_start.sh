#!/bin/bash
# The wizard through the real executable on built disk images: START's
# drive discovery and lettering, the strict step order, the quit question,
# clicks on the buttons, and no disk write before STEP 3.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/wizard_start.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"

# A healthy single FAT16 disk: one drive C:, nothing to repair, so START
# shows message 9 and the program quits by itself (message 0 answered yes).
"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M:standard "$work/one.img" >/dev/null
run_tov healthy $'key s\nkey Enter\nkey Enter' --disk "$work/one.img"
expect healthy "exit 0" status_is 0
expect healthy "one drive C: of type 16, clean partition table" \
  trace_has healthy '^drive C 16 0x00000000 0x20000000 '
expect healthy "only one drive" [ "$(grep -c '^drive ' "$work/healthy.trace")" = 1 ]
expect healthy "messages 5, 9 then 0 answered yes, START failed" \
  [ "$(trace_lines healthy '^(msg [0-9]+ (ask|wait|keep)|step)' | tr '\n' ,)" = "msg 5 wait,msg 9 wait,step 0 -1,msg 0 ask," ]
expect healthy "quit question answered yes" trace_has healthy '^msg 0 ask yes '
expect healthy "no disk write" trace_lacks healthy '^write '

# Two disks, each with a primary and one logical drive: C: and D: are the
# primaries in BIOS order, E: and F: the logical drives.
"$MAKE_DISK" --geometry 1000/16/63 --partition fat16-dos5:150M --partition fat32:300M "$work/a.img" >/dev/null
"$MAKE_DISK" --geometry 700/16/63 --partition fat16-win95a:150M --partition fat16-dos5:150M "$work/b.img" >/dev/null
run_tov letters $'key s\nkey Enter\nkey Enter' --disk "$work/a.img" --disk "$work/b.img"
expect letters "C: D: E: F: with the types of disk 1, disk 2, disk 1, disk 2" \
  [ "$(grep '^drive ' "$work/letters.trace" | cut -d' ' -f2-3 | tr '\n' ,)" = "C 16,D 32,E 48,F 16," ]

# An extended chain that points back to itself ends at the repeated sector:
# no phantom drive, and the looping link is to be cut (0x00400000, pending).
"$MAKE_DISK" --geometry 700/16/63 --partition fat16-dos5:150M --partition fat16-dos5:150M \
  --damage self-referencing-extended-chain "$work/loop.img" >/dev/null
run_tov loop $'key s\nkey Enter\nkey Enter\nkey Enter' --disk "$work/loop.img"
expect loop "C: and D: only, the loop named at D:" \
  [ "$(grep '^drive ' "$work/loop.trace" | cut -d' ' -f2,4 | tr '\n' ,)" = "C 0x00000000,D 0x80405000," ]

# An unreadable partition sector: status 1 for its drive, no rebuild, the
# chain ends there (the extended partition sector of the logical drive); the
# drive is listed but left alone (0x8000), as it has no table to go by, and
# the volume one track on, which no entry reaches now, is named (0x01000000).
"$MAKE_DISK" --geometry 700/16/63 --partition fat16-dos5:150M --partition fat16-dos5:150M \
  --manifest "$work/bad.txt" "$work/bad.img" >/dev/null
logical_start=$(grep '^volume D:' "$work/bad.txt" | sed 's/.*start=\([0-9]*\).*/\1/')
ebr=$((logical_start - 63))
run_tov unreadable $'key s\nkey Enter\nkey Enter\nkey Enter' --disk "$work/bad.img" --bad-sector "0:$ebr:r"
expect unreadable "two drives, the second with status 1" \
  [ "$(grep '^drive ' "$work/unreadable.trace" | cut -d' ' -f2,4 | tr '\n' ,)" = "C 0x00000000,D 0x01008001," ]

# Step order: '3' and 'e' right after start-up show message 1 and change
# nothing; upper-case S does nothing; Esc and the right button ask message
# 0, and "no" goes on.
run_tov order $'key 3\nkey Enter\nkey e\nkey Enter\nkey S\nkey Esc\nkey n\nrclick 320 240\nkey n\nkey Esc\nkey y' \
  --disk "$work/one.img"
expect order "exit 0" status_is 0
expect order "1, 1, 0 no, 0 no, 0 yes in that order" \
  [ "$(trace_lines order '^(msg [0-9]+ (ask|wait|keep)|step)' | tr '\n' ,)" = "msg 1 wait,step 3 0,msg 1 wait,step 6 0,msg 0 ask,msg 0 ask,msg 0 ask," ]
expect order "wizardStep still 0" trace_has order '^step 6 0 0$'
expect order "the answers no, no, yes" \
  [ "$(grep '^msg 0 ask ' "$work/order.trace" | cut -d' ' -f4 | tr '\n' ,)" = "no,no,yes," ]
expect order "nothing examined" trace_lacks order '^drive '

# Clicks: (102, 400) lies between START and STEP 1 and hits nothing;
# (100, 400) is START's last column.
run_tov clicks $'click 102 400\nclick 100 400\nkey Enter\nshot start-pressed.png\nkey Enter\nkey Enter' \
  --disk "$work/one.img"
expect clicks "START ran once, from the click at x 100" \
  [ "$(grep -c '^step 0 ' "$work/clicks.trace")" = 1 ]
expect clicks "shot written" [ -s "$work/shots/start-pressed.png" ]

# A drive with a damaged boot sector: START rebuilds it in memory and
# completes, message 20 names C; STEP 1 saves the rescue file; STEP 2 stays
# open without the GOOD verdict; no disk write happens before STEP 3.
"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:150M --damage boot-field:C:7 \
  --allow-unhealthy "$work/boot.img" >/dev/null
run_tov completed $'key s\nkey Enter\nshot start-done.png\nkey Enter\nkey 1\nshot rescue.png\nkey s\nkey Enter\nkey Esc\nkey Enter\nkey 2\nkey Esc\nkey y' \
  --disk "$work/boot.img"
expect completed "boot area rebuilt and pending, the media finding kept" \
  trace_has completed '^drive C 16 0x00000000 0x80000080 '
expect completed "message 20 names START and C" trace_has completed '^msg 20 wait .*START.*C'
expect completed "wizardStep 1 after START" trace_has completed '^step 0 0 1$'
expect completed "the rescue file saved at STEP 1" trace_has completed '^rescue save ok$'
expect completed "STEP 1 completed" trace_has completed '^step 1 0 2$'
expect completed "rescue file on the floppy" [ -s "$work/QUILLET.NRM" ]
expect completed "STEP 2 not completed" trace_has completed '^step 2 0 2$'
expect completed "no write before STEP 3" trace_lacks completed '^write '
if [ -n "${TOV_KEEP_SHOTS:-}" ]; then cp "$work"/shots/*.png "$TOV_KEEP_SHOTS"/ 2>/dev/null; fi

exit $fail
