// Loading the FAT of a built FAT32 disk into extended memory: both copies in
// disk order from logical sector 32, the work copy zero, a second load
// replacing the first, unreadable sectors, and the failures that leave the
// drive without an image.
#include <gtest/gtest.h>

#include <vector>

#include "fat32/fat_image32.h"
#include "fat32_disk.h"
#include "memory/list.h"
#include "support/message_recorder.h"
#include "fat/fat_image.h"

namespace {

using fat32test::Fat32Disk;

class Fat32Load : public Fat32Disk {
protected:
    // `count` sectors of the image block from region sector `first` on.
    std::vector<uint8_t> ImageSectors(uint32_t first, uint32_t count) {
        std::vector<uint8_t> bytes(size_t(count) * kSectorSize);
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(MoveFatImage(gApp, drive.get(), bytes.data() + size_t(i) * kSectorSize, kSectorSize,
                              (first + i) * kSectorSize, FromExt),
                      0);
        return bytes;
    }
    int BlockCount() {
        int n = 0;
        for (ListNode* node = gApp->extBlocks; node && n < 1000; node = node->next) ++n;
        return n;
    }
};

TEST_F(Fat32Load, BothCopiesComeInDiskOrderAndTheWorkCopyIsZero) {
    MessageRecorder messages;
    ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
    ASSERT_NE(drive->FatImageHandle, 0);
    EXPECT_TRUE(messages.calls.empty());

    EXPECT_EQ(ImageSectors(0, 2 * fatSectors), ReadFile(Lba(FatStart(1)), 2 * fatSectors));
    EXPECT_EQ(ImageSectors(2 * fatSectors, fatSectors), std::vector<uint8_t>(size_t(fatSectors) * kSectorSize, 0));

    // Entries read as the builder chained them, in both copies.
    EXPECT_EQ(GetFatEntry32(gApp, drive.get(), 0, PrimaryFat), kFat32Entry0);
    const diskimage::WrittenEntry* file = built->volumes[0].Find("\\SEVERAL.BIN");
    ASSERT_NE(file, nullptr);
    ASSERT_GE(file->clusters.size(), 4u);
    for (uint16_t copy : {PrimaryFat, SecondaryFat}) {
        for (size_t i = 0; i + 1 < file->clusters.size(); ++i)
            EXPECT_EQ(GetFatEntry32(gApp, drive.get(), file->clusters[i], copy), file->clusters[i + 1]);
        EXPECT_GT(GetFatEntry32(gApp, drive.get(), file->clusters.back(), copy), kFat32LinkMax);
        EXPECT_EQ(GetFatEntry32(gApp, drive.get(), file->clusters[0], WorkFat), 0u);
    }
}

TEST_F(Fat32Load, ASecondLoadReplacesTheBlockHeld) {
    ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
    const uint32_t freeAfterFirst = gApp->freeExtKb;
    ASSERT_EQ(SetFatEntry32(gApp, drive.get(), 5, 0x0ABCDEF0u, PrimaryFat), 0);

    ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
    EXPECT_EQ(gApp->freeExtKb, freeAfterFirst);
    EXPECT_EQ(BlockCount(), 2);  // the image and its mirror map
    // The new image holds the disk's entry again, not the change.
    EXPECT_NE(GetFatEntry32(gApp, drive.get(), 5, PrimaryFat), 0x0ABCDEF0u);
    EXPECT_EQ(ImageSectors(0, 1), ReadFile(Lba(FatStart(1)), 1));
}

TEST_F(Fat32Load, AnUnreadableSectorRepeatsTheOneBeforeIt) {
    struct Case {
        const char* name;
        uint32_t bad;  // region sector that cannot be read
    };
    const Case cases[] = {
        {"first sector: zeros", 0},
        {"inside the first copy", 1},
        {"first sector of the second copy", fatSectors},
        {"last sector of the second copy", 2 * fatSectors - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::ClearDiskFaults();
        host::AddBadSector(0, Lba(FatStart(1) + c.bad), host::Fault::Read);
        ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
        const std::vector<uint8_t> expected = c.bad == 0 ? std::vector<uint8_t>(kSectorSize, 0)
                                                         : ReadFile(Lba(FatStart(1) + c.bad - 1), 1);
        EXPECT_EQ(ImageSectors(c.bad, 1), expected);
        // The sector after it is read as usual.
        if (c.bad + 1 < 2 * fatSectors) {
            EXPECT_EQ(ImageSectors(c.bad + 1, 1), ReadFile(Lba(FatStart(1) + c.bad + 1), 1));
        }
    }
}

TEST_F(Fat32Load, FailuresLeaveTheDriveWithoutAnImage) {
    const uint32_t kb = fatSectors * 3 * 512 / 1024 + 1;
    struct Case {
        const char* name;
        bool lowMemory;  // no sector buffer; otherwise one kilobyte of extended memory short
        int message;
    };
    const Case cases[] = {
        {"not enough extended memory", false, 28},
        {"no sector buffer", true, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t freeAtStart = gApp->freeExtKb;
        if (c.lowMemory)
            LeaveLowMemory(0);
        else
            gApp->freeExtKb = static_cast<uint32_t>(kb - 1);

        MessageRecorder messages;
        EXPECT_EQ(LoadFatImage32(gApp, drive.get()), -1);
        EXPECT_EQ(drive->FatImageHandle, 0);
        EXPECT_EQ(BlockCount(), 0);
        EXPECT_EQ(messages.Numbers(), std::vector<int>{c.message});
        host::SetLowMemoryBudget(budgetBefore);
        if (!c.lowMemory) gApp->freeExtKb = freeAtStart;
        EXPECT_EQ(gApp->freeExtKb, freeAtStart);  // a block taken is given back
    }
}

}  // namespace
