// Volumes no one here made: a disk image with a partition table written by
// sfdisk, a FAT16 (200 MB) or FAT32 (600 MB) volume made by mkfs.fat and a
// tree written by mtools as a user would (files and directories dated in the
// 1990s, after 2000 and today, code-page, lower-case and long names, a
// directory of two clusters holding a subdirectory, a tree three deep, a
// fragmented file, a file of exactly three clusters, a file in the volume's
// last clusters). Sparse images in a folder of their own; FAT entries of the
// image file read and written for damage, mtools' own cluster lists.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "tests/tools/disk_oracle.h"
#include "tools/disk_image/crc32.h"

namespace mkfsvolume {

constexpr uint32_t kHeads = 64, kSectorsPerTrack = 63;
constexpr uint32_t kStartLba = 63;  // cylinder 0, head 1, sector 1

struct HostFile {
    std::string path;  // DOS path as mtools names it, from the root: "OLD/MID/DEEP/LEAF.TXT"
    uint32_t size;
    uint32_t crc;
};

// The image file's FAT area as the boot sector places it.
class FatFile {
public:
    FatFile(std::string image, bool fat32) : image_(std::move(image)), fat32_(fat32) {
        const std::vector<uint8_t> boot = Read(kStartLba * 512ull, 512);
        reserved_ = Get16(boot.data(), kBsReservedSectors);
        fatSectors_ = fat32 ? Get32(boot.data(), kBs32FatLength) : Get16(boot.data(), kBsFatLength16);
        spc_ = boot[kBsSectorsPerCluster];
        const uint32_t total = Get16(boot.data(), kBsTotalSectors16) ? Get16(boot.data(), kBsTotalSectors16)
                                                                      : Get32(boot.data(), kBsTotalSectors32);
        const uint32_t rootSectors = Get16(boot.data(), kBsRootEntries) / 16;
        dataStart_ = reserved_ + 2 * fatSectors_ + rootSectors;
        clusters_ = spc_ && total > dataStart_ ? (total - dataStart_) / spc_ : 0;
    }
    uint32_t Width() const { return fat32_ ? 4 : 2; }
    uint32_t Clusters() const { return clusters_; }  // n: clusters 2 to n + 1
    uint32_t ClusterBytes() const { return spc_ * 512; }
    uint32_t Eoc() const { return fat32_ ? 0x0FFFFFFFu : 0xFFFFu; }
    uint32_t Bad() const { return fat32_ ? 0x0FFFFFF7u : 0xFFF7u; }
    uint64_t FatByte(int copy) const { return (uint64_t(kStartLba) + reserved_ + uint64_t(copy) * fatSectors_) * 512; }
    uint32_t FatBytes() const { return fatSectors_ * 512; }

    uint32_t Get(uint32_t c, int copy) const {
        const auto b = Read(FatByte(copy) + uint64_t(c) * Width(), Width());
        return fat32_ ? Get32(b.data(), 0) : Get16(b.data(), 0);
    }
    void Set(uint32_t c, uint32_t v, int copy) const {
        std::vector<uint8_t> b(Width());
        fat32_ ? Put32(b.data(), 0, v) : Put16(b.data(), 0, uint16_t(v));
        Write(FatByte(copy) + uint64_t(c) * Width(), b);
    }
    void SetBoth(uint32_t c, uint32_t v) const {
        Set(c, v, 0);
        Set(c, v, 1);
    }
    void Zero(int copy, uint32_t bytes) const { Write(FatByte(copy), std::vector<uint8_t>(bytes, 0)); }
    std::vector<uint8_t> Region(int copy) const { return Read(FatByte(copy), FatBytes()); }
    void SetRegion(int copy, const std::vector<uint8_t>& bytes) const { Write(FatByte(copy), bytes); }

private:
    std::vector<uint8_t> Read(uint64_t at, uint32_t n) const {
        std::vector<uint8_t> b(n);
        std::ifstream in(image_, std::ios::binary);
        in.seekg(std::streamoff(at));
        in.read(reinterpret_cast<char*>(b.data()), n);
        return b;
    }
    void Write(uint64_t at, const std::vector<uint8_t>& b) const {
        std::fstream out(image_, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(std::streamoff(at));
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    std::string image_;
    bool fat32_;
    uint32_t reserved_ = 0, fatSectors_ = 0, spc_ = 0, dataStart_ = 0, clusters_ = 0;
};

inline std::string Mtools(const std::string& image) {
    return oracle::Quote(image + "@@" + std::to_string(uint64_t(kStartLba) * 512));
}

// The clusters of a file or directory as mshowfat lists them.
inline std::vector<uint32_t> ClustersOf(const oracle::TempDir& dir, const std::string& image, const std::string& path) {
    const oracle::CommandResult r =
        oracle::Run(dir, "mshowfat -i " + Mtools(image) + " " + oracle::Quote("::/" + path));
    std::vector<uint32_t> clusters;
    for (size_t at = r.output.find('<'); at != std::string::npos; at = r.output.find('<', at + 1)) {
        unsigned a = 0, b = 0;
        const int got = std::sscanf(r.output.c_str() + at, "<%u-%u>", &a, &b);
        if (got < 1) continue;
        if (got == 1) b = a;
        for (uint32_t c = a; c <= b; ++c) clusters.push_back(c);
    }
    return clusters;
}

// One built disk: the image and the files mtools wrote on it.
struct Disk {
    bool fat32 = false;
    uint32_t cylinders = 0;
    std::string image;
    std::vector<HostFile> files;
};

namespace detail {

inline bool Must(const oracle::TempDir& dir, const std::string& command) {
    const oracle::CommandResult r = oracle::Run(dir, command);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
    return r.status == 0;
}

// A host file of `size` bytes of a fixed pattern, its write time `stamp`
// ("" for now); noted under its DOS path.
inline void HostFileOf(const oracle::TempDir& dir, Disk& disk, const std::string& host, const std::string& dos,
                       uint32_t size, uint32_t seed, const std::string& stamp) {
    std::vector<uint8_t> data(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : data) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
    std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), size);
    if (!stamp.empty()) Must(dir, "touch -d " + oracle::Quote(stamp) + " " + oracle::Quote(host));
    disk.files.push_back({dos, size, diskimage::Crc32(data)});
}

}  // namespace detail

// Builds the disk into `dir`: the tree is written in an order that makes
// FRAG.BIN fragmented, MANY two clusters long with SUB in its second, and
// END.BIN the volume's last four clusters.
inline std::unique_ptr<Disk> BuildDisk(const oracle::TempDir& dir, bool fat32) {
    using detail::HostFileOf;
    using detail::Must;
    // mtools turns host names into code-page names by the locale.
    setenv("LC_ALL", "C.UTF-8", 1);
    auto disk = std::make_unique<Disk>();
    disk->fat32 = fat32;
    disk->cylinders = fat32 ? 305 : 102;  // 600 MB and 200 MB
    disk->image = dir.File("disk.img");
    const uint64_t sectors = uint64_t(disk->cylinders) * kHeads * kSectorsPerTrack;
    const std::string img = oracle::Quote(disk->image);
    if (!Must(dir, "truncate -s " + std::to_string(sectors * 512) + " " + img)) return nullptr;
    if (!Must(dir, "printf 'start=63, size=" + std::to_string(sectors - kStartLba) + ", type=" + (fat32 ? "b" : "6") +
                  "\\n' | sfdisk -q --no-reread --no-tell-kernel " + img))
        return nullptr;
    // mkfs.fat's own defaults: reserved sectors, FAT size and cluster size.
    if (!Must(dir, std::string("mkfs.fat -F ") + (fat32 ? "32" : "16") +
                       " --offset 63 -h 63 -g 64/63 -n TOVTEST " + img + " " + std::to_string((sectors - kStartLba) / 2)))
        return nullptr;
    const FatFile fat(disk->image, fat32);
    const uint32_t cb = fat.ClusterBytes();
    const std::string to = Mtools(disk->image);
    const std::string h = dir.File("h");
    Must(dir, "mkdir -p " + oracle::Quote(h + "/OLD/MID/DEEP") + " " + oracle::Quote(h + "/Y2013") + " " +
                  oracle::Quote(h + "/Today") + " " + oracle::Quote(h + "/MANY/SUB"));

    // A hole left by a deleted file, then a file that fills it and goes on.
    HostFileOf(dir, *disk, h + "/A1.BIN", "A1.BIN", 3 * cb + 100, 1, "1996-02-29 23:59:58");
    HostFileOf(dir, *disk, h + "/GAP.BIN", "GAP.BIN", 2 * cb, 2, "");
    disk->files.pop_back();
    HostFileOf(dir, *disk, h + "/A2.BIN", "A2.BIN", cb + 1, 3, "2001-01-01 00:00:00");
    Must(dir, "mcopy -m -i " + to + " " + oracle::Quote(h + "/A1.BIN") + " " + oracle::Quote(h + "/GAP.BIN") + " " +
                  oracle::Quote(h + "/A2.BIN") + " ::/");
    Must(dir, "mdel -i " + to + " ::/GAP.BIN");
    if (fat32) {  // mtools follows the FSInfo hint: send it back to the hole
        std::vector<uint8_t> hint(4);
        Put32(hint.data(), 0, kFsiUnknown);
        std::fstream f(disk->image, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(std::streamoff(kStartLba * 512 + kBootAreaFsInfo + kFsiNextFree));
        f.write(reinterpret_cast<const char*>(hint.data()), 4);
    }
    HostFileOf(dir, *disk, h + "/FRAG.BIN", "FRAG.BIN", 5 * cb - 7, 4, "2013-07-04 12:00:00");
    Must(dir, "mcopy -m -i " + to + " " + oracle::Quote(h + "/FRAG.BIN") + " ::/");

    // The tree: dates of three eras, names of three kinds.
    HostFileOf(dir, *disk, h + "/OLD/MID/DEEP/LEAF.TXT", "OLD/MID/DEEP/LEAF.TXT", 700, 5, "1994-11-30 08:15:00");
    HostFileOf(dir, *disk, h + "/OLD/MID/NOTE.TXT", "OLD/MID/NOTE.TXT", 2 * cb + 5, 6, "1998-04-30 17:42:10");
    HostFileOf(dir, *disk, h + "/OLD/README.DOC", "OLD/README.DOC", 1234, 7, "1990-01-01 00:00:00");
    HostFileOf(dir, *disk, h + "/Y2013/REPORT.XLS", "Y2013/REPORT.XLS", 40000, 8, "2013-03-15 09:30:00");
    HostFileOf(dir, *disk, h + "/Y2013/A much longer name.txt", "Y2013/A much longer name.txt", 3000, 9,
               "2019-10-10 10:10:10");
    HostFileOf(dir, *disk, h + "/Today/M\xC3\x9CLLER.TXT", "Today/M\xC3\x9CLLER.TXT", 5000, 10, "");
    HostFileOf(dir, *disk, h + "/Today/readme.txt", "Today/readme.txt", 90, 11, "");
    HostFileOf(dir, *disk, h + "/Today/EMPTY.TXT", "Today/EMPTY.TXT", 0, 12, "");
    HostFileOf(dir, *disk, h + "/EXACT.BIN", "EXACT.BIN", 3 * cb, 13, "2026-01-01 00:00:00");
    for (const char* d : {"/OLD/MID/DEEP", "/OLD/MID", "/OLD"}) Must(dir, "touch -d 1995-06-15 " + oracle::Quote(h + d));
    Must(dir, "touch -d 2013-03-15 " + oracle::Quote(h + "/Y2013"));
    Must(dir, "mcopy -s -m -i " + to + " " + oracle::Quote(h + "/OLD") + " " + oracle::Quote(h + "/Y2013") + " " +
                  oracle::Quote(h + "/Today") + " " + oracle::Quote(h + "/EXACT.BIN") + " ::/");

    // A directory of two clusters whose second holds a subdirectory.
    const uint32_t perCluster = cb / 32;
    std::string many;
    for (uint32_t i = 0; i < perCluster + 4; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04u.DAT", unsigned(i));
        HostFileOf(dir, *disk, h + "/MANY/" + name, std::string("MANY/") + name, 50 + i, 100 + i, "");
        many += " " + oracle::Quote(h + "/MANY/" + name);
    }
    Must(dir, "mmd -i " + to + " ::/MANY");
    Must(dir, "mcopy -m -i " + to + many + " ::/MANY/");
    HostFileOf(dir, *disk, h + "/MANY/SUB/INSIDE.TXT", "MANY/SUB/INSIDE.TXT", cb + 10, 90, "2005-05-05 05:05:04");
    Must(dir, "mmd -i " + to + " ::/MANY/SUB");
    Must(dir, "mcopy -m -i " + to + " " + oracle::Quote(h + "/MANY/SUB/INSIDE.TXT") + " ::/MANY/SUB/");

    // A file in the last four clusters: every free cluster before them is
    // marked bad while mtools writes it, then freed again.
    const uint32_t n = fat.Clusters();
    std::vector<uint8_t> fat1 = fat.Region(0);
    std::vector<uint32_t> held;
    for (uint32_t c = 2; c + 3 < n + 1; ++c) {
        if (fat.Get(c, 0) != 0) continue;
        held.push_back(c);
    }
    for (uint32_t c : held) fat32 ? Put32(fat1.data(), c * 4, fat.Bad()) : Put16(fat1.data(), c * 2, uint16_t(fat.Bad()));
    fat.SetRegion(0, fat1);
    fat.SetRegion(1, fat1);
    HostFileOf(dir, *disk, h + "/END.BIN", "END.BIN", 3 * cb + 100, 14, "1999-12-31 23:59:58");
    Must(dir, "mcopy -m -i " + to + " " + oracle::Quote(h + "/END.BIN") + " ::/");
    fat1 = fat.Region(0);
    for (uint32_t c : held) fat32 ? Put32(fat1.data(), c * 4, 0) : Put16(fat1.data(), c * 2, 0);
    fat.SetRegion(0, fat1);
    fat.SetRegion(1, fat1);
    return disk;
}

}  // namespace mkfsvolume
