#!/bin/bash
# Two byte-level damages to a 0Fh chain laid out by sfdisk (C: FAT32, D:
# FAT16, E: FAT32 by mkfs.fat, files by mtools), run through STEP 3:
#  - D:'s entry given the extended id 05h: START gives it back its volume's
#    id and STEP 3 writes that sector alone;
#  - E:'s link made to name E:'s own partition sector, in every field: the
#    walk ends there without phantom drives and STEP 3 cuts the link.
# Either way the master boot record stays as sfdisk wrote it, sfdisk -d reads
# the table without complaint and lists both logical drives where they are,
# fsck.fat -n finds every volume clean and mtools reads every file back.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/campaign_tables.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/sfdisk_disks.bash"
fail() { echo "FAIL: $*"; exit 1; }

to_step3=$'key s\nkey Enter\nkey Enter\nkey Enter\nkey Enter
key 1\nkey s\nkey Enter\nkey Esc\nkey Enter
key 2\nkey r\nkey g\nkey Enter\nkey Esc\nkey Enter
key 3\nkey Enter\nkey Esc\nkey y'

base=$work/base.img
make_sfdisk_disk "$base" 100 ',300M,c\n,,f\n,60M,e\n,,c' || fail "making the disk"
mapfile -t parts < <(sfdisk_partitions "$base")
read -r ext _ _ <<<"${parts[1]}"
read -r d_start d_size _ <<<"${parts[2]}"
read -r e_start e_size _ <<<"${parts[3]}"
e_table=$((e_start - 2048))

# patch IMAGE OFFSET PYTHON-BYTES: bytes written at OFFSET.
patch() { python3 -c "import sys; f=open(sys.argv[1],'r+b'); f.seek(int(sys.argv[2])); f.write($3)" "$1" "$2"; }

# A consistent link from E:'s partition sector to itself, 2048 sectors long.
self_link() {
  python3 - "$e_table" "$ext" <<'PY'
import struct, sys
at, ext = int(sys.argv[1]), int(sys.argv[2])
def chs(lba):
    c, r = divmod(lba, 255 * 63)
    h, s = divmod(r, 63)
    return bytes([h, (s + 1) | ((c >> 8) & 3) << 6, c & 255])
sys.stdout.write((b'\0' + chs(at) + b'\x05' + chs(at + 2047) + struct.pack('<II', at - ext, 2048)).hex())
PY
}

check_case() {
  local name=$1 image=$work/$1.img
  rm -f "$work"/QUILLET.*  # each case saves its own rescue file
  run_tov "$name" "$to_step3" --disk "$image:100/255/63"
  [ "$(grep -c '^drive ' "$work/$name.trace")" = 3 ] || fail "$name: not C:, D: and E: alone"
  grep -q '^write ' "$work/$name.trace" || fail "$name: STEP 3 wrote nothing"
  cmp -s <(dd if="$image" bs=512 count=1 status=none) <(dd if="$base" bs=512 count=1 status=none) ||
    fail "$name: the master boot record changed"
  sfdisk -d "$image" >"$work/$name.sfdisk" 2>"$work/$name.sfdisk.err" || fail "$name: sfdisk -d failed"
  [ ! -s "$work/$name.sfdisk.err" ] || { cat "$work/$name.sfdisk.err"; fail "$name: sfdisk complains"; }
  grep -q "start= *$d_start, size= *$d_size, type=[6e]" "$work/$name.sfdisk" || fail "$name: D: not listed"
  grep -q "start= *$e_start, size= *$e_size, type=c" "$work/$name.sfdisk" || fail "$name: E: not listed"
  [ "$(grep -c 'start=' "$work/$name.sfdisk")" = 4 ] || { cat "$work/$name.sfdisk"; fail "$name: other partitions"; }
  for p in 0 2 3; do
    read -r start size _ <<<"${parts[$p]}"
    dd if="$image" of="$work/vol.img" bs=512 skip="$start" count="$size" status=none
    fsck.fat -n "$work/vol.img" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt"; fail "$name: fsck.fat -n, partition $p"; }
    for f in "::/Read me first.txt" "::/Long folder name/A file with a long name.bin"; do
      cmp -s <(mtype -i "$image@@$((start * 512))" "$f") <(mtype -i "$base@@$((start * 512))" "$f") ||
        fail "$name: $f of partition $p differs"
    done
  done
}

cp --sparse=always "$base" "$work/extended-id.img"
patch "$work/extended-id.img" $((ext * 512 + 446 + 4)) "b'\\x05'"
check_case extended-id

cp --sparse=always "$base" "$work/self-link.img"
patch "$work/self-link.img" $((e_table * 512 + 446 + 16)) "bytes.fromhex('$(self_link)')"
check_case self-link
echo "ok"
