// The rescue file against a real FAT32 disk: saved before a repair, it puts
// every sector tov writes back exactly as found, once through a restore
// and STEPs 3 to 5, once through the undo of the command line; the backup
// boot area and the directory sectors a repair writes included.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "fat/write_plan.h"
#include "fat32/fat32_disk.h"
#include "fat32/fat_image32.h"
#include "memory/alloc.h"
#include "memory/list.h"
#include "partition/partition_writer.h"
#include "platform/host_files.h"
#include "rescue/drive_plan.h"
#include "rescue/rescue.h"
#include "rescue/rescue_checksum.h"
#include "rescue/rescue_file_layout.h"
#include "rescue/rescue_undo.h"
#include "rescue/restored_sectors.h"
#include "support/message_recorder.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

class RescueWriteBack : public fat32test::Fat32Disk {
protected:
    void SetUp() override {
        Fat32Disk::SetUp();
        floppy = ScratchFolder("tov-rescue-floppy");
        ASSERT_FALSE(floppy.empty());
        previousFloppy = host::FloppyDir();
        host::SetFloppyDir(floppy.string());
        gApp->selectedDrive = drive.get();
        ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
        // Two directory sectors of the data area that the repair will write.
        const uint32_t data = FatStart(2) + fatSectors;
        for (uint32_t s : {data + 3, data + 40}) {
            ExtraSector* extra = nullptr;
            ASSERT_EQ(AllocGroup({Slot(extra, sizeof(ExtraSector))}), 0);
            extra->Lba = uint32_t(Lba(s));
            ASSERT_EQ(ReadSectors(drive.get(), s, 1, extra->AsFound), 0);
            std::fill(std::begin(extra->Repaired), std::end(extra->Repaired), uint8_t(0x77));
            ASSERT_EQ(ListAppend(&drive->ExtraSectors, extra), 0);
        }
        extras = {data + 3, data + 40};
        ASSERT_EQ(SaveRescueFile(gApp), 0);
        messages.calls.clear();
    }
    void TearDown() override {
        FreeRestoredSectors(gApp, drive.get());
        ListFree(drive->ExtraSectors);
        drive->ExtraSectors = nullptr;
        host::SetFloppyDir(previousFloppy);
        fs::remove_all(floppy);
        Fat32Disk::TearDown();
    }

    // Writes over every area a repair writes, as a repair that went wrong
    // would; `asRepaired` puts the partition sector and boot sector as tov
    // repaired them (their layout is what the undo checks).
    void Spoil(bool asRepaired) {
        std::vector<uint8_t> junk(kSectorSize);
        std::mt19937 random(7);
        auto write = [&](uint32_t s) {
            for (uint8_t& b : junk) b = uint8_t(random());
            ASSERT_EQ(WriteSectors(drive.get(), s, 1, junk.data()), 0);
        };
        ASSERT_EQ(WritePartitionSectorData(drive.get(), asRepaired ? drive->PartitionSector : junk.data()), 0);
        for (uint32_t s : {0u, 1u, 2u, 6u, 7u, 8u}) write(s);
        if (asRepaired) {
            uint8_t boot[kSectorSize];
            std::copy(drive->BootArea, drive->BootArea + kSectorSize, boot);
            boot[kBs32BootCode] ^= 0xFF;  // other boot code, the same layout
            ASSERT_EQ(WriteSectors(drive.get(), 0, 1, boot), 0);
        }
        for (uint32_t s = 0; s < 2 * fatSectors; ++s) write(FatStart(1) + s);
        for (uint32_t s : extras) write(s);
        host::FlushDisks();
        ASSERT_GT(ChangedSectors().size(), 2 * size_t(fatSectors));
    }

    fs::path floppy;
    std::string previousFloppy;
    std::vector<uint32_t> extras;
    MessageRecorder messages;
};

TEST_F(RescueWriteBack, RestoreThenStepsThreeToFiveGiveBackEverySectorAsFound) {
    Spoil(false);
    ASSERT_EQ(RestoreRescueFile(gApp), 0);
    ASSERT_TRUE(drive->Restored->HasBackup) << "the backup area was read at the save";
    EXPECT_EQ(ListCount(drive->Restored->Extras), 2);
    EXPECT_EQ(WriteRestoredPartitionSector(drive.get()), 0);
    EXPECT_EQ(WriteRestoredBootArea(drive.get()), 0);
    EXPECT_EQ(WriteRestoredFat(gApp, drive.get()), 0);
    host::FlushDisks();
    EXPECT_EQ(ChangedSectors(), std::vector<uint64_t>{});
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{16, 6}));
}

TEST_F(RescueWriteBack, UndoGivesBackEverySectorAsFound) {
    Spoil(true);
    EXPECT_EQ(UndoFromRescueFile((floppy / "QUILLET.NRM").string()), 0);
    EXPECT_EQ(ChangedSectors(), std::vector<uint64_t>{});
}

// The sectors of the drive's plan, each once, in rising order.
std::vector<uint64_t> PlannedSectors(LogicalDrive* drive) {
    WritePlan plan;
    PlanDriveWrites(drive, plan);
    std::vector<uint64_t> lbas;
    for (const PlanRun& run : plan.runs)
        for (uint32_t i = 0; i < run.count; ++i) lbas.push_back(uint64_t(run.lba) + i);
    std::sort(lbas.begin(), lbas.end());
    lbas.erase(std::unique(lbas.begin(), lbas.end()), lbas.end());
    return lbas;
}

// The plan of a restore is what the repair that went wrong overwrote, and
// nothing more; the writers then put back exactly that.
TEST_F(RescueWriteBack, ARestoresPlanIsEverySectorTheRepairOverwrote) {
    Spoil(false);
    ASSERT_EQ(RestoreRescueFile(gApp), 0);
    std::vector<uint64_t> spoiled = {PartitionSectorLba(drive.get())};
    for (uint32_t s : {0u, 1u, 2u, 6u, 7u, 8u}) spoiled.push_back(Lba(s));
    for (uint32_t s = 0; s < 2 * fatSectors; ++s) spoiled.push_back(Lba(FatStart(1) + s));
    for (uint32_t s : extras) spoiled.push_back(Lba(s));
    std::sort(spoiled.begin(), spoiled.end());
    EXPECT_EQ(PlannedSectors(drive.get()), spoiled);
}

// Every sector the working plan may write (partition sector, boot area,
// backup, FSInfo, directory sectors, both FAT copies) is in the rescue file
// saved before it: overwritten, each comes back by --undo.
TEST_F(RescueWriteBack, UndoGivesBackEverySectorOfTheDrivesPlan) {
    const std::vector<uint64_t> planned = PlannedSectors(drive.get());
    ASSERT_GT(planned.size(), 2 * size_t(fatSectors) + 8);
    std::vector<uint8_t> junk(kSectorSize, 0xE5);
    for (uint64_t lba : planned) {
        DiskRequest request{};
        ASSERT_TRUE(AbsoluteRequest(&drive->Physical, lba, 1, &request));
        ASSERT_EQ(BiosDiskCall(kBiosWrite, &request, junk.data()), 0);
    }
    // The table and boot sector as tov repaired them: what the undo checks.
    ASSERT_EQ(WritePartitionSectorData(drive.get(), drive->PartitionSector), 0);
    ASSERT_EQ(WriteSectors(drive.get(), 0, 1, drive->BootArea), 0);
    host::FlushDisks();
    EXPECT_EQ(UndoFromRescueFile((floppy / "QUILLET.NRM").string()), 0);
    EXPECT_EQ(ChangedSectors(), std::vector<uint64_t>{});
}

// A disk whose boot sector has another layout than the file knows is not
// the file's disk: refused, nothing written.
TEST_F(RescueWriteBack, UndoRefusesADiskWhoseBootSectorLayoutDiffers) {
    Spoil(false);
    ASSERT_EQ(WritePartitionSectorData(drive.get(), drive->PartitionSector), 0);
    host::FlushDisks();
    const std::vector<uint8_t> before = ReadFile(0, built->image.SectorCount());
    EXPECT_EQ(UndoFromRescueFile((floppy / "QUILLET.NRM").string()), 1);
    EXPECT_EQ(ReadFile(0, built->image.SectorCount()), before);
}

// A twin of the disk (a copy, or a second disk formatted alike) shows the
// same table and boot sector; one byte of its first data sector differs.
// Neither the restore nor the undo takes the other's file; an older file
// without a fingerprint is still taken, with the notice.
TEST_F(RescueWriteBack, TheFileOfATwinDiskIsRefused) {
    Spoil(true);
    const uint32_t data = FatStart(2) + fatSectors;
    std::vector<uint8_t> sector(kSectorSize);
    ASSERT_EQ(ReadSectors(drive.get(), data, 1, sector.data()), 0);
    sector[100] ^= 0x5A;
    ASSERT_EQ(WriteSectors(drive.get(), data, 1, sector.data()), 0);
    host::FlushDisks();
    const std::vector<uint8_t> before = ReadFile(0, built->image.SectorCount());

    EXPECT_EQ(RestoreRescueFile(gApp), -1);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{16, 80}));
    EXPECT_EQ(drive->Restored, nullptr);
    EXPECT_EQ(UndoFromRescueFile((floppy / "QUILLET.NRM").string()), 1);
    EXPECT_EQ(ReadFile(0, built->image.SectorCount()), before) << "nothing written";

    // The same file as an older tov wrote it: no fingerprint, version 1.
    const fs::path path = floppy / "QUILLET.NRM";
    std::vector<uint8_t> file(fs::file_size(path));
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    ASSERT_EQ(std::fread(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
    const size_t ext = kRfHeaderSize + size_t(kRfFatSectorSize) * Get32(file.data(), kRfFatSectors);
    Put16(file.data(), unsigned(ext + kRxVersion), kRxVersionNoFingerprint);
    file.erase(file.begin() + long(ext + kRxExtrasNoFingerprint), file.begin() + long(ext + kRxExtras));
    Put32(file.data(), unsigned(file.size() - 4), CrcFinish(CrcUpdate(kCrcStart, file.data(), file.size() - 4)));
    f = std::fopen(path.string().c_str(), "wb");
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
    std::fclose(f);
    messages.calls.clear();
    EXPECT_EQ(RestoreRescueFile(gApp), 0);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{16, 81, 6}));
    EXPECT_EQ(UndoFromRescueFile(path.string()), 0);
}

// A restored sector that would land outside the drive's partition is never
// written: the writer refuses before its first write.
TEST_F(RescueWriteBack, RestoredSectorsOutsideThePartitionAreRefused) {
    ASSERT_EQ(RestoreRescueFile(gApp), 0);
    Payload<ExtraSector>(drive->Restored->Extras)->Lba = uint32_t(Lba(0)) - 1;
    messages.calls.clear();
    EXPECT_EQ(WriteRestoredFat(gApp, drive.get()), -1);
    EXPECT_EQ(messages.Numbers(), std::vector<int>{21});
    drive->Restored->VolumeLba += 1;
    EXPECT_EQ(WriteRestoredBootArea(drive.get()), 0) << "one sector on, still inside";
    drive->Restored->VolumeLba = uint32_t(Lba(0)) - 1;
    EXPECT_EQ(WriteRestoredBootArea(drive.get()), -1);
    host::FlushDisks();
    const std::vector<uint64_t> changed = ChangedSectors();
    EXPECT_TRUE(std::all_of(changed.begin(), changed.end(), [&](uint64_t lba) {
        return (lba >= Lba(1) && lba < Lba(4)) || (lba >= Lba(7) && lba < Lba(10));
    })) << "only the shifted boot area and its backup, inside the partition";
}

}  // namespace
