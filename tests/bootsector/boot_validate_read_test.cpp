// The disk side of boot-area validation: the three-sector read at the
// partition's start, the as-found snapshot, the FAT32 backup reads.
#include "boot_validate_fixture.h"
#include "bootsector/boot_validate.h"
#include "platform/host_memory.h"
#include "support/message_recorder.h"

namespace boottest {
namespace {

using BootRead = BootDisk;

TEST_F(BootRead, UnreadableAreaGivesBitZeroAloneForAnyType) {
    // The image ends before the partition: not even its first sector exists.
    for (uint16_t code : {FsStdDos, FsWin95, FsFat32, uint16_t(0), uint16_t(7)}) {
        SCOPED_TRACE(code);
        Attach(Kind::Win95, HealthyArea(Kind::Win95), nullptr, kSmallDisk, kSmallDisk.sectors);
        drive->FileSystemType = code;
        std::memset(drive->BootArea, 0xA5, kBootAreaSize);
        EXPECT_EQ(ValidateBootSector(drive.get()), BootUnreadable);
        EXPECT_EQ(std::memcmp(drive->BootAreaAsFound, drive->BootArea, kBootAreaSize), 0)
            << "the snapshot is taken whatever the read left";
    }
}

// A bad sector after the first one fails the three-sector read; the sectors
// are then read one by one, and a readable boot sector is validated as such.
TEST_F(BootRead, ABadSectorAfterTheBootSectorLeavesItReadable) {
    struct Case {
        Kind kind;
        uint32_t imageSectors;  // the image ends after the boot sector or the FSInfo sector
        StatusWord findings;
    };
    for (const Case& c : {Case{Kind::Win95, kSmallDisk.sectors + 1u, 0u},
                          Case{Kind::Dos5, kSmallDisk.sectors + 2u, 0u},
                          Case{Kind::Fat32, kSmallDisk.sectors + 2u, BootBadTrailer}}) {
        SCOPED_TRACE(NameOf(c.kind));
        const Area area = HealthyArea(c.kind);
        Attach(c.kind, area, nullptr, kSmallDisk, c.imageSectors);
        EXPECT_EQ(ValidateBootSector(drive.get()), c.findings);
        const unsigned readable = (c.imageSectors - kSmallDisk.sectors) * kSectorSize;
        EXPECT_EQ(std::memcmp(drive->BootAreaAsFound, area.data(), readable), 0);
        for (unsigned i = readable; i < kBootAreaSize; ++i) ASSERT_EQ(drive->BootAreaAsFound[i], 0) << i;
    }
}

TEST_F(BootRead, ReadFillsTheWorkingAreaAndTheSnapshot) {
    const Area fat32 = HealthyArea(Kind::Fat32);
    Attach(Kind::Fat32, fat32);
    std::memset(drive->BootArea, 0xEE, kBootAreaSize);  // what detection left behind
    EXPECT_EQ(ReadBootArea(drive.get()), 0u);
    EXPECT_EQ(std::memcmp(drive->BootArea, fat32.data(), kBootAreaSize), 0);
    EXPECT_EQ(std::memcmp(drive->BootAreaAsFound, fat32.data(), kBootAreaSize), 0);
}

TEST_F(BootRead, ReadsAtTheDrivesOwnEntry) {
    // Entry 0 is a diagnostic partition somewhere else; the data entry 1
    // holds the drive's start (0,1,1).
    Attach(Kind::Dos5, HealthyArea(Kind::Dos5));
    uint8_t* e0 = PartEntry(drive->PartitionSector, 0);
    std::memcpy(PartEntry(drive->PartitionSector, 1), e0, kPartEntrySize);
    std::memset(e0, 0, kPartEntrySize);
    Put16(e0, kPeStartCylSec, 0x0002);  // cylinder 0, head 0, sector 2: zeros on the image
    Put8(e0, kPeSystemId, 0x12);
    EXPECT_EQ(ValidateBootSector(drive.get()), 0u);
}

TEST_F(BootRead, BackupThatCannotBeReadIsNoFinding) {
    // The image ends right after the primary boot area's sectors 0-5.
    Attach(Kind::Fat32, HealthyArea(Kind::Fat32), nullptr, kSmallDisk, kSmallDisk.sectors + 6);
    EXPECT_EQ(ValidateBootSector(drive.get()), 0u);
    EXPECT_EQ(CheckBackupBootSector(drive.get()), 0);
    EXPECT_EQ(CopyVolumeIdFromBackup(drive.get()), -1);
}

TEST_F(BootRead, NoMemoryForTheBackupCountsAsDisagreement) {
    Attach(Kind::Fat32, HealthyArea(Kind::Fat32));
    ASSERT_EQ(ReadBootArea(drive.get()), 0u);
    MessageRecorder messages;
    const size_t budget = host::LowMemoryBudget();
    host::SetLowMemoryBudget(host::LowMemoryInUse());
    const StatusWord w = ValidateFat32Boot(drive.get());
    const int copy = CopyVolumeIdFromBackup(drive.get());
    host::SetLowMemoryBudget(budget);
    EXPECT_EQ(w, Bit(23));
    EXPECT_EQ(copy, -1);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{23, 23})) << "the allocation reports, once per attempt";
}

TEST_F(BootRead, BackupNumberNamesTheSectorCompared) {
    // A backup number of 0 compares the primary with itself: no finding
    // beyond bit 20.
    Area a = HealthyArea(Kind::Fat32);
    Put16(a.data(), kBs32BackupBoot, 0);
    Area differentBackup = a;
    Put32(differentBackup.data(), kBs32RootCluster, 9);
    Attach(Kind::Fat32, a, &differentBackup);
    EXPECT_EQ(ValidateBootSector(drive.get()), Bit(20));
}

TEST_F(BootRead, VolumeIdComesFromTheBackup) {
    Area primary = HealthyArea(Kind::Fat32), backup = primary;
    Put32(backup.data(), kBs32VolumeId, 0xCAFEF00Du);
    Attach(Kind::Fat32, primary, &backup);
    ASSERT_EQ(ReadBootArea(drive.get()), 0u);
    EXPECT_EQ(CopyVolumeIdFromBackup(drive.get()), 0);
    EXPECT_EQ(Get32(drive->BootArea, kBs32VolumeId), 0xCAFEF00Du);
    // Only the four serial bytes change.
    Area expected = primary;
    Put32(expected.data(), kBs32VolumeId, 0xCAFEF00Du);
    EXPECT_EQ(std::memcmp(drive->BootArea, expected.data(), kBootAreaSize), 0);
    EXPECT_EQ(Get32(drive->BootAreaAsFound, kBs32VolumeId), 0x1234ABCDu);
}

}  // namespace
}  // namespace boottest
