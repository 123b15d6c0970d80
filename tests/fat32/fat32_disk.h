// A FAT32 disk made by the test-disk builder, saved to a file of its own and
// attached as the first BIOS hard disk, with the drive record that reaches
// its one FAT32 partition; helpers read the file's sectors back.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "fat/fat32_layout.h"
#include "memory/byte_order.h"
#include "platform/host_disk.h"
#include "support/builder_drive.h"
#include "support/disk_files.h"
#include "tools/disk_image/disk_builder.h"
#include "ui/screen_fixture.h"

namespace fat32test {

namespace fs = std::filesystem;

using Sector = std::vector<uint8_t>;

class Fat32Disk : public HeadlessScreen {
protected:
    // About 40 MB: the smallest size the builder lays out as a healthy FAT32
    // volume, with one sector per cluster.
    static constexpr uint32_t kCylinders = 20, kHeads = 64, kSectors = 63;

    void SetUp() override {
        HeadlessScreen::SetUp();
        path = ScratchFile("fat32", ".img", TOV_BINARY_DIR);

        built = OneVolumeDisk({kCylinders, kHeads, kSectors}, diskimage::VolumeKind::Fat32);
        built->image.SaveToFile(path.string());

        std::string error;
        ASSERT_TRUE(host::AttachDisk({path.string(), kCylinders, kHeads, kSectors}, false, error)) << error;

        const diskimage::BuiltVolume& v = built->volumes.at(0);
        partitionLba = v.place.startLba;
        fatSectors = v.layout.fatLength;
        drive = DriveForVolume(*built, v, FsFat32);
        ASSERT_EQ(Get32(drive->BootArea, kBs32FatLength), fatSectors);
    }

    void TearDown() override {
        if (drive && drive->FatImageHandle != 0) ReleaseExtBlock(gApp, &drive->FatImageHandle);
        host::ClearDiskFaults();
        host::SetWriteBudget(-1);
        host::DetachAllDisks();
        fs::remove(path);
        HeadlessScreen::TearDown();
    }

    // Absolute LBA of logical sector `s` of the partition.
    uint64_t Lba(uint32_t s) const { return partitionLba + s; }
    // First logical sector of FAT copy 1 or 2 on the disk.
    uint32_t FatStart(unsigned copy) const { return kFat32ReservedSectors + (copy - 1) * fatSectors; }

    // Sectors of the disk file as they are now.
    std::vector<uint8_t> ReadFile(uint64_t lba, uint64_t count) const {
        std::vector<uint8_t> bytes(count * kSectorSize);
        std::ifstream in(path, std::ios::binary);
        in.seekg(std::streamoff(lba * kSectorSize));
        in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_EQ(size_t(in.gcount()), bytes.size()) << path;
        return bytes;
    }

    // Absolute LBAs whose content now differs from what the builder made.
    std::vector<uint64_t> ChangedSectors() const {
        std::vector<uint64_t> changed;
        const uint64_t total = built->image.SectorCount();
        constexpr uint64_t kChunk = 2048;
        for (uint64_t lba = 0; lba < total; lba += kChunk) {
            const uint64_t n = std::min(kChunk, total - lba);
            const std::vector<uint8_t> now = ReadFile(lba, n);
            for (uint64_t i = 0; i < n; ++i) {
                const auto was = built->image.Read(lba + i);
                if (std::memcmp(was.data(), now.data() + i * kSectorSize, kSectorSize) != 0)
                    changed.push_back(lba + i);
            }
        }
        return changed;
    }

    fs::path path;
    std::unique_ptr<diskimage::BuiltDisk> built;
    std::unique_ptr<LogicalDrive> drive;
    uint64_t partitionLba = 0;
    uint32_t fatSectors = 0;
};

}  // namespace fat32test
