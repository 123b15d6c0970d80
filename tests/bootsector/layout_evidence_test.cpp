// The layout a rebuild gives a volume made by mkfs.fat: the one it has, as
// long as the disk shows it, and the sizing rules' values where nothing on
// the disk confirms one; the sector tests the evidence rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bootsector/boot_rebuild.h"
#include "bootsector/boot_validate.h"
#include "bootsector/boot_verdict.h"
#include "bootsector/layout_evidence.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "fat/fat_findings.h"
#include "fat32/fat_image32.h"
#include "platform/host_disk.h"
#include "support/app_fixture.h"
#include "support/disk_files.h"
#include "support/message_recorder.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kHeads = 255, kPerTrack = 63, kStart = 63;

struct Volume {
    const char* name;
    uint32_t cylinders;
    const char* id;
    const char* options;
    bool fat32;
    bool unlabelled = false;  // no label: the root is empty
    const char* rootFiles = nullptr;  // a shell command that writes the root's files into the current folder
    bool rootSettled = true;          // they show where the root ends
};
void PrintTo(const Volume& v, std::ostream* os) { *os << v.name; }

// A disk with one mkfs.fat volume from sector 63, attached as drive C:.
class MkfsVolume : public AppFixture, public testing::WithParamInterface<Volume> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        const Volume& v = GetParam();
        dir = ScratchFolder("tov_layout");
        image = dir / "disk.img";
        total = v.cylinders * kHeads * kPerTrack - kStart;
        const std::string cmd = "truncate -s " + std::to_string(uint64_t(total + kStart) * 512) + " " +
                                image.string() + " && printf 'start=63, size=" + std::to_string(total) +
                                ", type=" + v.id + "\\n' | sfdisk -q --no-reread " + image.string() +
                                " >/dev/null 2>&1 && mkfs.fat " + v.options +
                                " --offset=63 -h 63 -g 255/63 " + (v.unlabelled ? "" : "-n MYVOL ") + image.string() + " " +
                                std::to_string(total / 2) + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        made = DiskFileSectors(image, kStart, 1);
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), v.cylinders, kHeads, kPerTrack}, false, error)) << error;

        drive = std::make_unique<LogicalDrive>();
        const std::vector<uint8_t> mbr = DiskFileSectors(image, 0, 1);
        std::memcpy(drive->PartitionSector, mbr.data(), kSectorSize);
        drive->LetterIndex = 2;
        drive->FileSystemType = v.fat32 ? FsFat32 : FsStdDos;
        drive->Physical = PhysicalDrive{0xF8, 0, 0, 0, 0x80, kHeads, kPerTrack, uint16_t(v.cylinders - 1),
                                        kHeads * kPerTrack};
    }
    void TearDown() override {
        host::DetachAllDisks();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        AppFixture::TearDown();
    }

    // Zeroes `count` sectors of the partition from `first`.
    void Zero(uint32_t first, uint32_t count) {
        const std::vector<uint8_t> zeros(size_t(count) * kSectorSize, 0);
        ASSERT_EQ(WriteSectors(drive.get(), first, static_cast<uint8_t>(count), const_cast<uint8_t*>(zeros.data())),
                  0);
    }
    void ReadAsFound() { ASSERT_EQ(ReadSectors(drive.get(), 0, 3, drive->BootAreaAsFound), 0); }

    fs::path dir, image;
    uint32_t total = 0;
    std::vector<uint8_t> made;  // the boot sector mkfs.fat wrote
    std::unique_ptr<LogicalDrive> drive;
};

// A boot sector that names no layout fields over FATs that show nothing:
// the rules' layout, with nothing to score.
TEST_P(MkfsVolume, NothingConfirmedGivesTheRulesLayout) {
    const Volume& v = GetParam();
    const uint32_t reserved = Get16(made.data(), kBsReservedSectors);
    const uint32_t fatSectors = v.fat32 ? Get32(made.data(), kBs32FatLength) : Get16(made.data(), kBsFatLength16);
    // The reserved sectors, both FATs and the first root sectors, in pieces
    // the sector call can take.
    for (uint32_t s = 0; s < reserved + 2 * fatSectors + 64; s += 64) Zero(s, 64);
    ReadAsFound();

    MessageRecorder messages;
    if (v.fat32) {
        ASSERT_EQ(RebuildFat32BootArea(drive.get()), 0);
    } else {
        RebuildDos5BootSector(drive.get());
    }
    EXPECT_TRUE(messages.calls.empty());
    const uint8_t* bs = drive->BootArea;
    const VolumeShape rules = ShapeOfBootSector(bs, v.fat32);
    EXPECT_EQ(rules.clusterSectors, 8u) << "the tables' cluster size for both totals";
    EXPECT_EQ(rules.totalSectors, total);
    if (v.fat32) {
        EXPECT_EQ(rules.reserved, 32u);
        EXPECT_EQ(rules.fatSectors, FatSizeForVolume32(total, 8));
        EXPECT_EQ(rules.rootCluster, 2u);
    } else {
        EXPECT_EQ(rules.reserved, 1u);
        EXPECT_EQ(rules.fatSectors, FatSizeForVolume1216(total, 8, kIdFat16));
        EXPECT_EQ(rules.rootEntries, 512u);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bs + (v.fat32 ? kBs32VolumeLabel : kBs16VolumeLabel)),
                          kBsVolumeLabelSize),
              "NO NAME    ");
    const LayoutChoice choice = ChooseVolumeLayout(drive.get(), v.fat32, rules, total);
    EXPECT_EQ(choice.fatAreaScore, 0);
    EXPECT_EQ(choice.clusterScore, 0);
}

// The healthy volume's own boot sector: every layout field kept, with the
// full FAT-area evidence.
TEST_P(MkfsVolume, HealthyVolumeKeepsItsLayout) {
    const Volume& v = GetParam();
    ReadAsFound();
    if (v.fat32) {
        ASSERT_EQ(RebuildFat32BootArea(drive.get()), 0);
    } else {
        RebuildDos5BootSector(drive.get());
    }
    const VolumeShape want = ShapeOfBootSector(made.data(), v.fat32);
    const VolumeShape got = ShapeOfBootSector(drive->BootArea, v.fat32);
    EXPECT_EQ(got.reserved, want.reserved);
    EXPECT_EQ(got.fatCount, want.fatCount);
    EXPECT_EQ(got.fatSectors, want.fatSectors);
    EXPECT_EQ(got.clusterSectors, want.clusterSectors);
    EXPECT_EQ(got.rootEntries, want.rootEntries);
    EXPECT_EQ(got.rootCluster, want.rootCluster);
    EXPECT_EQ(got.totalSectors, want.totalSectors);
    const LayoutChoice choice = ChooseVolumeLayout(drive.get(), v.fat32, want, total);
    const int twoCopies = kPointFatHead + kPointSecondHead + kPointCopiesAgree + kPointRootPlaced;
    EXPECT_EQ(choice.fatAreaScore, want.fatCount == 1 ? kPointFatHead + kPointRootPlaced : twoCopies);
}

// FAT damage the STEP 2 rebuild mends: the layout still comes from what the
// disk shows (the second copy, the root), and so does the media byte, never
// from the sizing rules or a zeroed first FAT.
TEST_P(MkfsVolume, DamagedFatHeadsKeepTheLayout) {
    const Volume& v = GetParam();
    const VolumeShape want = ShapeOfBootSector(made.data(), v.fat32);
    struct Damage {
        const char* name;
        bool firstFat, firstHead, secondHead;
    };
    // Each damage adds to the one before it.
    for (const Damage& d : {Damage{"FAT 1's head zeroed", false, true, false}, Damage{"FAT 1 zeroed", true, false, false},
                            Damage{"FAT 1 and the head of FAT 2 zeroed", false, false, true}}) {
        SCOPED_TRACE(d.name);
        if (d.firstFat)
            for (uint32_t s = 0; s < want.fatSectors; s += 64)
                Zero(want.reserved + s, std::min<uint32_t>(64, want.fatSectors - s));
        if (d.firstHead) Zero(want.reserved, 1);
        if (d.secondHead && want.fatCount == 2) Zero(want.reserved + want.fatSectors, 1);
        ReadAsFound();
        const LayoutChoice choice = ChooseVolumeLayout(drive.get(), v.fat32, want, total);
        EXPECT_GT(choice.fatAreaScore, 0);
        EXPECT_EQ(choice.shape.reserved, want.reserved);
        EXPECT_EQ(choice.shape.fatCount, want.fatCount);
        EXPECT_EQ(choice.shape.fatSectors, want.fatSectors);
        EXPECT_EQ(choice.shape.clusterSectors, want.clusterSectors);
        EXPECT_EQ(choice.media, 0xF8);
    }
}

// The findings of a layout that departs from the DOS rules are confirmed
// while the disk holds the volume where the sector places it, also with one
// FAT copy zeroed (the other shows it, and a rebuild keeps it); a sector
// whose field was changed is not confirmed.
TEST_P(MkfsVolume, DepartingLayoutFindingsAreConfirmedByTheDisk) {
    const Volume& v = GetParam();
    const VolumeShape want = ShapeOfBootSector(made.data(), v.fat32);
    const uint32_t asked = BootBadReserved | BootClusterSizeValue | BootBadFatCount | BootBadMedia;
    const uint32_t layout = asked & ~BootBadMedia;
    ReadAsFound();
    EXPECT_EQ(LayoutFindingsTheDiskConfirms(drive.get(), asked), layout) << "as made";
    EXPECT_EQ(LayoutFindingsTheDiskConfirms(drive.get(), BootBadMedia), 0u) << "only layout findings";

    Zero(want.reserved, 1);
    ReadAsFound();
    EXPECT_EQ(LayoutFindingsTheDiskConfirms(drive.get(), asked), want.fatCount == 2 ? layout : 0u)
        << "first FAT sector zeroed";
    if (want.fatCount == 2) {
        if (v.fat32) {
            ASSERT_EQ(RebuildFat32BootArea(drive.get()), 0);
        } else {
            RebuildDos5BootSector(drive.get());
        }
        const VolumeShape got = ShapeOfBootSector(drive->BootArea, v.fat32);
        EXPECT_EQ(got.reserved, want.reserved);
        EXPECT_EQ(got.fatSectors, want.fatSectors);
        EXPECT_EQ(got.clusterSectors, want.clusterSectors);
        EXPECT_EQ(drive->BootArea[kBsMedia], made[kBsMedia]) << "the media byte of the copy that is there";
    }

    Put16(drive->BootAreaAsFound, kBsReservedSectors, uint16_t(want.reserved + 1));
    EXPECT_EQ(LayoutFindingsTheDiskConfirms(drive.get(), asked), 0u) << "a reserved-sectors field changed";
}

// FAT sectors filled with end marks, as a directory of one-cluster files
// leaves them, open like a FAT (with the end mark 0x0FFFFFF8 some writers
// use, even with the media byte of a fixed disk): they are no FAT's first
// sector. Beside them a zeroed first FAT sector leaves the sector's layout
// borne out by the copy and the root, and a sector whose FAT size lands on
// them gets the real one.
TEST_P(MkfsVolume, EndMarkRunsInsideTheFatAreNoFatStart) {
    const Volume& v = GetParam();
    const VolumeShape want = ShapeOfBootSector(made.data(), v.fat32);
    if (want.fatCount != 2) GTEST_SKIP() << "one FAT";
    std::vector<uint8_t> head(kSectorSize);
    ASSERT_EQ(ReadSectors(drive.get(), want.reserved, 1, head.data()), 0);
    const uint32_t layout = BootBadReserved | BootClusterSizeForVolume;
    for (const uint32_t mark : {0x0FFFFFFFu, 0x0FFFFFF8u}) {
        if (!v.fat32 && mark != 0x0FFFFFFFu) continue;
        SCOPED_TRACE(mark);
        std::vector<uint8_t> marks(kSectorSize);
        for (size_t at = 0; at < marks.size(); at += v.fat32 ? 4 : 2)
            v.fat32 ? Put32(marks.data(), at, mark) : Put16(marks.data(), at, 0xFFFF);
        for (uint32_t copy = 0; copy < 2; ++copy)
            ASSERT_EQ(WriteSectors(drive.get(), want.reserved + copy * want.fatSectors + 1, 1, marks.data()), 0);
        ASSERT_EQ(WriteSectors(drive.get(), want.reserved, 1, head.data()), 0);

        ReadAsFound();
        v.fat32 ? Put32(drive->BootAreaAsFound, kBs32FatLength, 1) : Put16(drive->BootAreaAsFound, kBsFatLength16, 1);
        const VolumeShape rules{want.reserved, 2, want.fatSectors + 8, want.clusterSectors, want.rootEntries,
                                want.rootCluster, total};
        EXPECT_EQ(ChooseVolumeLayout(drive.get(), v.fat32, rules, total).shape.fatSectors, want.fatSectors)
            << "sectors per FAT 1";

        Zero(want.reserved, 1);
        ReadAsFound();
        EXPECT_EQ(LayoutFindingsTheDiskConfirms(drive.get(), layout), layout) << "first FAT sector zeroed";
        const LayoutChoice choice = ChooseVolumeLayout(drive.get(), v.fat32, want, total);
        EXPECT_EQ(choice.shape.reserved, want.reserved);
        EXPECT_EQ(choice.shape.fatSectors, want.fatSectors);
    }
}

INSTANTIATE_TEST_SUITE_P(Mkfs, MkfsVolume,
                         testing::Values(Volume{"Fat16", 27, "6", "-F 16", false},
                                         Volume{"Fat16Root1024", 27, "6", "-F 16 -r 1024", false},
                                         Volume{"Fat16OneFat", 27, "6", "-F 16 -f 1", false},
                                         Volume{"Fat32", 77, "c", "-F 32", true},
                                         Volume{"Fat32OneFat", 77, "c", "-F 32 -f 1", true}),
                         [](const testing::TestParamInfo<Volume>& info) { return std::string(info.param.name); });

// A volume with one FAT, its root holding the label or nothing at all.
class OneFatVolume : public MkfsVolume {};

// A damaged sector never gives a lone FAT a copy where its root and first
// clusters lie: the copy's place does not start like a FAT, and of equal
// evidence the lone FAT is kept where that place holds anything, else the
// layout the volume's own sectors give, else the one with fewer FAT sectors
// (on FAT32 the backup decides). Only an empty FAT16 root of zeros, with no
// backup, leaves nothing that tells a zeroed copy from the root: a damaged
// count then stands, and a zeroed sector gets the rules.
TEST_P(OneFatVolume, DamagedSectorKeepsTheLoneFat) {
    const Volume& v = GetParam();
    const VolumeShape made1 = ShapeOfBootSector(made.data(), v.fat32);
    ASSERT_EQ(made1.fatCount, 1u);
    struct Damage {
        const char* name;
        void (*apply)(uint8_t* sector);
        uint32_t emptyFat16Count;  // the count an empty FAT16 root gets; 0: the rules' layout
        bool deletedRoot = false;  // the root's first sector first gets a deleted file's entry
    };
    const Damage damages[] = {
        {"as made", [](uint8_t*) {}, 1},
        {"FAT count 2", [](uint8_t* bs) { bs[kBsFatCount] = 2; }, 2},
        {"sector zeroed", [](uint8_t* bs) { std::memset(bs, 0, kSectorSize); }, 0},
        {"FAT count 2 over a root holding a deleted entry", [](uint8_t* bs) { bs[kBsFatCount] = 2; }, 1, true},
    };
    const VolumeShape rules{v.fat32 ? 32u : 1u, 2, made1.fatSectors - 4, 8, v.fat32 ? 0u : 512u,
                            v.fat32 ? 2u : 0u, total};
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        if (d.deletedRoot) {
            std::vector<uint8_t> root(kSectorSize, 0);
            ASSERT_EQ(ReadSectors(drive.get(), made1.reserved + made1.fatSectors, 1, root.data()), 0);
            size_t at = 0;  // the first free slot
            while (at + 32 < kSectorSize && root[at] != 0) at += 32;
            std::memcpy(root.data() + at, "\xE5OST    TXT", 11);
            root[at + 11] = 0x20;
            ASSERT_EQ(WriteSectors(drive.get(), made1.reserved + made1.fatSectors, 1, root.data()), 0);
        }
        ReadAsFound();
        d.apply(drive->BootAreaAsFound);
        const LayoutChoice choice = ChooseVolumeLayout(drive.get(), v.fat32, rules, total);
        if (!v.fat32 && v.unlabelled && d.emptyFat16Count != 1) {
            EXPECT_EQ(choice.shape.fatCount, d.emptyFat16Count == 0 ? rules.fatCount : d.emptyFat16Count);
            EXPECT_EQ(choice.shape.reserved, d.emptyFat16Count == 0 ? rules.reserved : made1.reserved);
            continue;
        }
        EXPECT_GT(choice.fatAreaScore, 0);
        EXPECT_EQ(choice.shape.fatCount, 1u);
        EXPECT_EQ(choice.shape.reserved, made1.reserved);
        EXPECT_EQ(choice.shape.fatSectors, made1.fatSectors);
        EXPECT_EQ(choice.shape.clusterSectors, made1.clusterSectors);
        EXPECT_EQ(choice.shape.totalSectors, made1.totalSectors);
    }
}

INSTANTIATE_TEST_SUITE_P(Mkfs, OneFatVolume,
                         testing::Values(Volume{"Fat16", 27, "6", "-F 16 -f 1", false},
                                         Volume{"Fat16Empty", 27, "6", "-F 16 -f 1", false, true},
                                         Volume{"Fat32", 77, "c", "-F 32 -f 1", true},
                                         Volume{"Fat32Empty", 77, "c", "-F 32 -f 1", true, true}),
                         [](const testing::TestParamInfo<Volume>& info) { return std::string(info.param.name); });

class RootSizeVolume : public MkfsVolume {};

// A zeroed FAT16 boot sector is rebuilt with the root the volume has, so its
// files' clusters start where they lie: beside 512 entries, the sizes
// mkfs.fat gives (-r, its rounding up to whole clusters, and without it a
// root that ends where its entries do). When nothing
// on the disk shows where the root ends (its one file starts with zeros), the
// builders give no layout, before message 47's question, and START leaves the
// sector as found, with no verdict and the FAT not examined.
TEST_P(RootSizeVolume, ZeroedSectorGetsTheRootTheDiskShows) {
    const Volume& v = GetParam();
    const std::string at = image.string() + "@@" + std::to_string(kStart * 512);
    const std::string cmd = "cd " + dir.string() + " && mkdir in && cd in && " + v.rootFiles +
                            " && MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null mcopy -i " + at + " * ::/";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const VolumeShape want = ShapeOfBootSector(made.data(), false);
    Zero(0, 1);
    ReadAsFound();

    MessageRecorder messages;
    const int built = RebuildWin95BootSector(drive.get());
    const VolumeShape got = ShapeOfBootSector(drive->BootArea, false);
    if (v.rootSettled) {
        EXPECT_EQ(built, 0);
        EXPECT_EQ(got.rootEntries, want.rootEntries);
        EXPECT_EQ(got.reserved, want.reserved);
        EXPECT_EQ(got.fatSectors, want.fatSectors);
        EXPECT_EQ(got.clusterSectors, want.clusterSectors);
        return;
    }
    EXPECT_EQ(built, -1);
    EXPECT_TRUE(messages.calls.empty()) << "no question about the boot program";
    EXPECT_EQ(RebuildDos5BootSector(drive.get()), 0);
    drive->BootStatus = ValidateBootSector(drive.get()) | StatusDamaged;
    EXPECT_EQ(RebuildBootArea(drive.get()), -1);
    EXPECT_EQ(std::memcmp(drive->BootArea, drive->BootAreaAsFound, kBootAreaSize), 0);
    EXPECT_EQ(drive->BootStatus & (StatusDamaged | StatusRepairPending | StatusClean), 0u);
    EXPECT_NE(drive->BootStatus & StatusFindingsMask, 0u) << "the findings stay";
    EXPECT_EQ(drive->FatStatus, FatNotExamined);
    EXPECT_TRUE(BootAreaLeftInDoubt(drive.get()));
}

// Files in the root only, written by mtools.
constexpr char kRootPhotos[] =
    "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do head -c $((i * 9733)) /dev/urandom >\"Photo number $i.jpeg\"; done";
INSTANTIATE_TEST_SUITE_P(
    Mkfs, RootSizeVolume,
    testing::Values(Volume{"Root512", 27, "6", "-F 16 -r 512", false, false, kRootPhotos},
                    Volume{"Root1024", 27, "6", "-F 16 -r 1024", false, false, kRootPhotos},
                    Volume{"Root2048", 27, "6", "-F 16 -r 2048", false, false, kRootPhotos},
                    Volume{"Root2048Unaligned", 27, "6", "-F 16 -a -r 2048", false, false, kRootPhotos},
                    Volume{"Root496Unaligned", 27, "6", "-F 16 -a -r 496", false, false, kRootPhotos},
                    Volume{"Root1024OneFileOfZeros", 27, "6", "-F 16 -r 1024", false, false,
                           "head -c 100000 /dev/zero >EMPTY.DAT", false}),
    [](const testing::TestParamInfo<Volume>& info) { return std::string(info.param.name); });

// ---- the sector tests ---------------------------------------------------

std::vector<uint8_t> Sector(std::initializer_list<uint8_t> head) {
    std::vector<uint8_t> s(kSectorSize, 0);
    std::copy(head.begin(), head.end(), s.begin());
    return s;
}

TEST(FatHeadSector, MediaByteAndEntryOneEndMarkOfEachWidth) {
    struct Row {
        const char* what;
        std::vector<uint8_t> sector;
        bool fat16, fat32;
    };
    const Row rows[] = {
        {"FAT16 head", Sector({0xF8, 0xFF, 0xFF, 0xFF}), true, false},
        {"FAT16 head, volume marked dirty", Sector({0xF8, 0xFF, 0xFF, 0x7F}), true, false},
        {"FAT32 head", Sector({0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}), false, true},
        {"FAT32 head, entry 1 with all bits", Sector({0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}), false, true},
        {"floppy media", Sector({0xF0, 0xFF, 0xFF, 0xFF}), true, false},
        {"FAT16 end marks of one-cluster files", Sector({0xFF, 0xFF, 0xFF, 0xFF}), false, false},
        {"FAT32 end marks of one-cluster files", Sector({0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}), false, false},
        {"no media byte", Sector({0x12, 0xFF, 0xFF, 0xFF}), false, false},
        {"FAT32 entry 1 free", Sector({0xF8, 0xFF, 0xFF, 0x0F}), false, false},
        {"zeros", Sector({}), false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(IsFatHeadSector(r.sector.data(), false), r.fat16) << r.what;
        EXPECT_EQ(IsFatHeadSector(r.sector.data(), true), r.fat32) << r.what;
    }
}

TEST(DirectorySector, EntriesZerosAndOtherData) {
    std::vector<uint8_t> dir(kSectorSize, 0);
    std::memcpy(dir.data(), ".          ", 11);
    dir[11] = 0x10;
    std::memcpy(dir.data() + 32, "..         ", 11);
    dir[32 + 11] = 0x10;
    dir[64] = 0x41;  // a long-name slot
    dir[64 + 11] = 0x0F;
    std::memcpy(dir.data() + 96, "ALONGF~1BIN", 11);
    dir[96 + 11] = 0x20;
    EXPECT_EQ(DirectorySectorKind(dir.data()), 1);
    EXPECT_EQ(DirectorySectorKind(Sector({}).data()), 0);
    EXPECT_EQ(DirectorySectorKind(Sector({0xF8, 0xFF, 0xFF, 0xFF, 3, 0, 4, 0}).data()), -1) << "a FAT sector";
    dir[96 + 11] = 0xC0;
    EXPECT_EQ(DirectorySectorKind(dir.data()), -1) << "reserved attribute bits";
}

// A sound boot sector of another system (mkfs.fat's own boot program: no
// DOS system names, marker or third-sector trailer, its own geometry) over
// a layout the disk holds is left as it is; the same sector without its
// signature or jump, with a field damaged, or over a disk that no longer
// holds its layout, is damage as before and is rebuilt.
TEST_P(MkfsVolume, AnotherSystemsBootProgramIsNotDamage) {
    const Volume& v = GetParam();
    const uint32_t reserved = Get16(made.data(), kBsReservedSectors);
    const uint32_t fatSectors = v.fat32 ? Get32(made.data(), kBs32FatLength) : Get16(made.data(), kBsFatLength16);
    struct Case {
        const char* what;
        unsigned offset;  // into the boot sector; kSectorSize for none
        std::vector<uint8_t> bytes;
        bool zeroFats;
        bool leftAlone;
    };
    const std::vector<Case> cases = {
        {"as made", kSectorSize, {}, false, true},
        {"no 55 AA signature", kBsSignature, {0, 0}, false, false},
        {"no jump", kBsJump, {0, 0, 0}, false, false},
        {"a media byte that is no fixed disk's", kBsMedia, {0xF0}, false, false},
        {"both FATs gone", kSectorSize, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> sector = made;
        if (c.offset < kSectorSize) std::memcpy(sector.data() + c.offset, c.bytes.data(), c.bytes.size());
        ASSERT_EQ(WriteSectors(drive.get(), 0, 1, sector.data()), 0);
        if (c.zeroFats)
            for (uint32_t s = reserved; s < reserved + 2 * fatSectors; s += 64)
                Zero(s, std::min<uint32_t>(64, reserved + 2 * fatSectors - s));
        drive->BootStatus = ValidateBootSector(drive.get());
        const uint32_t found = drive->BootStatus;
        ASSERT_NE(found & (BootNoIoSys | BootNoMsdosSys), 0u) << "mkfs.fat's program names no DOS files";
        JudgeBootArea(drive.get());
        EXPECT_EQ(drive->BootStatus & ~(StatusClean | StatusDamaged), found) << "every finding is kept";
        EXPECT_EQ((drive->BootStatus & StatusClean) != 0, c.leftAlone);
        EXPECT_EQ((drive->BootStatus & StatusDamaged) != 0, !c.leftAlone);
        if (c.zeroFats) break;  // the volume is gone for the cases after it
    }
}

}  // namespace
