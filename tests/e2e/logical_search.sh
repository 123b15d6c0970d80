#!/bin/bash
# Lost logical drives found by START's search and given back by the table
# mend, on disks sfdisk laid out (1 MB aligned 0Fh and 05h chains, and a
# DOS-style 05h chain whose first extended partition sector starts a
# cylinder and the others lie right before their drives), FAT16 and FAT32
# volumes by mkfs.fat with mtools files. For each damage, START -> STEP 5
# (run again while it writes): every partition back where sfdisk put it,
# sfdisk -d reads the table without complaint, fsck.fat -n finds each volume
# clean and every file reads back as it was. Sound disks: no finding, no
# write.
set -u
TOV=$1
BUILD=$2
work=$(mktemp -d "$BUILD/logical_search.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/sfdisk_disks.bash"

pass='key s
key Enter
key Enter
key Enter
key Enter
key 1
key s
key Enter
key Esc
key Enter
key 2
key r
key g
key Enter
key Esc
key Enter
key 3
key Enter
key 4
key Enter
key 5
key Enter
key Enter
key Esc
key y'

dos_layout() {
  local c=16065
  printf 'start=63,size=%d,type=6\nstart=%d,type=5\n' $((20 * c - 63)) $((20 * c))
  printf 'start=%d,size=%d,type=6\nstart=%d,size=%d,type=b\nstart=%d,size=%d,type=6\nstart=%d,type=6\n' \
    $((20 * c + 63)) $((20 * c - 63)) $((40 * c + 63)) $((20 * c - 63)) $((60 * c + 63)) $((10 * c - 63)) \
    $((70 * c + 63))
}

# name cylinders layout
layouts=(
  "aligned0f 100 ,300M,c\n,,f\n,60M,e\n,,c"
  "aligned05 60 ,200M,6\n,,5\n,,e"
  "dos05 100 $(dos_layout | sed ':a;N;$!ba;s/\n/\\n/g')"
)

# patch IMAGE OFFSET HEX: bytes written at OFFSET.
patch() { printf '%s' "$3" | xxd -r -p | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# table_back NAME IMAGE: sfdisk -d reads the table without complaint and
# lists every partition of the base at its start, at least as large as its
# volume.
table_back() {
  local name=$1 image=$2 line start size type
  sfdisk -d "$image" >"$work/$name.sfdisk" 2>"$work/$name.sfdisk.err" || return 1
  [ ! -s "$work/$name.sfdisk.err" ] || { cat "$work/$name.sfdisk.err"; return 1; }
  [ "$(grep -c 'start=' "$work/$name.sfdisk")" = "${#parts[@]}" ] || { cat "$work/$name.sfdisk"; return 1; }
  for line in "${parts[@]}"; do
    read -r start size type <<<"$line"
    case $type in 5|f) grep -q "start= *$start, .*type=[5f]\(, bootable\)\?$" "$work/$name.sfdisk" || { cat "$work/$name.sfdisk"; return 1; } ;;
      *) grep -q "start= *$start, size= *$size, type=[1456bce]\(, bootable\)\?$" "$work/$name.sfdisk" ||
           { cat "$work/$name.sfdisk"; return 1; } ;;
    esac
  done
}

cases=""
for layout in "${layouts[@]}"; do
  read -r lname cyl table <<<"$layout"
  base=$work/$lname.base
  make_sfdisk_disk "$base" "$cyl" "$table" || { echo "FAIL: making $lname"; exit 1; }
  mapfile -t parts < <(sfdisk_partitions "$base")
  # The partition sectors of the chain, in order, and the MBR's extended slot.
  tables=()
  ext_slot=0
  for i in "${!parts[@]}"; do
    read -r start size type <<<"${parts[$i]}"
    case $type in 5|f) ext_slot=$i; ext=$start ;; esac
  done
  at=$ext
  while :; do
    tables+=("$at")
    link=$(od -An -tu4 -j $((at * 512 + 446 + 16 + 8)) -N4 "$base" | tr -d ' ')
    [ "$link" = 0 ] && break
    at=$((ext + link))
  done
  last=$((${#tables[@]} - 1))

  # The sound disk: no finding, no write.
  cp --sparse=always "$base" "$work/$lname.img"
  timeout 120 "$TOV" --report --data "$BUILD/data" --disk "$work/$lname.img:$cyl/255/63" </dev/null \
    >"$work/$lname.report" 2>&1
  expect "$lname" "sound disk: report exit 0" [ $? = 0 ]
  rm -f "$work/QUILLET.NRM"
  run_tov "$lname" "$pass" --disk "$work/$lname.img:$cyl/255/63"
  expect "$lname" "sound disk: no write" trace_lacks "$lname" '^write '

  damages="mbr-entries mbr-whole ext-garbled logical-garbled primary-cleared table-1"
  [ "$last" -ge 1 ] && damages+=" table-2"
  [ "$last" -ge 2 ] && damages+=" table-$((last + 1))"
  for damage in $damages; do
    case=$lname-$damage image=$work/$case.img
    cp --sparse=always "$base" "$image"
    case $damage in
      mbr-entries) patch "$image" 446 "$(printf '00%.0s' {1..64})" ;;
      mbr-whole) dd if=/dev/zero of="$image" bs=512 count=1 conv=notrunc status=none ;;
      ext-garbled) patch "$image" $((446 + 16 * ext_slot + 8)) a5a5a5a5b7b7b7b7 ;;
      logical-garbled) patch "$image" $((tables[0] * 512 + 446 + 8)) a5a5a5a5b7b7b7b7 ;;
      primary-cleared) patch "$image" 446 "$(printf '00%.0s' {1..16})" ;;
      table-*) dd if=/dev/zero of="$image" bs=512 seek="${tables[$((${damage#table-} - 1))]}" count=1 \
                 conv=notrunc status=none ;;
    esac
    cp --sparse=always "$image" "$work/$case.damaged"
    cases+=" $case:"
    for run in 1 2 3; do
      rm -f "$work/QUILLET.NRM"
      run_tov "$case-$run" "$pass" --disk "$image:$cyl/255/63"
      trace_has "$case-$run" "^write " || break
      cases+="w"
    done
    expect "$case-$run" "the last run writes nothing" trace_lacks "$case-$run" '^write '
    expect "$case" "the table lists every partition where it was" table_back "$case" "$image"
    for line in "${parts[@]}"; do
      read -r start size type <<<"$line"
      case $type in 5|f) continue ;; esac
      expect "$case" "the volume at $start sound with every file" volume_intact "$image" "$base" "$start" "$size" "$work"
    done
  done
done
echo "cases run: $cases"
exit $fail
