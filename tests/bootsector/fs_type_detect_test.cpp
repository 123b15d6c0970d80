// File-system type of a logical drive from its entry and its sectors, the
// recognisers and layout checks, and the system id of a rebuilt entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bootsector/boot_validate.h"
#include "bootsector/fs_type.h"
#include "bootsector/fs_type_samples.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "memory/alloc.h"
#include "partition/scratch_disk.h"  // tests/partition/
#include "support/app_fixture.h"
#include "support/message_recorder.h"
#include "support/scratch.h"
#include "ui/input.h"

namespace {

namespace fs = std::filesystem;
using samples::Kind;

// A row's limit is exclusive: 262143 still gets 4 sectors, while 262144, the limit itself, moves
// on to the next row's 8. Totals past the last limit keep 64.
TEST(LookupSectorsPerCluster, FirstRowAboveTheTotal) {
    const struct {
        uint32_t total;
        uint8_t expected;
    } cases[] = {{0, 4},        {262143, 4},   {262144, 8},    {300000, 8},         {524288, 16},
                 {1048575, 16}, {2097151, 32}, {4194303, 64},  {5000000, 64},       {0xFFFFFFFF, 64}};
    for (const auto& c : cases) EXPECT_EQ(LookupSectorsPerCluster(c.total, Fat16ClusterTable), c.expected) << c.total;
    // A table holding nothing but its end row. The limit 0 is not above a total of 1, yet the 9
    // comes back, so the row with limit 0 both stops the search and supplies the default.
    const ClusterSizeRow onlyEnd[] = {{0, 9}};
    EXPECT_EQ(LookupSectorsPerCluster(1, onlyEnd), 9);
}

// The label picks the rule and the total then fixes the one cluster size accepted. A FAT12 label
// on 20000 sectors needs 8, whereas a FAT16 label follows the table: 4 for 60000, 8 for 300000, 64
// for 5000000. Labels compare by exact bytes, so lower case fails.
TEST(CheckFat1216Layout, LabelAndClusterSize) {
    const struct {
        const char* label;
        uint32_t total;
        uint8_t clusterSectors;
        int expected;
    } cases[] = {
        {"FAT12   ", 20000, 8, 0},   {"FAT12   ", 20000, 4, -1}, {"FAT16   ", 300000, 8, 0},
        {"FAT16   ", 300000, 16, -1}, {"FAT16   ", 5000000, 64, 0}, {"FAT16   ", 5000000, 32, -1},
        {"FAT16   ", 60000, 4, 0},    {"FAT32   ", 300000, 8, -1}, {"fat16   ", 300000, 8, -1},
        {"\0\0\0\0\0\0\0", 300000, 8, -1},
    };
    for (const auto& c : cases) {
        const auto bs = samples::Fat16BootSector(Kind::Dos5, c.total, c.clusterSectors, c.label);
        EXPECT_EQ(CheckFat1216Layout(bs.data()), c.expected) << c.label << " " << c.total;
    }
    // The 16-bit total is used whenever it is not zero.
    auto bs = samples::Fat16BootSector(Kind::Dos5, 300000, 8);
    // The 32-bit total of 300000 agrees with 8 sectors per cluster, but 60000 calls for 4. The
    // failure below shows which of the two totals was looked up.
    Put16(bs.data(), kBsTotalSectors16, 60000);
    EXPECT_EQ(CheckFat1216Layout(bs.data()), -1);
}

TEST(CheckFat32Extras, EachFailedCheckSetsItsBit) {
    const struct {
        unsigned offset;
        uint32_t value;
        // True for a 32-bit field, false for a 16-bit one. Writing the wrong width would spill
        // into the neighbouring field or leave half of the old value.
        bool wide;
        uint32_t bit;
    } cases[] = {
        {kBsFatLength16, 1, false, BootFat16SizeNotZero},
        {kBs32InfoSector, 2, false, BootFsInfoNotOne},
        {kBs32BackupBoot, 0xFFFF, false, BootBackupNotSix},
        {kBootAreaFsInfo + kFsiLeadSig, 0, true, BootBadFsInfoLead},
        {kBootAreaFsInfo + kFsiStructSig, 0x41615252, true, BootBadFsInfoStruct},
    };
    uint32_t all = 0;
    // Collects the damage of all cases, while the area inside the loop is fresh each time and
    // carries a single fault.
    auto broken = samples::Fat32BootArea();
    for (const auto& c : cases) {
        auto area = samples::Fat32BootArea();
        uint32_t findings = 0x1;  // bits already there stay
        // The untouched sample has to pass first; otherwise the bit seen after the change could
        // come from the sample itself.
        EXPECT_EQ(CheckFat32Extras(area.data(), &findings), 0);
        EXPECT_EQ(findings, 0x1u);
        for (auto* a : {&area, &broken}) {
            if (c.wide) Put32(a->data(), c.offset, c.value);
            else Put16(a->data(), c.offset, uint16_t(c.value));
        }
        findings = 0x1;
        EXPECT_EQ(CheckFat32Extras(area.data(), &findings), -1);
        EXPECT_EQ(findings, 0x1u | c.bit);
        all |= c.bit;
    }
    uint32_t findings = 0;
    // With all five faults present the one call must report all five bits, so the check may not
    // return at its first failure.
    EXPECT_EQ(CheckFat32Extras(broken.data(), &findings), -1);
    EXPECT_EQ(findings, all);
}

// The recognisers look only at BootArea.
class Recognisers : public testing::Test {
protected:
    // Runs all three recognisers and adds their answers as bits: 1 for DOS 5, 2 for Windows 95, 4
    // for FAT32. A layout claimed by two of them shows up as a sum such as 3, which a first-match
    // test would hide.
    int Recognised(const std::vector<uint8_t>& bytes) {
        // Clears what the previous sample left, since a shorter sample does not cover the whole
        // area.
        std::memset(drive.BootArea, 0, sizeof drive.BootArea);
        std::memcpy(drive.BootArea, bytes.data(), std::min(bytes.size(), sizeof drive.BootArea));
        return (IsDos5BootSector(&drive) == 0 ? 1 : 0) | (IsWin95BootSector(&drive) == 0 ? 2 : 0) |
               (IsFat32BootArea(&drive) == 0 ? 4 : 0);
    }
    LogicalDrive drive{};
};

TEST_F(Recognisers, EachLayoutByItsSignatures) {
    EXPECT_EQ(Recognised(samples::Fat16BootSector(Kind::Dos5, 300000, 8)), 1);
    EXPECT_EQ(Recognised(samples::Fat16BootSector(Kind::Win95A, 300000, 8)), 2);
    EXPECT_EQ(Recognised(samples::Fat16BootSector(Kind::Win95B, 300000, 8)), 2);
    EXPECT_EQ(Recognised(samples::Fat32BootArea()), 4);
    // A FAT12 label with a cluster size other than 8 is neither DOS 5 nor Windows 95.
    EXPECT_EQ(Recognised(samples::Fat16BootSector(Kind::Dos5, 20000, 4, "FAT12   ")), 0);
    EXPECT_EQ(Recognised(samples::Fat16BootSector(Kind::Win95A, 20000, 4, "FAT12   ")), 0);
    // The same sector as the line before except for its cluster size: 8 is what the FAT12 rule
    // accepts for 20000 sectors, 4 is not.
    EXPECT_EQ(Recognised(samples::Fat16BootSector(Kind::Win95A, 20000, 8, "FAT12   ")), 2);
    EXPECT_EQ(Recognised(std::vector<uint8_t>(1536, 0)), 0);
    EXPECT_EQ(Recognised(std::vector<uint8_t>(1536, 0xFF)), 0);
}

TEST_F(Recognisers, MismatchedSignaturesAreRejected) {
    // Every part is valid by itself, but the marker belongs to Win95B and the rest to Win95A. The
    // signatures count as a set, not one by one.
    auto markerOfOtherKind = samples::Fat16BootSector(Kind::Win95A, 300000, 8);
    std::memcpy(markerOfOtherKind.data() + kBsBootMarker, kMarkerWin95B, 3);
    EXPECT_EQ(Recognised(markerOfOtherKind), 0);

    // One trailer in each of the three sectors of the boot area. Spoiling a single byte of any of
    // them is enough to lose the recognition.
    const unsigned trailers[] = {kBsTrailer, kBootAreaFsInfo + kBsTrailer, kBootAreaThird + kBsTrailer};
    for (unsigned offset : trailers) {
        auto area = samples::Fat32BootArea();
        area[offset + 3] = 0;
        EXPECT_EQ(Recognised(area), 0) << offset;
    }
    auto jump = samples::Fat32BootArea();
    std::memcpy(jump.data(), kJumpDos5, 3);
    EXPECT_EQ(Recognised(jump), 0);
    auto extras = samples::Fat32BootArea();
    // All signatures stay intact here. The refusal comes from a backup sector number other than 6,
    // so the FAT32 recogniser looks at field values too.
    Put16(extras.data(), kBs32BackupBoot, 7);
    EXPECT_EQ(Recognised(extras), 0);
}

// Detection on a drive whose partition starts at (0, 1, 1) of a small disk.
class DetectOnDisk : public AppFixture {
protected:
    // On a disk with 63 sectors per track, cylinder 0, head 1, sector 1 lies one full track in: 1
    // * 63 + (1 - 1) = 63. It must stay in step with the start given in SetUp.
    static constexpr uint32_t kStart = 63;  // absolute sector of partition sector 0

    void SetUp() override {
        AppFixture::SetUp();
        dir = ScratchFolder("tov_fs_type");
        disk = std::make_unique<ScratchDisk>(dir / "disk.img", 20, 16, 63);
        const PhysicalDrive p = disk->Physical();
        const DiskRequest start{0x80, 0, 0, 1, 1};
        // The fixture owns this drive, and TearDown gives it back through FreeGroup.
        drive = MakeProbeDrive(&p, &start);
        ASSERT_NE(drive, nullptr);
        // Index 2 stands for drive C, the letter the chooser is later expected to be given.
        drive->LetterIndex = 2;
        SetId(0x06);
    }
    // Faults and attached disks are kept by the host layer outside the fixture, so they are
    // cleared here or the next test would inherit them. The image is released before its folder is
    // deleted.
    void TearDown() override {
        FreeGroup({drive});
        disk.reset();
        host::ClearDiskFaults();
        host::DetachAllDisks();
        fs::remove_all(dir);
        AppFixture::TearDown();
    }
    // Changes the partition sector held in memory, not the one in the disk image. Detection takes
    // the id from the drive record.
    void SetId(uint8_t id) { Put8(PartEntry(drive->PartitionSector, 0), kPeSystemId, id); }
    // Sector numbers count from the start of the partition. Sectors outside the given bytes keep
    // what an earlier call wrote.
    void Place(uint32_t sector, const std::vector<uint8_t>& bytes) { disk->Write(kStart + sector, bytes); }
    void FillBootArea(uint8_t value) { std::memset(drive->BootArea, value, sizeof drive->BootArea); }
    bool BootAreaIs(uint8_t value) const {
        return std::all_of(std::begin(drive->BootArea), std::end(drive->BootArea),
                           [&](uint8_t b) { return b == value; });
    }

    fs::path dir;
    std::unique_ptr<ScratchDisk> disk;
    LogicalDrive* drive = nullptr;
    MessageRecorder messages;
};

// The first sector of a FAT: media byte and end mark in entries 0 and 1,
// 16 or 32 bits wide.
std::vector<uint8_t> FatHeadSector(bool fat32) {
    std::vector<uint8_t> s(512, 0);
    // Stored low byte first: the FAT32 head is the entries 0x0FFFFFF8 and 0x0FFFFFFF, the FAT16
    // head is 0xFFF8 and 0xFFFF.
    const std::vector<uint8_t> head = fat32 ? std::vector<uint8_t>{0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}
                                            : std::vector<uint8_t>{0xF8, 0xFF, 0xFF, 0xFF};
    std::copy(head.begin(), head.end(), s.begin());
    return s;
}

// Zero can mean "none" because partition sector 0 is the boot sector's place, so no FAT begins
// there.
constexpr uint32_t kNoFat = 0;

// What the disk shows of a drive's family: its boot sector, where a FAT's
// first sector lies and its width, and the partition id.
struct FamilyCase {
    const char* name;
    std::vector<uint8_t> boot;  // placed at partition sector 0 (empty: zeros)
    uint32_t fatAt;             // kNoFat: none
    bool fat32Head;
    uint8_t id;
};

class DetectFamily : public DetectOnDisk {
protected:
    void TearDown() override {
        // The observer holds a pointer to this fixture, so it has to be removed before the fixture
        // is destroyed.
        SetTypeChoiceObserver({});
        DetectOnDisk::TearDown();
    }
    void Lay(const FamilyCase& c) {
        // Wipes what the case before left. The furthest FAT head placed by the tables is at sector
        // 256, so 300 sectors cover them all; a new case further out needs a larger count.
        Place(0, std::vector<uint8_t>(300 * 512, 0));
        if (!c.boot.empty()) Place(0, c.boot);
        if (c.fatAt != kNoFat) Place(c.fatAt, FatHeadSector(c.fat32Head));
        SetId(c.id);
    }
    // The chooser answers `answer` and counts how often it opened.
    void Choose(uint16_t answer) {
        SetTypeChoiceObserver([this, answer](char letter) {
            EXPECT_EQ(letter, 'C');
            ++chooserOpened;
            return answer;
        });
    }
    int chooserOpened = 0;
};

// A sound boot sector decides whatever the id says; without one, the FAT's
// head entries decide with an id that agrees or names no family.
TEST_F(DetectFamily, EvidenceThatAgreesDecidesWithoutAQuestion) {
    const auto win95 = samples::Fat16BootSector(Kind::Win95A, 300000, 8);
    const auto dos5 = samples::Fat16BootSector(Kind::Dos5, 300000, 8);
    const auto fat32 = samples::Fat32BootArea();
    const std::vector<uint8_t> none;
    // A FAT16 head without a boot sector gives FsStdDos, even under id 0Eh, because nothing is
    // left to show Windows 95. In this table FsWin95 comes only from a sector that carries its
    // marks.
    const struct {
        FamilyCase disk;
        uint16_t expected;
    } cases[] = {
        {{"FAT16 BPB, id 0Bh, its FAT zeroed", win95, kNoFat, false, 0x0B}, FsWin95},
        {{"FAT16 BPB, id 0Ch, its FAT", win95, 1, false, 0x0C}, FsWin95},
        {{"FAT16 BPB, id 0Bh, its FAT's copy", dos5, 201, false, 0x0B}, FsStdDos},
        {{"DOS 5 sector, id 0Eh", dos5, 1, false, 0x0E}, FsStdDos},
        {{"FAT32 area, id 06h, its FAT", fat32, 32, true, 0x06}, FsFat32},
        {{"FAT32 area, id 06h, its FAT zeroed", fat32, kNoFat, true, 0x06}, FsFat32},
        {{"sector zeroed, FAT16 after 1 sector, id 06h", none, 1, false, 0x06}, FsStdDos},
        {{"sector zeroed, FAT16 after 4 sectors, id 0Eh", none, 4, false, 0x0E}, FsStdDos},
        {{"sector zeroed, FAT16 after 32 sectors, id 0Eh", none, 32, false, 0x0E}, FsStdDos},
        {{"sector zeroed, FAT16 after 32 sectors, id 06h", none, 32, false, 0x06}, FsStdDos},
        {{"sector zeroed, FAT16 after 256 sectors, id 04h", none, 256, false, 0x04}, FsStdDos},
        {{"sector zeroed, FAT32 after 32 sectors, id 0Ch", none, 32, true, 0x0C}, FsFat32},
        {{"sector zeroed, FAT32 after 64 sectors, no data id", none, 64, true, 0x07}, FsFat32},
        {{"sector garbled, FAT32 after 32 sectors, id 0Bh", std::vector<uint8_t>(9 * 512, 0x33), 32, true, 0x0B},
         FsFat32},
    };
    // The chooser is armed although it must stay shut. Its answer equals some expected results, so
    // the opening count at the end is what exposes a needless question.
    Choose(FsWin95);
    for (const auto& c : cases) {
        Lay(c.disk);
        EXPECT_EQ(DetectFileSystemType(drive), c.expected) << c.disk.name;
        EXPECT_EQ(drive->BootStatus & BootFamilyAgainstFat, 0u) << c.disk.name;
    }
    EXPECT_EQ(chooserOpened, 0);
    EXPECT_TRUE(messages.calls.empty());
}

// Where the FAT's width contradicts the boot sector or the id, message 73
// names both and the chooser decides; a choice the FAT contradicts leaves
// the drive to be examined only.
TEST_F(DetectFamily, EvidenceThatDisagreesIsNamedAndAsked) {
    const FamilyCase fat16UnderId32{"FAT16 after 32 sectors, id 0Bh", {}, 32, false, 0x0B};
    const FamilyCase fat32UnderId16{"FAT32 after 32 sectors, id 06h", {}, 32, true, 0x06};
    const FamilyCase fat32UnderBpb16{"FAT32 head where a FAT16 BPB puts its FAT",
                                     samples::Fat16BootSector(Kind::Dos5, 300000, 8), 1, true, 0x06};
    const struct {
        // Each disk appears twice with opposite answers, so the expected flag depends on the
        // choice and not on the disk. It is set when the chosen family differs from the FAT's
        // width, as with FsFat32 over a FAT16 head.
        const FamilyCase& disk;
        uint16_t answer;
        std::vector<std::string> named;  // the source, what it says, what the FAT shows
        bool againstFat;
    } cases[] = {
        {fat16UnderId32, FsWin95, {"partition type 0Bh", "FAT32", "FAT16"}, false},
        {fat16UnderId32, FsFat32, {"partition type 0Bh", "FAT32", "FAT16"}, true},
        {fat32UnderId16, FsFat32, {"partition type 06h", "FAT16", "FAT32"}, false},
        {fat32UnderId16, FsStdDos, {"partition type 06h", "FAT16", "FAT32"}, true},
        {fat32UnderBpb16, FsStdDos, {"boot sector", "FAT16", "FAT32"}, true},
        {fat32UnderBpb16, FsFat32, {"boot sector", "FAT16", "FAT32"}, false},
    };
    for (const auto& c : cases) {
        Lay(c.disk);
        Choose(c.answer);
        // The recorder and the counter run on across cases, so both are reset before the call they
        // are to measure.
        messages.calls.clear();
        chooserOpened = 0;
        EXPECT_EQ(DetectFileSystemType(drive), c.answer) << c.disk.name;
        EXPECT_EQ(chooserOpened, 1) << c.disk.name;
        // An ASSERT, because the next line reads the first recorded call and would run past an
        // empty list.
        ASSERT_EQ(messages.Numbers(), std::vector<int>{73}) << c.disk.name;
        EXPECT_EQ(messages.calls[0].strings, c.named) << c.disk.name;
        EXPECT_EQ((drive->BootStatus & BootFamilyAgainstFat) != 0, c.againstFat) << c.disk.name;
        // Holds for the disk with a readable FAT16 boot sector as well: once the evidence is
        // disputed, its bytes are not left in BootArea.
        EXPECT_TRUE(BootAreaIs(0)) << c.disk.name;
    }
}

// With neither a boot sector nor a FAT head, the id alone never decides:
// only a partition size that leaves room for one family does, when the id
// does not contradict it; else the chooser opens, without message 73.
TEST_F(DetectFamily, WithoutSectorOrFatOnlyTheSizeDecides) {
    // FAT32 needs at least 65525 clusters, which 60000 sectors cannot hold even at one sector
    // each. FAT16 ends at 65524 clusters, or 8387072 sectors with 64 KB clusters, so 9000000 is
    // too many. A total of 1048576 suits both families, and 0 says nothing.
    const struct {
        uint8_t id;
        uint32_t total;  // sectors in the partition entry
        uint16_t expected;
        bool asked;
    } cases[] = {
        {0x0B, 0, FsWin95, true},        {0x0B, 1048576, FsWin95, true},  {0x0E, 1048576, FsWin95, true},
        {0x0B, 9000000, FsFat32, false}, {0x07, 9000000, FsWin95, true},  {0x06, 9000000, FsWin95, true},
        {0x06, 60000, FsStdDos, false},  {0x0C, 60000, FsWin95, true},
    };
    // FsWin95 is not expected in any case that goes unasked, so an answer taken from the chooser
    // there also fails on the type.
    Choose(FsWin95);
    for (const auto& c : cases) {
        Lay({"", {}, kNoFat, false, c.id});
        // Lay sets the id but leaves the entry's total alone, so each case has to write its own.
        Put32(PartEntry(drive->PartitionSector, 0), kPeTotalSectors, c.total);
        chooserOpened = 0;
        EXPECT_EQ(DetectFileSystemType(drive), c.expected) << int(c.id) << " " << c.total;
        EXPECT_EQ(chooserOpened, c.asked ? 1 : 0) << int(c.id) << " " << c.total;
    }
    EXPECT_TRUE(messages.calls.empty());
}

// Where the volume's evidence gives FAT16, a Windows 95 program's marks tell
// the kind whatever the cluster size: a rebuild that kept a cluster size the
// sizing rules do not give (mkfs.fat's 16 sectors on 300,000) still reads
// as the Windows 95 sector it wrote, and a DOS 5 sector stays DOS 5.
TEST_F(DetectOnDisk, Win95MarksTellTheKindOfAnyClusterSize) {
    // For 300000 sectors CheckFat1216Layout accepts 8 and refuses 16, so the second round can
    // succeed only if detection does not insist on that check.
    for (const uint8_t clusterSectors : {uint8_t(8), uint8_t(16)}) {
        SCOPED_TRACE(int(clusterSectors));
        Place(0, samples::Fat16BootSector(Kind::Win95B, 300000, clusterSectors));
        EXPECT_EQ(DetectFileSystemType(drive), FsWin95);
        Place(0, samples::Fat16BootSector(Kind::Dos5, 300000, clusterSectors));
        EXPECT_EQ(DetectFileSystemType(drive), FsStdDos);
    }
    EXPECT_TRUE(messages.calls.empty());
}

TEST_F(DetectOnDisk, BootSectorSignatures) {
    const struct {
        std::vector<uint8_t> bytes;
        uint16_t expected;
    } cases[] = {
        {samples::Fat32BootArea(), FsFat32},
        {samples::Fat16BootSector(Kind::Win95A, 300000, 8), FsWin95},
        {samples::Fat16BootSector(Kind::Win95B, 300000, 8), FsWin95},
        {samples::Fat16BootSector(Kind::Dos5, 300000, 8), FsStdDos},
        {samples::Fat16BootSector(Kind::Dos5, 20000, 8, "FAT12   "), FsStdDos},
    };
    for (const auto& c : cases) {
        // Clears all three boot-area sectors, so the second and third sectors of the FAT32 sample
        // cannot linger under the cases that follow it.
        Place(0, std::vector<uint8_t>(1536, 0));
        Place(0, c.bytes);
        EXPECT_EQ(DetectFileSystemType(drive), c.expected);
        // Detection also has to leave the sector it recognised in BootArea, not just return the
        // type.
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), drive->BootArea));
    }
    EXPECT_TRUE(messages.calls.empty());
}

TEST_F(DetectOnDisk, BackupBootAreaWhenThePrimaryIsDestroyed) {
    auto area = samples::Fat32BootArea();
    area[0x100] = 0x77;  // tell the copy apart
    // The primary holds a filler that matches no layout, which leaves the copy at sector 6 as the
    // only source for the answer.
    Place(0, std::vector<uint8_t>(1536, 0xE5));
    Place(6, area);
    EXPECT_EQ(DetectFileSystemType(drive), FsFat32);
    EXPECT_TRUE(std::equal(area.begin(), area.end(), drive->BootArea)) << "BootArea holds sectors 6 to 8";
}

TEST_F(DetectOnDisk, UnreadableSectorZeroSkipsTheBackupProbe) {
    Place(6, samples::Fat32BootArea());
    // Backup and FAT head both point to FAT32, so the returned type cannot tell which one was
    // used. The contents of BootArea can, and they are compared below.
    Place(32, FatHeadSector(true));
    SetId(0x0B);
    host::AddBadSector(disk->Index(), kStart, host::Fault::Read);
    // Gives BootArea known contents that differ from the backup, so the later inequality does not
    // depend on what happened to be there.
    FillBootArea(0x5A);
    EXPECT_EQ(DetectFileSystemType(drive), FsFat32);
    const auto backup = samples::Fat32BootArea();
    EXPECT_FALSE(std::equal(backup.begin(), backup.end(), drive->BootArea)) << "the backup was not to be read";
    EXPECT_TRUE(messages.calls.empty());
}

TEST_F(DetectOnDisk, NoScratchBufferSkipsTheFatSearch) {
    Place(32, FatHeadSector(false));
    host::AddBadSector(disk->Index(), kStart, host::Fault::Read);
    // Comes after the disk is prepared, so that the shortage hits detection itself. With memory,
    // the FAT16 head at sector 32 under id 06h would give FsStdDos without a question; here the
    // search is dropped and the chooser's FsWin95 stands.
    LeaveLowMemory(100);
    PushEvent(gApp, KeyEnter);  // the chooser then decides: Enter keeps its start choice
    EXPECT_EQ(DetectFileSystemType(drive), FsWin95);
    ASSERT_FALSE(messages.calls.empty());
    EXPECT_EQ(messages.calls.front().number, 23);
    EXPECT_TRUE(BootAreaIs(0));
}

// System id of a rebuilt entry: fixed ids by size, the disk for large ones.
class PartitionIdOnDisk : public DetectOnDisk {
protected:
    // Asks about a partition that starts where the fixture's drive does, so whatever Place writes
    // is what the choice finds.
    uint16_t Id(uint32_t size) {
        const PhysicalDrive p = disk->Physical();
        return ChoosePartitionSystemId(&p, 1, 0, size);
    }
};

// The sizes sit in pairs on either side of each limit: 32743 and 32744 for 01h to 04h, 65534 and
// 65535 for 04h to 06h. 1048575 is the last size settled without the disk.
TEST_F(PartitionIdOnDisk, SizeThresholds) {
    const struct {
        uint32_t size;
        uint16_t id;
    } cases[] = {{0, 0x01},      {32743, 0x01},  {32744, 0x04},   {65534, 0x04},
                 {65535, 0x06},  {1048575, 0x06}};
    // A trap: if this area were read, the answer would be 0Bh. 512 MB is 1048576 sectors of 512
    // bytes, one more than the largest size in the table.
    Place(0, samples::Fat32BootArea());  // never looked at below 512 MB
    for (const auto& c : cases) EXPECT_EQ(Id(c.size), c.id) << c.size;
    EXPECT_TRUE(messages.calls.empty());
}

TEST_F(PartitionIdOnDisk, LargePartitionsAskTheDisk) {
    const struct {
        const char* name;
        uint32_t sector;
        std::vector<uint8_t> bytes;
        uint16_t id;
    } cases[] = {
        {"Fat32BootArea", 0, samples::Fat32BootArea(), 0x0B},
        {"Win95BootSector", 0, samples::Fat16BootSector(Kind::Win95A, 300000, 8), 0x06},
        {"Dos5BootSector", 0, samples::Fat16BootSector(Kind::Dos5, 300000, 8), 0x06},
        {"Fat32Backup", 6, samples::Fat32BootArea(), 0x0B},
        {"Fat32AfterReservedArea", 32, FatHeadSector(true), 0x0B},
        {"Fat16AfterReservedArea", 32, FatHeadSector(false), 0x06},
    };
    for (const auto& c : cases) {
        // Forty sectors reach past both the backup at 6 and the FAT head at 32, so no case can
        // succeed on the evidence of the one before.
        Place(0, std::vector<uint8_t>(40 * 512, 0));
        Place(c.sector, c.bytes);
        // 1048576 is the smallest size for which the disk is consulted. Both FAT16 kinds end in
        // 06h, as the id does not tell DOS 5 from Windows 95.
        EXPECT_EQ(Id(1048576), c.id) << c.name;
    }
    EXPECT_TRUE(messages.calls.empty());
}

TEST_F(PartitionIdOnDisk, NothingOnTheDiskAsksTheOperator) {
    // One answer for each of the three calls below: yes leads to 0Bh, no to 06h.
    messages.Answer({true, false, true});
    EXPECT_EQ(Id(1048576), 0x0B);
    EXPECT_EQ(Id(0xFFFFFFFF), 0x06);
    // A first byte F8h alone, or a FAT whose width contradicts its boot
    // sector, tells nothing.
    std::vector<uint8_t> media(512, 0);
    media[0] = 0xF8;
    Place(32, media);
    Place(0, samples::Fat16BootSector(Kind::Dos5, 300000, 8));
    // The FAT16 boot sector puts its FAT at sector 1, where a FAT32 head now lies. The two cancel
    // out, and the bare media byte at 32 does not break the tie, so the third question is asked.
    Place(1, FatHeadSector(true));
    EXPECT_EQ(Id(2000000), 0x0B);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{38, 38, 38}));
    for (const auto& m : messages.calls) EXPECT_EQ(m.flags, MsgAsk);
}

// Unlike DetectFileSystemType, which skips the backup when sector 0 cannot be read, this choice
// goes on to sector 6. No FAT head is on the disk, and no question is recorded, so 0Bh can only
// come from the backup.
TEST_F(PartitionIdOnDisk, UnreadablePrimaryStillProbesTheBackup) {
    Place(6, samples::Fat32BootArea());
    host::AddBadSector(disk->Index(), kStart, host::Fault::Read);
    EXPECT_EQ(Id(2000000), 0x0B);
    EXPECT_TRUE(messages.calls.empty());
}

TEST_F(PartitionIdOnDisk, NoProbeDriveGoesStraightToTheQuestion) {
    Place(0, samples::Fat32BootArea());
    LeaveLowMemory(100);
    // The answer is the opposite of what the disk holds. A result of 06h therefore shows that the
    // sound FAT32 area was not consulted once the probe drive could not be made.
    messages.Answer({false});
    EXPECT_EQ(Id(2000000), 0x06);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{23, 38}));
}

}  // namespace
