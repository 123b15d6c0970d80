#!/bin/bash
# What the tree no longer reaches, given back on FAT16, one damage at a
# time (see chains_given_back.bash).
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/chains_given_back_fat16.XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -n "${KEEP_WORK:-}" ] && trap - EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/sfdisk_disks.bash"
source "$(dirname "$0")/chains_given_back.bash"
given_back_cases=("crossc" "crossfree" "size" "lost" "crosslink" "short" "loop" "hidden" "dotdot" "nodot" "dirsize" "deldir" "dupname" "strayslot")
[ -n "${GIVEN_BACK_CASES:-}" ] && read -r -a given_back_cases <<<"$GIVEN_BACK_CASES"
given_back_matrix 16
exit $fail
