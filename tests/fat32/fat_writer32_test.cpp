// STEP 5 on a built FAT32 disk: the two FAT regions of the image go to the
// FAT area after the reserved sectors, one sector at a time, the FSInfo
// sector records the free clusters of the FAT written, and nothing else on
// the disk changes; a failed write shows message 21 and stops there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fat32/fat_image32.h"
#include "fat32/fat_writer32.h"
#include "fat32_disk.h"
#include "support/message_recorder.h"
#include "fat/fat_image.h"

namespace {

using fat32test::Fat32Disk;

class Fat32Writer : public Fat32Disk {
protected:
    void SetUp() override {
        Fat32Disk::SetUp();
        ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
    }

    // Changes one entry in every sector of both regions, so each sector the
    // writer puts on the disk differs from what was there; the work region
    // gets changes too, which must never reach the disk.
    void MarkEverySector() {
        for (uint32_t s = 0; s < fatSectors; ++s) {
            const uint32_t cluster = s * kFat32EntriesPerSector + 1;
            ASSERT_EQ(SetFatEntry32(gApp, drive.get(), cluster, Marker(1, s), PrimaryFat), 0);
            ASSERT_EQ(SetFatEntry32(gApp, drive.get(), cluster, Marker(2, s), SecondaryFat), 0);
            ASSERT_EQ(SetFatEntry32(gApp, drive.get(), cluster, Marker(3, s), WorkFat), 0);
        }
    }
    static uint32_t Marker(unsigned copy, uint32_t sector) { return 0xA0000000u | (copy << 24) | sector; }

    // Absolute LBAs of the first `count` FAT sectors in writing order.
    std::vector<uint64_t> FatSectorsOnDisk(uint32_t count) const {
        std::vector<uint64_t> lbas;
        for (uint32_t i = 0; i < count; ++i) lbas.push_back(Lba(kFat32ReservedSectors + i));
        return lbas;
    }

    static int Count21(const MessageRecorder& m) {
        int n = 0;
        for (const RecordedMessage& c : m.calls) {
            if (c.number != 21) continue;
            ++n;
            EXPECT_EQ(c.flags, MsgWait);
            EXPECT_EQ(c.strings, std::vector<std::string>{"has NOT"});
        }
        return n;
    }
};

TEST_F(Fat32Writer, BothCopiesGoBackAndReadBackAsChanged) {
    MarkEverySector();
    MessageRecorder messages;
    EXPECT_EQ(WriteFatImage32(gApp, drive.get()), 0);
    EXPECT_TRUE(messages.calls.empty());

    // The FSInfo sector and every sector of both copies, from logical
    // sector 32 on, and nothing else: boot sectors, backup and data stay.
    std::vector<uint64_t> changed = {Lba(kFat32InfoSectorNumber)};
    for (uint64_t lba : FatSectorsOnDisk(2 * fatSectors)) changed.push_back(lba);
    EXPECT_EQ(ChangedSectors(), changed);

    // FSInfo counts the free clusters 2 to count + 1 of the first copy written.
    const std::vector<uint8_t> fat = ReadFile(Lba(FatStart(1)), fatSectors);
    const uint32_t count = DataClusterCount32(drive.get());
    uint32_t free = 0, first = 0;
    for (uint32_t c = 2; c < count + 2; ++c)
        if ((Get32(fat.data(), 4 * c) & kFat32Mask) == 0 && free++ == 0) first = c;
    const std::vector<uint8_t> info = ReadFile(Lba(kFat32InfoSectorNumber), 1);
    EXPECT_EQ(Get32(info.data(), kFsiFreeCount), free);
    EXPECT_EQ(Get32(info.data(), kFsiNextFree), first);
    EXPECT_GT(free, 0u);
    EXPECT_EQ(Get32(drive->BootArea + kBootAreaFsInfo, kFsiFreeCount), free) << "the boot area in memory agrees";

    // The disk holds the image's regions byte for byte.
    const std::vector<uint8_t> disk = ReadFile(Lba(FatStart(1)), 2 * fatSectors);
    for (uint32_t s = 0; s < 2 * fatSectors; s += 97) {
        std::vector<uint8_t> image(kSectorSize);
        ASSERT_EQ(MoveFatImage(gApp, drive.get(), image.data(), kSectorSize, s * kSectorSize, FromExt), 0);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), disk.begin() + size_t(s) * kSectorSize)) << s;
    }

    // A fresh load sees both changed copies, and a zero work copy.
    ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
    for (uint32_t s : {0u, 1u, fatSectors / 2, fatSectors - 1}) {
        const uint32_t cluster = s * kFat32EntriesPerSector + 1;
        EXPECT_EQ(GetFatEntry32(gApp, drive.get(), cluster, PrimaryFat), Marker(1, s));
        EXPECT_EQ(GetFatEntry32(gApp, drive.get(), cluster, SecondaryFat), Marker(2, s));
        EXPECT_EQ(GetFatEntry32(gApp, drive.get(), cluster, WorkFat), 0u);
    }
}

TEST_F(Fat32Writer, AFailedSectorWriteStopsThereWithMessage21) {
    struct Case {
        const char* name;
        int64_t badSector;  // region sector whose write fails; -1: use the write budget
        long budget;
        uint32_t written;   // sectors on the disk afterwards
    };
    const Case cases[] = {
        {"first sector: the disk is unchanged", 0, -1, 0},
        {"first sector of the second copy: the first copy is whole", fatSectors, -1, fatSectors},
        {"a sector inside the second write call: the sectors before it are written", 70, -1, 70},
        // The disk takes two calls of 64 sectors and no write after them.
        {"the disk stops taking writes", -1, 2, 128},
    };
    ASSERT_GT(fatSectors, 128u) << "room for two write calls in the first copy";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
        MarkEverySector();
        if (c.badSector >= 0) host::AddBadSector(0, Lba(FatStart(1) + uint32_t(c.badSector)), host::Fault::Write);
        host::SetWriteBudget(c.budget);

        MessageRecorder messages;
        EXPECT_EQ(WriteFatImage32(gApp, drive.get()), -1);
        EXPECT_EQ(Count21(messages), 1);
        EXPECT_EQ(messages.calls.size(), 1u);
        EXPECT_EQ(ChangedSectors(), FatSectorsOnDisk(c.written));

        // Put the disk back as built for the next case.
        host::ClearDiskFaults();
        host::SetWriteBudget(-1);
        host::DetachAllDisks();
        built->image.SaveToFile(path.string());
        std::string error;
        ASSERT_TRUE(host::AttachDisk({path.string(), kCylinders, kHeads, kSectors}, false, error)) << error;
    }
}

TEST_F(Fat32Writer, NoImageOrNoBufferWritesNothing) {
    MarkEverySector();
    {
        // Without a buffer: the allocation reports it, nothing is written.
        LeaveLowMemory(0);
        MessageRecorder messages;
        EXPECT_EQ(WriteFatImage32(gApp, drive.get()), -1);
        EXPECT_EQ(messages.Numbers(), std::vector<int>{23});
        host::SetLowMemoryBudget(budgetBefore);
    }
    {
        // The move out of extended memory fails at once: the arena reports
        // it and the writing ends without message 21, as a failure.
        ReleaseExtBlock(gApp, &drive->FatImageHandle);
        MessageRecorder messages;
        EXPECT_EQ(WriteFatImage32(gApp, drive.get()), -1);
        EXPECT_FALSE(messages.calls.empty());
        EXPECT_EQ(Count21(messages), 0);
    }
    EXPECT_TRUE(ChangedSectors().empty());
}

}  // namespace
