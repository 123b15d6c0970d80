#!/bin/bash
# The write-fault matrix on a FAT16 disk (see write_faults.bash).
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/write_faults_fat16.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/write_faults.bash"
write_fault_matrix fat16-dos5:320c:standard 320/16/63
exit $fail
