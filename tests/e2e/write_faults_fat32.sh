#!/bin/bash
# The write-fault matrix on a FAT32 disk (see write_faults.bash).
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/write_faults_fat32.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/write_faults.bash"
write_fault_matrix fat32:80c:standard 80/16/63
exit $fail
