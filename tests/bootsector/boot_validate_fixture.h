// Healthy boot areas of the three types from the test-disk builder, a raw
// disk image holding one of them as drive C:, and the drive records that
// point at it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/partition_layout.h"
#include "platform/host_disk.h"
#include "support/disk_files.h"
#include "tools/disk_image/fat_volume.h"

namespace boottest {

using Area = std::array<uint8_t, kBootAreaSize>;

// The boot-sector kinds a healthy volume may carry; Win95Long is the
// Windows 95 sector with the alternative jump and marker.
enum class Kind { Dos5, Win95, Win95Long, Fat32 };

inline uint16_t CodeOf(Kind k) {
    switch (k) {
        case Kind::Dos5: return FsStdDos;
        case Kind::Win95:
        case Kind::Win95Long: return FsWin95;
        case Kind::Fat32: return FsFat32;
    }
    return 0;
}

inline const char* NameOf(Kind k) {
    switch (k) {
        case Kind::Dos5: return "DOS 5";
        case Kind::Win95: return "Windows 95";
        case Kind::Win95Long: return "Windows 95 (EB 3E)";
        case Kind::Fat32: return "FAT32";
    }
    return "?";
}

struct Geometry {
    uint16_t heads, sectors;
};
constexpr Geometry kSmallDisk{16, 63};
constexpr Geometry kLargeDisk{255, 63};
constexpr uint16_t kImageCylinders = 2;

inline void PutText(uint8_t* p, unsigned off, const char* text) { std::memcpy(p + off, text, std::strlen(text)); }

// A healthy boot area of the kind, made by the test-disk builder for a
// volume of `total` sectors on a disk of geometry `g`; the partition starts
// one track in.
inline Area HealthyArea(Kind kind, Geometry g, uint32_t total) {
    diskimage::VolumeParams params;
    switch (kind) {
        case Kind::Dos5: params.kind = diskimage::VolumeKind::Fat16Dos5; break;
        case Kind::Win95: params.kind = diskimage::VolumeKind::Fat16Win95A; break;
        case Kind::Win95Long: params.kind = diskimage::VolumeKind::Fat16Win95B; break;
        case Kind::Fat32: params.kind = diskimage::VolumeKind::Fat32; break;
    }
    params.totalSectors = total;
    params.hiddenSectors = g.sectors;
    params.geometry = {diskimage::kMaxCylinders, g.heads, g.sectors};
    Area a{};
    if (kind == Kind::Fat32) {
        const diskimage::VolumeLayout layout = diskimage::PlanFat32(params);
        diskimage::MakeFat32BootArea(params, layout, layout.clusterCount - 1, 3, a.data());
    } else {
        diskimage::MakeFat16BootSector(params, diskimage::PlanFat16(params), a.data());
    }
    return a;
}

// Healthy sizes for each kind on each disk.
inline Area HealthyArea(Kind kind, Geometry g = kSmallDisk) {
    const bool small = g.heads == kSmallDisk.heads;
    if (kind == Kind::Fat32) return HealthyArea(kind, g, small ? 1000000 : 20000000);
    return HealthyArea(kind, g, small ? 300000 : 2000000);
}

// A healthy area whose total-sector fields and cluster size are then set as
// given, to probe the cluster-size checks.
inline Area AreaWithClusterFields(Kind kind, uint16_t total16, uint32_t total32, uint8_t spc) {
    Area a = HealthyArea(kind);
    Put16(a.data(), kBsTotalSectors16, total16);
    Put32(a.data(), kBsTotalSectors32, total32);
    Put8(a.data(), kBsSectorsPerCluster, spc);
    return a;
}

// A disk image with a master boot record whose entry 0 starts at (0,1,1),
// the boot area at the partition's first sector and, for FAT32, the backup
// at partition sector 6. `imageSectors` below the geometry's size makes the
// sectors past the end unreadable.
class BootDisk : public ::testing::Test {
protected:
    void TearDown() override {
        host::DetachAllDisks();
        if (!path_.empty()) std::filesystem::remove(path_);
    }

    // Writes the image and attaches it as disk 0x80; fills `drive` for it.
    void Attach(Kind kind, const Area& area, const Area* backup = nullptr, Geometry g = kSmallDisk,
                uint32_t imageSectors = 0) {
        host::DetachAllDisks();
        drive.reset();
        const uint32_t cylinderSectors = uint32_t(g.heads) * g.sectors;
        if (imageSectors == 0) imageSectors = kImageCylinders * cylinderSectors;
        path_ = ScratchFile("boot_validate", ".img", TOV_BINARY_DIR).string();
        {
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            ASSERT_TRUE(out) << path_;
        }
        std::filesystem::resize_file(path_, uint64_t(imageSectors) * 512);

        std::array<uint8_t, 512> mbr{};
        uint8_t* e = PartEntry(mbr.data(), 0);
        Put8(e, kPeBootIndicator, 0x80);
        Put8(e, kPeStartHead, 1);
        Put16(e, kPeStartCylSec, 0x0001);  // cylinder 0, sector 1
        Put8(e, kPeSystemId, kind == Kind::Fat32 ? 0x0B : 0x06);
        Put8(e, kPeEndHead, static_cast<uint8_t>(g.heads - 1));
        Put16(e, kPeEndCylSec, static_cast<uint16_t>(((kImageCylinders - 1) << 8) | g.sectors));
        Put32(e, kPeRelativeSectors, g.sectors);
        // The partition is as large as the volume says (the image past its
        // first cylinders reads as bad sectors, which the checks never reach).
        const uint32_t volume = Get16(area.data(), kBsTotalSectors16) != 0 ? Get16(area.data(), kBsTotalSectors16)
                                                                           : Get32(area.data(), kBsTotalSectors32);
        Put32(e, kPeTotalSectors, std::max(volume, kImageCylinders * cylinderSectors - g.sectors));
        mbr[510] = 0x55;
        mbr[511] = 0xAA;

        WriteAt(0, mbr.data(), mbr.size(), imageSectors);
        WriteAt(g.sectors, area.data(), area.size(), imageSectors);
        if (kind == Kind::Fat32)
            WriteAt(g.sectors + kFat32BackupBootNumber, (backup ? *backup : area).data(), area.size(), imageSectors);

        std::string error;
        host::DiskPlan plan{path_, kImageCylinders, g.heads, g.sectors};
        ASSERT_TRUE(host::AttachDisk(plan, true, error)) << error;

        drive = std::make_unique<LogicalDrive>();
        drive->LetterIndex = 2;
        drive->FileSystemType = CodeOf(kind);
        std::memcpy(drive->PartitionSector, mbr.data(), mbr.size());
        std::memcpy(drive->PartitionSectorAsFound, mbr.data(), mbr.size());
        drive->Physical = PhysicalDrive{0xF8, 0, 0, 0, 0x80, g.heads, g.sectors, kImageCylinders - 1, cylinderSectors};
    }

    std::unique_ptr<LogicalDrive> drive;

private:
    // Writes only what fits in an image of `imageSectors` sectors.
    void WriteAt(uint32_t lba, const uint8_t* data, size_t size, uint32_t imageSectors) {
        const uint64_t start = uint64_t(lba) * 512, end = uint64_t(imageSectors) * 512;
        if (start >= end) return;
        std::fstream io(path_, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(static_cast<std::streamoff>(start));
        const auto n = static_cast<std::streamsize>(std::min<uint64_t>(size, end - start));
        io.write(reinterpret_cast<const char*>(data), n);
        io.flush();
        host::DropReadAhead();  // written behind the disk service's back
    }

    std::string path_;
};

constexpr StatusWord Bit(int n) { return 1u << n; }

}  // namespace boottest
