#!/bin/bash
# The program's own command line through the real executable: the usage text
# on standard error and exit status 2 for rejected arguments, nothing on
# standard output; --help and --version.
set -u
TOV=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
usage=$'tov mb <size>\nmb <size>:\tMegabytes for Diagnostic Partition\nEnd of parameters
A disk or disk image is given as: tov --disk IMAGE [mb <size>]
Every option and mode (--report, --json, --undo): tov --help'

# check_usage FIRST-LINE ARGS...: status 2, the line that says what was
# wrong, then the usage; nothing on standard output.
check_usage() {
  local status first=$1; shift
  (cd "$work" && timeout 60 "$TOV" --display headless "$@" </dev/null >"$work/out" 2>"$work/err")
  status=$?
  if [ "$status" != 2 ] || [ "$(cat "$work/err")" != "$first"$'\n'"$usage" ] || [ -s "$work/out" ]; then
    echo "FAIL: tov $*: status $status, standard error:"; cat "$work/err"
    echo "standard output:"; cat "$work/out"; fail=1
  fi
}

check_usage "tov: mb: the size in megabytes is missing" mb
check_usage "tov: -mb: not an argument of the program" -mb 8
check_usage "tov: MB: not an argument of the program" MB 8
check_usage "tov: x: not an argument of the program" mb 8 x
check_usage "tov: mb: the size in megabytes is missing" mb 8 mb
# As a user of fsck.fat and sfdisk first types it: the image without --disk.
: >"$work/d.img"
check_usage "tov: d.img: not an argument of the program; to examine this image, give --disk d.img" d.img
check_usage "tov: -n: not an argument of the program" -n d.img
check_usage "tov: d.img: not an argument of the program; to examine this image, give --disk d.img" --report d.img

for help in --help -h; do
  out=$(timeout 60 "$TOV" $help </dev/null 2>&1); status=$?
  [ "$status" = 0 ] || { echo "FAIL: $help status $status"; fail=1; }
  [[ "$out" == "Usage: tov "* ]] || { echo "FAIL: $help does not open with a Usage: line"; fail=1; }
done
for want in "tov --report [--json] --disk IMAGE" "tov --undo RESCUEFILE --disk IMAGE"; do
  [[ "$out" == *"$want"* ]] || { echo "FAIL: --help lacks: $want"; fail=1; }
done
for want in "--disk IMAGE[:C/H/S]" "--read-only" "--display sdl|headless" "--bad-sector" "--report" "--json" \
            "--pretend windows|xms-driver" "$usage"; do
  [[ "$out" == *"$want"* ]] || { echo "FAIL: --help lacks: $want"; fail=1; }
done

for version in --version -V; do
  out=$(timeout 60 "$TOV" $version </dev/null 2>&1); status=$?
  [[ "$status" = 0 && "$out" =~ ^tov\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "FAIL: $version: $status '$out'"; fail=1; }
done

exit $fail
