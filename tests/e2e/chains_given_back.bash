# STEP 2 gives back what the tree no longer reaches, on volumes no one here
# made: an sfdisk table, a mkfs.fat volume of its own defaults (FAT16 0x0E,
# FAT32 0x0C), files written by mtools (long and code-page names, today's
# dates, a folder of 600 files), then damage made by hand (fat_damage.py):
# a file cross-linked into another with its own clusters left lost (or
# freed: the other gets its own copy of what they share), a size
# past the chain, a lost chain of no entry, a cross-link, a cut chain, a
# loop, a folder's further clusters lost; each alone and two at once.
# fsck.fat -n calls each damage real, and so does START (report exit 1,
# nothing written). Through the real program, START to
# STEP 5: fsck.fat -n finds the volume clean, every file's bytes are on it
# (at its own path or in FOUND.000), at least as many files at their own
# paths as fsck.fat -a leaves on the same damage, a second START finds
# nothing to repair, and --undo gives back the damaged image byte for byte.
# Sourced by chains_given_back_fat16.sh and chains_given_back_fat32.sh
# (needs lib.bash, sfdisk_disks.bash and TOV, BUILD, work).
export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null LANG=C.UTF-8 LC_ALL=C.UTF-8
DAMAGE=$(dirname "${BASH_SOURCE[0]}")/fat_damage.py

# The keys of a whole repair with the rescue file saved; surplus Enters
# land where no box waits for them.
given_back_pass=$'key s\nkey Enter\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey z\nkey z\nkey z\nkey g\nkey Enter\nkey Esc\nkey Enter\nkey Enter
key 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter
key Esc\nkey y'

# The source tree, written once.
given_back_sources() {
  local src=$work/src i
  mkdir -p "$src/DOCS/Old letters" "$src/MANY"
  printf 'a letter kept two folders down\r\n' >"$src/DOCS/Old letters/Lettre à Zoé.txt"
  head -c 3000 /dev/urandom >"$src/DOCS/A.TXT"
  head -c 9001 /dev/urandom >"$src/DOCS/B.TXT"
  head -c 5000 /dev/urandom >"$src/C.TXT"
  head -c 20000 /dev/urandom >"$src/Long name report.txt"
  head -c 30000 /dev/urandom >"$src/Été à la plage.dat"
  head -c 700 /dev/urandom >"$src/ÉTÉ.TXT"
  for i in $(seq -w 1 600); do printf 'file %s of the folder of many\r\n' "$i" >"$src/MANY/File number $i.txt"; done
}

# own_and_kept PART: "N M": files of the source tree at their own path with
# their bytes, and files whose bytes are on the volume at all (the start of
# a file at their path, in FOUND.nnn, or where a lost folder part went).
own_and_kept() {
  rm -rf "$work/out"; mkdir -p "$work/out"
  mcopy -s -n -i "$1" ::/ "$work/out" 2>/dev/null
  python3 - "$work/src" "$work/out" <<'PY'
import os, sys
src, out = sys.argv[1], sys.argv[2]
found = [open(os.path.join(d, f), "rb").read() for d, _, fs in os.walk(out) for f in fs]
own = kept = 0
for d, _, fs in os.walk(src):
    for f in fs:
        data = open(os.path.join(d, f), "rb").read()
        there = os.path.join(out, os.path.relpath(os.path.join(d, f), src))
        own += os.path.isfile(there) and open(there, "rb").read() == data
        kept += any(x.startswith(data) for x in found)
print(own, kept)
PY
}

given_back_case() {
  local bits=$1 name=$2; shift 2
  local image=$work/$name.img
  cp --sparse=always "$work/base$bits.img" "$image"
  local said gone real=1
  said=$(python3 "$DAMAGE" "$image" "$start" "$@") || { echo "FAIL [$name]: the damage"; fail=1; return; }
  gone=$(echo "$said" | awk '/^gone/ {n += $2} END {print n + 0}')
  # A long name readers drop is no damage to fsck.fat -n; mtools shows it.
  if echo "$said" | grep -q '^long-name-lost$'; then
    real=0
    expect "$name" "mtools no longer knows the long name" \
      bash -c "! mtype -i '$image@@$((start * 512))' '::/Long name report.txt' >/dev/null 2>&1"
  fi
  cp --sparse=always "$image" "$work/$name-damaged.img"
  timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$image" </dev/null >"$work/$name-before.txt" 2>&1
  status=$?
  expect "$name" "START calls the damage a repair (report exit 1)" status_is 1
  expect "$name" "the report wrote nothing" cmp -s "$image" "$work/$name-damaged.img"
  dd if="$image" of="$work/part.img" bs=512 skip="$start" count="$size" conv=sparse status=none
  fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1
  expect "$name" "fsck.fat -n calls the damage real" [ $? = $real ]
  fsck.fat -a "$work/part.img" >/dev/null 2>&1
  local theirs mine kept total
  read -r theirs _ < <(own_and_kept "$work/part.img")
  total=$(find "$work/src" -type f | wc -l)

  rm -f "$work/QUILLET.NRM"
  run_tov "$name" "$given_back_pass" --disk "$image"
  expect "$name" "START to STEP 5" trace_has "$name" '^step 5 0 6$'
  # STEP 2's one box before GOOD: a cross-link with nothing that fits is a
  # copy, a size past the chain a file cut to what it holds, and nothing
  # else is either.
  local copies=0 cuts=0
  [[ " $* " == *" crossfree "* ]] && copies=1
  [[ " $* " == *" size "* ]] && cuts=1
  if [ $((copies + cuts)) -gt 0 ]; then
    expect "$name" "STEP 2's box: $copies files with their own copy, $cuts cut" \
      trace_has "$name" "^msg 94 wait - .*the bytes they had: $copies\\.  .*space: $cuts\\.  "
  else
    expect "$name" "STEP 2's box: no copy, none cut" \
      trace_lacks "$name" "^msg 94 wait - .*(the bytes they had: [1-9]|space: [1-9])"
  fi
  expect "$name" "nothing written before STEP 3" \
    [ "$(awk '/^write /{print prev; exit} /^step /{prev=$2}' "$work/$name.trace")" -ge 2 ]
  dd if="$image" of="$work/part.img" bs=512 skip="$start" count="$size" conv=sparse status=none
  fsck.fat -n "$work/part.img" >"$work/fsck.txt" 2>&1
  expect "$name" "fsck.fat -n finds the repaired volume clean" [ $? = 0 ]
  [ $? = 0 ] || cat "$work/fsck.txt"
  read -r mine kept < <(own_and_kept "$work/part.img")
  echo "[$name] files at their own paths: $mine of $total (fsck.fat -a: $theirs); bytes kept: $kept"
  expect "$name" "every file's bytes the damage left are on the volume" [ "$kept" = $((total - gone)) ]
  expect "$name" "no fewer files at their own paths than fsck.fat -a leaves" [ "$mine" -ge "$theirs" ]

  timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$image" </dev/null >"$work/$name-again.txt" 2>&1
  status=$?
  expect "$name" "a second START finds nothing to repair" status_is 0
  [ "$status" = 0 ] || cat "$work/$name-again.txt"

  timeout 120 "$TOV" --undo "$work/QUILLET.NRM" --disk "$image" </dev/null >"$work/$name-undo.out" 2>&1
  status=$?
  expect "$name" "--undo exits 0" status_is 0
  expect "$name" "--undo gives back the damaged image byte for byte" cmp -s "$image" "$work/$name-damaged.img"
  rm -f "$image" "$work/$name-damaged.img" "$work/part.img"
}

# given_back_matrix BITS: every case on a fresh copy of one volume.
given_back_matrix() {
  local bits=$1 base=$work/base$1.img
  given_back_sources
  one_volume_disk "$base" "$bits" GIVEN "$([ "$bits" = 16 ] && echo e || echo c)" || { echo "FAIL [fat$bits]: mkfs.fat"; fail=1; return; }
  mcopy -s -i "$base@@$((start * 512))" "$work/src"/* ::/ || { echo "FAIL [fat$bits]: mtools"; fail=1; return; }
  local row
  for row in "${given_back_cases[@]}"; do
    # shellcheck disable=SC2086  # the damage kinds are words
    given_back_case "$bits" fat$bits-${row// /+} $row
  done
}
