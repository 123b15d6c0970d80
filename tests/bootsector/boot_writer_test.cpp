// STEP 4 boot writers against a small image made by the test: exactly the
// boot-area sectors are written (and traced), the FAT32 backup carries the
// neutral FSInfo figures, and each failing write shows message 18 once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bootsector/boot_writer.h"
#include "bootsector/fs_type_samples.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "fat16/fat_writer16.h"
#include "fat32/fat_writer32.h"
#include "memory/alloc.h"
#include "platform/host_disk.h"
#include "platform/host_trace.h"
#include "support/app_fixture.h"
#include "support/disk_files.h"
#include "support/message_recorder.h"

namespace {

namespace fs = std::filesystem;

// The image has 2 * 16 * 63 = 2016 sectors, small enough for a test to compare the whole of it
// after a write.
constexpr uint32_t kCylinders = 2, kHeads = 16, kPerTrack = 63;
constexpr uint32_t kImageSectors = kCylinders * kHeads * kPerTrack;
constexpr uint32_t kStart = 63;  // the partition starts at (0, 1, 1)
// Both figures differ from the neutral ones expected in the backup, so a backup copied unchanged
// from the primary area is noticed.
constexpr uint32_t kFreeCount = 12345, kNextFree = 678;

// Gives each test one drive on a freshly written image. `before` keeps the image and `area` the
// boot area as they were at the start; the tests build the expected disk from these two and
// compare it with the file, so a stray write anywhere on the image shows up.
class BootWriterTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = ScratchFolder("tov_boot_writer");
        image = dir / "disk.img";
        WriteLbaFilledDiskFile(image, kImageSectors);
        before = ImageBytes(0, kImageSectors);
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), kCylinders, kHeads, kPerTrack}, false, error)) << error;
        ASSERT_TRUE(host::OpenTrace((dir / "trace.txt").string(), error)) << error;

        PhysicalDrive physical{0xF8, 0, 0, 0, 0x80, kHeads, kPerTrack, kCylinders - 1, kHeads * kPerTrack};
        const DiskRequest start{0x80, 0, 0, 1, 1};
        // The fixture owns this drive: it is allocated here and freed in TearDown.
        drive = MakeProbeDrive(&physical, &start);
        ASSERT_NE(drive, nullptr);
        // The length is 2016 - 63 = 1953 sectors, so the partition ends with the image. The
        // writers check their areas against this entry.
        Put32(PartEntry(drive->PartitionSector, 0), kPeTotalSectors, kImageSectors - kStart);
        // A byte pattern stands in for a real boot sector, beginning 0x5A, 0x5D. The fields that
        // matter to the writers must therefore be set explicitly afterwards, or they would hold
        // pattern bytes.
        for (unsigned i = 0; i < kBootAreaSize; ++i) drive->BootArea[i] = uint8_t(0x5A ^ (i * 7));
        Put32(drive->BootArea, kBootAreaFsInfo + kFsiFreeCount, kFreeCount);
        Put32(drive->BootArea, kBootAreaFsInfo + kFsiNextFree, kNextFree);
        // The backup takes partition sectors 6 to 8, so at least 9 reserved sectors are needed; 32
        // leaves ample room.
        Put16(drive->BootArea, kBsReservedSectors, 32);
        Put16(drive->BootArea, kBs32BackupBoot, kFat32BackupBootNumber);
        // Copied only after the fields are set, since this is the reference for both the memory
        // and the disk contents.
        area.assign(drive->BootArea, drive->BootArea + kBootAreaSize);
    }
    // Injected faults are cleared so that they do not reach the next test. The trace is closed and
    // the disk detached before the folder that holds their files is removed.
    void TearDown() override {
        FreeGroup({drive});
        host::CloseTrace();
        host::ClearDiskFaults();
        host::DetachAllDisks();
        fs::remove_all(dir);
        AppFixture::TearDown();
    }

    std::vector<uint8_t> ImageBytes(uint32_t lba, uint32_t count) {
        // Placeholder
        host::FlushDisks();
        return DiskFileSectors(image, lba, count);
    }
    // The image as it was, with `bytes` at `lba`.
    std::vector<uint8_t> BeforeWith(std::vector<uint8_t> expected, uint32_t lba, const std::vector<uint8_t>& bytes) {
        // `expected` is passed by value, so the caller's image stays untouched and calls can be
        // nested to lay down two areas. Sector 63, for example, begins at byte 63 * 512 = 32256.
        std::copy(bytes.begin(), bytes.end(), expected.begin() + std::ptrdiff_t(lba) * kSectorSize);
        return expected;
    }
    std::vector<std::string> TraceWrites() {
        // The trace is closed before it is read, so later writes are no longer recorded. A test
        // that needs the trace again must open it anew.
        host::CloseTrace();
        return TraceWriteLines(dir / "trace.txt");
    }
    std::vector<uint8_t> BackupExpected() const {
        std::vector<uint8_t> b = area;
        // In FSInfo a free count of 0xFFFFFFFF means unknown, and 2 is the first cluster number of
        // a FAT volume. The rest of the backup equals the primary area.
        Put32(b.data(), kBootAreaFsInfo + kFsiFreeCount, 0xFFFFFFFFu);
        Put32(b.data(), kBootAreaFsInfo + kFsiNextFree, 2);
        return b;
    }
    std::vector<uint8_t> Area() const { return {drive->BootArea, drive->BootArea + kBootAreaSize}; }
    // STEP 5's FAT writer or STEP 4's boot writer of the drive's family.
    int WriteAs(uint16_t type, bool fatWriter) {
        drive->FileSystemType = type;
        if (fatWriter) return type == FsFat32 ? WriteFatImage32(gApp, drive) : WriteFatImage16(gApp, drive);
        return type == FsFat32 ? WriteBootArea32(drive) : WriteBootSector16(drive);
    }

    fs::path dir, image;
    std::vector<uint8_t> before, area;
    LogicalDrive* drive = nullptr;
};

TEST_F(BootWriterTest, Fat16WritesTheFirstSectorOnlyAtPartitionSectorZero) {
    for (uint16_t type : {FsStdDos, FsWin95}) {
        drive->FileSystemType = type;
        MessageRecorder messages;
        EXPECT_EQ(WriteBootSector16(drive), 0);
        EXPECT_TRUE(messages.calls.empty());
    }
    const std::vector<uint8_t> first(area.begin(), area.begin() + kSectorSize);
    EXPECT_EQ(ImageBytes(0, kImageSectors), BeforeWith(before, kStart, first));
    // The trace stays open across both passes, hence two equal lines. Each names drive, cylinder,
    // head, sector and sector count.
    EXPECT_EQ(TraceWrites(), (std::vector<std::string>{"write 0x80 0 1 1 1 ok", "write 0x80 0 1 1 1 ok"}));
}

TEST_F(BootWriterTest, Fat32WritesTheAreaAndTheBackupWithNeutralFigures) {
    drive->FileSystemType = FsFat32;
    drive->BootStatus = StatusRepairPending | StatusClean;
    MessageRecorder messages;
    EXPECT_EQ(WriteBootArea32(drive), 0);
    EXPECT_TRUE(messages.calls.empty());
    EXPECT_EQ(Area(), area) << "the area in memory keeps its figures";
    EXPECT_EQ(drive->BootStatus, StatusRepairPending | StatusClean) << "the writers leave the status alone";
    // The primary fills sectors 63 to 65 and the backup 69 to 71; sectors 66 to 68 between them
    // must keep their old contents. In the trace the backup is head 1, sector 7, which is 63 + 7 -
    // 1 = 69.
    EXPECT_EQ(ImageBytes(0, kImageSectors),
              BeforeWith(BeforeWith(before, kStart, area), kStart + kFat32BackupBootNumber, BackupExpected()));
    EXPECT_EQ(TraceWrites(), (std::vector<std::string>{"write 0x80 0 1 1 3 ok", "write 0x80 0 1 7 3 ok"}));
}

// What follows the reserved sectors is the first FAT: a boot area whose
// reserved sectors are fewer than three, or leave no room for the backup,
// is written only where they reach.
TEST_F(BootWriterTest, Fat32WritesOnlyInsideTheReservedSectors) {
    drive->FileSystemType = FsFat32;
    drive->BootStatus = StatusRepairPending;
    struct Case {
        uint16_t reserved, backup;
        std::vector<std::string> writes;
    };
    // With 2 reserved sectors the primary is cut to two. With 8 it fits whole, but the backup
    // would need 6 + 3 = 9. In the last case there is room, but the boot sector names no backup.
    // Each of these still counts as success.
    for (const Case& c : {Case{2, kFat32BackupBootNumber, {"write 0x80 0 1 1 2 ok"}},
                          Case{8, kFat32BackupBootNumber, {"write 0x80 0 1 1 3 ok"}},
                          Case{32, kFat32NoBackupBoot, {"write 0x80 0 1 1 3 ok"}}}) {
        SCOPED_TRACE(c.reserved);
        std::string error;
        ASSERT_TRUE(host::OpenTrace((dir / "trace.txt").string(), error)) << error;
        Put16(drive->BootArea, kBsReservedSectors, c.reserved);
        Put16(drive->BootArea, kBs32BackupBoot, c.backup);
        MessageRecorder messages;
        EXPECT_EQ(WriteBootArea32(drive), 0);
        EXPECT_EQ(TraceWrites(), c.writes);
    }
}

TEST_F(BootWriterTest, Fat32WithoutPendingRepairWritesNothing) {
    drive->FileSystemType = FsFat32;
    // Many status bits are set, yet the pending-repair bit alone decides whether the FAT32 writer
    // acts. Having nothing to do returns 0, not a failure.
    drive->BootStatus = StatusDamaged | 0x0FFFFFFFu;
    EXPECT_EQ(WriteBootArea32(drive), 0);
    EXPECT_EQ(ImageBytes(0, kImageSectors), before);
    EXPECT_TRUE(TraceWrites().empty());
}

// One injected fault with its expected trace. `primaryWritten` is set where the fault strikes only
// after the primary area has been written completely.
struct FailCase {
    const char* name;
    bool fat32;
    uint32_t badLba;
    host::Fault fault;
    std::vector<std::string> trace;
    bool primaryWritten;
};
// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class BootWriterFailure : public BootWriterTest, public testing::WithParamInterface<FailCase> {};

TEST_P(BootWriterFailure, ShowsMessage18OnceAndReturnsFailure) {
    const FailCase& c = GetParam();
    drive->FileSystemType = c.fat32 ? FsFat32 : FsWin95;
    drive->BootStatus = StatusRepairPending;
    host::AddBadSector(0, c.badLba, c.fault);
    MessageRecorder messages;
    EXPECT_EQ(c.fat32 ? WriteBootArea32(drive) : WriteBootSector16(drive), -1);
    ASSERT_EQ(messages.Numbers(), std::vector<int>{18});
    EXPECT_EQ(messages.calls[0].flags, MsgWait);
    EXPECT_EQ(messages.calls[0].strings, std::vector<std::string>{"DOS BOOT SECTOR"});
    EXPECT_EQ(Area(), area) << "the area in memory is put back";
    EXPECT_EQ(TraceWrites(), c.trace);
    // Where the primary itself fails, its contents on disk are left unchecked: a verify fault, for
    // instance, is reported after the data may have been written.
    if (c.primaryWritten) {
        EXPECT_EQ(ImageBytes(kStart, kBootAreaSectors), area) << "the primary stays written";
    }
    // The backup is never complete after a failure.
    if (c.fat32) {
        EXPECT_NE(ImageBytes(kStart + kFat32BackupBootNumber, kBootAreaSectors), BackupExpected());
    }
}

// Sector 65 is the last of the primary's three, so that whole transfer counts as failed and the
// backup is not begun. Sector 70 is the middle of the backup at 69 to 71, by which time the
// primary is complete. A failed verify is traced like a failed write.
INSTANTIATE_TEST_SUITE_P(
    Faults, BootWriterFailure,
    testing::Values(
        FailCase{"Fat16WriteFails", false, kStart, host::Fault::Write, {"write 0x80 0 1 1 1 fail"}, false},
        FailCase{"Fat16VerifyFails", false, kStart, host::Fault::Verify, {"write 0x80 0 1 1 1 fail"}, false},
        FailCase{"Fat32PrimaryFailsBackupIsNotTried", true, kStart + 2, host::Fault::Write,
                 {"write 0x80 0 1 1 3 fail"}, false},
        FailCase{"Fat32BackupFailsPrimaryStays", true, kStart + kFat32BackupBootNumber + 1, host::Fault::Write,
                 {"write 0x80 0 1 1 3 ok", "write 0x80 0 1 7 3 fail"}, true}),
    [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

}  // namespace

// Neither the boot writers nor the FAT writers of STEP 5 write outside the
// drive's own partition: a start at CHS sector 0, no length, or an area
// that crosses the partition's end is refused with their message, and
// nothing at all is written.
TEST_F(BootWriterTest, WritersRefuseAreasOutsideTheDrivesPartition) {
    // In the third case the primary would fit into 8 sectors, but the backup ends at 6 + 3 = 9; as
    // nothing may be written, both areas must be checked before the first write. In the fourth,
    // the 32 reserved sectors from SetUp already put the FAT beyond a length of 10. Boot writers
    // report message 18, FAT writers 21.
    const struct {
        const char* name;
        uint16_t type;
        uint16_t startSector;
        uint32_t totalSectors;
        bool fatWriter;
        int message;
    } cases[] = {
        {"boot sector, a start at sector 0", FsStdDos, 0, 1000, false, 18},
        {"boot sector, no partition length", FsWin95, 1, 0, false, 18},
        {"FAT32 boot area, the backup crosses the end", FsFat32, 1, 8, false, 18},
        {"FAT16 FAT crosses the end", FsStdDos, 1, 10, true, 21},
        {"FAT32 FAT from a start at sector 0", FsFat32, 0, 1000, true, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive->FileSystemType = c.type;
        drive->BootStatus = StatusRepairPending;
        uint8_t* entry = PartEntry(drive->PartitionSector, 0);
        Put16(entry, kPeStartCylSec, PackCylSec(0, c.startSector));
        Put32(entry, kPeTotalSectors, c.totalSectors);
        // The FAT lengths are set because the boot area holds pattern bytes there, which would
        // give the FAT writers an arbitrary size.
        Put16(drive->BootArea, kBsFatLength16, 5);
        Put32(drive->BootArea, kBs32FatLength, 1);
        MessageRecorder messages;
        EXPECT_EQ(WriteAs(c.type, c.fatWriter), -1);
        EXPECT_EQ(messages.Numbers(), std::vector<int>{c.message});
        EXPECT_EQ(ImageBytes(0, kImageSectors), before);
    }
    // Checked once after the loop, because reading the trace closes it; the empty result covers
    // the five cases together.
    EXPECT_TRUE(TraceWrites().empty());
}

// A drive placed a few sectors before another volume, whose boot sector lies
// at the next track start: neither the FAT32 boot area nor a FAT of STEP 5
// is written over it (message 74), and nothing at all is written.
TEST_F(BootWriterTest, WritersRefuseAreasOverAnotherVolumesBootSector) {
    constexpr uint32_t kOther = 2 * kPerTrack;  // (0, 2, 1)
    const std::vector<uint8_t> other = samples::Fat16BootSector(samples::Kind::Dos5, 1500, 4);
    {
        // The inner block closes the stream, so the sector is in the file before the disk service
        // is told to drop what it had read ahead. Otherwise it could still see the old contents of
        // sector 126.
        std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(std::streamoff(kOther * kSectorSize));
        f.write(reinterpret_cast<const char*>(other.data()), std::streamsize(other.size()));
    }
    host::DropReadAhead();
    const std::vector<uint8_t> withOther = BeforeWith(before, kOther, other);
    // Traced to sector 126: a start at 124 puts the primary on 124 to 126; one at 119 puts the
    // backup on 125 to 127; one at 122 with 1 reserved sector puts the FAT on 123 to 127; one at
    // 94 with 32 reserved sectors starts the FAT at 126. In the second case the primary is clear
    // of the other volume, yet it is not written either.
    const struct {
        const char* name;
        uint16_t type;
        uint16_t startSector;  // on head 1 of cylinder 0: the drive starts at 62 + startSector
        bool fatWriter;
    } cases[] = {
        {"FAT32 boot area, its third sector", FsFat32, 62, false},
        {"FAT32 backup boot area, its FSInfo copy", FsFat32, 57, false},
        {"FAT16 FAT, inside the first copy", FsStdDos, 60, true},
        {"FAT32 FAT, its first sector", FsFat32, 32, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive->FileSystemType = c.type;
        drive->BootStatus = StatusRepairPending;
        Put16(PartEntry(drive->PartitionSector, 0), kPeStartCylSec, PackCylSec(0, c.startSector));
        Put16(drive->BootArea, kBsReservedSectors, c.type == FsFat32 ? 32 : 1);
        Put16(drive->BootArea, kBsFatLength16, 5);
        Put32(drive->BootArea, kBs32FatLength, 1);
        MessageRecorder messages;
        EXPECT_EQ(WriteAs(c.type, c.fatWriter), -1);
        ASSERT_EQ(messages.Numbers(), std::vector<int>{74});
        // The second message argument is the absolute sector of the other volume's boot sector,
        // here 2 * 63 = 126.
        EXPECT_EQ(messages.calls[0].args[1].i, int32_t(kOther));
        EXPECT_EQ(ImageBytes(0, kImageSectors), withOther);
    }
    EXPECT_TRUE(TraceWrites().empty());
}
