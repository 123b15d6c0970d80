// Boot-area rebuild: a damaged area from the test-disk builder is rebuilt
// from the partition entry and geometry and then validates clean; cluster
// sizes, totals and FAT sizes at their edges; the Windows 95 boot-code
// choice; the FAT32 serial number and FSInfo figures; the stop when no
// cluster size fits.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bootsector/boot_programs.h"
#include "bootsector/boot_rebuild.h"
#include "bootsector/boot_validate.h"
#include "bootsector/damage_score.h"
#include "bootsector/fs_type.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/partition_layout.h"
#include "fat32/fat_image32.h"
#include "platform/host_disk.h"
#include "support/app_fixture.h"
#include "support/disk_files.h"
#include "support/message_recorder.h"

namespace {

namespace fs = std::filesystem;

// Checks the boot-area rebuild at three depths: whole damaged disks made by an external builder,
// single rebuild functions fed by a partition entry in memory, and the stop that ends the process.
// On a disk the area is validated, scored and rebuilt, then validated again and compared with the
// figures in the builder's manifest. The in-memory tests start from EntryDrive, whose areas are
// zero until a test fills them, and read the result from BootArea. A MessageRecorder supplies
// answers and shows which questions were asked; it has to exist before the rebuild runs.
std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return {p, p + n}; }
// Takes exactly n bytes, padding blanks included, because the name fields of a boot sector have no
// terminator: the type field compares as "FAT12   ", eight characters.
std::string Text(const uint8_t* p, size_t n) { return {reinterpret_cast<const char*>(p), n}; }
bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// A drive whose own partition entry (entry 0) has the id and size given,
// on a 255-head, 63-sector disk.
std::unique_ptr<LogicalDrive> EntryDrive(uint8_t id, uint32_t total, uint8_t letter = 3) {
    // make_unique zeroes the whole structure, so a fresh drive has empty boot areas, no findings
    // and no FAT image.
    auto d = std::make_unique<LogicalDrive>();
    uint8_t* e = PartEntry(d->PartitionSector, 0);
    Put8(e, kPeSystemId, id);
    Put8(e, kPeStartHead, 1);
    Put16(e, kPeStartCylSec, 0x0001);
    // One track of 63 sectors lies before the partition, which matches the start at head 1, sector
    // 1 above.
    Put32(e, kPeRelativeSectors, 63);
    Put32(e, kPeTotalSectors, total);
    d->LetterIndex = letter;
    // 255 * 63 = 16065 sectors per cylinder; 1023 is the highest cylinder number.
    d->Physical = PhysicalDrive{0xF8, 0, 0, 0, 0x80, 255, 63, 1023, 255 * 63};
    return d;
}

// ---- on images from the test-disk builder ----------------------------------

struct DiskCase {
    // The name also becomes part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within the suite.
    const char* name;
    const char* partition;  // make-test-disk KIND:SIZE
    const char* damage;
    uint16_t type;
    // Taken in order, one for each question asked.
    std::vector<bool> answers;
    std::vector<int> messages;  // expected message numbers during the rebuild
};
void PrintTo(const DiskCase& c, std::ostream* os) { *os << c.name; }

// 560 * 16 * 63 = 564,480 sectors, about 275 MB, which leaves room for the largest partition used
// below, 270M.
constexpr uint32_t kHeads = 16, kPerTrack = 63, kCylinders = 560;
constexpr uint32_t kPartitionStart = 63;

class RebuildOnDisk : public AppFixture, public testing::WithParamInterface<DiskCase> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = ScratchFolder("tov_boot_rebuild");
        image = dir / "disk.img";
        // The geometry goes to the builder, to AttachDisk and into drive->Physical from the same
        // constants; a difference between them would make the rebuild see another disk than the
        // one built.
        const std::string cmd = std::string(TOV_BINARY_DIR) + "/tools/make-test-disk --geometry " +
                                std::to_string(kCylinders) + "/" + std::to_string(kHeads) + "/" +
                                std::to_string(kPerTrack) + " --partition " + GetParam().partition +
                                " --damage " + GetParam().damage + " --manifest " + (dir / "manifest").string() +
                                " " + image.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), kCylinders, kHeads, kPerTrack}, true, error)) << error;

        drive = std::make_unique<LogicalDrive>();
        // The partition entry comes from the builder's own sector 0, so the rebuild works from the
        // same start and size as the healthy volume.
        const std::vector<uint8_t> mbr = ImageBytes(0, 1);
        std::memcpy(drive->PartitionSector, mbr.data(), kSectorSize);
        std::memcpy(drive->PartitionSectorAsFound, mbr.data(), kSectorSize);
        // Drive C:, as in the manifest line and the damage names; it is also the drive for which
        // Windows 95 boot code is asked about.
        drive->LetterIndex = 2;
        drive->FileSystemType = GetParam().type;
        drive->Physical = PhysicalDrive{0xF8, 0, 0, 0, 0x80, kHeads, kPerTrack, kCylinders - 1, kHeads * kPerTrack};
    }
    void TearDown() override {
        // The host lets go of the image before its folder is deleted.
        host::DetachAllDisks();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        AppFixture::TearDown();
    }

    // Reads the image file itself, so the comparisons show what is stored there, whatever the
    // drive structure holds.
    std::vector<uint8_t> ImageBytes(uint32_t lba, uint32_t count) {
        return DiskFileSectors(image, lba, count);
    }

    // The builder's own figure `key` (spc, fat) of the volume.
    uint32_t ManifestValue(const std::string& key) {
        std::ifstream in(dir / "manifest");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("volume C:", 0) != 0) continue;
            std::istringstream words(line);
            for (std::string w; words >> w;)
                if (w.rfind(key + "=", 0) == 0) return uint32_t(std::stoul(w.substr(key.size() + 1), nullptr, 0));
        }
        ADD_FAILURE() << "no " << key << " in the manifest";
        return 0;
    }

    fs::path dir, image;
    std::unique_ptr<LogicalDrive> drive;
};

TEST_P(RebuildOnDisk, DamagedAreaIsRebuiltAndValidatesClean) {
    const DiskCase& c = GetParam();
    // Validation also loads the area: BootAreaAsFound is filled from the disk here, as the
    // comparison below confirms, and the rebuild depends on it.
    drive->BootStatus = ValidateBootSector(drive.get());
    // Without findings the zero after the rebuild would prove nothing.
    ASSERT_NE(drive->BootStatus & StatusFindingsMask, 0u) << "the damage gives findings";
    // Turns single findings into the verdict StatusDamaged, which the rebuild is later expected to
    // replace.
    ScoreDamage(DamageGroups, BootScoreGroups, &drive->BootStatus);
    ASSERT_TRUE(drive->BootStatus & StatusDamaged);
    const std::vector<uint8_t> asFound = ImageBytes(kPartitionStart, kBootAreaSectors);
    ASSERT_EQ(Bytes(drive->BootAreaAsFound, kBootAreaSize), asFound);

    MessageRecorder messages;
    messages.answers.assign(c.answers.begin(), c.answers.end());
    ASSERT_EQ(RebuildBootArea(drive.get()), 0);
    EXPECT_EQ(messages.Numbers(), c.messages);

    // Masking with both bits checks two things at once: the pending repair is set and the damage
    // verdict is gone.
    EXPECT_EQ(drive->BootStatus & (StatusDamaged | StatusRepairPending), StatusRepairPending);
    EXPECT_EQ(drive->FileSystemType, c.type);
    EXPECT_EQ(Bytes(drive->BootAreaAsFound, kBootAreaSize), asFound) << "the area as found is kept";
    // The rebuild changes memory only; storing the area is a separate step.
    EXPECT_EQ(ImageBytes(kPartitionStart, kBootAreaSectors), asFound) << "nothing is written";

    const uint8_t* bs = drive->BootArea;
    // The validators are called directly for the type of the case, so the findings concern the
    // rebuilt BootArea and not a fresh read of the damaged disk.
    StatusWord findings = 0;
    switch (c.type) {
        case FsStdDos: findings = ValidateStdDosBoot(drive.get()); break;
        case FsWin95: findings = ValidateWin95Boot(drive.get()); break;
        default: findings = ValidateFat32Boot(drive.get()); break;
    }
    EXPECT_EQ(findings, 0u) << std::hex << findings;

    // The same cluster and FAT sizes as the builder chose for the healthy volume.
    EXPECT_EQ(Get8(bs, kBsSectorsPerCluster), ManifestValue("spc"));
    // FAT32 keeps the FAT length in a 32-bit field of its own; the older kinds use the 16-bit one.
    EXPECT_EQ(c.type == FsFat32 ? Get32(bs, kBs32FatLength) : Get16(bs, kBsFatLength16), ManifestValue("fat"));
    // The hidden sectors are those before the partition, so they must equal its start.
    EXPECT_EQ(Get32(bs, kBsHiddenSectors), kPartitionStart);
    // The builder's label and serial number are kept.
    const unsigned labelAt = c.type == FsFat32 ? kBs32VolumeLabel : kBs16VolumeLabel;
    const unsigned serialAt = c.type == FsFat32 ? kBs32VolumeId : kBs16VolumeId;
    // For FAT32 the reference is the backup boot sector, because one case destroys the primary.
    // FAT16 has no backup, so its reference is the partition's first sector, damage included.
    const std::vector<uint8_t> firstSector =
        ImageBytes(kPartitionStart + (c.type == FsFat32 ? kFat32BackupBootNumber : 0), 1);
    EXPECT_EQ(Text(bs + labelAt, kBsVolumeLabelSize), Text(firstSector.data() + labelAt, kBsVolumeLabelSize));
    EXPECT_EQ(Get32(bs, serialAt), Get32(firstSector.data(), serialAt));
    // Two zeros would also be equal, so the serial number has to be a real one for the comparison
    // to count.
    EXPECT_NE(Get32(bs, serialAt), 0u);
    // Every layout field is the one the volume has.
    for (unsigned at : {kBsReservedSectors, kBsRootEntries, kBsTotalSectors16})
        EXPECT_EQ(Get16(bs, at), Get16(firstSector.data(), at)) << "field at " << at;
    EXPECT_EQ(Get32(bs, kBsTotalSectors32), Get32(firstSector.data(), kBsTotalSectors32));
    if (c.type == FsFat32) EXPECT_EQ(Get32(bs, kBs32RootCluster), Get32(firstSector.data(), kBs32RootCluster));

    if (c.type == FsFat32) {
        // This function answers 0 for yes.
        EXPECT_EQ(IsFat32BootArea(drive.get()), 0);
        // No FAT is written yet: the FSInfo figures claim nothing.
        EXPECT_EQ(Get32(bs, kBootAreaFsInfo + kFsiFreeCount), kFsiUnknown);
        EXPECT_EQ(Get32(bs, kBootAreaFsInfo + kFsiNextFree), kFsiUnknown);
        // A handle left here would keep extended memory reserved after the rebuild.
        EXPECT_EQ(drive->FatImageHandle, 0) << "no image is held";
    }
}

// The damage hits a different field in each case, and both ways of losing FAT32 data are covered:
// the primary area gone and one wrong number in it. Only the Windows 95 cases expect message 47,
// where true selects kind A and false kind B.
INSTANTIATE_TEST_SUITE_P(
    Builder, RebuildOnDisk,
    testing::Values(
        DiskCase{"Dos5WrongJump", "fat16-dos5:200M", "boot-field:C:1", FsStdDos, {}, {}},
        DiskCase{"Dos5WrongLabel", "fat16-dos5:200M", "boot-field:C:13", FsStdDos, {}, {}},
        DiskCase{"Win95WrongMarkerKindA", "fat16-win95a:200M", "boot-field:C:17", FsWin95, {true}, {47}},
        DiskCase{"Win95WrongGeometryKindB", "fat16-win95b:200M", "boot-field:C:8", FsWin95, {false}, {47}},
        DiskCase{"Fat32PrimaryDestroyed", "fat32:270M", "fat32-primary-boot-destroyed", FsFat32, {}, {}},
        DiskCase{"Fat32WrongFsInfoNumber", "fat32:270M", "boot-field:C:19", FsFat32, {}, {}}),
    [](const testing::TestParamInfo<DiskCase>& info) { return std::string(info.param.name); });

// ---- cluster sizes, totals and FAT sizes -----------------------------------

struct SizeCase {
    const char* name;
    uint16_t type;
    uint8_t id;
    uint32_t total;
    uint8_t clusterSize;
    // One of the two total fields carries the size and the other is 0: sizes up to 65535 go into
    // the 16-bit field, larger ones into the 32-bit field.
    uint16_t total16;
    uint32_t total32;
    // Sectors of one FAT, not of both copies.
    uint16_t fatSectors;
    const char* fsType;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class RebuildSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(RebuildSizes, ClusterSizeTotalsAndFatSizeFollowThePartition) {
    const SizeCase& c = GetParam();
    auto d = EntryDrive(c.id, c.total);
    // The filling makes every byte that the rebuild fails to set or clear show up as 0xA5.
    std::memset(d->BootArea, 0xA5, kBootAreaSize);  // whatever the damaged area held
    MessageRecorder messages;
    // The two functions report differently: the DOS one returns the FAT size it has computed, the
    // Windows 95 one returns 0.
    if (c.type == FsStdDos)
        EXPECT_EQ(RebuildDos5BootSector(d.get()), c.fatSectors);
    else
        EXPECT_EQ(RebuildWin95BootSector(d.get()), 0);
    EXPECT_TRUE(messages.calls.empty()) << "drive D: is not asked about boot code";
    const uint8_t* bs = d->BootArea;
    EXPECT_EQ(Get8(bs, kBsSectorsPerCluster), c.clusterSize);
    EXPECT_EQ(Get16(bs, kBsTotalSectors16), c.total16);
    EXPECT_EQ(Get32(bs, kBsTotalSectors32), c.total32);
    EXPECT_EQ(Get16(bs, kBsFatLength16), c.fatSectors);
    EXPECT_EQ(Text(bs + kBs16FsType, kBsFsTypeSize), c.fsType);
    // 512 entries of 32 bytes take 32 sectors; with the one reserved sector that makes the 33 that
    // the FAT size calculation leaves out.
    EXPECT_EQ(Get16(bs, kBsRootEntries), 512);
    EXPECT_EQ(Get16(bs, kBsReservedSectors), 1);
    // The sector as found is zero, and the filling in BootArea must not be taken for a serial
    // number.
    EXPECT_EQ(Get32(bs, kBs16VolumeId), 0u);
    EXPECT_TRUE(AllZero(bs + kSectorSize, 2 * kSectorSize)) << "only the first sector is built";
}

// The sizes lie around the points where a result changes. 262144 sectors at 4 per cluster would be
// 65536 clusters, too many for FAT16, so 8 is used; 40000 sectors at 8 would be about 5000, too
// many for FAT12, so 16. 65535 is the last size for the 16-bit total, and 4194303 the last that 64
// sectors per cluster can cover.
INSTANTIATE_TEST_SUITE_P(
    Edges, RebuildSizes,
    testing::Values(
        SizeCase{"Fat12Of20000", FsStdDos, kIdFat12, 20000, 8, 20000, 0, 8, "FAT12   "},
        SizeCase{"Fat12Of40000", FsStdDos, kIdFat12, 40000, 16, 40000, 0, 8, "FAT12   "},
        SizeCase{"Dos5Fat16Of200000", FsStdDos, kIdFat16, 200000, 4, 0, 200000, 195, "FAT16   "},
        SizeCase{"Dos5Fat16Of60000", FsStdDos, kIdFat16Small, 60000, 4, 60000, 0, 59, "FAT16   "},
        SizeCase{"Dos5Fat16Of65535KeepsThe16BitField", FsStdDos, kIdFat16, 65535, 4, 65535, 0, 64, "FAT16   "},
        SizeCase{"Win95Of200000", FsWin95, kIdFat16, 200000, 4, 0, 200000, 195, "FAT16   "},
        SizeCase{"Win95Of262144", FsWin95, kIdFat16, 262144, 8, 0, 262144, 128, "FAT16   "},
        SizeCase{"Win95Of4194303", FsWin95, kIdFat16, 4194303, 64, 0, 4194303, 256, "FAT16   "}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// A 512-byte sector holds 341 whole FAT12 entries of 12 bits, or 256 FAT16 entries of 16 bits.
TEST(FatSizeForVolume1216, CountsEntriesPerSectorOfTheKind) {
    struct Row {
        uint32_t total, clusterSize;
        uint8_t id;
        uint16_t expected;
    };
    // 33 sectors, one reserved and 32 for the root directory, come off first. (20033 - 33) / 8 =
    // 2500 clusters, and 2500 / 341 rounds up to 8. Another 8 * 341 * 8 sectors add eight full FAT
    // sectors, which gives 16. In the FAT16 row 50,000 - 97 = 49,903, and divided by 256 this
    // rounds up to 195; without the deduction it would be 196. With 33 sectors no cluster is left
    // and the size is 0.
    for (const Row& r : {
             Row{20033, 8, kIdFat12, 8},     // 2,500 clusters over 341 per sector
             Row{20033 + 8 * 341 * 8, 8, kIdFat12, 16},
             Row{33 + 341, 1, kIdFat12, 1},  // exactly one sector
             Row{200033, 4, kIdFat16, 195},  // 50,000 clusters less the two FATs' 97
             Row{33 + 256, 1, kIdFat16, 1},
             Row{33, 4, kIdFat16, 0},
             Row{1000, 0, kIdFat16, 0},      // no cluster size: no FAT to size
         })
        EXPECT_EQ(FatSizeForVolume1216(r.total, r.clusterSize, r.id), r.expected)
            << r.total << " sectors, " << r.clusterSize << " per cluster, id " << int(r.id);
}

// ---- Windows 95 boot code by drive and answer -------------------------------

struct CodeCase {
    const char* name;
    // 2 is drive C:, 3 is drive D:.
    uint8_t letter;
    std::vector<bool> answers;
    std::vector<int> messages;
    std::array<uint8_t, 3> jump, marker;
    std::vector<uint8_t> program;  // at 0x3E
    // This place has two uses: kind A continues its program here, while kind B keeps a system name
    // here.
    std::vector<uint8_t> at1F1;    // 11 bytes
};
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

// The text form leaves out the terminating null, so "WINBOOT SYS" gives the 11 bytes of a name
// field.
std::vector<uint8_t> V(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }
std::vector<uint8_t> V(const char* s) { return {s, s + std::strlen(s)}; }

class Win95BootCode : public testing::TestWithParam<CodeCase> {};

TEST_P(Win95BootCode, OnlyDriveCGetsTheChosenKind) {
    const CodeCase& c = GetParam();
    // 400000 sectors fit a FAT16 volume, so the rebuild reaches the choice of boot code without
    // stopping over the cluster size.
    auto d = EntryDrive(kIdFat16, 400000, c.letter);
    MessageRecorder messages;
    messages.answers.assign(c.answers.begin(), c.answers.end());
    RebuildWin95BootSector(d.get());
    EXPECT_EQ(messages.Numbers(), c.messages);
    const uint8_t* bs = d->BootArea;
    EXPECT_EQ(Bytes(bs + kBsJump, 3), Bytes(c.jump.data(), 3));
    EXPECT_EQ(Bytes(bs + kBsBootMarker, 3), Bytes(c.marker.data(), 3));
    // Compares the whole program area, so a program must have exactly kWin95ProgramSize bytes and
    // drive D: must show zeros throughout.
    EXPECT_EQ(Bytes(bs + kBs16BootCode, kWin95ProgramSize), c.program);
    EXPECT_EQ(Bytes(bs + kBsDosMsdosSysName, kBsSystemNameSize), c.at1F1);
    // The fixed names and the trailer are there whatever the drive.
    EXPECT_EQ(Text(bs + kBsWinIoSysName, kBsSystemNameSize), kIoSysName);
    EXPECT_EQ(Text(bs + kBsWinMsdosSysName, kBsSystemNameSize), kMsdosSysName);
    EXPECT_EQ(Bytes(bs + kBsTrailer, 4), Bytes(kBsTrailerBytes, 4));
    EXPECT_EQ(Text(bs + kBsOemName, kBsOemNameSize), "MSWIN4.0");
}

// A short jump counts from offset 2: EB 3C goes to 0x3E, where the program area begins, and EB 3E
// goes to 0x40, two bytes into it. Jump, marker, program and the 11 bytes belong together by kind;
// a mixture would start the wrong code.
INSTANTIATE_TEST_SUITE_P(
    Choices, Win95BootCode,
    testing::Values(
        CodeCase{"DriveCYes", 2, {true}, {47}, {0xEB, 0x3C, 0x90}, {0x7F, 0x01, 0x00},
                 V(Win95BootProgramA()), V(Win95BootProgramATail())},
        CodeCase{"DriveCNo", 2, {false}, {47}, {0xEB, 0x3E, 0x90}, {0x80, 0x01, 0x00},
                 V(Win95BootProgramB()), V("WINBOOT SYS")},
        // Drive D: gets the jump alone, so that FAT readers accept the sector.
        CodeCase{"DriveDIsNotAsked", 3, {}, {}, {0xEB, 0x3C, 0x90}, {0, 0, 0}, std::vector<uint8_t>(kWin95ProgramSize, 0),
                 std::vector<uint8_t>(kBsSystemNameSize, 0)}),
    [](const testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

// ---- FAT32 without a readable disk -----------------------------------------

class RebuildFat32Alone : public AppFixture {};

// Nothing on the disk confirms a layout (there is no disk): every layout
// field comes from the rules, whatever the sector as found says.
TEST_F(RebuildFat32Alone, FixedFieldsComeFromRulesAndUnknownFiguresStayNeutral) {
    auto d = EntryDrive(kIdFat32, 10000000, 2);
    // Wrong values are planted in both copies: if the rebuild trusted either, root cluster 77 or 6
    // reserved sectors would appear instead of 2 and 32.
    std::memset(d->BootArea, 0xA5, kBootAreaSize);
    Put32(d->BootArea, kBs32RootCluster, 77);
    Put32(d->BootAreaAsFound, kBs32RootCluster, 77);
    Put16(d->BootAreaAsFound, kBsReservedSectors, 6);
    MessageRecorder messages;
    EXPECT_EQ(RebuildFat32BootArea(d.get()), 0);
    // Drive C: is asked about boot code for Windows 95 only, so even with letter index 2 nothing
    // is asked here.
    EXPECT_TRUE(messages.calls.empty());

    const uint8_t* bs = d->BootArea;
    EXPECT_EQ(Get8(bs, kBsSectorsPerCluster), 8);
    EXPECT_EQ(Get32(bs, kBs32RootCluster), 2u);
    EXPECT_EQ(Get32(bs, kBsTotalSectors32), 10000000u);
    EXPECT_EQ(Get16(bs, kBsTotalSectors16), 0);
    EXPECT_EQ(Get16(bs, kBsReservedSectors), 32);
    EXPECT_EQ(Get32(bs, kBs32VolumeId), 0u) << "no backup to take the serial from";
    // Ties the field to the function that computes it; the figure itself is not checked here.
    EXPECT_EQ(Get32(bs, kBs32FatLength), FatSizeForVolume32(10000000, 8));
    EXPECT_EQ(Get32(bs, kBootAreaFsInfo + kFsiFreeCount), kFsiUnknown);
    EXPECT_EQ(Get32(bs, kBootAreaFsInfo + kFsiNextFree), kFsiUnknown);
    EXPECT_EQ(Bytes(bs + kBs32BootCode, kFat32FirstProgramSize), V(Fat32BootProgramFirst()));
    EXPECT_EQ(Bytes(bs + kBootAreaThird, kFat32ThirdProgramSize), V(Fat32BootProgramThird()));
    EXPECT_EQ(Text(bs + kBsDosMsdosSysName, kBsSystemNameSize), "WINBOOT SYS");
    EXPECT_EQ(IsFat32BootArea(d.get()), 0);
    EXPECT_EQ(d->FatImageHandle, 0);
}

TEST(RebuildBootAreaDispatch, UnknownTypeBecomesWindows95AndTheRepairIsPending) {
    auto d = EntryDrive(kIdFat16, 400000);
    // 7 stands for a type the dispatch does not know. It must choose Windows 95 and also store
    // that choice in the drive, so that later steps work with the type actually built.
    d->FileSystemType = 7;
    // One verdict bit and one finding, to show that the rebuild exchanges the first and leaves the
    // second alone.
    d->BootStatus = StatusDamaged | BootBadJump;
    MessageRecorder messages;
    EXPECT_EQ(RebuildBootArea(d.get()), 0);
    EXPECT_EQ(d->FileSystemType, FsWin95);
    EXPECT_EQ(d->BootStatus, StatusRepairPending | BootBadJump) << "the findings stay, the verdict turns";
    EXPECT_EQ(Text(d->BootArea + kBsOemName, kBsOemNameSize), "MSWIN4.0");
}

// ---- another system's boot program is kept ------------------------------------

// Which sectors as found count as carrying another system's program: a
// signature, a jump over the family's fields into the sector, and no DOS
// system name at either place.
TEST(CarriesAnotherBootProgram, NeedsSignatureJumpIntoTheSectorAndNoDosNames) {
    struct Case {
        const char* what;
        // Offsets and bytes laid over a sector that is zero but for its signature.
        std::vector<std::pair<unsigned, std::vector<uint8_t>>> pokes;
        // Tells which family's fields the jump has to clear: they end at 0x3E for FAT16 and at
        // 0x5A for FAT32.
        bool fat32;
        bool carries;
    };
    const std::vector<uint8_t> io(kIoSysName, kIoSysName + kBsSystemNameSize);
    // Short jumps count from offset 2, near jumps from 3. EB 3C reaches 0x3E, just past the FAT16
    // fields but still inside the FAT32 ones; EB 58 reaches 0x5A, just past those. E9 60 00
    // reaches 0x63. EB FE is -2 and lands on the jump itself, and E9 FF 01 reaches 0x202, beyond
    // the 512 bytes.
    const std::vector<Case> cases = {
        {"EB 3C 90 over FAT16 fields", {{0, {0xEB, 0x3C, 0x90}}}, false, true},
        {"EB 58 90 over FAT32 fields", {{0, {0xEB, 0x58, 0x90}}}, true, true},
        {"E9 near jump", {{0, {0xE9, 0x60, 0x00}}}, true, true},
        {"a jump into the FAT32 fields", {{0, {0xEB, 0x3C, 0x90}}}, true, false},
        {"a jump backwards", {{0, {0xEB, 0xFE, 0x90}}}, false, false},
        {"a near jump past the sector", {{0, {0xE9, 0xFF, 0x01}}}, false, false},
        {"no jump", {{0, {0x00, 0x3C, 0x90}}}, false, false},
        {"no signature", {{0, {0xEB, 0x3C, 0x90}}, {kBsSignature, {0, 0}}}, false, false},
        {"DOS 5 names", {{0, {0xEB, 0x3C, 0x90}}, {kBsDosIoSysName, io}}, false, false},
        {"Windows names", {{0, {0xEB, 0x58, 0x90}}, {kBsWinIoSysName, io}}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = std::make_unique<LogicalDrive>();
        // Set before the pokes, so that the "no signature" case can overwrite it.
        Put16(d->BootAreaAsFound, kBsSignature, kBsSignatureWord);
        for (const auto& [at, bytes] : c.pokes) std::memcpy(d->BootAreaAsFound + at, bytes.data(), bytes.size());
        EXPECT_EQ(CarriesAnotherBootProgram(d.get(), c.fat32), c.carries);
    }
}

// A rebuild mends the fields and puts the program found back: jump, OEM
// name, code and (FAT32) the third sector are as found; a sector without
// a signature gets this system's program.
TEST(RebuildBootAreaDispatch, AnotherSystemsProgramGoesBackOverOurs) {
    for (const bool signed_ : {true, false}) {
        SCOPED_TRACE(signed_ ? "signed" : "no signature");
        auto d = EntryDrive(kIdFat32Lba, 4000000);
        d->FileSystemType = FsFat32;
        uint8_t* found = d->BootAreaAsFound;
        // The pattern fills the fields with nonsense too, so a correct field after the rebuild
        // cannot come from the sector as found.
        for (unsigned i = 0; i < kBootAreaSize; ++i) found[i] = uint8_t(i * 7 + 1);
        // The jump and the signature follow the pattern, which would otherwise overwrite them;
        // without a valid jump the sector would not count as carrying a program.
        std::memcpy(found, kJumpFat32, sizeof kJumpFat32);
        Put16(found, kBsSignature, signed_ ? kBsSignatureWord : 0);
        MessageRecorder messages;
        EXPECT_EQ(RebuildBootArea(d.get()), 0);
        const uint8_t* bs = d->BootArea;
        // Three stretches are compared: the jump with the OEM name, the code up to the signature,
        // and the whole third sector. The fields between name and code are left out because the
        // rebuild replaces them.
        const bool same = std::memcmp(bs, found, kBsOemName + kBsOemNameSize) == 0 &&
                          std::memcmp(bs + kBs32BootCode, found + kBs32BootCode, kBsSignature - kBs32BootCode) == 0 &&
                          std::memcmp(bs + kBootAreaThird, found + kBootAreaThird, kSectorSize) == 0;
        // Both directions count: a signed sector gets its program back, an unsigned one must not.
        EXPECT_EQ(same, signed_);
        EXPECT_EQ(Get16(bs, kBsBytesPerSector), kBsSectorBytes) << "the fields are this system's";
        EXPECT_EQ(Get16(bs, kBsSignature), kBsSignatureWord);
        EXPECT_TRUE(messages.calls.empty()) << "no boot-code question";
    }
}

// ---- no cluster size fits: message 39, shutdown, exit status 4 ----------------

struct TooLarge {
    const char* name;
    uint16_t type;
    uint8_t id;
    // The size in sectors; each case has the smallest total that no longer fits, even with 64
    // sectors per cluster.
    uint32_t total;
};
void PrintTo(const TooLarge& c, std::ostream* os) { *os << c.name; }

class RebuildStops : public AppFixture, public testing::WithParamInterface<TooLarge> {};

TEST_P(RebuildStops, NoClusterSizeFitsEndsTheProgramWithStatus4) {
    const TooLarge& c = GetParam();
    // This style runs the child by starting the test program afresh instead of only forking, which
    // matters when other threads exist.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    auto d = EntryDrive(c.id, c.total, 2);
    d->FileSystemType = c.type;
    // The block runs in a child process, so a MessageRecorder filled there would be lost to this
    // one. Messages go to standard error instead, where the pattern can see them. It is anchored
    // at both ends: a second message, or the line printed after a rebuild that returns, makes the
    // test fail.
    EXPECT_EXIT(
        {
            SetMessageObserver([](int16_t n, uint32_t, const HotSpot*, std::span<const MsgArg>) {
                // Prints the number alone and answers 0, so nothing waits for a user.
                std::fprintf(stderr, "message %d\n", n);
                return int16_t(0);
            });
            RebuildBootArea(d.get());
            std::fprintf(stderr, "rebuild returned\n");
        },
        testing::ExitedWithCode(4), "^message 39\n$");
}

// 4194304 / 64 = 65536 clusters, one more than the 65535 of the largest size accepted in
// RebuildSizes. For FAT12 the stop comes at 4088 clusters of 64 sectors, 261,632 in all.
INSTANTIATE_TEST_SUITE_P(
    Edges, RebuildStops,
    testing::Values(TooLarge{"Win95Of4194304", FsWin95, kIdFat16, 4194304},
                    TooLarge{"Dos5Fat16Of4194304", FsStdDos, kIdFat16, 4194304},
                    TooLarge{"Dos5Fat12Of261632", FsStdDos, kIdFat12, 64 * 4088}),
    [](const testing::TestParamInfo<TooLarge>& info) { return std::string(info.param.name); });

}  // namespace
