// A selected drive with known sector copies, geometry and FAT image, and a
// floppy folder of the test's own, for the rescue-file tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/partition_layout.h"
#include "fat16/fat_image16.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "platform/host_disk.h"
#include "platform/host_files.h"
#include "rescue/restored_sectors.h"
#include "support/app_fixture.h"
#include "support/message_recorder.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

// What a test drive is made of.
struct DrivePlan {
    uint16_t type = FsStdDos;
    uint32_t sectorsPerFat = 250;
    uint8_t letter = 2;
    uint16_t heads = 16, sectorsPerTrack = 63, maxCylinder = 399;
};

class RescueFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = ScratchFolder("tov-rescue");
        floppy = dir / "floppy";
        fs::create_directories(floppy);
        previousFloppy = host::FloppyDir();
        host::SetFloppyDir(floppy.string());
        // A blank disk under the drive, so that the save finds data sectors
        // for its fingerprint and the restore finds them again.
        diskDir = ScratchFolder("tov-rescue-disk");
        const fs::path image = diskDir / "disk.img";
        { std::ofstream(image, std::ios::binary); }
        fs::resize_file(image, uint64_t(kDiskCylinders) * 255 * 63 * 512);
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), kDiskCylinders, 255, 63}, false, error)) << error;
        drive = LogicalDrive{};
        gApp->selectedDrive = &drive;
    }
    static constexpr uint32_t kDiskCylinders = 1024;
    void TearDown() override {
        ReleaseFatImage(gApp, &drive);
        FreeRestoredSectors(gApp, &drive);
        ListFree(drive.ExtraSectors);
        host::SetFloppyDir(previousFloppy);
        host::DetachAllDisks();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        fs::remove_all(diskDir, ignored);
        AppFixture::TearDown();
    }

    static void PutSpf(uint8_t* bootArea, uint16_t type, uint32_t spf) {
        Put16(bootArea, kBsBytesPerSector, 512);
        // The FAT area starts where the reserved sectors end: 32 for FAT32, 1 otherwise.
        Put16(bootArea, kBsReservedSectors, type == FsFat32 ? 32 : 1);
        if (type == FsFat32) {
            Put32(bootArea, kBs32FatLength, spf);
            Put16(bootArea, kBsFatLength16, 0x7777);  // must not be taken for FAT32
        } else {
            Put16(bootArea, kBsFatLength16, static_cast<uint16_t>(spf));
        }
    }

    // Fills every copy with its own pattern (`seed` varies them between
    // drives) and loads a FAT image whose regions differ from each other.
    void MakeDrive(const DrivePlan& plan, uint8_t seed = 0) {
        drive.FileSystemType = plan.type;
        drive.LetterIndex = plan.letter;
        drive.Physical.Heads = plan.heads;
        drive.Physical.SectorsPerTrack = plan.sectorsPerTrack;
        drive.Physical.MaxCylinder = plan.maxCylinder;
        for (int i = 0; i < kSectorSize; ++i) {
            drive.PartitionSectorAsFound[i] = uint8_t(i * 7 + 1 + seed);
            drive.PartitionSector[i] = uint8_t(i * 5 + 2 + seed);
        }
        for (int i = 0; i < kBootAreaSize; ++i) {
            drive.BootAreaAsFound[i] = uint8_t(i * 11 + 3 + seed);
            drive.BootArea[i] = uint8_t(i * 13 + 4 + seed);
        }
        PutSpf(drive.BootAreaAsFound, plan.type, plan.sectorsPerFat);
        PutSpf(drive.BootArea, plan.type, plan.sectorsPerFat);
        // The working table places the drive from (0, 1, 1), as START left it.
        drive.Physical.BiosDrive = 0x80;
        drive.Physical.SectorsPerCylinder = uint32_t(plan.heads) * plan.sectorsPerTrack;
        uint8_t* entry = PartEntry(drive.PartitionSector, 0);
        Put8(entry, kPeStartHead, 1);
        Put16(entry, kPeStartCylSec, 1);
        Put8(entry, kPeSystemId, plan.type == FsFat32 ? kIdFat32 : kIdFat16);
        Put32(entry, kPeTotalSectors, kVolumeSectors);
        for (unsigned e = 1; e < 4; ++e) Put8(PartEntry(drive.PartitionSector, e), kPeSystemId, 0);
        LoadImage(plan.sectorsPerFat, seed);
    }
    static constexpr uint32_t kVolumeSectors = 400000;

    // Directory sectors a repair will write, as the rebuild records them.
    void AddExtraSectors(const std::vector<uint32_t>& lbas) {
        for (uint32_t lba : lbas) {
            ExtraSector* extra = nullptr;
            ASSERT_EQ(AllocGroup({Slot(extra, sizeof(ExtraSector))}), 0);
            extra->Lba = lba;
            for (int i = 0; i < kSectorSize; ++i) {
                extra->AsFound[i] = uint8_t(lba + i);
                extra->Repaired[i] = uint8_t(lba * 3 + i);
            }
            ASSERT_EQ(ListAppend(&drive.ExtraSectors, extra), 0);
        }
    }

    // A FAT image of three regions of `spf` sectors: byte i of the block is
    // Pattern(i, seed).
    void LoadImage(uint32_t spf, uint8_t seed) {
        ReleaseFatImage(gApp, &drive);
        const int handle = ReserveExtBlock(gApp, static_cast<uint16_t>(spf * 3 * 512 / 1024 + 1));
        ASSERT_GT(handle, 0);
        drive.FatImageHandle = static_cast<uint16_t>(handle);
        std::vector<uint8_t> sector(512);
        for (uint32_t s = 0; s < 3 * spf; ++s) {
            for (uint32_t b = 0; b < 512; ++b) sector[b] = Pattern(s * 512 + b, seed);
            ASSERT_EQ(MoveExt(gApp, sector.data(), drive.FatImageHandle, 512, s * 512, ToExt), 0);
        }
    }
    static uint8_t Pattern(uint32_t i, uint8_t seed) { return uint8_t((i * 31 + i / 512 + seed) & 0xFF); }

    // `length` bytes of the drive's FAT image from its start.
    std::vector<uint8_t> ImageBytes(uint32_t length) {
        std::vector<uint8_t> out(length);
        for (uint32_t at = 0; at < length; at += 512)
            EXPECT_EQ(MoveExt(gApp, out.data() + at, drive.FatImageHandle, 512, at, FromExt), 0);
        return out;
    }

    fs::path RescuePath() const { return floppy / "QUILLET.NRM"; }
    std::vector<uint8_t> RescueBytes() const {
        std::ifstream in(RescuePath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void WriteRescue(const std::vector<uint8_t>& bytes) const {
        std::ofstream out(RescuePath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    fs::path dir, floppy, diskDir;
    std::string previousFloppy;
    LogicalDrive drive{};
    MessageRecorder messages;
};
