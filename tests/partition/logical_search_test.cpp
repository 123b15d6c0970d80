// The search for lost logical drives over a scratch disk of 255 heads and
// 63 sectors: where it finds a drive and its partition sector, when two
// volumes overlap, how long a partition found by its volume is, and that it
// stays within its read budget on a disk with nothing on it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bootsector/fs_type_samples.h"  // tests/bootsector/
#include "core/app_record.h"
#include "core/partition_layout.h"
#include "partition/logical_search.h"
#include "partition/scratch_disk.h"
#include "support/app_fixture.h"
#include "support/scratch.h"

namespace {

using samples::Kind;

constexpr uint32_t kSpc = 255 * 63;
constexpr uint32_t kFrom = 100 * kSpc;  // where the last drive reached ends

// An extended partition sector whose drive starts `relative` sectors
// behind it with `total` sectors, and whose link names `link` (0: none).
std::vector<uint8_t> TableSector(uint32_t relative, uint32_t total, uint32_t link = 0, uint32_t linkTotal = 0) {
    std::vector<uint8_t> b(kSectorSize, 0);
    uint8_t* own = PartEntry(b.data(), 0);
    Put8(own, kPeSystemId, kIdFat16);
    Put32(own, kPeRelativeSectors, relative);
    Put32(own, kPeTotalSectors, total);
    if (link) {
        uint8_t* next = PartEntry(b.data(), 1);
        Put8(next, kPeSystemId, kIdExtended);
        Put32(next, kPeRelativeSectors, link);
        Put32(next, kPeTotalSectors, linkTotal);
    }
    b[kPartSignatureOffset] = 0x55;
    b[kPartSignatureOffset + 1] = 0xAA;
    return b;
}

class LogicalSearchTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = ScratchFolder("tov-logical-search");
        ASSERT_FALSE(dir.empty());
        FreshDisk();
    }
    // An empty disk in place of the one before.
    void FreshDisk() {
        disk.reset();
        host::DetachAllDisks();
        disk = std::make_unique<ScratchDisk>(dir / ("disk" + std::to_string(++disks) + ".img"), 1024, 255, 63);
    }
    void TearDown() override {
        disk.reset();
        host::DetachAllDisks();
        std::filesystem::remove_all(dir);
        AppFixture::TearDown();
    }
    LogicalSearch Search(uint64_t from, unsigned most = kMostFoundLogical) {
        const PhysicalDrive p = disk->Physical();
        LogicalSearch s;
        EXPECT_TRUE(SearchLogicalDrives(&p, from, uint64_t(1024) * kSpc, most, &s));
        return s;
    }
    std::filesystem::path dir;
    std::unique_ptr<ScratchDisk> disk;
    int disks = 0;
};

struct FoundCase {
    const char* name;
    std::function<void(ScratchDisk&)> lay;
    uint32_t table, first;
    bool tableSound, fat32;
};

TEST_F(LogicalSearchTest, FindsTheDriveAndItsPartitionSectorWherePartitionersPutThem) {
    const uint32_t c = kFrom;
    const FoundCase cases[] = {
        {"a volume one track behind a zeroed partition sector", [](ScratchDisk& d) {
             d.Write(c + 63, samples::Fat16BootSector(Kind::Dos5, kSpc * 10 - 63, 8));
         }, c, c + 63, false, false},
        {"a volume 2048 sectors behind it", [](ScratchDisk& d) {
             d.Write(c + 2048, samples::Fat32BootArea(600000));
         }, c, c + 2048, false, true},
        {"a volume right behind it", [](ScratchDisk& d) {
             d.Write(c + 1, samples::Fat16BootSector(Kind::Dos5, 200000, 8));
         }, c, c + 1, false, false},
        {"a sound partition sector right before a volume one track in", [](ScratchDisk& d) {
             d.Write(c + 62, TableSector(1, kSpc * 10 - 63));
             d.Write(c + 63, samples::Fat16BootSector(Kind::Dos5, kSpc * 10 - 63, 8));
         }, c + 62, c + 63, true, false},
        {"a sound partition sector at the next 1 MB boundary", [](ScratchDisk& d) {
             const uint32_t mb = (c + 2047) / 2048 * 2048;
             d.Write(mb, TableSector(2048, 204800));
             d.Write(mb + 2048, samples::Fat16BootSector(Kind::Dos5, 204800, 8));
         }, (c + 2047) / 2048 * 2048, (c + 2047) / 2048 * 2048 + 2048, true, false},
        {"a drive past a stretch of free cylinders", [](ScratchDisk& d) {
             d.Write(c + 40 * kSpc + 63, samples::Fat16BootSector(Kind::Dos5, 300000, 8));
         }, c + 40 * kSpc, c + 40 * kSpc + 63, false, false},
    };
    for (const FoundCase& k : cases) {
        SCOPED_TRACE(k.name);
        FreshDisk();
        k.lay(*disk);
        const LogicalSearch s = Search(kFrom, 1);
        ASSERT_EQ(s.count, 1u);
        EXPECT_EQ(s.drives[0].table, k.table);
        EXPECT_EQ(s.drives[0].first, k.first);
        EXPECT_EQ(s.drives[0].tableSound, k.tableSound);
        EXPECT_EQ(s.drives[0].fat32, k.fat32);
        EXPECT_EQ(s.overlapping, 0u);
    }
}

TEST_F(LogicalSearchTest, FollowsDriveAfterDriveAndTakesTheLinkIdShown) {
    // A sound partition sector, then a zeroed one with its volume a track behind.
    disk->Write(kFrom, TableSector(63, kSpc * 10 - 63, 10 * kSpc, 10 * kSpc));
    disk->Write(kFrom + 63, samples::Fat16BootSector(Kind::Dos5, kSpc * 10 - 63, 8));
    disk->Write(kFrom + 10 * kSpc + 63, samples::Fat16BootSector(Kind::Dos5, kSpc * 5 - 64, 8));
    const LogicalSearch s = Search(kFrom);
    ASSERT_EQ(s.count, 2u);
    EXPECT_TRUE(s.drives[0].tableSound);
    EXPECT_EQ(s.drives[1].table, kFrom + 10 * kSpc);
    EXPECT_FALSE(s.drives[1].tableSound);
    // Found by its volume alone, the partition ends with its cylinder.
    EXPECT_EQ(s.drives[1].sectors, kSpc * 5 - 63);
    EXPECT_EQ(s.linkId, kIdExtended);
    EXPECT_TRUE(SearchFoundChain(s));
}

TEST_F(LogicalSearchTest, NamesAVolumeOverlappingTheDriveFoundButNotAFat32BackupBootSector) {
    // An old volume one track in, over a newer one at 1 MB.
    disk->Write(kFrom + 63, samples::Fat16BootSector(Kind::Dos5, 400000, 8));
    disk->Write(kFrom + 2048, samples::Fat32BootArea(600000));
    EXPECT_EQ(Search(kFrom, 1).overlapping, kFrom + 2048);

    // A FAT32 volume whose backup boot sector lands on another place of the
    // hop (one track boundary 6 sectors on, plus 2048).
    FreshDisk();
    const uint32_t from = 63 * 1000 - 6;
    const std::vector<uint8_t> area = samples::Fat32BootArea(600000);
    disk->Write(from + 2048, area);
    disk->Write(from + 2048 + 6, std::vector<uint8_t>(area.begin(), area.begin() + kSectorSize));
    const LogicalSearch s = Search(from, 1);
    ASSERT_EQ(s.count, 1u);
    EXPECT_EQ(s.drives[0].first, from + 2048);
    EXPECT_EQ(s.overlapping, 0u);
}

TEST_F(LogicalSearchTest, AnEmptyDiskIsSearchedWithinTheReadBudget) {
    const LogicalSearch s = Search(63);
    EXPECT_EQ(s.count, 0u);
    EXPECT_GT(s.reads, 0u);
    EXPECT_LE(s.reads, kMostSearchReads);
    EXPECT_FALSE(SearchFoundChain(s));
}

TEST(FoundPartitionLength, EndsAsPartitionersEndPartitions) {
    PhysicalDrive p{};
    p.Heads = 255;
    p.SectorsPerTrack = 63;
    p.SectorsPerCylinder = kSpc;
    p.MaxCylinder = 1023;
    struct Case {
        const char* name;
        uint64_t first;
        uint32_t sectors;
        uint64_t limit;
        uint32_t length;
    } const cases[] = {
        {"to the 1 MB boundary where the next partition starts", 2048, 614376, 616448, 614400},
        {"to the cylinder where the next partition starts", 63, 20 * kSpc - 64, 20 * kSpc, 20 * kSpc - 63},
        {"the shorter of the two when neither meets the next", 63, 1000, 5 * kSpc, 2048 - 63},
        {"the volume's own length when both pass the next", 2048, 5000, 7100, 5000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FoundPartitionLength(&p, c.first, c.sectors, c.limit), c.length) << c.name;
}

}  // namespace
