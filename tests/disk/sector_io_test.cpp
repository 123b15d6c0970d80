// Reads and writes through the BIOS call against a small disk image made by
// the test: register forming, write-then-verify, failures and the trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_record.h"
#include "core/byte_order.h"
#include "core/examination_gaps.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "platform/host_disk.h"
#include "platform/host_trace.h"
#include "support/app_fixture.h"
#include "support/disk_files.h"

namespace {

namespace fs = std::filesystem;

// Exercises partition-relative sector reads and writes, and the raw BIOS call, on a small image
// whose sectors start with the low byte of their own LBA, so a misplaced transfer shows up as a
// wrong first byte. Each test gets a fresh image, an open trace and a probe drive whose partition
// begins at LBA 63. Transfers go through that drive, and the results are compared with bytes read
// straight from the image file. The trace is read last, because reading it closes it.
constexpr uint32_t kCylinders = 4, kHeads = 16, kPerTrack = 63;
// 4 * 16 * 63 = 4032 sectors, so the last LBA is 4031.
constexpr uint32_t kImageSectors = kCylinders * kHeads * kPerTrack;

class SectorIoTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = ScratchFolder("tov_sector_io");
        image = dir / "disk.img";
        WriteLbaFilledDiskFile(image, kImageSectors);
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), kCylinders, kHeads, kPerTrack}, false, error)) << error;
        ASSERT_TRUE(host::OpenTrace((dir / "trace.txt").string(), error)) << error;

        PhysicalDrive physical{};
        physical.BiosDrive = 0x80;
        physical.Heads = kHeads;
        physical.SectorsPerTrack = kPerTrack;
        physical.MaxCylinder = kCylinders - 1;
        physical.SectorsPerCylinder = kHeads * kPerTrack;
        // The fields run drive, count, cylinder, sector, head. With 63 sectors per track, head 1
        // sector 1 of cylinder 0 is (0 * 16 + 1) * 63 + 0 = 63.
        const DiskRequest start{0x80, 0, 0, 1, 1};  // the partition starts at (0, 1, 1): LBA 63
        drive = MakeProbeDrive(&physical, &start);
        ASSERT_NE(drive, nullptr);
    }
    void TearDown() override {
        FreeGroup({drive});
        host::CloseTrace();
        host::ClearDiskFaults();
        host::DetachAllDisks();
        fs::remove_all(dir);
        AppFixture::TearDown();
    }
    std::vector<uint8_t> ImageBytes(uint32_t lba, uint32_t count) {
        return DiskFileSectors(image, lba, count);
    }
    std::vector<std::string> TraceWrites() {
        // Closing comes first so that the file is complete when it is read. Writes made after this
        // call are not in the result, so call it once the test has done its last transfer.
        host::CloseTrace();
        return TraceWriteLines(dir / "trace.txt");
    }
    static std::vector<uint8_t> Pattern(uint32_t count, uint8_t seed) {
        std::vector<uint8_t> bytes(count * kSectorSize);
        // The multiplier is odd, so any 256 consecutive bytes are all different. Seed 0x5C begins
        // 0x5C, 0x51, 0x46.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(seed ^ (i * 13));
        return bytes;
    }

    fs::path dir, image;
    LogicalDrive* drive = nullptr;
};

TEST_F(SectorIoTest, ReadsAreRelativeToThePartitionStart) {
    std::vector<uint8_t> buffer(3 * kSectorSize);
    ASSERT_EQ(ReadSectors(drive, 0, 3, buffer.data()), 0);
    EXPECT_EQ(buffer, ImageBytes(63, 3));
    EXPECT_EQ(buffer[0], 63);
    // The last sector of the disk: (3, 15, 63).
    const uint32_t last = kImageSectors - 1 - 63;
    ASSERT_EQ(ReadSectors(drive, last, 1, buffer.data()), 0);
    EXPECT_EQ(buffer[0], uint8_t((kImageSectors - 1) & 0xFF));
    // Logical 3969 is LBA 4032, one past the end of the image.
    EXPECT_EQ(ReadSectors(drive, last + 1, 1, buffer.data()), -1);
}

TEST_F(SectorIoTest, CallFormsTheRegistersAsTheBiosWantsThem) {
    std::vector<uint8_t> buffer(kSectorSize);
    // Drive number without bit 7, and a count whose high byte never reaches the BIOS.
    const DiskRequest lastSector{0x00, 0x101, 3, 63, 15};
    ASSERT_EQ(BiosDiskCall(kBiosRead, &lastSector, buffer.data()), 0);
    // (3, 15, 63) is LBA (3 * 16 + 15) * 63 + 62 = 4031. The buffer has room for one sector, so
    // the count 0x101 must act as 1.
    EXPECT_EQ(buffer, ImageBytes(kImageSectors - 1, 1));
    // Cylinder 4 is the first one outside the geometry, which ends at cylinder 3.
    const DiskRequest outside{0x80, 1, 4, 1, 0};
    EXPECT_EQ(BiosDiskCall(kBiosRead, &outside, buffer.data()), -1);
    EXPECT_TRUE(TraceWrites().empty()) << "reads are not traced";
}

TEST_F(SectorIoTest, WritesLandOnTheImageAndAreTraced) {
    const std::vector<uint8_t> data = Pattern(2, 0x5C);
    // The second sector is LBA 1071, which is head 1 sector 1, so the transfer crosses a track
    // boundary and is still traced as one write of 2 sectors.
    ASSERT_EQ(WriteSectors(drive, 1007, 2, const_cast<uint8_t*>(data.data())), 0);
    // Logical 1007 is LBA 1070: cylinder 1, head 0, sector 63.
    EXPECT_EQ(ImageBytes(1070, 2), data);
    // The sector just before the write keeps its fill byte, 1069 & 0xFF = 45, which catches a
    // write that lands one sector early.
    EXPECT_EQ(ImageBytes(1069, 1)[0], uint8_t(1069 & 0xFF));
    std::vector<uint8_t> back(2 * kSectorSize);
    ASSERT_EQ(ReadSectors(drive, 1007, 2, back.data()), 0);
    EXPECT_EQ(back, data);
    EXPECT_EQ(TraceWrites(), std::vector<std::string>{"write 0x80 1 0 63 2 ok"});
}

TEST_F(SectorIoTest, AFailingWriteOrVerifyFails) {
    // The disk already holds the data: after a failed write the verify
    // compares equal, and the call still fails.
    std::vector<uint8_t> same = Pattern(2, 0x11);
    ASSERT_EQ(WriteSectors(drive, 0, 2, same.data()), 0);
    struct Case {
        host::Fault fault;
        uint64_t lba;
    };
    // The write covers LBAs 63 and 64. Faults on either one must fail the whole call, so the
    // verify has to cover the full range and not just its first sector.
    const Case cases[] = {{host::Fault::Write, 64}, {host::Fault::Verify, 64}, {host::Fault::Verify, 63}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        // Faults accumulate until cleared, and a leftover one could make the next case fail for
        // the wrong reason.
        host::ClearDiskFaults();
        host::AddBadSector(0, c.lba, c.fault);
        std::vector<uint8_t> data = Pattern(2, 0x11);
        EXPECT_EQ(WriteSectors(drive, 0, 2, data.data()), -1);
    }
    host::ClearDiskFaults();
    host::AddBadSector(0, 63, host::Fault::Read);
    std::vector<uint8_t> buffer(kSectorSize);
    EXPECT_EQ(ReadSectors(drive, 0, 1, buffer.data()), -1);
    // Logical 1 is LBA 64, next to the bad sector, and must stay readable.
    EXPECT_EQ(ReadSectors(drive, 1, 1, buffer.data()), 0);
    const std::vector<std::string> lines = TraceWrites();
    // One good write and three failing ones. A verify failure turns its write's line into "fail"
    // and adds no line of its own, and the two reads add none.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "write 0x80 0 1 1 2 ok");
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(lines[i], "write 0x80 0 1 1 2 fail");
}

TEST_F(SectorIoTest, SectorsBeyondTheBiosCylindersFailWithoutTouchingTheDisk) {
    std::vector<uint8_t> data = Pattern(1, 0x22);
    const uint32_t cylinder1024 = 1024 * kHeads * kPerTrack - 63;  // (1024, 0, 1)
    // A BIOS cylinder number has 10 bits, so 1024 would wrap to 0 and the write would land on LBA
    // 0. The pattern starts with 0x22 and that sector with 0, so the check below would notice.
    EXPECT_EQ(WriteSectors(drive, cylinder1024, 1, data.data()), -1);
    EXPECT_EQ(ReadSectors(drive, cylinder1024, 1, data.data()), -1);
    EXPECT_EQ(ImageBytes(0, 1)[0], 0) << "the wrapped cylinder 0 is untouched";
    // A write that fails on the disk does leave a "fail" line, so an empty trace shows this one
    // was refused before it was issued.
    EXPECT_TRUE(TraceWrites().empty());
}

// A read that fails is never taken for absent data: the examination
// watching it learns whether it lay past the cylinders the BIOS addresses
// or did not read; a failed write is the writer's to report.
TEST_F(SectorIoTest, FailedReadsAreNotedForTheExaminationWatchingThem) {
    std::vector<uint8_t> data = Pattern(1, 0x22);
    const uint32_t pastDisk = kCylinders * kHeads * kPerTrack - 63;  // (4, 0, 1): past the last cylinder
    const uint32_t cylinder1024 = 1024 * kHeads * kPerTrack - 63;
    host::AddBadSector(0, 63 + 5, host::Fault::ReadWrite);
    struct Case {
        const char* what;
        uint32_t sector;
        bool write;
        uint32_t gaps;
    };
    const Case cases[] = {
        {"a sound sector", 4, false, 0},
        {"a sector that does not read", 5, false, kGapUnreadable},
        {"past the disk's last cylinder", pastDisk, false, kGapPastReach},
        {"past cylinder 1023", cylinder1024, false, kGapPastReach},
        {"a failed write", 5, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExaminationWatch outer;
        {
            ExaminationWatch watch;
            const int result = c.write ? WriteSectors(drive, c.sector, 1, data.data())
                                       : ReadSectors(drive, c.sector, 1, data.data());
            EXPECT_EQ(result, c.gaps == 0 && !c.write ? 0 : -1);
            EXPECT_EQ(watch.Gaps(), c.gaps);
        }
        EXPECT_EQ(outer.Gaps(), c.gaps) << "an outer watch sees what the inner one saw";
    }
    // Absolute reads note the same.
    ExaminationWatch watch;
    EXPECT_EQ(ReadDiskSectors(&drive->Physical, uint64_t(kCylinders) * kHeads * kPerTrack, 1, data.data()), -1);
    EXPECT_EQ(watch.Gaps(), kGapPastReach);
}

// A BIOS whose geometry has fewer cylinders than the disk holds (two of
// four, as one gives 1024 of a larger disk) reaches the rest through the
// extensions by sector number, and writes there are traced with the
// cylinder the geometry counts; without them the same sectors fail as past
// the reach. A partition past the CHS reach, whose start field holds
// cylinder 1023, is placed by its relative field.
TEST_F(SectorIoTest, PastTheCylindersTheBiosReportsTheExtensionsReachBySectorNumber) {
    const uint32_t perCylinder = kHeads * kPerTrack;
    host::DetachAllDisks();
    std::string error;
    ASSERT_TRUE(host::AttachDisk({image.string(), 2, kHeads, kPerTrack}, false, error)) << error;
    drive->Physical.MaxCylinder = 1;
    std::vector<uint8_t> data(2 * kSectorSize);
    const uint32_t cylinder2 = 2 * perCylinder - 63;  // partition-relative: LBA 2016, cylinder 2

    {
        ExaminationWatch watch;
        EXPECT_EQ(ReadSectors(drive, cylinder2, 1, data.data()), -1) << "no extensions known";
        EXPECT_EQ(watch.Gaps(), kGapPastReach);
        EXPECT_EQ(WriteSectors(drive, cylinder2, 1, data.data()), -1);
    }

    drive->Physical.TotalSectors = kImageSectors;
    struct Case { const char* what; uint32_t sector; uint8_t count; bool ok; };
    const Case cases[] = {
        {"within the CHS reach", 10, 1, true},
        {"across its end", cylinder2 - 1, 2, true},
        {"past it", cylinder2, 2, true},
        {"the disk's last sector", kImageSectors - 64, 1, true},
        {"past the disk's end", kImageSectors - 64, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExaminationWatch watch;
        ASSERT_EQ(ReadSectors(drive, c.sector, c.count, data.data()), c.ok ? 0 : -1);
        if (c.ok) {  // each sector holds the low byte of its LBA
            EXPECT_EQ(data[0], uint8_t(63 + c.sector));
            EXPECT_EQ(data[(c.count - 1) * kSectorSize], uint8_t(63 + c.sector + c.count - 1));
        } else {
            EXPECT_EQ(watch.Gaps(), kGapUnreadable) << "the disk's end, not the BIOS's reach";
        }
    }
    const DiskRequest within = MapLogicalSector(drive, 10, 1);
    EXPECT_FALSE(within.byNumber) << "the CHS form as long as it reaches";
    const DiskRequest past = MapLogicalSector(drive, cylinder2, 1);
    EXPECT_TRUE(past.byNumber);
    EXPECT_EQ(past.lba, 2 * perCylinder);
    EXPECT_EQ(RequestSector(&drive->Physical, within), 73u);

    std::vector<uint8_t> pattern = Pattern(1, 0x61);
    ASSERT_EQ(WriteSectors(drive, cylinder2 + 64, 1, pattern.data()), 0);
    EXPECT_EQ(ImageBytes(2 * perCylinder + 64, 1), pattern);
    // The write at cylinder 2 without the extensions failed at the BIOS.
    EXPECT_EQ(TraceWrites(), (std::vector<std::string>{"write 0x80 2 0 1 1 fail", "write 0x80 2 1 2 1 ok"}));

    // The start field at cylinder 1023 (past the reach); the relative field
    // from the partition sector places the drive at LBA 3000.
    uint8_t* entry = PartEntry(drive->PartitionSector, 0);
    Put16(entry, kPeStartCylSec, PackCylSec(kMaxChsCylinder, kPerTrack));
    Put8(entry, kPeStartHead, kHeads - 1);
    Put32(entry, kPeRelativeSectors, 3000 - 2048);
    drive->Physical.ChainSector = 2048;
    uint64_t first = 0;
    ASSERT_TRUE(DriveFirstSector(drive, &first));
    EXPECT_EQ(first, 3000u);
    ASSERT_EQ(ReadSectors(drive, 1, 1, data.data()), 0);
    EXPECT_EQ(data[0], uint8_t(3001));
    drive->Physical.TotalSectors = 0;
    ASSERT_TRUE(DriveFirstSector(drive, &first));
    EXPECT_EQ(first, (1023u * kHeads + kHeads - 1) * kPerTrack + kPerTrack - 1) << "without them the CHS field decides";
}

}  // namespace
