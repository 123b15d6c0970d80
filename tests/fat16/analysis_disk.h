// Drives for the FAT16 analysis tests: a disk made by the test-disk builder
// (attached, with its first drive read from the master boot record), or a
// small hand-laid volume whose sectors the test writes itself.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "fat16/fat16_disk.h"
#include "fat16/fat_image16.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "platform/host_disk.h"
#include "support/app_fixture.h"

namespace analysis16 {

namespace fs = std::filesystem;

// A drive whose partition sector is `mbr` (its data entry gives the start).
inline LogicalDrive* DriveFromMbr(const uint8_t* mbr, uint32_t heads, uint32_t perTrack, uint32_t cylinders) {
    PhysicalDrive physical{};
    physical.BiosDrive = 0x80;
    physical.Heads = static_cast<uint16_t>(heads);
    physical.SectorsPerTrack = static_cast<uint16_t>(perTrack);
    physical.MaxCylinder = static_cast<uint16_t>(cylinders - 1);
    physical.SectorsPerCylinder = heads * perTrack;
    LogicalDrive* drive = MakeProbeDrive(&physical, nullptr);
    if (!drive) return nullptr;
    std::memcpy(drive->PartitionSector, mbr, kSectorSize);
    std::memcpy(drive->PartitionSectorAsFound, mbr, kSectorSize);
    drive->FileSystemType = FsStdDos;
    return drive;
}

// A 32-byte directory entry with a valid write stamp.
inline std::vector<uint8_t> Entry(const char* name11, uint8_t attributes, uint16_t cluster, uint32_t size) {
    std::vector<uint8_t> e(kDirEntrySize, 0);
    std::memcpy(e.data(), name11, 11);
    e[kDeAttr] = attributes;
    Put16(e.data(), kDeTime, uint16_t(10 << 11));
    Put16(e.data(), kDeDate, uint16_t(((1998 - 1980) << 9) | (5 << 5) | 5));
    Put16(e.data(), kDeStart, cluster);
    Put32(e.data(), kDeSize, size);
    return e;
}

// Common teardown checks: nothing held in extended memory, no image.
class AnalysisFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = fat16test::TestDir("tov-ana16");
    }
    void TearDown() override {
        if (drive) ReleaseFatImage(gApp, drive);
        FreeGroup({drive});
        drive = nullptr;
        host::ClearDiskFaults();
        host::DetachAllDisks();
        fs::remove_all(dir);
        AppFixture::TearDown();
    }
    void Attach(const fs::path& image, uint32_t c, uint32_t h, uint32_t s) {
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), c, h, s}, false, error)) << error;
    }

    fs::path dir;
    LogicalDrive* drive = nullptr;
};

// A disk from make-test-disk with one FAT16 drive of the standard tree.
class BuiltDisk : public AnalysisFixture {
protected:
    static constexpr uint32_t kCylinders = 400, kHeads = 16, kPerTrack = 63;

    // Builds the disk with the given extra arguments and mounts drive C:.
    void Build(const std::string& extra, const std::string& kind = "fat16-dos5") {
        image = dir / "disk.img";
        const std::string cmd = std::string(TOV_BINARY_DIR) + "/tools/make-test-disk --geometry 400/16/63 --partition " +
                                kind + ":150M " + extra + " --manifest " + (dir / "manifest.txt").string() + " " +
                                image.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        Attach(image, kCylinders, kHeads, kPerTrack);
        const std::vector<uint8_t> mbr = fat16test::FileBytes(image, 0, kSectorSize);
        drive = DriveFromMbr(mbr.data(), kHeads, kPerTrack, kCylinders);
        ASSERT_NE(drive, nullptr);
        ASSERT_EQ(ReadSectors(drive, 0, 1, drive->BootArea), 0);
    }
    // Lines of the manifest that begin with `prefix`.
    int ManifestLines(const std::string& prefix) const {
        std::ifstream in(dir / "manifest.txt");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0) ++n;
        return n;
    }

    fs::path image;
};

// A small FAT16 volume laid out by hand: 1 sector per cluster, 4 sectors
// per FAT, the root at sector 9, cluster 2 at sector 41. The test writes
// sectors into `disk` and then mounts it.
class HandVolume : public AnalysisFixture {
protected:
    static constexpr uint32_t kCylinders = 4, kHeads = 16, kPerTrack = 63;
    static constexpr uint32_t kSectors = kCylinders * kHeads * kPerTrack;
    static constexpr uint32_t kStart = 63;
    static constexpr uint16_t kFatSectors = 4;
    static constexpr uint32_t kRootSector = 2 * kFatSectors + 1;
    static constexpr uint32_t kDataSector = 2 * kFatSectors + 33;

    void SetUp() override {
        AnalysisFixture::SetUp();
        disk.assign(size_t(kSectors) * kSectorSize, 0);
        boot.assign(kSectorSize, 0);
        Put16(boot.data(), kBsBytesPerSector, kSectorSize);
        Put8(boot.data(), kBsSectorsPerCluster, 1);
        Put16(boot.data(), kBsReservedSectors, 1);
        Put8(boot.data(), kBsFatCount, 2);
        Put16(boot.data(), kBsRootEntries, 512);
        Put16(boot.data(), kBsTotalSectors16, uint16_t(kSectors - kStart));
        Put8(boot.data(), kBsMedia, 0xF8);
        Put16(boot.data(), kBsFatLength16, kFatSectors);
        Put16(boot.data(), 510, 0xAA55);
        SetFat(0, 0xFFF8);
        SetFat(1, 0xFFFF);
    }

public:
    uint8_t* Sector(uint32_t sector) { return disk.data() + size_t(kStart + sector) * kSectorSize; }
    // Sets entry `cluster` in both FAT copies on the disk.
    void SetFat(uint16_t cluster, uint16_t value) {
        Put16(Sector(1), 2u * cluster, value);
        Put16(Sector(1 + kFatSectors), 2u * cluster, value);
    }
    // A chain of clusters, ended by the end-of-chain mark.
    void Chain(std::initializer_list<uint16_t> clusters) {
        const uint16_t* c = clusters.begin();
        for (size_t i = 0; i < clusters.size(); ++i)
            SetFat(c[i], i + 1 < clusters.size() ? c[i + 1] : 0xFFFF);
    }
    void PutRootEntry(unsigned index, const std::vector<uint8_t>& e) {
        std::memcpy(Sector(kRootSector) + index * kDirEntrySize, e.data(), kDirEntrySize);
    }
    void PutClusterEntry(uint16_t cluster, unsigned index, const std::vector<uint8_t>& e) {
        std::memcpy(Sector(kDataSector + cluster - 2u) + index * kDirEntrySize, e.data(), kDirEntrySize);
    }

    // Writes the image, attaches it and makes the drive with the boot area.
    void Mount() {
        std::vector<uint8_t> mbr(kSectorSize, 0);
        uint8_t* entry = mbr.data() + kPartTableOffset;
        Put8(entry, kPeStartHead, 1);
        Put16(entry, kPeStartCylSec, PackCylSec(0, 1));
        Put8(entry, kPeSystemId, 0x06);
        Put8(entry, kPeEndHead, kHeads - 1);
        Put16(entry, kPeEndCylSec, PackCylSec(kCylinders - 1, kPerTrack));
        Put32(entry, kPeRelativeSectors, kStart);
        Put32(entry, kPeTotalSectors, kSectors - kStart);
        Put16(mbr.data(), 510, 0xAA55);
        std::memcpy(disk.data(), mbr.data(), kSectorSize);
        std::memcpy(Sector(0), boot.data(), kSectorSize);
        image = dir / "hand.img";
        {
            std::ofstream out(image, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(disk.data()), std::streamsize(disk.size()));
        }
        Attach(image, kCylinders, kHeads, kPerTrack);
        drive = DriveFromMbr(mbr.data(), kHeads, kPerTrack, kCylinders);
        ASSERT_NE(drive, nullptr);
        std::memcpy(drive->BootArea, boot.data(), kSectorSize);
    }

    std::vector<uint8_t> disk;
    std::vector<uint8_t> boot;
    fs::path image;
};

}  // namespace analysis16
