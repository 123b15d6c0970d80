#!/bin/bash
# The screen at the end of START over a FAT16 and a FAT32 drive of many
# files (the scans' running numbers change with every entry, the FAT16
# drive's first FAT copy is zeroed): a headless shot pixel for pixel the
# one kept in tests/e2e/data, which the program made before its drawing was
# made faster. When the picture is changed on purpose, run with
# TOV_UPDATE_SHOT=1 to keep the new one.
set -u
TOV=$1
BUILD=$2
SOURCE=$3
work=$(mktemp -d "$BUILD/start_end_shot.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/lib.bash"
kept="$SOURCE/tests/e2e/data/start_end_shot.png"

"$MAKE_DISK" --geometry 400/16/63 --partition fat16-dos5:130M:wide-30x40 --partition fat32:60M:wide-20x60 \
  --damage fat1-zeroed --allow-unhealthy "$work/disk.img" >/dev/null
run_tov start $'key s\nkey Enter\nshot end.png\nkey Enter\nkey Esc\nkey y' --disk "$work/disk.img"
expect start "exit 0" status_is 0
expect start "START ended with drive C: selected" trace_has start '^step 0 0 1$'
if [ -n "${TOV_UPDATE_SHOT:-}" ]; then cp "$work/shots/end.png" "$kept"; fi

# Pixels, not bytes: the PNG encoder may pack the same picture differently.
same_pixels() {
  python3 - "$1" "$2" <<'PY'
import struct, sys, zlib
def pixels(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, head = 8, b"", None
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, color = head[:4]
    assert depth == 8 and color in (2, 6), (path, depth, color)
    bpp = 3 if color == 2 else 4
    raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line[j] for j in range(stride) if j % bpp < 3))
        prev = line
    return w, h, rows
a, b = pixels(sys.argv[1]), pixels(sys.argv[2])
if a[:2] != b[:2]:
    sys.exit(f"sizes differ: {a[:2]} and {b[:2]}")
for y, (ra, rb) in enumerate(zip(a[2], b[2])):
    if ra != rb:
        x = next(i for i in range(len(ra)) if ra[i] != rb[i]) // 3
        sys.exit(f"first difference at pixel {x},{y}")
PY
}
expect start "the end of START looks as it always did" same_pixels "$work/shots/end.png" "$kept"
exit $fail
