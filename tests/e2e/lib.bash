# Shared helpers of the scripted wizard runs (sourced, not a test itself).
# Needs TOV, BUILD and work set by the caller.
MAKE_DISK="$BUILD/tools/make-test-disk"
fail=0

# run_tov NAME SCRIPT-TEXT ARGS...: runs the wizard headless with the script
# and a trace; leaves $work/NAME.trace, NAME.out, NAME.err and $status.
run_tov() {
  local name=$1 script=$2; shift 2
  printf '%s\n' "$script" >"$work/$name.script"
  mkdir -p "$work/shots"
  timeout 120 "$TOV" --display headless --data "$BUILD/data" --floppy "$work" \
    --shots "$work/shots" --script "$work/$name.script" --trace "$work/$name.trace" "$@" \
    </dev/null >"$work/$name.out" 2>"$work/$name.err"
  status=$?
}

# expect NAME DESCRIPTION CONDITION...: records a failure when the command fails.
expect() {
  local name=$1 what=$2; shift 2
  if ! "$@"; then
    echo "FAIL [$name]: $what"
    echo "--- trace:"; cat "$work/$name.trace" 2>/dev/null
    echo "--- stderr:"; cat "$work/$name.err" 2>/dev/null
    fail=1
  fi
}

# wait_for NAME PATTERN: until the trace of a run driven through a pipe has a
# line matching PATTERN (at most 30 s).
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    grep -qE "$2" "$work/$1.trace" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "FAIL [$1]: the trace never showed '$2'"; fail=1
  return 1
}

trace_has() { grep -qE "$2" "$work/$1.trace"; }
trace_lacks() { ! grep -qE "$2" "$work/$1.trace"; }
# The trace's lines matching a pattern, in order, one per line.
trace_lines() { grep -E "$2" "$work/$1.trace" | cut -d' ' -f1-3; }
status_is() { [ "$status" = "$1" ]; }

# writes_only_traced NAME BEFORE AFTER HEADS SECTORS [ok]: every sector of
# image AFTER that differs from BEFORE lies in a `write` line of NAME's trace
# for drive 0x80 (with "ok", only in one that succeeded), mapped to LBAs with
# the disk's heads and sectors per track; the images keep their size. Names
# the first sectors that changed without a write line.
writes_only_traced() {
  local name=$1 before=$2 after=$3 heads=$4 sectors=$5 only=${6:-any}
  if [ "$(stat -c %s "$before")" != "$(stat -c %s "$after")" ]; then
    echo "the image changed its size"; return 1
  fi
  cmp -l "$before" "$after" | awk -v H="$heads" -v S="$sectors" -v only="$only" '
    FNR == NR {
      if ($1 == "write" && $2 == "0x80" && (only != "ok" || $7 == "ok")) {
        lba = ($3 * H + $4) * S + $5 - 1
        for (i = 0; i < $6; i++) written[lba + i] = 1
      }
      next
    }
    {
      sector = int(($1 - 1) / 512)
      if (!(sector in written) && !(sector in told)) {
        told[sector] = 1
        if (++n <= 10) print "sector " sector " changed without a write line"
      }
    }
    END { exit n > 0 }' "$work/$name.trace" -
}

# drive_clean NAME LETTER: the drive's line in the trace gives none of its
# three words the verdict damaged (bit 30) or repair pending (bit 31).
drive_clean() {
  local line w
  line=$(grep -E "^drive $2 " "$work/$1.trace" | tail -n 1)
  [ -n "$line" ] || return 1
  for w in $(echo "$line" | cut -d' ' -f4-6); do (( (w & 0xC0000000) == 0 )) || return 1; done
}

# The keys of a whole repair: START, STEP 1 to 5 (surplus Enter keys are
# ignored), then leave.
full_pass=$'key s\nkey Enter\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'

# sound NAME IMAGE FILES: the volume from sector $START of IMAGE, judged by
# fsck.fat -n (clean) and mtools (every file of FILES reads back as it was
# written, and nothing else).
sound() {
  dd if="$2" of="$work/part.img" bs=512 skip=$START status=none conv=sparse
  fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1 || { echo "FAIL [$1]: fsck.fat -n"; cat "$work/fsck.txt"; fail=1; }
  rm -rf "$work/out"; mkdir -p "$work/out"
  if ! mcopy -s -n -i "$work/part.img" ::/ "$work/out" 2>"$work/mcopy.txt" || ! diff -r "$3" "$work/out" >/dev/null; then
    echo "FAIL [$1]: files differ after the repair"; cat "$work/mcopy.txt"; diff -rq "$3" "$work/out"; fail=1
  fi
  rm -f "$work/part.img"
}

# plan_before NAME DISK-OPTIONS...: what the report plans for the disk before
# a repair (its JSON, kept as $work/NAME.plan.json); the report writes nothing.
plan_before() {
  local name=$1; shift
  timeout 120 "$TOV" --json --data "$BUILD/data" --floppy "$work" "$@" </dev/null >"$work/$name.plan.json" 2>/dev/null
}

# plan_matches_trace NAME HEADS SECTORS [LAST]: the sectors the report
# planned for the selected drive, step by step up to step LAST (5), are the
# sectors the run of NAME wrote, step by step (a write line belongs to the
# step after the last step line); of the FAT copies, only those the disk did
# not already hold as planned are written, so a planned FAT sector may be
# missing from the trace, never one of another run.
plan_matches_trace() {
  python3 - "$work/$1.plan.json" "$work/$1.trace" "$2" "$3" "${4:-5}" <<'PY'
import json, sys
plan, trace, heads, per_track, last = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
planned, fat = set(), set()
for d in json.load(open(plan))["drives"]:
    if d["selected"]:
        for w in (w for w in d["writes"] if w["step"] <= last):
            run = {(d["disk"], w["step"], w["sector"] + i) for i in range(w["count"])}
            planned |= run
            if w["what"].startswith("FAT copies"):
                fat |= run
written, step = set(), 0
for line in open(trace):
    f = line.split()
    if f and f[0] == "step":
        step = int(f[1]) + 1
    elif f and f[0] == "write" and f[-1] == "ok":
        lba = (int(f[2]) * heads + int(f[3])) * per_track + int(f[4]) - 1
        written |= {(int(f[1], 16), step, lba + i) for i in range(int(f[5]))}
if not written <= planned or not planned - written <= fat:
    show = lambda s: sorted(s)[:8]
    print("planned, not written:", show(planned - written), len(planned - written))
    print("written, not planned:", show(written - planned), len(written - planned))
    sys.exit(1)
PY
}
