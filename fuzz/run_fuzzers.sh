#!/bin/bash
# Runs every fuzz harness for SECONDS each over its seeds and its growing
# corpus; a crash, a sanitizer report or an input slower than the time limit
# is left in BUILD/fuzz-findings/ and fails the run.
#   run_fuzzers.sh BUILD SECONDS [HARNESS...]
set -u
BUILD=$1
SECONDS_EACH=$2
shift 2
HARNESSES=${*:-discovery boot_area fat_analysis step2_rebuild data_files}
SEEDS="$BUILD/fuzz-seeds"
CORPUS="$BUILD/fuzz-corpus"
FINDINGS="$BUILD/fuzz-findings"
mkdir -p "$FINDINGS"
bash "$(dirname "$0")/make_seeds.sh" "$BUILD" "$SEEDS" || { echo "fuzz: the seeds could not be made"; exit 1; }

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
failed=0
FIXED="$(dirname "$0")/findings"  # inputs that once found a fault, replayed every run
for h in $HARNESSES; do
  mkdir -p "$CORPUS/$h"
  fixed=""
  [ -d "$FIXED/$h" ] && fixed="$FIXED/$h"
  echo "fuzz: $h for ${SECONDS_EACH}s"
  "$BUILD/fuzz/fuzz_$h" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=100000 \
    -print_final_stats=1 -artifact_prefix="$FINDINGS/$h-" "$CORPUS/$h" "$SEEDS/$h" $fixed >"$BUILD/fuzz-$h.log" 2>&1
  status=$?
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$BUILD/fuzz-$h.log" | sed "s/^/fuzz: $h /"
  if [ "$status" != 0 ]; then
    echo "fuzz: $h FOUND A FAULT (status $status); see $BUILD/fuzz-$h.log and $FINDINGS/"
    grep -E 'ERROR|SUMMARY|runtime error|tov-fuzz' "$BUILD/fuzz-$h.log" | head -5
    failed=1
  fi
done
exit $failed
