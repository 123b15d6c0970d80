#!/usr/bin/env python3
"""Damage made by hand on a FAT16/FAT32 volume that mkfs.fat and mtools made,
for the scripted repairs: python3 fat_damage.py IMAGE START KIND...

Kinds (each changes both FAT copies alike, or one directory entry):
  crossc     C.TXT's first cluster points at B.TXT's second; C's own chain
             stays in use, reached by no entry
  crossfree  the same, with C's own chain freed: no lost chain fits C, and
             C's own bytes are gone (the script prints the count of files
             whose bytes the damage took: "gone N")
  size       DOCS/A.TXT's size grows by three clusters past its chain
  lost       three free clusters with bytes of their own become a chain of
             no entry
  crosslink  the next-to-last link of the root's second multi-cluster file
             points at the last cluster of the first
  short      the root's first multi-cluster file ends after its first cluster
  loop       the last cluster of the root's first multi-cluster file links
             back to its first
  lostdir    the first cluster of MANY (a folder of many clusters) ends its
             chain, so its further clusters are reached by no chain
  hidden     a file in the middle of MANY deleted as a crash leaves it: its
             long-name slots E5, its entry's first byte 0 (DOS stops there,
             the entries after it vanish), its chain still in use
  dotdot     DOCS's ".." names MANY instead of the root
  nodot      DOCS's "." entry deleted (E5)
  dirsize    DOCS's entry gets a size of 4096 bytes
  dupname    DOCS/B.TXT's entry takes the 8.3 name of DOCS/A.TXT
  strayslot  the first long-name slot of "Long name report.txt" carries a
             checksum that is not its entry's: readers drop the long name,
             fsck.fat -n exits 0 on it (the script prints "long-name-lost")
  deldir     DOCS's entry and its long-name slots deleted (E5) as a crash in
             the middle of a delete leaves them, its clusters and its files'
             still in use
"""
import os
import struct
import sys


class Volume:
    def __init__(self, path, start):
        self.f = open(path, "r+b")
        self.base = start * 512
        bs = self.read(0, 512)
        self.spc = bs[13]
        self.reserved = struct.unpack_from("<H", bs, 14)[0]
        self.nfats = bs[16]
        root_entries = struct.unpack_from("<H", bs, 17)[0]
        fat16 = struct.unpack_from("<H", bs, 22)[0]
        self.fat32 = fat16 == 0
        self.fat_sectors = fat16 or struct.unpack_from("<I", bs, 36)[0]
        total = struct.unpack_from("<H", bs, 19)[0] or struct.unpack_from("<I", bs, 32)[0]
        self.root_sector = self.reserved + self.nfats * self.fat_sectors
        self.root_sectors = root_entries * 32 // 512
        self.data_sector = self.root_sector + self.root_sectors
        self.last = (total - self.data_sector) // self.spc + 1
        self.root_cluster = struct.unpack_from("<I", bs, 44)[0] if self.fat32 else 0
        self.width = 4 if self.fat32 else 2
        self.eoc = 0x0FFFFFFF if self.fat32 else 0xFFFF
        self.cluster_bytes = self.spc * 512

    def read(self, at, n):
        self.f.seek(self.base + at)
        return self.f.read(n)

    def write(self, at, data):
        self.f.seek(self.base + at)
        self.f.write(data)

    def get(self, c):
        raw = self.read(self.reserved * 512 + c * self.width, self.width)
        v = int.from_bytes(raw, "little")
        return v & 0x0FFFFFFF if self.fat32 else v

    def set(self, c, v):
        for k in range(self.nfats):
            self.write((self.reserved + k * self.fat_sectors) * 512 + c * self.width, v.to_bytes(self.width, "little"))

    def chain(self, c):
        out = []
        while 2 <= c <= self.last and c not in out:
            out.append(c)
            c = self.get(c)
        return out

    def cluster_at(self, c):
        return (self.data_sector + (c - 2) * self.spc) * 512

    def dir_slots(self, cluster):
        """The byte offsets of a folder's entries (cluster 0: the root)."""
        if cluster == 0 and not self.fat32:
            return [self.root_sector * 512 + i * 32 for i in range(self.root_sectors * 16)]
        c = cluster or self.root_cluster
        return [self.cluster_at(x) + i * 32 for x in self.chain(c) for i in range(self.cluster_bytes // 32)]

    def entries(self, cluster):
        for at in self.dir_slots(cluster):
            e = self.read(at, 32)
            if e[0] == 0:
                return
            if e[0] == 0xE5 or e[11] == 0x0F or e[11] & 0x08:
                continue
            yield at, e

    def first(self, e):
        hi = struct.unpack_from("<H", e, 20)[0] if self.fat32 else 0
        return hi << 16 | struct.unpack_from("<H", e, 26)[0]

    def find(self, path):
        cluster, found = 0, None
        for part in path.split("/"):
            name = part.split(".")[0].ljust(8)[:8] + (part.split(".") + [""])[1].ljust(3)[:3]
            found = next(((at, e) for at, e in self.entries(cluster) if e[:11] == name.encode()), None)
            if found is None:
                raise SystemExit("no entry " + path)
            cluster = self.first(found[1])
        return found

    def multi_cluster_root_files(self):
        return [self.chain(self.first(e)) for _, e in self.entries(0)
                if not e[11] & 0x10 and struct.unpack_from("<I", e, 28)[0] > self.cluster_bytes]

    def free_run(self, n):
        for c in range(self.last - n, 2, -1):
            if all(self.get(x) == 0 for x in range(c, c + n)):
                return list(range(c, c + n))
        raise SystemExit("no free clusters")


def damage(v, kind):
    if kind in ("crossc", "crossfree"):
        at, e = v.find("C.TXT")
        if kind == "crossfree":
            for c in v.chain(v.first(e)):
                v.set(c, 0)
            print("gone 1")
        b = v.chain(v.first(v.find("DOCS/B.TXT")[1]))
        v.write(at + 26, struct.pack("<H", b[1] & 0xFFFF))
        if v.fat32:
            v.write(at + 20, struct.pack("<H", b[1] >> 16))
    elif kind == "size":
        at, e = v.find("DOCS/A.TXT")
        v.write(at + 28, struct.pack("<I", struct.unpack_from("<I", e, 28)[0] + 3 * v.cluster_bytes))
    elif kind == "lost":
        run = v.free_run(3)
        for i, c in enumerate(run):
            v.write(v.cluster_at(c), os.urandom(v.cluster_bytes))
            v.set(c, run[i + 1] if i + 1 < len(run) else v.eoc)
    elif kind == "crosslink":
        files = v.multi_cluster_root_files()
        v.set(files[1][-2], files[0][-1])
    elif kind == "short":
        v.set(v.multi_cluster_root_files()[0][0], v.eoc)
    elif kind == "loop":
        f = v.multi_cluster_root_files()[0]
        v.set(f[-1], f[0])
    elif kind == "lostdir":
        many = v.chain(v.first(v.find("MANY")[1]))
        if len(many) < 2:
            raise SystemExit("MANY holds one cluster")
        v.set(many[0], v.eoc)
    elif kind == "hidden":
        slots = v.dir_slots(v.first(v.find("MANY")[1]))
        k = len(slots) // 2
        at = next(a for a in slots[k:] if v.read(a, 1)[0] not in (0, 0xE5) and v.read(a + 11, 1)[0] == 0x20)
        i = slots.index(at)
        while i > 0 and v.read(slots[i - 1] + 11, 1)[0] == 0x0F:
            i -= 1
            v.write(slots[i], b"\xe5")
        v.write(at, b"\x00")
    elif kind in ("dotdot", "nodot"):
        docs = v.cluster_at(v.first(v.find("DOCS")[1]))
        if kind == "nodot":
            v.write(docs, b"\xe5")
        else:
            many = v.first(v.find("MANY")[1])
            v.write(docs + 32 + 26, struct.pack("<H", many & 0xFFFF))
            if v.fat32:
                v.write(docs + 32 + 20, struct.pack("<H", many >> 16))
    elif kind == "deldir":
        at, _ = v.find("DOCS")
        slots = v.dir_slots(0)
        i = slots.index(at)
        while i > 0 and v.read(slots[i - 1] + 11, 1)[0] == 0x0F:
            i -= 1
            v.write(slots[i], b"\xe5")
        v.write(at, b"\xe5")
    elif kind == "dupname":
        at, _ = v.find("DOCS/B.TXT")
        v.write(at, b"A       TXT")
    elif kind == "strayslot":
        at = next(a for a, e in v.entries(0) if e[:11] == b"LONGNA~1TXT")
        slots = v.dir_slots(0)
        i = slots.index(at)
        while i > 0 and v.read(slots[i - 1] + 11, 1)[0] == 0x0F:
            i -= 1
        v.write(slots[i] + 13, bytes([v.read(slots[i] + 13, 1)[0] ^ 0x5A]))
        print("long-name-lost")
    elif kind == "dirsize":
        at, _ = v.find("DOCS")
        v.write(at + 28, struct.pack("<I", 4096))
    else:
        raise SystemExit("unknown damage " + kind)


if __name__ == "__main__":
    volume = Volume(sys.argv[1], int(sys.argv[2]))
    for k in sys.argv[3:]:
        damage(volume, k)
