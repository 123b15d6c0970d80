# The write-fault matrix (sourced by write_faults_fat16.sh and _fat32.sh):
# a disk whose partition table, boot sector and first FAT copy are damaged
# is repaired once cleanly for reference; then for each of STEP 3, 4 and 5
# and every k up to the step's number of writes (50 evenly spread when there
# are more), --write-budget makes the k-th write of the step fail. Each case
# checks the message shown, that the step stays open, that no sector changed
# outside the step's own areas and the writes that succeeded, that --undo with
# the rescue file saved at STEP 1 gives back the damaged disk byte for byte,
# and that a fresh full repair then leaves a volume fsck.fat -n finds clean
# with every file as the reference repair left it.
# Needs TOV, BUILD, work and lib.bash; call write_fault_matrix KIND:SIZE C/H/S.

SAMPLES=50

S0=$'key s\nkey Enter\nkey n\nkey y\nkey Enter'
S1=$'key 1\nkey s\nkey Enter\nkey Esc\nkey Enter'
S2=$'key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter'
STEP_KEYS=("$S0" "$S1" "$S2" $'key 3\nkey Enter' $'key 4\nkey Enter' $'key 5\nkey Enter')
# Extra Enters land on the main screen (ignored) when no box waits for them.
FULL_SCRIPT="$S0"$'\n'"$S1"$'\n'"$S2"$'\nkey 3\nkey Enter\nkey 4\nkey Enter\nkey 5\nkey Enter\nkey Enter\nkey Esc\nkey y'

export MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null

# The volume of the image's first partition entry, as its own file.
volume_of() {
  local img=$1 out=$2 rel total
  rel=$(od -An -j454 -N4 -tu4 "$img" | tr -d ' ')
  total=$(od -An -j458 -N4 -tu4 "$img" | tr -d ' ')
  dd if="$img" of="$out" bs=512 skip="$rel" count="$total" status=none
}

# The whole file tree of a volume, copied out into a folder.
tree_of() {
  rm -rf "$2"; mkdir -p "$2"
  mcopy -s -n -i "$1" ::/ "$2/" 2>/dev/null
}

# The number of write lines of trace NAME before step K's own line.
writes_before_step() {
  awk -v k="$2" '$1 == "step" && $2 == k { print n + 0; exit } $1 == "write" { n++ }' "$work/$1.trace"
}

# fsck_clean NAME VOLUME: fsck.fat -n finds nothing wrong.
fsck_clean() {
  fsck.fat -n "$2" >"$work/$1.fsck" 2>&1 || { cat "$work/$1.fsck"; return 1; }
}

# Checks the repaired image: sound volume, every file as the reference's.
volume_sound() {
  local name=$1 img=$2
  volume_of "$img" "$work/$name.vol"
  fsck_clean "$name" "$work/$name.vol" || return 1
  tree_of "$work/$name.vol" "$work/$name.tree"
  diff -r "$work/reference.tree" "$work/$name.tree" >"$work/$name.diff" || { head -5 "$work/$name.diff"; return 1; }
}

# --undo with the rescue file saved at STEP 1 gives back the damaged disk.
undo_restores() {
  local name=$1
  timeout 60 "$TOV" --undo "$work/$name.floppy/QUILLET.NRM" --disk "$work/$name.img" \
    --trace "$work/$name.undo.trace" </dev/null >"$work/$name.undo.out" 2>"$work/$name.undo.err" ||
    { cat "$work/$name.undo.err"; return 1; }
  cmp -s "$work/$name.img" "$work/damaged.img" || { echo "the undo left the image unlike the damaged one"; return 1; }
}

# write_fault_case STEP K BUDGET: one case of the matrix.
write_fault_case() {
  local step=$1 k=$2 budget=$3 name="s$1k$2" script="" i
  CASES+=" $step"
  for ((i = 0; i < step; i++)); do script+="${STEP_KEYS[$i]}"$'\n'; done
  script+="key $step"$'\nkey Enter\nkey Enter\nkey Esc\nkey y'
  cp "$work/damaged.img" "$work/$name.img"
  mkdir -p "$work/$name.floppy"
  run_tov "$name" "$script" --disk "$work/$name.img" --floppy "$work/$name.floppy" --write-budget "$budget"
  expect "$name" "exit 1: a repair written or a damaged drive left" status_is 1
  expect "$name" "write $k of STEP $step failed" \
    [ "$(awk -v k="$step" '$1 == "step" && $2 == k - 1 { on = 1; next } on && $1 == "write" { n++; if ($7 == "fail") { print n; exit } }' "$work/$name.trace")" = "$k" ]
  if [ "$step" = 5 ]; then
    # The FAT, or on FAT32 the FSInfo sector written after it.
    expect "$name" "message 21 or 18 shown" \
      trace_has "$name" '^msg (21 wait - The FAT has NOT been written|18 wait - Writing the FSINFO SECTOR )'
  else
    expect "$name" "message 18 shown" trace_has "$name" '^msg 18 wait - Writing the (PARTITION SECTOR|DOS BOOT SECTOR) '
  fi
  expect "$name" "STEP $step stays open" trace_has "$name" "^step $step 0 $step\$"
  expect "$name" "only sectors of writes that succeeded changed" \
    writes_only_traced "$name" "$work/damaged.img" "$work/$name.img" "$HEADS" "$SECTORS" ok
  expect "$name" "only sectors the repair writes changed" \
    writes_only_traced reference "$work/damaged.img" "$work/$name.img" "$HEADS" "$SECTORS"
  expect "$name" "the rescue file undoes the writes" undo_restores "$name"

  # A fresh full repair of the disk the undo gave back.
  mkdir -p "$work/$name.floppy2"
  run_tov "$name.again" "$FULL_SCRIPT" --disk "$work/$name.img" --floppy "$work/$name.floppy2"
  expect "$name.again" "exit 1: a repair written or a damaged drive left" status_is 1
  expect "$name.again" "every write succeeded" trace_lacks "$name.again" '^write .* fail$'
  expect "$name.again" "a sound volume with every file" volume_sound "$name" "$work/$name.img"
  rm -rf "$work/$name".*  "$work/$name.img"
}

write_fault_matrix() {
  local partition=$1 chs=$2
  HEADS=$(echo "$chs" | cut -d/ -f2)
  SECTORS=$(echo "$chs" | cut -d/ -f3)
  "$MAKE_DISK" --geometry "$chs" --partition "$partition" --damage zero-partition-table \
    --damage boot-field:C:7 --damage fat1-zeroed --allow-unhealthy \
    "$work/damaged.img" >/dev/null || { echo "FAIL: the disk could not be made"; fail=1; return; }

  # The volume as the builder made it before the damage, and the reference:
  # a clean repair of the damaged disk, checked against it by mtools.
  "$MAKE_DISK" --geometry "$chs" --partition "$partition" "$work/healthy.img" >/dev/null
  volume_of "$work/healthy.img" "$work/healthy.vol"
  tree_of "$work/healthy.vol" "$work/healthy.tree"
  rm -f "$work/healthy.img" "$work/healthy.vol"
  cp "$work/damaged.img" "$work/reference.img"
  mkdir -p "$work/reference.floppy"
  run_tov reference "$FULL_SCRIPT" --disk "$work/reference.img" --floppy "$work/reference.floppy"
  expect reference "all six steps completed" \
    [ "$(grep '^step ' "$work/reference.trace" | tr '\n' ,)" = "step 0 0 1,step 1 0 2,step 2 0 3,step 3 0 4,step 4 0 5,step 5 0 6," ]
  volume_of "$work/reference.img" "$work/reference.vol"
  expect reference "fsck.fat finds the reference repair sound" fsck_clean reference "$work/reference.vol"
  tree_of "$work/reference.vol" "$work/reference.tree"
  expect reference "every file of the builder's healthy volume in the reference repair" \
    diff -r "$work/healthy.tree" "$work/reference.tree"
  [ "$fail" = 0 ] || return

  local step count before k i
  CASES=""
  for step in 3 4 5; do
    before=$(writes_before_step reference $((step - 1)))
    count=$(( $(writes_before_step reference "$step") - before ))
    expect reference "STEP $step writes" [ "$count" -gt 0 ]
    if [ "$count" -le "$SAMPLES" ]; then
      for ((k = 1; k <= count; k++)); do write_fault_case "$step" "$k" $((before + k - 1)); done
    else
      for ((i = 0; i < SAMPLES; i++)); do
        k=$((1 + (i * (count - 1) + (SAMPLES - 1) / 2) / (SAMPLES - 1)))
        write_fault_case "$step" "$k" $((before + k - 1))
      done
    fi
  done
  for step in 3 4 5; do
    echo "STEP $step: $(tr ' ' '\n' <<<"$CASES" | grep -c "^$step\$") write faults"
  done
}
