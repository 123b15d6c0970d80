#!/bin/bash
# Every cluster size of FAT16 volumes made by mkfs.fat (see cluster_sizes.bash).
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/cluster_sizes_fat16.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/cluster_sizes.bash"
cluster_size_matrix 16
exit $fail
