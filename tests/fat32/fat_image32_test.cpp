// The FAT32 image without a disk: the layout arithmetic of the boot-sector
// fields, the first-cluster words of a directory entry, 32-bit entries by
// copy number, and the free, next-free and last-used scans over a small
// image whose entries the test sets.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "directory/dir_entry_layout.h"
#include "fat/fat32_layout.h"
#include "fat32/fat_image32.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"
#include "support/message_recorder.h"
#include "ui/screen_fixture.h"

namespace {

struct BootFields {
    uint32_t total32;
    uint32_t fatSectors;
    uint8_t fats;
    uint8_t spc;
    uint16_t total16 = 0;
    uint16_t reserved = 32;
};

std::unique_ptr<LogicalDrive> DriveWith(const BootFields& f) {
    auto drive = std::make_unique<LogicalDrive>();
    drive->FileSystemType = FsFat32;
    Put16(drive->BootArea, kBsBytesPerSector, 512);
    Put8(drive->BootArea, kBsSectorsPerCluster, f.spc);
    Put8(drive->BootArea, kBsFatCount, f.fats);
    Put16(drive->BootArea, kBsTotalSectors16, f.total16);
    Put32(drive->BootArea, kBsTotalSectors32, f.total32);
    Put32(drive->BootArea, kBs32FatLength, f.fatSectors);
    Put16(drive->BootArea, kBsReservedSectors, f.reserved);
    return drive;
}

TEST(Fat32Layout, ClusterCountAndPlacementFollowTheBootSector) {
    struct Case {
        BootFields fields;
        uint32_t count;
        uint32_t sectorOf2, sectorOf3, sectorOf0;
    };
    const Case cases[] = {
        // (1,000,000 - 2 x 1,000 - 32) / 8; the 16-bit total is never consulted.
        {{1000000, 1000, 2, 8, 5000}, 124746, 2032, 2040, 2016},
        // One FAT: the data area follows it at once.
        {{1000000, 1000, 1, 8}, 124871, 1032, 1040, 1016},
        // One sector per cluster, remainder dropped.
        {{70000, 540, 2, 1}, 68888, 1112, 1113, 1110},
        // Reserved sectors as the boot sector gives them (mkfs.fat may use 6 or 38).
        {{1000000, 1000, 2, 8, 0, 38}, 124745, 2038, 2046, 2022},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const auto drive = DriveWith(c.fields);
        EXPECT_EQ(DataClusterCount32(drive.get()), c.count);
        EXPECT_EQ(ClusterToSector32(drive.get(), 2), c.sectorOf2);
        EXPECT_EQ(ClusterToSector32(drive.get(), 3), c.sectorOf3);
        // Cluster 0 lands on the last sectors before the data area.
        EXPECT_EQ(ClusterToSector32(drive.get(), 0), c.sectorOf0);
        EXPECT_EQ(FatAreaSector32(drive.get()), c.fields.reserved);
        EXPECT_EQ(DataAreaSector32(drive.get()), c.sectorOf2);
    }
    // No cluster size: no cluster can be counted.
    EXPECT_EQ(DataClusterCount32(DriveWith({1000000, 1000, 2, 0}).get()), 0u);
}

TEST(Fat32Layout, FatSizeForARebuiltVolume) {
    struct Case {
        uint32_t total;
        uint8_t spc;
        uint32_t sectors;
    };
    const Case cases[] = {
        {(1u << 20) + 32, 8, 1023},  // K = 2^17 - 128 clusters: exactly 1,023 FAT sectors
        {(1u << 20) + 33, 8, 1024},  // one sector more rounds the clusters and the FAT up
        {33, 1, 1},                  // one cluster still needs a FAT sector
        {32, 1, 0},                  // nothing beyond the reserved sectors
        {70000, 1, 543},             // K = 69968 - 546 = 69422: 542.4 sectors, rounded up
        {4000000000u, 64, 488222},   // K = 62,500,000 - 7,629 (the first estimate rounded up)
        {1000000, 0, 0},             // no cluster size: no FAT to size
    };
    for (const Case& c : cases)
        EXPECT_EQ(FatSizeForVolume32(c.total, c.spc), c.sectors) << c.total << " sectors, " << int(c.spc);
}

TEST(Fat32Layout, FirstClusterIsSplitOverTwoWords) {
    std::array<uint8_t, kDirEntrySize> entry{};
    Put16(entry.data(), kDeStartHi, 1);
    Put16(entry.data(), kDeStart, 2);
    EXPECT_EQ(GetFirstCluster32(entry.data()), 65538u);

    for (uint32_t cluster : {0u, 2u, 0xFFFFu, 0x10000u, 0x0ABCDEF0u, 0xFFFFFFFFu}) {
        std::array<uint8_t, kDirEntrySize> e;
        e.fill(0x5A);
        SetFirstCluster32(e.data(), cluster);
        EXPECT_EQ(GetFirstCluster32(e.data()), cluster);
        EXPECT_EQ(Get16(e.data(), kDeStartHi), cluster >> 16);
        EXPECT_EQ(Get16(e.data(), kDeStart), cluster & 0xFFFF);
        // Only the two words change.
        for (unsigned i = 0; i < kDirEntrySize; ++i) {
            const bool inWord = (i >= kDeStartHi && i < kDeStartHi + 2) || (i >= kDeStart && i < kDeStart + 2);
            if (!inWord) {
                EXPECT_EQ(e[i], 0x5A) << "byte " << i;
            }
        }
    }
}

TEST(Fat32Layout, ChainWalksReadTheWholeWord) {
    struct Case {
        uint32_t value;
        bool link;
    };
    const Case cases[] = {
        {0, false},           {1, false},           {2, true},           {0x0FFFFFF0u, true},
        {0x0FFFFFF1u, false}, {kFat32Bad, false},   {kFat32Eoc, false},  {0xFFFFFFFFu, false},
        {0x10000005u, false},  // top bits over a valid cluster 5
        {0xF0000002u, false},  // negative as a signed number
        {0x80000000u, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsFatLink32(c.value), c.link) << std::hex << c.value;
}

// A small image: 4 sectors per FAT (512 entries per copy), 500 data clusters.
class Fat32Image : public HeadlessScreen {
protected:
    static constexpr uint32_t kFatSectors = 4;
    static constexpr uint32_t kCount = 500;

    void SetUp() override {
        HeadlessScreen::SetUp();
        drive = DriveWith({kFat32ReservedSectors + 2 * kFatSectors + kCount, kFatSectors, 2, 1});
        ASSERT_EQ(DataClusterCount32(drive.get()), kCount);
        const int handle = ReserveExtBlock(gApp, kFatSectors * 3 * 512 / 1024 + 1);
        ASSERT_GT(handle, 0);
        drive->FatImageHandle = static_cast<uint16_t>(handle);
    }
    void TearDown() override {
        if (drive->FatImageHandle != 0) ReleaseExtBlock(gApp, &drive->FatImageHandle);
        HeadlessScreen::TearDown();
    }

    // Marks clusters first..last (inclusive) with `value` in the copy.
    void Fill(uint32_t first, uint32_t last, uint32_t value, uint16_t copy = PrimaryFat) {
        for (uint32_t c = first; c <= last; ++c) ASSERT_EQ(SetFatEntry32(gApp, drive.get(), c, value, copy), 0);
    }
    uint32_t RawWord(uint32_t offset) {
        uint8_t word[4] = {};
        EXPECT_EQ(MoveExt(gApp, word, drive->FatImageHandle, 4, offset, FromExt), 0);
        return Get32(word, 0);
    }

    std::unique_ptr<LogicalDrive> drive;
};

TEST_F(Fat32Image, EntriesAreWholeWordsInTheRegionOfTheirCopy) {
    LogicalDrive* d = drive.get();
    const uint32_t region = kFatSectors * 512;
    ASSERT_EQ(SetFatEntry32(gApp, d, 7, 0x0FFFFFF8u, PrimaryFat), 0);
    ASSERT_EQ(SetFatEntry32(gApp, d, 7, 0xF0000009u, SecondaryFat), 0);
    ASSERT_EQ(SetFatEntry32(gApp, d, 7, 0xFFFFFFFFu, WorkFat), 0);

    // Each copy at 4 x cluster in its own region, stored exactly as given.
    EXPECT_EQ(RawWord(7 * 4), 0x0FFFFFF8u);
    EXPECT_EQ(RawWord(region + 7 * 4), 0xF0000009u);
    EXPECT_EQ(RawWord(2 * region + 7 * 4), 0xFFFFFFFFu);
    EXPECT_EQ(RawWord(6 * 4), 0u);
    EXPECT_EQ(RawWord(8 * 4), 0u);

    struct Read {
        uint16_t copy;
        uint32_t value;
    };
    // The top four bits are kept: nothing is masked off on the way out.
    const Read reads[] = {{0, 0x0FFFFFF8u}, {1, 0x0FFFFFF8u}, {2, 0xF0000009u}, {3, 0xFFFFFFFFu},
                          {4, 0x0FFFFFF8u}, {0xFFFF, 0x0FFFFFF8u}};
    for (const Read& r : reads) EXPECT_EQ(GetFatEntry32(gApp, d, 7, r.copy), r.value) << "copy " << r.copy;

    // The last entry of the work region is still inside the block.
    ASSERT_EQ(SetFatEntry32(gApp, d, region / 4 - 1, 0x12345678u, WorkFat), 0);
    EXPECT_EQ(RawWord(3 * region - 4), 0x12345678u);
}

TEST_F(Fat32Image, ADriveWithoutImageReadsZeroAndCannotBeWritten) {
    MessageRecorder messages;
    ReleaseExtBlock(gApp, &drive->FatImageHandle);
    EXPECT_EQ(GetFatEntry32(gApp, drive.get(), 5, PrimaryFat), 0u);
    EXPECT_EQ(SetFatEntry32(gApp, drive.get(), 5, 3, PrimaryFat), -1);
    EXPECT_FALSE(messages.calls.empty());  // the arena reports the failed move
}

TEST_F(Fat32Image, FreeClusterFigureCountsFromTwo) {
    struct Case {
        const char* name;
        uint32_t usedFrom, usedTo;  // 0: none used
        uint32_t extraCluster, extraValue;
        uint32_t figure;
    };
    const Case cases[] = {
        {"empty FAT: 2 + clusters 2 .. count - 1", 0, 0, 0, 0, kCount},
        {"no free cluster", 2, kCount - 1, 0, 0, 2},
        {"the clusters count and count + 1 are not examined", 2, kCount - 1, kCount, 0, 2},
        {"one free cluster at count - 1", 2, kCount - 2, 0, 0, 3},
        {"top bits alone make an entry used", 0, 0, 10, 0xF0000000u, kCount - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(2, kCount + 1, 0);
        if (c.usedFrom) Fill(c.usedFrom, c.usedTo, kFat32Eoc);
        if (c.extraCluster) Fill(c.extraCluster, c.extraCluster, c.extraValue);
        // Only the primary copy counts.
        Fill(2, kCount + 1, 0, SecondaryFat);
        Fill(2, kCount + 1, kFat32Eoc, WorkFat);
        EXPECT_EQ(CountFreeClusters32(drive.get()), c.figure);
    }
}

TEST_F(Fat32Image, LastUsedClusterSearchesDownFromTheCount) {
    struct Case {
        const char* name;
        std::vector<uint32_t> used;
        uint32_t last;
    };
    const Case cases[] = {
        {"empty FAT", {}, 1},
        {"only the highest cluster number, count + 1, is not seen", {kCount + 1}, 1},
        {"the count itself", {kCount, kCount + 1}, kCount},
        {"cluster 2 alone", {2}, 2},
        {"the highest of several", {3, 40, 200}, 200},
        {"entries 0 and 1 never count", {0, 1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(0, kCount + 1, 0);
        for (uint32_t u : c.used) Fill(u, u, 0x10000000u);
        Fill(0, kCount + 1, kFat32Eoc, SecondaryFat);  // other copies are not consulted
        EXPECT_EQ(LastUsedCluster32(gApp, drive.get()), c.last);
    }
}

TEST_F(Fat32Image, NextFreeClusterStopsBelowTheCount) {
    struct Case {
        const char* name;
        uint32_t start;
        uint16_t copy;
        uint32_t freeCluster;  // the one free cluster below count + 2 (0: none)
        uint32_t found;
    };
    const Case cases[] = {
        {"the first free one after the start", 10, WorkFat, 11, 11},
        {"the start itself is not offered", 11, WorkFat, 11, 0},
        {"far up", 2, WorkFat, kCount - 1, kCount - 1},
        {"the count is never offered", 2, WorkFat, kCount, 0},
        {"nor count + 1", 2, WorkFat, kCount + 1, 0},
        {"a start at count - 1 finds nothing", kCount - 1, WorkFat, 0, 0},
        {"the copy asked for", 2, SecondaryFat, 300, 300},
        {"copy 0 means the primary copy", 2, 0, 123, 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint16_t copy : {PrimaryFat, SecondaryFat, WorkFat}) Fill(0, kCount + 1, kFat32Eoc, copy);
        if (c.freeCluster) Fill(c.freeCluster, c.freeCluster, 0, c.copy == 0 ? PrimaryFat : c.copy);
        EXPECT_EQ(NextFreeCluster32(gApp, drive.get(), c.start, c.copy), c.found);
    }
    // A value with only the top bits set is in use, not free.
    for (uint16_t copy : {PrimaryFat, SecondaryFat, WorkFat}) Fill(0, kCount + 1, 0, copy);
    Fill(3, 3, 0xF0000000u, WorkFat);
    EXPECT_EQ(NextFreeCluster32(gApp, drive.get(), 2, WorkFat), 4u);
}

}  // namespace
