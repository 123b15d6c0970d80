#!/bin/bash
# The program's own command line through the real executable: the usage text
# and exit status 0 for rejected arguments; --help and --version.
set -u
TOV=$1
fail=0
usage=$'tov mb <size>\nmb <size>:\tMegabytes for Diagnostic Partition\nEnd of parameters'

check_usage() {
  local out status
  out=$(timeout 60 "$TOV" --display headless "$@" </dev/null 2>/dev/null)
  status=$?
  if [ "$status" != 0 ] || [ "$out" != "$usage" ]; then
    echo "FAIL: tov $*: status $status, output:"; echo "$out"; fail=1
  fi
}

check_usage mb
check_usage -mb 8
check_usage MB 8
check_usage mb 8 x
check_usage mb 8 mb

out=$(timeout 60 "$TOV" --help </dev/null 2>&1); status=$?
[ "$status" = 0 ] || { echo "FAIL: --help status $status"; fail=1; }
for want in "--disk IMAGE[:C/H/S]" "--read-only" "--display sdl|headless" "--bad-sector" "$usage"; do
  [[ "$out" == *"$want"* ]] || { echo "FAIL: --help lacks: $want"; fail=1; }
done

out=$(timeout 60 "$TOV" --version </dev/null 2>&1); status=$?
[[ "$status" = 0 && "$out" =~ ^tov\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "FAIL: --version: $status '$out'"; fail=1; }

exit $fail
