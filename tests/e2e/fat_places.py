#!/usr/bin/env python3
"""Places on a FAT volume inside a disk image, read from its own boot sector.

  fat_places.py IMAGE START cluster-lba PATH
      the absolute sector of the first cluster of the entry PATH (short
      names from the root: D7, L1/L2/AAAA.BIN)
  fat_places.py IMAGE START crosslink PATH_A PATH_B
      file A's first cluster links into the second cluster of file B's
      chain, in every FAT copy: a cross-link that fsck.fat -n reports
"""
import struct
import sys


class Volume:
    def __init__(self, image, start):
        self.f = open(image, 'r+b')
        self.start = start
        bs = self.read(start, 1)
        self.spc = bs[13]
        self.reserved, self.fats = struct.unpack_from('<H', bs, 14)[0], bs[16]
        self.root_entries = struct.unpack_from('<H', bs, 17)[0]
        fat16 = struct.unpack_from('<H', bs, 22)[0]
        self.fat_sectors = fat16 or struct.unpack_from('<I', bs, 36)[0]
        self.width = 2 if fat16 else 4
        self.root_cluster = 0 if fat16 else struct.unpack_from('<I', bs, 44)[0]
        self.fat_lba = start + self.reserved
        self.root_lba = self.fat_lba + self.fats * self.fat_sectors
        self.data_lba = self.root_lba + (self.root_entries * 32 + 511) // 512

    def read(self, lba, count):
        self.f.seek(lba * 512)
        return self.f.read(count * 512)

    def cluster_lba(self, c):
        return self.data_lba + (c - 2) * self.spc

    def entry(self, c):
        self.f.seek(self.fat_lba * 512 + c * self.width)
        raw = self.f.read(self.width)
        return struct.unpack('<H', raw)[0] if self.width == 2 else struct.unpack('<I', raw)[0] & 0x0FFFFFFF

    def set_entry(self, c, value):
        for k in range(self.fats):
            self.f.seek((self.fat_lba + k * self.fat_sectors) * 512 + c * self.width)
            self.f.write(struct.pack('<H' if self.width == 2 else '<I', value))

    def directory(self, first):
        """The entries of a directory (the root: first 0 on FAT16)."""
        if self.width == 2 and first == 0:
            return self.read(self.root_lba, self.root_entries * 32 // 512)
        out, c = b'', first
        for _ in range(100000):
            out += self.read(self.cluster_lba(c), self.spc)
            c = self.entry(c)
            if c < 2 or c >= (0xFFF0 if self.width == 2 else 0x0FFFFFF0):
                return out
        sys.exit('fat_places: a directory chain runs in a circle')

    def first_cluster(self, path):
        c = self.root_cluster
        for name in path.split('/'):
            base, _, ext = name.upper().partition('.')
            stored = (base.ljust(8) + ext.ljust(3)).encode()
            entries = self.directory(c)
            for i in range(0, len(entries), 32):
                e = entries[i:i + 32]
                if e[:11] == stored:
                    c = struct.unpack_from('<H', e, 26)[0] | (struct.unpack_from('<H', e, 20)[0] << 16)
                    break
            else:
                sys.exit('fat_places: no entry ' + path)
        return c


def main():
    image, start, what = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    v = Volume(image, start)
    if what == 'cluster-lba':
        print(v.cluster_lba(v.first_cluster(sys.argv[4])))
    elif what == 'crosslink':
        a, b = v.first_cluster(sys.argv[4]), v.first_cluster(sys.argv[5])
        second = v.entry(b)
        if second < 2 or second >= (0xFFF0 if v.width == 2 else 0x0FFFFFF0):
            sys.exit('fat_places: file B has one cluster only')
        v.set_entry(a, second)
    else:
        sys.exit('fat_places: ' + what + '?')


main()
