#!/usr/bin/env python3
# tree_damage.py IMAGE START KIND PATH: damages the tree of the FAT volume at
# sector START, PATH in 8.3 names ("DOCS", "BIG/FILE.TXT"); prints the
# entry's first cluster.
#   delete-entry: the entry's first byte becomes E5, its long-name slots and
#                 its clusters stay as they are (a delete or a move cut short)
#   delete-file:  the entry and its long-name slots get E5 and the chain stays
#                 in use (a delete whose FAT was never written)
#   cut-folder:   the folder's chain ends after its first cluster in both FATs
#   cut-ring:     so, and the rest of its chain links back from its last
#                 cluster to its first in a ring
#   set-size:     the entry's size becomes 1 byte (its chain then does not fit)
#   break-slots:  the checksum of the long-name slots before the entry is
#                 changed, so that they no longer tell its name
#   twin:         the next live entry of the folder gets this entry's 8.3
#                 name (a second entry of the name; its own slots then
#                 belong to no entry)
#   bad-dotdot:   the folder's ".." entry names the folder itself
import struct, sys
img, start, kind, path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
f = open(img, "r+b")
f.seek(start * 512); bs = f.read(512)
res, nfats, spc = struct.unpack_from("<H", bs, 14)[0], bs[16], bs[13]
fat16 = struct.unpack_from("<H", bs, 22)[0]
fatsz = fat16 or struct.unpack_from("<I", bs, 36)[0]
rootents = struct.unpack_from("<H", bs, 17)[0]
fatat = start + res
data = fatat + nfats * fatsz + rootents * 32 // 512
w = 2 if fat16 else 4
def rd(s, n=1): f.seek(s * 512); return f.read(n * 512)
def fatget(c):
    f.seek(fatat * 512 + c * w); v = int.from_bytes(f.read(w), "little")
    return v if fat16 else v & 0x0FFFFFFF
def fatset(c, v):
    for k in range(nfats):
        f.seek((fatat + k * fatsz) * 512 + c * w); f.write(v.to_bytes(w, "little"))
def csec(c): return data + (c - 2) * spc
def dir_sectors(first):
    if first == 0 and fat16:
        root = fatat + nfats * fatsz
        return list(range(root, root + rootents * 32 // 512))
    c = first or struct.unpack_from("<I", bs, 44)[0]; out = []
    while 2 <= c < (0xFFF8 if fat16 else 0x0FFFFFF8):
        out += list(range(csec(c), csec(c) + spc)); c = fatget(c)
    return out
def first_of(e): return struct.unpack_from("<H", e, 26)[0] | (0 if fat16 else struct.unpack_from("<H", e, 20)[0] << 16)
def find(path):
    parts = path.strip("/").split("/"); d = 0
    for i, p in enumerate(parts):
        name = p.split(".")[0].ljust(8).encode("latin1") + (p.split(".")[1] if "." in p else "").ljust(3).encode("latin1")
        secs = dir_sectors(d); hit = None
        for k, s in enumerate(secs):
            b = rd(s)
            for o in range(0, 512, 32):
                if b[o:o + 11] == name: hit = (secs, k, o, b[o:o + 32])
        if not hit: sys.exit("no " + p)
        if i == len(parts) - 1: return hit
        d = first_of(hit[3])
secs, k, o, e = find(path)
def poke(s, o, byte): f.seek(s * 512 + o); f.write(bytes([byte]))
def slots_before(k, o):
    """The long-name slots right before entry o of sector k, nearest first:
    (sector index, offset, that sector's bytes as read then)."""
    while True:
        o -= 32
        if o < 0: k -= 1; o = 480
        if k < 0: return
        b = rd(secs[k])
        if b[o + 11] != 0x0F: return
        yield k, o, b
if kind == "delete-entry":
    poke(secs[k], o, 0xE5)
elif kind == "delete-file":
    poke(secs[k], o, 0xE5)
    for kk, oo, b in slots_before(k, o):
        if b[oo] == 0xE5: break
        poke(secs[kk], oo, 0xE5)
elif kind == "set-size":
    f.seek(secs[k] * 512 + o + 28); f.write((1).to_bytes(4, "little"))
elif kind == "break-slots":
    for kk, oo, b in slots_before(k, o):
        f.seek(secs[kk] * 512 + oo + 13); f.write(bytes([b[oo + 13] ^ 0x5A]))
elif kind == "twin":
    at = [(s, oo) for s in secs for oo in range(0, 512, 32)]
    for s, oo in at[at.index((secs[k], o)) + 1:]:
        b = rd(s)[oo:oo + 32]
        if b[0] == 0: sys.exit("no live entry after " + path)
        if b[0] != 0xE5 and b[11] != 0x0F and not b[11] & 0x08:
            f.seek(s * 512 + oo); f.write(e[:11]); break
elif kind == "bad-dotdot":
    c = first_of(e)
    f.seek(csec(c) * 512 + 32 + 26); f.write((c & 0xFFFF).to_bytes(2, "little"))
    f.seek(csec(c) * 512 + 32 + 20); f.write((c >> 16).to_bytes(2, "little"))
elif kind in ("cut-folder", "cut-ring"):
    c = first_of(e); rest = fatget(c)
    fatset(c, 0xFFFF if fat16 else 0x0FFFFFFF)
    if kind == "cut-ring":
        last = rest
        while 2 <= fatget(last) < (0xFFF8 if fat16 else 0x0FFFFFF8): last = fatget(last)
        fatset(last, rest)
print(first_of(e))
