#!/usr/bin/env python3
"""The pixels of the program's PNG shots, for the end-to-end checks.

    png_pixels.py same A.png B.png   exit 0 when both hold the same picture
    png_pixels.py at SHOT.png X Y    the red, green and blue of the screen
                                     pixel X,Y (640 x 480, at any scale)

Pixels, not bytes: an encoder may pack the same picture differently.
"""
import struct
import sys
import zlib


def pixels(path):
    """(width, height, rows): each row the RGB bytes of its pixels."""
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


def same(path_a, path_b):
    a, b = pixels(path_a), pixels(path_b)
    if a[:2] != b[:2]:
        sys.exit(f"sizes differ: {a[:2]} and {b[:2]}")
    for y, (ra, rb) in enumerate(zip(a[2], b[2])):
        if ra != rb:
            x = next(i for i in range(len(ra)) if ra[i] != rb[i]) // 3
            sys.exit(f"first difference at pixel {x},{y}")


def at(path, x, y):
    w, h, rows = pixels(path)
    sx, sy = w // 640, h // 480
    px = rows[y * sy][x * sx * 3:x * sx * 3 + 3]
    print(px[0], px[1], px[2])


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "same":
        same(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "at":
        at(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    else:
        sys.exit(__doc__)
