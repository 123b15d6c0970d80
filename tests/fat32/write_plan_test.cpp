// The one writer of a drive's runs, on a built FAT32 disk: a step with any
// run outside the drive's own area is refused whole, with that run's
// message, before a sector is written; the area rule alone, as --undo
// applies it to a rescue file; and the FAT32 STEP 5, whose directory
// sectors are held to the same rule as its FAT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "fat/write_plan.h"
#include "fat32/fat_image32.h"
#include "fat32/fat_writer32.h"
#include "fat32_disk.h"
#include "memory/alloc.h"
#include "memory/list.h"
#include "support/message_recorder.h"

namespace {

using fat32test::Fat32Disk;

class PlanExecutor : public Fat32Disk {
protected:
    void SetUp() override {
        Fat32Disk::SetUp();
        place = DriveVolumePlace(drive.get());
        ASSERT_TRUE(place.valid);
        std::memset(bytes, 0x5A, sizeof bytes);
    }
    void TearDown() override {
        ListFree(drive->ExtraSectors);
        drive->ExtraSectors = nullptr;
        Fat32Disk::TearDown();
    }

    PlanRun Run(uint32_t lba, uint32_t count, bool partitionSector = false) {
        PlanRun run{};
        run.step = 5;
        run.what = "test run";
        run.lba = lba;
        run.count = count;
        run.from = {bytes, 0, 0};
        run.partitionSector = partitionSector;
        run.oneCall = count <= 3;
        run.failMessage = 21;
        run.failArg = "has NOT";
        return run;
    }

    // A pending directory sector of the drive at absolute `lba`, as found
    // from the disk file and changed.
    void PendAt(uint32_t lba) {
        ExtraSector* e = nullptr;
        ASSERT_EQ(AllocGroup({Slot(e, sizeof(ExtraSector))}), 0);
        e->Lba = lba;
        const std::vector<uint8_t> found = ReadFile(lba, 1);
        std::memcpy(e->AsFound, found.data(), kSectorSize);
        std::memcpy(e->Repaired, found.data(), kSectorSize);
        e->Repaired[100] ^= 0xFF;
        ASSERT_EQ(ListAppend(&drive->ExtraSectors, e), 0);
    }

    VolumePlace place{};
    uint8_t bytes[3 * kSectorSize];
};

// Each case: a run inside the drive (its boot sector), then one that is not.
TEST_F(PlanExecutor, ARunOutsideTheDriveRefusesTheStepBeforeAnyWrite) {
    struct Case {
        const char* name;
        PlanRun outside;
    };
    const uint32_t end = place.firstLba + place.sectors;
    const Case cases[] = {
        {"the sector before the partition", Run(place.firstLba - 1, 1)},
        {"a run over the partition's end", Run(end - 1, 2)},
        {"a run wholly past the partition", Run(end, 1)},
        {"a run past the end of the disk", Run(uint32_t(kCylinders * kHeads * kSectors), 1)},
        {"a run from before the partition into it", Run(place.firstLba - 2, 3)},
        {"the partition sector where it was not read", Run(PartitionSectorLba(drive.get()) + 1, 1, true)},
        {"the partition sector as two sectors", Run(PartitionSectorLba(drive.get()), 2, true)},
        {"the partition sector inside the volume", Run(place.firstLba, 1, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PlanRun> runs = {Run(place.firstLba, 1), c.outside};
        MessageRecorder messages;
        EXPECT_EQ(WritePlanRuns(gApp, drive.get(), runs), -1);
        ASSERT_EQ(messages.Numbers(), std::vector<int>{21});
        EXPECT_EQ(messages.calls[0].strings, std::vector<std::string>{"has NOT"});
        EXPECT_TRUE(ChangedSectors().empty());
    }
}

TEST_F(PlanExecutor, ADriveWhoseStartIsNoAddressIsNotWrittenAnywhere) {
    // The entry's start sector 0 names no sector of a track.
    const int e = FindPartitionEntry(drive->PartitionSector, kEntryData);
    ASSERT_GE(e, 0);
    uint8_t* entry = PartEntry(drive->PartitionSector, unsigned(e));
    Put16(entry, kPeStartCylSec, PackCylSec(0, 0));
    const std::vector<PlanRun> runs = {Run(place.firstLba, 1)};
    MessageRecorder messages;
    EXPECT_EQ(WritePlanRuns(gApp, drive.get(), runs), -1);
    EXPECT_EQ(messages.Numbers(), std::vector<int>{21});
    EXPECT_TRUE(ChangedSectors().empty());
}

TEST_F(PlanExecutor, RunsInsideAreWrittenInOrder) {
    const std::vector<PlanRun> runs = {Run(PartitionSectorLba(drive.get()), 1, true), Run(place.firstLba + 6, 3),
                                       Run(place.firstLba + place.sectors - 1, 1)};
    MessageRecorder messages;
    EXPECT_EQ(WritePlanRuns(gApp, drive.get(), runs), 0);
    EXPECT_TRUE(messages.calls.empty());
    const uint64_t partition = PartitionSectorLba(drive.get());
    const std::vector<uint64_t> expected = {partition, place.firstLba + 6, place.firstLba + 7, place.firstLba + 8,
                                            place.firstLba + place.sectors - 1};
    EXPECT_EQ(ChangedSectors(), expected);
    EXPECT_EQ(ReadFile(place.firstLba + 8, 1), std::vector<uint8_t>(bytes + 2 * kSectorSize, bytes + 3 * kSectorSize));
}

// The rule by itself, on the area a rescue file records (as --undo takes it).
TEST(DriveAreaRule, EachRunInsideOrTheFirstOutsideIsNamed) {
    const DriveArea area{2048, true, 4096, 1000, 10000};
    const DriveArea noStart{2048, false, 4096, 1000, 10000};
    const DriveArea noTable{0, true, 0, 1000, 10000};
    const auto run = [](uint32_t lba, uint32_t count, bool partition) {
        PlanRun r{};
        r.lba = lba;
        r.count = count;
        r.partitionSector = partition;
        return r;
    };
    struct Case {
        const char* name;
        DriveArea area;
        PlanRun run;
        bool inside;
    };
    const Case cases[] = {
        {"the partition sector where it was read", area, run(2048, 1, true), true},
        {"the partition sector anywhere else", area, run(2049, 1, true), false},
        {"the partition sector of a disk without a table", noTable, run(0, 1, true), false},
        {"the first sector of the partition", area, run(4096, 1, false), true},
        {"the whole partition", area, run(4096, 1000, false), true},
        {"one sector past its end", area, run(5095, 2, false), false},
        {"the sector before it", area, run(4095, 1, false), false},
        {"the partition sector's place as a volume run", area, run(2048, 1, false), false},
        {"a partition of no address", noStart, run(4096, 1, false), false},
        {"a run past the disk", DriveArea{2048, true, 4096, 10000, 10000}, run(9999, 2, false), false},
        {"an empty run", area, run(0, 0, false), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FirstRunOutside(c.area, {&c.run, 1}), c.inside ? 1u : 0u);
    }
    // Among several, the first one outside is named.
    const PlanRun runs[] = {run(2048, 1, true), run(4096, 3, false), run(5100, 1, false), run(4000, 1, false)};
    EXPECT_EQ(FirstRunOutside(area, runs), 2u);
}

// STEP 5 on FAT32: a directory sector outside the partition refuses the
// whole step, the directory sectors inside it and the FAT included.
TEST_F(PlanExecutor, ADirectorySectorOutsideThePartitionStopsTheWholeStep) {
    ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
    PendAt(place.firstLba + FatStart(2) + fatSectors + 1);  // in the data area
    PendAt(place.firstLba - 1);                             // before the partition
    MessageRecorder messages;
    EXPECT_EQ(WriteFatImage32(gApp, drive.get()), -1);
    EXPECT_EQ(messages.Numbers(), std::vector<int>{21});
    EXPECT_TRUE(ChangedSectors().empty());

    // Inside the partition both go, before the FAT.
    ListFree(drive->ExtraSectors);
    drive->ExtraSectors = nullptr;
    const uint32_t data = place.firstLba + FatStart(2) + fatSectors + 1;
    PendAt(data);
    EXPECT_EQ(WriteFatImage32(gApp, drive.get()), 0);
    const std::vector<uint64_t> changed = ChangedSectors();
    EXPECT_NE(std::find(changed.begin(), changed.end(), data), changed.end());
}

}  // namespace
