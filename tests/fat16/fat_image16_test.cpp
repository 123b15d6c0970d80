// Loading the FAT16 image into extended memory from a patterned disk: both
// copies in disk order whatever the number of FATs, the block size, the
// empty FAT, reloading, unreadable sectors, the failures, the copy numbers
// of entry access and the free-cluster search.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/byte_order.h"
#include "fat/fat16_layout.h"
#include "fat/fat_entries.h"
#include "fat/fat_image.h"
#include "fat16/fat16_disk.h"
#include "memory/list.h"
#include "support/message_recorder.h"

namespace {

using fat16test::PatternDisk;
using fat16test::Region;

class FatImage16Test : public PatternDisk {};

// Two copies in disk order; a lone FAT fills both regions, never with the
// root behind it.
TEST_F(FatImage16Test, LoadsBothCopiesInDiskOrderAndALoneFatTwice) {
    for (uint8_t fats : {uint8_t(2), uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(testing::Message() << "number of FATs " << int(fats));
        SetBoot(kSectorSize, 5, fats);
        MessageRecorder messages;
        const uint32_t freeBefore = gApp->freeExtKb;
        ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
        ASSERT_NE(drive->FatImageHandle, 0);
        EXPECT_EQ(freeBefore - gApp->freeExtKb, 5 * 3 * 512 / 1024 + 1 + FatMirrorMapKb(5)) << "image and mirror map";
        EXPECT_EQ(Region(drive, PrimaryFat), PatternSectors(1, 5));
        EXPECT_EQ(Region(drive, SecondaryFat), PatternSectors(fats == 1 ? 1 : 6, 5));
        EXPECT_EQ(Region(drive, WorkFat), std::vector<uint8_t>(5 * kSectorSize, 0));
        EXPECT_TRUE(messages.calls.empty());
        EXPECT_EQ(ReleaseFatImage(gApp, drive), 0);
        EXPECT_EQ(drive->FatImageHandle, 0);
        EXPECT_EQ(gApp->freeExtKb, freeBefore);
    }
}

TEST_F(FatImage16Test, EmptyFatGetsOneKilobyteAndSucceeds) {
    SetBoot(kSectorSize, 0, 2);
    const uint32_t freeBefore = gApp->freeExtKb;
    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    EXPECT_NE(drive->FatImageHandle, 0);
    EXPECT_EQ(freeBefore - gApp->freeExtKb, 1);
}

// Copies that agree share copy 1's sectors: region 2 of the block stays
// unwritten (the host holds nothing for it) and reads as copy 2 all the same;
// a write to either copy gives copy 2 a sector of its own first, and a
// sector put into both copies is shared again.
TEST_F(FatImage16Test, CopyTwoIsHeldOnlyWhereItDiffersAndReadsAsIfWhole) {
    SetBoot(kSectorSize, 5, 1);
    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    ASSERT_NE(drive->FatMirrorMap, 0);
    const std::vector<uint8_t> copy1 = PatternSectors(1, 5);
    const auto rawSector = [&](uint32_t region, uint32_t sector) {
        std::vector<uint8_t> out(kSectorSize);
        EXPECT_EQ(MoveExt(gApp, out.data(), drive->FatImageHandle, kSectorSize, (region * 5 + sector) * kSectorSize,
                          FromExt),
                  0);
        return out;
    };
    const std::vector<uint8_t> zeros(kSectorSize, 0);
    for (uint32_t s = 0; s < 5; ++s) EXPECT_EQ(rawSector(1, s), zeros) << "region 2 holds nothing at " << s;
    EXPECT_EQ(Region(drive, SecondaryFat), copy1);

    const uint16_t entry3 = GetFatEntry16(gApp, drive, 3, PrimaryFat);
    ASSERT_EQ(SetFatEntry16(gApp, drive, 3, uint16_t(entry3 ^ 0xFFFF), PrimaryFat), 0);
    EXPECT_EQ(GetFatEntry16(gApp, drive, 3, SecondaryFat), entry3) << "copy 2 keeps what copy 1 had";
    EXPECT_EQ(rawSector(1, 1), zeros) << "only the sector written is given its own copy";
    const uint16_t entry300 = GetFatEntry16(gApp, drive, 300, PrimaryFat);
    ASSERT_EQ(SetFatEntry16(gApp, drive, 300, 0x5555, SecondaryFat), 0);
    EXPECT_EQ(GetFatEntry16(gApp, drive, 300, PrimaryFat), entry300);
    EXPECT_EQ(GetFatEntry16(gApp, drive, 300, SecondaryFat), 0x5555);

    // A window across the end of copy 1 reads on into copy 2 as held whole.
    std::vector<uint8_t> window(2 * kSectorSize);
    ASSERT_EQ(MoveFatImage(gApp, drive, window.data(), uint32_t(window.size()), 4 * kSectorSize, FromExt), 0);
    EXPECT_TRUE(std::equal(window.begin(), window.begin() + kSectorSize, copy1.begin() + 4 * kSectorSize));
    EXPECT_EQ(GetFatEntry16(gApp, drive, 3, SecondaryFat), Get16(window.data(), kSectorSize + 6));
    // One read of copy 2 from inside its first sector, over sectors of its
    // own and shared ones, reads what the sectors read one by one.
    std::vector<uint8_t> copy2 = copy1;  // as loaded, with the one change made to copy 2
    Put16(copy2.data(), 2 * 300, 0x5555);
    std::vector<uint8_t> across(4 * kSectorSize);
    ASSERT_EQ(MoveFatImage(gApp, drive, across.data(), uint32_t(across.size()), 5 * kSectorSize + 100, FromExt), 0);
    EXPECT_TRUE(std::equal(across.begin(), across.end(), copy2.begin() + 100));

    const std::vector<uint8_t> same(kSectorSize, 0x3C);
    ASSERT_EQ(PutFatSectorInBothCopies(gApp, drive, 5, 1, same.data()), 0);
    EXPECT_EQ(GetFatEntry16(gApp, drive, 300, SecondaryFat), 0x3C3C) << "copy 2 reads the sector put into both";
    EXPECT_EQ(GetFatEntry16(gApp, drive, 300, PrimaryFat), 0x3C3C);
    EXPECT_EQ(ReleaseFatImage(gApp, drive), 0);
    EXPECT_EQ(drive->FatMirrorMap, 0);
}

// A walk's reader of entries serves a sector it read again only while the
// image holds it: after a write to either copy, a sector shared again
// through the mirror map, the image released and another block under the
// same handle, and the block list freed outright, it reads what a single
// entry read gives, with the same messages.
TEST_F(FatImage16Test, TheEntryReaderNeverServesWhatTheImageNoLongerHolds) {
    SetBoot(kSectorSize, 5, 2);
    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    FatEntryReader<Fat16Width> reader(gApp, drive);
    const auto agrees = [&](const char* when) {
        for (uint16_t copy : {PrimaryFat, SecondaryFat, WorkFat})
            for (uint32_t c : {0u, 3u, 255u, 300u, 1279u, 1280u, 3839u})
                EXPECT_EQ(reader.Get(c, copy), GetFatEntry16(gApp, drive, uint16_t(c), copy))
                    << when << ", copy " << copy << ", cluster " << c;
    };
    agrees("as loaded");
    // Each entry is read just before it changes, so that its sector is the
    // one the reader holds.
    const struct {
        uint32_t cluster;
        uint16_t copy;
        uint16_t value;
    } writes[] = {{3, PrimaryFat, 0x1234}, {300, SecondaryFat, 0x5555}, {255, WorkFat, 0x7777}};
    for (const auto& w : writes) {
        reader.Get(w.cluster, w.copy);
        ASSERT_EQ(SetFatEntry16(gApp, drive, uint16_t(w.cluster), w.value, w.copy), 0);
        EXPECT_EQ(reader.Get(w.cluster, w.copy), w.value) << "copy " << w.copy;
    }
    agrees("after writes to each copy");
    ASSERT_NE(drive->FatMirrorMap, 0);
    EXPECT_EQ(reader.Get(300, SecondaryFat), 0x5555u);
    ASSERT_EQ(ShareFatSector(gApp, drive, 1), 0);
    EXPECT_EQ(reader.Get(300, SecondaryFat), GetFatEntry16(gApp, drive, 300, PrimaryFat))
        << "copy 2 shares copy 1's sector again";
    agrees("after a sector is shared again");

    // The blocks released and the image's handle given out again, to a
    // block of other bytes.
    const uint16_t handle = drive->FatImageHandle;
    reader.Get(3, PrimaryFat);
    uint16_t image = handle;
    ASSERT_EQ(ReleaseExtBlock(gApp, &drive->FatMirrorMap), 0);
    ASSERT_EQ(ReleaseExtBlock(gApp, &image), 0);
    ASSERT_EQ(ReserveExtBlock(gApp, 8), handle);
    const std::vector<uint8_t> other(8 * 1024, 0xAB);
    ASSERT_EQ(MoveExt(gApp, const_cast<uint8_t*>(other.data()), handle, 8 * 1024, 0, ToExt), 0);
    EXPECT_EQ(reader.Get(3, PrimaryFat), 0xABABu);
    agrees("with another block under the handle");

    reader.Get(3, PrimaryFat);
    reader.Get(300, PrimaryFat);
    ListFree(gApp->extBlocks);
    gApp->extBlocks = nullptr;
    for (uint32_t c : {3u, 300u}) {
        MessageRecorder byReader;
        const uint32_t read = reader.Get(c, PrimaryFat);
        const std::vector<int> readerMessages = byReader.Numbers();
        MessageRecorder alone;
        EXPECT_EQ(read, GetFatEntry16(gApp, drive, uint16_t(c), PrimaryFat));
        EXPECT_FALSE(readerMessages.empty());
        EXPECT_EQ(readerMessages, alone.Numbers()) << "with the block list freed, cluster " << c;
    }
    drive->FatImageHandle = 0;
}

TEST_F(FatImage16Test, LoadingAgainReplacesTheHeldImage) {
    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    const uint32_t freeAfterFirst = gApp->freeExtKb;
    ASSERT_EQ(SetFatEntry16(gApp, drive, 7, 0x4321, WorkFat), 0);

    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    EXPECT_EQ(ListCount(gApp->extBlocks), 2) << "the old image and its map are released";
    EXPECT_EQ(gApp->freeExtKb, freeAfterFirst);
    EXPECT_EQ(GetFatEntry16(gApp, drive, 7, WorkFat), 0) << "a fresh image";
    EXPECT_EQ(Region(drive, PrimaryFat), PatternSectors(1, 5));

    // Releasing without an image does nothing.
    ASSERT_EQ(ReleaseFatImage(gApp, drive), 0);
    MessageRecorder messages;
    EXPECT_EQ(ReleaseFatImage(gApp, drive), 0);
    EXPECT_TRUE(messages.calls.empty());
}

// An unreadable FAT sector repeats the buffer as it was: zeros before the
// first good read, else the previous sector.
TEST_F(FatImage16Test, UnreadableSectorsRepeatThePreviousContentOrZeros) {
    host::AddBadSector(0, kPartitionLba + 1, host::Fault::Read);  // first sector of copy 1
    host::AddBadSector(0, kPartitionLba + 4, host::Fault::Read);
    host::AddBadSector(0, kPartitionLba + 5, host::Fault::Read);
    host::AddBadSector(0, kPartitionLba + 6, host::Fault::Read);  // first sector of copy 2
    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);

    std::vector<uint8_t> primary(kSectorSize, 0);
    const auto p3 = PatternSectors(3, 1);
    for (uint32_t s : {2u, 3u}) {
        const auto b = PatternSectors(s, 1);
        primary.insert(primary.end(), b.begin(), b.end());
    }
    primary.insert(primary.end(), p3.begin(), p3.end());  // logical 4 repeats 3
    primary.insert(primary.end(), p3.begin(), p3.end());  // logical 5 repeats 3 again
    EXPECT_EQ(Region(drive, PrimaryFat), primary);

    std::vector<uint8_t> secondary = p3;  // logical 6 repeats 3 as well
    const auto rest = PatternSectors(7, 4);
    secondary.insert(secondary.end(), rest.begin(), rest.end());
    EXPECT_EQ(Region(drive, SecondaryFat), secondary);
}

TEST_F(FatImage16Test, NotEnoughExtendedMemoryLeavesNoImage) {
    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    gApp->freeExtKb = 0;  // only the held block's 8 KB come back on its release
    SetBoot(kSectorSize, 6, 2);  // needs 10 KB
    MessageRecorder messages;
    EXPECT_EQ(LoadFatImage16(gApp, drive), -1);
    EXPECT_EQ(drive->FatImageHandle, 0) << "the old image was released first";
    EXPECT_EQ(ListCount(gApp->extBlocks), 0);
    ASSERT_EQ(messages.Numbers(), std::vector<int>{28});
    EXPECT_EQ(messages.calls[0].args[0].i, 10);
}

// A failed move into the block (here an odd sector size answered no)
// releases the half-filled block and gives back the buffer.
TEST_F(FatImage16Test, FailedMoveReleasesTheBlock) {
    SetBoot(511, 5, 2);
    const uint32_t freeBefore = gApp->freeExtKb;
    MessageRecorder messages;
    messages.Answer({true, false});  // the first sector goes on halved, the second stops
    EXPECT_EQ(LoadFatImage16(gApp, drive), -1);
    EXPECT_EQ(drive->FatImageHandle, 0);
    EXPECT_EQ(ListCount(gApp->extBlocks), 0);
    EXPECT_EQ(gApp->freeExtKb, freeBefore);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{34, 34}));
}

// Sector sizes other than 512 size the transfers and the block; the BIOS
// read still fills 512 bytes, so small sizes stay inside the buffer.
TEST_F(FatImage16Test, OtherSectorSizesStayInsideBufferAndBlock) {
    struct Case {
        uint16_t bytesPerSector;
        uint16_t kb;
    };
    for (const Case c : {Case{256, 5 * 3 * 256 / 1024 + 1}, Case{1024, 5 * 3 + 1}, Case{0, 1}}) {
        SCOPED_TRACE(testing::Message() << "bytes per sector " << c.bytesPerSector);
        SetBoot(c.bytesPerSector, 5, 2);
        MessageRecorder messages;
        const uint32_t freeBefore = gApp->freeExtKb;
        ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
        EXPECT_EQ(freeBefore - gApp->freeExtKb, c.kb);
        EXPECT_TRUE(messages.calls.empty());
        if (c.bytesPerSector == 256) {
            // Each sector's first half, packed.
            const auto got = fat16test::BlockBytes(drive, 256, 256);
            const auto want = PatternSectors(2, 1);
            EXPECT_EQ(got, std::vector<uint8_t>(want.begin(), want.begin() + 256));
        }
        ReleaseFatImage(gApp, drive);
    }
}

TEST_F(FatImage16Test, CopyNumbersSelectRegionsAndAnythingElseIsPrimary) {
    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    const uint16_t last = 5 * 256 - 1;  // the last entry of a region
    struct Case {
        uint16_t copy;
        uint16_t region;  // the region the copy number reaches
    };
    const Case cases[] = {{0, PrimaryFat}, {PrimaryFat, PrimaryFat}, {SecondaryFat, SecondaryFat},
                          {WorkFat, WorkFat},  {4, PrimaryFat},          {0xFFFF, PrimaryFat}};
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << "copy " << c.copy);
        for (uint16_t cluster : {uint16_t(0), uint16_t(2), last}) {
            std::vector<uint8_t> want[3] = {Region(drive, 1), Region(drive, 2), Region(drive, 3)};
            const uint16_t value = uint16_t(0xA000 + c.copy * 16 + cluster % 16);
            Put16(want[c.region - 1].data(), 2u * cluster, value);
            ASSERT_EQ(SetFatEntry16(gApp, drive, cluster, value, c.copy), 0);
            EXPECT_EQ(GetFatEntry16(gApp, drive, cluster, c.copy), value);
            for (uint16_t r = 1; r <= 3; ++r) EXPECT_EQ(Region(drive, r), want[r - 1]) << "region " << r;
        }
    }
}

TEST_F(FatImage16Test, TransfersWithoutAnImageFail) {
    MessageRecorder messages;
    EXPECT_EQ(GetFatEntry16(gApp, drive, 2, PrimaryFat), 0);
    EXPECT_EQ(SetFatEntry16(gApp, drive, 2, 0xFFFF, PrimaryFat), -1);
    EXPECT_FALSE(messages.calls.empty()) << "the arena reports the missing block";
    for (const RecordedMessage& m : messages.calls) EXPECT_NE(m.number, 21);
}

// Clusters 0..count+1 in use in the work copy, then the ones a case frees.
class NextFreeCluster16Test : public PatternDisk {
protected:
    static constexpr uint16_t kCount = 20;  // data clusters: 2..21
    void SetUp() override {
        PatternDisk::SetUp();
        SetBoot(kSectorSize, 1, 2);
        Put8(drive->BootArea, kBsSectorsPerCluster, 1);
        Put16(drive->BootArea, kBsRootEntries, 512);
        Put16(drive->BootArea, kBsTotalSectors16, kCount + 2 + 1 + 32);
        ASSERT_EQ(DataClusterCount16(drive), kCount);
        ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
        for (uint16_t c = 0; c < kCount + 2; ++c) ASSERT_EQ(SetFatEntry16(gApp, drive, c, kFat16Eoc, WorkFat), 0);
    }
};

TEST_F(NextFreeCluster16Test, FindsTheFirstFreeClusterAfterTheStartBelowTheCount) {
    struct Case {
        uint16_t start;
        std::set<uint16_t> free;
        uint16_t expected;
    };
    const Case cases[] = {
        {2, {5}, 5},
        {5, {5, 9}, 9},           // the start itself is not offered
        {0, {2, 3}, 2},
        {18, {19}, 19},           // count - 1 is the highest offered
        {19, {19, 20, 21}, 0},    // start at count - 1
        {25, {3}, 0},             // start beyond the count
        {0xFFFF, {3}, 0},
        {2, {20, 21}, 0},         // count and count + 1 are never offered
        {2, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start);
        for (uint16_t f : c.free) ASSERT_EQ(SetFatEntry16(gApp, drive, f, kFat16Free, WorkFat), 0);
        EXPECT_EQ(NextFreeCluster16(gApp, drive, c.start, WorkFat), c.expected);
        for (uint16_t f : c.free) ASSERT_EQ(SetFatEntry16(gApp, drive, f, kFat16Eoc, WorkFat), 0);
    }
}

TEST_F(NextFreeCluster16Test, SearchesTheGivenCopy) {
    ASSERT_EQ(SetFatEntry16(gApp, drive, 9, kFat16Free, WorkFat), 0);
    for (uint16_t c = 0; c < kCount + 2; ++c) ASSERT_EQ(SetFatEntry16(gApp, drive, c, 0x0003, PrimaryFat), 0);
    ASSERT_EQ(SetFatEntry16(gApp, drive, 12, kFat16Free, PrimaryFat), 0);
    EXPECT_EQ(NextFreeCluster16(gApp, drive, 2, WorkFat), 9);
    EXPECT_EQ(NextFreeCluster16(gApp, drive, 2, PrimaryFat), 12);
}

}  // namespace
