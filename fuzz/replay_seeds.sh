#!/bin/bash
# Makes the fuzz harnesses' seeds afresh (make_seeds.sh) in a folder of its
# own and replays each harness's seeds once through fuzz-replay; fails,
# naming the harness, when any input fails.
#   replay_seeds.sh BUILD [HARNESS...]
set -u
BUILD=$1
shift
HARNESSES=${*:-discovery boot_area fat_analysis step2_rebuild data_files}
seeds=$(mktemp -d "${TMPDIR:-/tmp}/tov-replay-seeds.XXXXXX") || exit 1
trap 'rm -rf "$seeds"' EXIT
bash "$(dirname "$0")/make_seeds.sh" "$BUILD" "$seeds" || { echo "replay-seeds: the seeds could not be made"; exit 1; }
failed=0
for h in $HARNESSES; do
  "$BUILD/fuzz/fuzz-replay" "$h" "$seeds/$h" || { echo "replay-seeds: $h failed on its seeds"; failed=1; }
done
exit $failed
