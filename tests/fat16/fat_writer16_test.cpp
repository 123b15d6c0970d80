// The STEP 5 FAT16 writer: both image regions go to logical sectors 1 to
// 2 x sectors per FAT, in traced calls of up to 64 sectors (those the disk
// already holds as the image has them left alone), and nothing else on the disk
// changes; a failed write stops with message 21; a failed move out of
// extended memory stops quietly; no buffer writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/partition_layout.h"
#include "fat/fat16_layout.h"
#include "fat16/fat16_disk.h"
#include "fat16/fat_writer16.h"
#include "support/message_recorder.h"
#include "ui/progress.h"

namespace {

using fat16test::FileBytes;
using fat16test::PatternDisk;
using fat16test::Region;
using fat16test::WriteLine;

constexpr uint16_t kFatSectors = 5;  // the patterned disk's FAT length

class FatWriter16Test : public PatternDisk {
protected:
    void SetUp() override {
        PatternDisk::SetUp();
        ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
        // Different changes in each region, so that a mix-up shows.
        ASSERT_EQ(SetFatEntry16(gApp, drive, 0, kFat16Entry0, PrimaryFat), 0);
        ASSERT_EQ(SetFatEntry16(gApp, drive, 2, 0x1234, PrimaryFat), 0);
        ASSERT_EQ(SetFatEntry16(gApp, drive, 3, 0xBEEF, SecondaryFat), 0);
        ASSERT_EQ(SetFatEntry16(gApp, drive, kFatSectors * 256 - 1, kFat16Eoc, SecondaryFat), 0);
        ASSERT_EQ(SetFatEntry16(gApp, drive, 4, 0x5555, WorkFat), 0);
        drive->FatStatus = StatusRepairPending;
    }

    // The whole image as the test expects it: the pattern, with partition
    // sectors from `first` to `first + count - 1` replaced by `bytes`.
    std::vector<uint8_t> PatternWith(uint32_t first, const std::vector<uint8_t>& bytes) const {
        std::vector<uint8_t> all;
        all.reserve(size_t(kSectors) * kSectorSize);
        for (uint32_t lba = 0; lba < kSectors; ++lba) {
            const auto s = PatternSector(lba);
            all.insert(all.end(), s.begin(), s.end());
        }
        std::copy(bytes.begin(), bytes.end(), all.begin() + std::ptrdiff_t((kPartitionLba + first) * kSectorSize));
        return all;
    }
    std::vector<uint8_t> Regions12() const { return fat16test::Regions12(drive); }
    std::vector<std::string> ExpectedWrites(uint32_t count, int64_t failing = -1) const {
        return fat16test::FatWriteLines(kPartitionLba + 1, count, kHeads, kPerTrack, failing);
    }
};

// Each FAT copy the boot sector names gets its region, and nothing past the
// copies is written: a volume with one FAT keeps the root that follows it.
TEST_F(FatWriter16Test, WritesTheRegionOfEachCopyTheBootSectorNames) {
    // Each case writes what the one before it wrote, and one copy more.
    for (uint8_t fats : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
        SCOPED_TRACE(testing::Message() << "number of FATs " << int(fats));
        Put8(drive->BootArea, kBsFatCount, fats);
        OpenTrace();
        MessageRecorder messages;
        EXPECT_EQ(WriteFatImage16(gApp, drive), 0);
        EXPECT_TRUE(messages.calls.empty());
        EXPECT_EQ(Writes(), ExpectedWrites(fats * kFatSectors));
        // The work region stays in memory: the disk outside the copies is as
        // it was.
        auto regions = Regions12();
        regions.resize(size_t(fats) * kFatSectors * kSectorSize);
        EXPECT_TRUE(FileBytes(image) == PatternWith(1, regions));
        // Nothing in memory changes.
        EXPECT_NE(drive->FatImageHandle, 0);
        EXPECT_EQ(drive->FatStatus, StatusRepairPending);
        EXPECT_EQ(GetFatEntry16(gApp, drive, 4, WorkFat), 0x5555);
    }
}

// A write that fails leaves the sectors before it written and those after
// it untouched, and is reported once.
TEST_F(FatWriter16Test, FailedWriteShowsMessage21AndStops) {
    for (uint32_t failing : {0u, uint32_t(kFatSectors), uint32_t(2 * kFatSectors - 1)}) {
        SCOPED_TRACE(testing::Message() << "failing at FAT sector index " << failing);
        host::DetachAllDisks();
        {
            // A fresh pattern on the disk for each case.
            std::ofstream out(image, std::ios::binary | std::ios::trunc);
            const auto all = PatternWith(0, {});
            out.write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size()));
        }
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), kCylinders, kHeads, kPerTrack}, false, error)) << error;
        host::ClearDiskFaults();
        host::AddBadSector(0, kPartitionLba + 1 + failing, host::Fault::Write);

        OpenTrace();
        MessageRecorder messages;
        EXPECT_EQ(WriteFatImage16(gApp, drive), -1);
        ASSERT_EQ(messages.Numbers(), std::vector<int>{21});
        EXPECT_EQ(messages.calls[0].flags, MsgWait);
        EXPECT_EQ(messages.calls[0].strings, std::vector<std::string>{"has NOT"});

        const auto regions = Regions12();
        const std::vector<uint8_t> written(regions.begin(), regions.begin() + std::ptrdiff_t(failing * kSectorSize));
        const auto disk = FileBytes(image);
        const auto want = PatternWith(1, written);
        // The failing sector itself is not compared: the host may have
        // stored it before its verify failed.
        const size_t failAt = size_t(kPartitionLba + 1 + failing) * kSectorSize;
        EXPECT_TRUE(std::equal(disk.begin(), disk.begin() + std::ptrdiff_t(failAt), want.begin()));
        EXPECT_TRUE(std::equal(disk.begin() + std::ptrdiff_t(failAt + kSectorSize), disk.end(),
                               want.begin() + std::ptrdiff_t(failAt + kSectorSize)));
        EXPECT_EQ(Writes(), ExpectedWrites(2 * kFatSectors, failing));
    }
}

// The window is refreshed before each write call whose first sector is not
// a fiftieth; a write failing at a sector shows how far the bar got (calls
// of 64 sectors begin at 0, skipped, and 64).
TEST_F(PatternDisk, WindowSkipsTheRefreshAtEveryFiftiethSector) {
    SetBoot(kSectorSize, 50, 2);
    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    // Every sector of both copies unlike the disk's, so that each is written.
    for (const uint16_t copy : {PrimaryFat, SecondaryFat})
        for (uint32_t sector = 0; sector < 50; ++sector) {
            const uint32_t cluster = sector * 256;
            ASSERT_EQ(SetFatEntry16(gApp, drive, cluster, uint16_t(~GetFatEntry16(gApp, drive, cluster, copy)), copy),
                      0);
        }
    struct Case {
        uint32_t failing;
        uint16_t percent;  // the last percentage drawn
    };
    for (const Case c : {Case{0, 7}, Case{50, 7}, Case{75, 63}}) {
        SCOPED_TRACE(testing::Message() << "failing at FAT sector index " << c.failing);
        host::ClearDiskFaults();
        host::AddBadSector(0, kPartitionLba + 1 + c.failing, host::Fault::Write);
        SetLastProgressPercent(7);
        MessageRecorder messages;
        EXPECT_EQ(WriteFatImage16(gApp, drive), -1);
        EXPECT_EQ(LastProgressPercent(), c.percent);
    }
}

// A FAT the disk already holds is not written again, but a sector of it
// that does not read is: the write call holding it goes to the disk (and
// fails here, as this disk's sector takes no verify either).
TEST_F(PatternDisk, OnlyWhatTheDiskDoesNotHoldIsWritten) {
    SetBoot(kSectorSize, 50, 2);
    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    for (const int unreadable : {-1, 70}) {
        SCOPED_TRACE(testing::Message() << "unreadable FAT sector index " << unreadable);
        host::ClearDiskFaults();
        if (unreadable >= 0) host::AddBadSector(0, kPartitionLba + 1 + uint32_t(unreadable), host::Fault::Read);
        OpenTrace();
        MessageRecorder messages;
        EXPECT_EQ(WriteFatImage16(gApp, drive), unreadable < 0 ? 0 : -1);
        const std::vector<std::string> writes = Writes();
        if (unreadable < 0) {
            EXPECT_TRUE(writes.empty());
            continue;
        }
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.front(), fat16test::WriteLine(kPartitionLba + 1 + 64, kHeads, kPerTrack, false, 36));
    }
}

// Without an image every move out of extended memory fails: the arena
// reports it, the writer stops at once without message 21 and answers 0.
// The arena reports the failed move; the FAT is not written, so the result
// says so (STEP 5 then stays open).
TEST_F(FatWriter16Test, FailedMoveStopsWithoutMessage21AndFails) {
    ASSERT_EQ(ReleaseFatImage(gApp, drive), 0);
    OpenTrace();
    MessageRecorder messages;
    EXPECT_EQ(WriteFatImage16(gApp, drive), -1);
    EXPECT_FALSE(messages.calls.empty());
    for (const RecordedMessage& m : messages.calls) EXPECT_NE(m.number, 21);
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(FileBytes(image) == PatternWith(0, {}));
}

TEST_F(FatWriter16Test, NoBufferWritesNothing) {
    LeaveLowMemory(0);
    OpenTrace();
    MessageRecorder messages;
    EXPECT_EQ(WriteFatImage16(gApp, drive), -1);
    EXPECT_EQ(messages.Numbers(), std::vector<int>{23});
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(FileBytes(image) == PatternWith(0, {}));
}

// A healthy drive from the test-disk builder: load its FAT, change entries,
// write at STEP 5, and read the disk back.
class FatWriter16BuiltDiskTest : public AppFixture {
protected:
    static constexpr uint32_t kCylinders = 300, kHeads = 16, kPerTrack = 63;

    void SetUp() override {
        AppFixture::SetUp();
        dir = fat16test::TestDir("tov-fat16-built");
        image = dir / "disk.img";
        trace = dir / "trace.txt";
        const std::string cmd = std::string(TOV_BINARY_DIR) + "/tools/make-test-disk --geometry 300/16/63 " +
                                "--partition fat16-dos5:280c " + image.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), kCylinders, kHeads, kPerTrack}, false, error)) << error;

        ASSERT_EQ(AllocGroup({Slot(drive, sizeof(LogicalDrive))}), 0);
        drive->FileSystemType = FsStdDos;
        drive->Physical.BiosDrive = 0x80;
        drive->Physical.Heads = kHeads;
        drive->Physical.SectorsPerTrack = kPerTrack;
        drive->Physical.MaxCylinder = kCylinders - 1;
        drive->Physical.SectorsPerCylinder = kHeads * kPerTrack;
        std::ifstream in(image, std::ios::binary);
        in.read(reinterpret_cast<char*>(drive->PartitionSector), kSectorSize);
        const int entry = FindPartitionEntry(drive->PartitionSector, kEntryData);
        ASSERT_GE(entry, 0);
        partitionLba = Get32(PartEntry(drive->PartitionSector, unsigned(entry)), kPeRelativeSectors);
        ASSERT_EQ(ReadSectors(drive, 0, 3, drive->BootArea), 0);
    }
    void TearDown() override {
        if (drive) ReleaseFatImage(gApp, drive);
        FreeGroup({drive});
        host::CloseTrace();
        host::DetachAllDisks();
        fat16test::fs::remove_all(dir);
        AppFixture::TearDown();
    }

    fat16test::fs::path dir, image, trace;
    LogicalDrive* drive = nullptr;
    uint32_t partitionLba = 0;
};

TEST_F(FatWriter16BuiltDiskTest, RoundTripWritesWhatChangedAndTouchesNothingElse) {
    using fat16test::FileDigest;
    const uint32_t s = FatSectors16(drive);
    ASSERT_GT(s, 50u) << "enough sectors to pass a skipped window refresh";
    const uint64_t fatFrom = uint64_t(partitionLba + 1) * kSectorSize;
    const uint64_t fatBytes = uint64_t(2 * s) * kSectorSize;
    const uint64_t fatTo = fatFrom + fatBytes;
    const uint64_t end = fat16test::fs::file_size(image);
    const uint64_t headBefore = FileDigest(image, 0, fatFrom);
    const uint64_t tailBefore = FileDigest(image, fatTo, end);
    const std::vector<uint8_t> asFound = FileBytes(image, fatFrom, fatBytes);

    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    ASSERT_TRUE(fat16test::Regions12(drive) == asFound) << "the image holds both copies as found";
    EXPECT_EQ(GetFatEntry16(gApp, drive, 0, PrimaryFat), kFat16Entry0);
    EXPECT_EQ(GetFatEntry16(gApp, drive, 1, SecondaryFat), kFat16Entry1);

    // Change entries in both copies, and in the work copy, which stays unwritten.
    const uint16_t lastCluster = uint16_t(DataClusterCount16(drive) + 1);
    ASSERT_EQ(SetFatEntry16(gApp, drive, 2, 0x0777, PrimaryFat), 0);
    ASSERT_EQ(SetFatEntry16(gApp, drive, lastCluster, kFat16Bad, PrimaryFat), 0);
    ASSERT_EQ(SetFatEntry16(gApp, drive, 5, kFat16Eoc, SecondaryFat), 0);
    ASSERT_EQ(SetFatEntry16(gApp, drive, 6, 0x1234, WorkFat), 0);

    std::string error;
    ASSERT_TRUE(host::OpenTrace(trace.string(), error)) << error;
    MessageRecorder messages;
    ASSERT_EQ(WriteFatImage16(gApp, drive), 0);
    host::CloseTrace();
    EXPECT_TRUE(messages.calls.empty());

    EXPECT_EQ(fat16test::fs::file_size(image), end);
    EXPECT_EQ(FileDigest(image, 0, fatFrom), headBefore);
    EXPECT_EQ(FileDigest(image, fatTo, end), tailBefore);
    const std::vector<uint8_t> written = FileBytes(image, fatFrom, fatBytes);
    EXPECT_TRUE(written == fat16test::Regions12(drive)) << "both copies as the image holds them";
    const uint8_t* fat1 = written.data();
    const uint8_t* fat2 = fat1 + size_t(s) * kSectorSize;
    EXPECT_EQ(Get16(fat1, 4), 0x0777);
    EXPECT_EQ(Get16(fat1, 2u * lastCluster), kFat16Bad);
    EXPECT_EQ(Get16(fat2, 10), kFat16Eoc);
    EXPECT_EQ(Get16(fat1, 12), Get16(asFound.data(), 12)) << "the work copy is not written";
    EXPECT_EQ(Get16(fat2, 12), Get16(asFound.data() + size_t(s) * kSectorSize, 12));

    // Only the write calls that hold a changed sector go to the disk.
    const std::set<uint32_t> changed = {0u, 2u * lastCluster / kSectorSize, s};
    std::vector<std::string> expected;
    for (uint32_t at = 0; at < 2 * s; at += 64) {
        const uint32_t count = std::min(64u, 2 * s - at);
        if (changed.lower_bound(at) != changed.lower_bound(at + count))
            expected.push_back(fat16test::WriteLine(partitionLba + 1 + at, kHeads, kPerTrack, true, count));
    }
    EXPECT_EQ(fat16test::TraceWrites(trace), expected);
}

}  // namespace
