#!/bin/sh
# Checks the direction of includes between the program's rooms (its
# subsystem folders): every `#include "ROOM/..."` in a room's .h and .cpp
# files must name the room itself or one the room may include, as the table
# below says. Prints FILE:LINE and the rule for each include against it, a
# count per rule, and fails when there is any.
#
#   tools/check-includes.sh [SOURCE_DIR]     (default: this tree)
#
# An include without a folder ("mbr_code.inc") is a file the build makes for
# the including room and is always allowed.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-$here}

# The rooms from the bottom up, one line each: the room, a colon, and the
# rooms below it that it may include (a room may always include itself).
# The platform stands on the records alone; memory's allocator and arena
# stand on the host's memory, so platform comes before memory. The rooms
# above the screen and the messages use those as services; those two use
# only the bottom rooms. Edit this table when the rooms change; rooms
# without a folder yet are skipped.
rooms='
core:
platform:   core
memory:     core platform
disk:       core platform memory
partition:  core platform memory disk
bootsector: core platform memory disk partition
fat:        core platform memory disk partition bootsector
fat16:      core platform memory disk partition bootsector fat
fat32:      core platform memory disk partition bootsector fat
directory:  core platform memory disk partition bootsector fat fat16 fat32
rescue:     core platform memory disk partition bootsector fat fat16 fat32 directory
ui:         core platform memory
messages:   core platform memory ui
app:        core platform memory disk partition bootsector fat fat16 fat32 directory rescue ui messages
report:     core platform memory disk partition bootsector fat fat16 fat32 directory rescue ui messages app
'

cd "$root"
files=$(printf '%s\n' "$rooms" | sed -n 's/^\([a-z0-9_]*\):.*/\1/p' | while read -r room; do
    [ -d "$room" ] && find "$room" -type f \( -name '*.h' -o -name '*.cpp' \)
done | sort)

if [ -z "$files" ]; then
    echo "check-includes: no room folders under $root" >&2
    exit 2
fi

# The table goes to awk as its first "file", the sources follow.
# shellcheck disable=SC2086
printf '%s\n' "$rooms" | awk '
    FNR == NR {
        if ($0 !~ /^[a-z0-9_]+:/) next
        room = substr($1, 1, length($1) - 1)
        known[room] = 1
        listed[++rooms] = room
        allowed[room] = ""
        for (i = 2; i <= NF; i++) {
            may[room, $i] = 1
            allowed[room] = allowed[room] (i > 2 ? " " : "") $i
            below[room, i] = $i
        }
        count[room] = NF - 1
        next
    }
    !checked {
        checked = 1
        for (room in known)
            for (i = 2; i <= count[room] + 1; i++)
                if (!(below[room, i] in known)) {
                    printf "check-includes: the table lets %s include %s, which is no room\n", room, below[room, i] > "/dev/stderr"
                    bad_table = 1
                }
        if (bad_table) exit 2
    }
    /^[ \t]*#[ \t]*include[ \t]*"/ {
        target = $0
        sub(/^[^"]*"/, "", target)
        sub(/".*/, "", target)
        if (index(target, "/") == 0) next
        from = FILENAME
        sub(/\/.*/, "", from)
        to = target
        sub(/\/.*/, "", to)
        if (to == from || may[from, to]) next
        if (!(to in known))
            rule = from " may not include " to ", which is no room"
        else
            rule = from " may not include " to " (" from " may include " (allowed[from] == "" ? "only itself" : allowed[from]) ")"
        printf "%s:%d: #include \"%s\": %s\n", FILENAME, FNR, target, rule
        broken[from, to]++
        total++
    }
    END {
        if (bad_table) exit 2
        if (!total) exit 0
        printf "\n%d includes against the order of the rooms:\n", total
        for (i = 1; i <= rooms; i++)
            for (j = 1; j <= rooms; j++)
                if ((listed[i], listed[j]) in broken) {
                    printf "  %4d  %s -> %s\n", broken[listed[i], listed[j]], listed[i], listed[j]
                    delete broken[listed[i], listed[j]]
                }
        for (key in broken) {
            split(key, pair, SUBSEP)
            printf "  %4d  %s -> %s\n", broken[key], pair[1], pair[2]
        }
        exit 1
    }
' - $files
