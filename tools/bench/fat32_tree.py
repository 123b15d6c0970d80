#!/usr/bin/env python3
"""Fills a fresh FAT32 volume (as mkfs.fat leaves it) with folders of files,
written straight into its FAT, directory clusters and FSInfo: a million
files in seconds, where a file-system tool takes hours.

    fat32_tree.py IMAGE OFFSET FOLDERS FILES

OFFSET is the volume's first byte in IMAGE. The root gets FOLDERS folders
D00001...; each holds FILES files F000001.TXT... of one cluster each (their
bytes stay unwritten, so the image stays sparse). 8.3 names with today's
date; both FAT copies get the same chains.
"""
import datetime
import struct
import sys

EOC = 0x0FFFFFFF
ENTRY = 32


def dos_date_time(now):
    date = ((now.year - 1980) << 9) | (now.month << 5) | now.day
    time = (now.hour << 11) | (now.minute << 5) | (now.second // 2)
    return date, time


def entry(name, ext, attr, cluster, size, date, time):
    raw = (name.ljust(8) + ext.ljust(3)).encode("ascii")
    return raw + struct.pack("<BBBHHHHHHHI", attr, 0, 0, time, date, date, cluster >> 16, time, date,
                             cluster & 0xFFFF, size)


def main():
    image, offset, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    with open(image, "r+b") as f:
        f.seek(offset)
        bs = f.read(512)
        bps, spc = struct.unpack_from("<HB", bs, 11)
        reserved, nfats = struct.unpack_from("<HB", bs, 14)
        total = struct.unpack_from("<I", bs, 32)[0]
        fatsz, = struct.unpack_from("<I", bs, 36)
        root, = struct.unpack_from("<I", bs, 44)
        fsinfo, = struct.unpack_from("<H", bs, 48)
        cluster_bytes = bps * spc
        data_start = offset + (reserved + nfats * fatsz) * bps
        clusters = (total - reserved - nfats * fatsz) // spc
        per_cluster = cluster_bytes // ENTRY
        date, time = dos_date_time(datetime.datetime.now())

        fat = {}  # cluster -> next
        next_free = [root + 1]

        def chain(n):
            first = next_free[0]
            for i in range(n):
                fat[first + i] = first + i + 1 if i + 1 < n else EOC
            next_free[0] += n
            return first

        def clusters_for(entries):
            return max(1, -(-entries // per_cluster))

        root_clusters = clusters_for(folders + 1)  # the volume label mkfs.fat may leave
        f.seek(data_start + (root - 2) * cluster_bytes)
        root_data = bytearray(f.read(cluster_bytes))
        used_root = next(i for i in range(per_cluster) if root_data[i * ENTRY] == 0)
        if used_root + folders > per_cluster:
            extra = chain(clusters_for(used_root + folders) - 1)
            fat[root] = extra
        root_entries = bytearray(root_data[:used_root * ENTRY])
        if len(fat) + files * folders + folders * clusters_for(files + 2) > clusters - 1:
            raise SystemExit("the volume is too small for that many files")
        writes = []
        for d in range(folders):
            dir_clusters = clusters_for(files + 2)
            first = chain(dir_clusters)
            name = f"D{d + 1:05d}"
            root_entries += entry(name, "", 0x10, first, 0, date, time)
            body = bytearray(entry(".", "", 0x10, first, 0, date, time))
            body += entry("..", "", 0x10, 0, 0, date, time)
            for i in range(files):
                cluster = chain(1)
                body += entry(f"F{i + 1:06d}", "TXT", 0x20, cluster, 100, date, time)
            body += bytes(dir_clusters * cluster_bytes - len(body))
            writes.append((first, body))
        root_chain = [root]
        while fat.get(root_chain[-1], EOC) != EOC:
            root_chain.append(fat[root_chain[-1]])
        root_entries += bytes(len(root_chain) * cluster_bytes - len(root_entries))
        for i, c in enumerate(root_chain):
            writes.append((c, root_entries[i * cluster_bytes:(i + 1) * cluster_bytes]))
        for first, body in writes:
            # A folder's clusters are consecutive: one write each.
            f.seek(data_start + (first - 2) * cluster_bytes)
            f.write(body)

        last = next_free[0] - 1
        fat_bytes = bytearray(struct.pack("<I", 0) * (last + 1))
        f.seek(offset + reserved * bps)
        head = f.read(4 * (root + 1))
        fat_bytes[:len(head)] = head
        for c, n in fat.items():
            struct.pack_into("<I", fat_bytes, 4 * c, n)
        if root in fat:
            struct.pack_into("<I", fat_bytes, 4 * root, fat[root])
        for copy in range(nfats):
            f.seek(offset + (reserved + copy * fatsz) * bps)
            f.write(fat_bytes)
        # FSInfo: the free count and where to look next.
        used = last - 1
        f.seek(offset + fsinfo * bps + 488)
        f.write(struct.pack("<II", clusters - used, last + 1))


if __name__ == "__main__":
    main()
