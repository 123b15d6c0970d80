#!/bin/bash
# The program's own command line through the real executable: the usage text
# on standard error and exit status 2 for rejected arguments, nothing on
# standard output; --help and --version.
set -u
TOV=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
usage=$'tov mb <size>\nmb <size>:\tMegabytes for Diagnostic Partition\nEnd of parameters'

check_usage() {
  local status
  timeout 60 "$TOV" --display headless "$@" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" != 2 ] || [ "$(cat "$work/err")" != "$usage" ] || [ -s "$work/out" ]; then
    echo "FAIL: tov $*: status $status, standard error:"; cat "$work/err"
    echo "standard output:"; cat "$work/out"; fail=1
  fi
}

check_usage mb
check_usage -mb 8
check_usage MB 8
check_usage mb 8 x
check_usage mb 8 mb

out=$(timeout 60 "$TOV" --help </dev/null 2>&1); status=$?
[ "$status" = 0 ] || { echo "FAIL: --help status $status"; fail=1; }
for want in "--disk IMAGE[:C/H/S]" "--read-only" "--display sdl|headless" "--bad-sector" "--report" "--json" \
            "--pretend windows|xms-driver" "$usage"; do
  [[ "$out" == *"$want"* ]] || { echo "FAIL: --help lacks: $want"; fail=1; }
done

out=$(timeout 60 "$TOV" --version </dev/null 2>&1); status=$?
[[ "$status" = 0 && "$out" =~ ^tov\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "FAIL: --version: $status '$out'"; fail=1; }

exit $fail
