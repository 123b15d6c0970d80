#!/bin/bash
# What the tree no longer reaches, given back on FAT16 and FAT32 where two
# damages meet on one volume (see chains_given_back.bash).
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/chains_given_back_pairs.XXXXXX")
trap 'rm -rf "$work"' EXIT
[ -n "${KEEP_WORK:-}" ] && trap - EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/sfdisk_disks.bash"
source "$(dirname "$0")/chains_given_back.bash"
given_back_cases=("crossc lost" "short size" "hidden dotdot" "crossfree crosslink")
given_back_matrix 16
given_back_cases=("crossc lost" "lostdir short" "hidden crosslink" "nodot dirsize")
given_back_matrix 32
exit $fail
