// The places of a FAT16 drive from its boot-sector fields: the data cluster
// count, the first sector of a cluster and of the root, the FAT area, and the
// FAT size a rebuilt boot sector receives, with the two totals preferences.
#include <gtest/gtest.h>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "fat16/fat_image16.h"
#include "memory/byte_order.h"

namespace {

struct Fields {
    uint8_t perCluster;
    uint8_t fats;
    uint16_t rootEntries;
    uint16_t total16;
    uint32_t total32;
    uint16_t fatSectors;
    uint16_t reserved = 1;
};

struct Expected {
    uint16_t clusters;
    uint32_t cluster2, cluster5;  // first sectors of clusters 2 and 5
    uint32_t root;
    uint16_t fatSize;
};

struct Case {
    const char* name;
    Fields f;
    Expected e;
};

LogicalDrive DriveWith(const Fields& f) {
    LogicalDrive d{};
    Put16(d.BootArea, kBsBytesPerSector, 512);
    Put8(d.BootArea, kBsSectorsPerCluster, f.perCluster);
    Put8(d.BootArea, kBsFatCount, f.fats);
    Put16(d.BootArea, kBsRootEntries, f.rootEntries);
    Put16(d.BootArea, kBsTotalSectors16, f.total16);
    Put32(d.BootArea, kBsTotalSectors32, f.total32);
    Put16(d.BootArea, kBsFatLength16, f.fatSectors);
    Put16(d.BootArea, kBsReservedSectors, f.reserved);
    return d;
}

const Case kCases[] = {
    // 30 MB, 2 KB clusters: the count from the 32-bit total; the FAT size
    // comes out as the boot sector states it.
    {"only32BitTotal", {4, 2, 512, 0, 61440, 60}, {15321, 153, 165, 121, 60}},
    // Both totals: the count takes the 16-bit one, the FAT size the 32-bit one.
    {"bothTotals", {4, 2, 512, 20000, 61440, 60}, {4961, 153, 165, 121, 60}},
    {"only16BitTotal", {4, 2, 512, 20000, 0, 60}, {4961, 153, 165, 121, 20}},
    // 1,024 root entries take 64 sectors before cluster 2.
    {"largerRoot", {4, 2, 1024, 0, 61440, 60}, {15313, 185, 197, 121, 60}},
    // One FAT: the root follows it at once.
    {"oneFat", {4, 1, 512, 0, 61440, 60}, {15336, 93, 105, 61, 60}},
    // Eight reserved sectors, as mkfs.fat gives a FAT16 volume.
    {"eightReserved", {8, 2, 512, 0, 433692, 216, 8}, {54152, 472, 496, 440, 212}},
    // A data area beyond sector 65,535; 64-sector clusters.
    {"dataStartBeyond64K", {64, 2, 512, 0, 4000000, 40000}, {61249, 80033, 80225, 80001, 245}},
    // The cluster count is kept in 16 bits.
    {"countTruncated", {1, 2, 512, 0, 200000, 10}, {3339, 53, 56, 21, 776}},
    // No cluster size: nothing can be counted or sized, nothing divides by 0.
    {"noClusterSize", {0, 2, 512, 0, 61440, 60}, {0, 153, 153, 121, 0}},
};

class Fat16GeometryTest : public testing::TestWithParam<Case> {};

TEST_P(Fat16GeometryTest, PlacesClustersRootAndFatWhereTheBootSectorSays) {
    const Case& c = GetParam();
    const LogicalDrive d = DriveWith(c.f);
    EXPECT_EQ(DataClusterCount16(&d), c.e.clusters);
    EXPECT_EQ(ClusterToSector16(&d, 2), c.e.cluster2);
    EXPECT_EQ(ClusterToSector16(&d, 5), c.e.cluster5);
    EXPECT_EQ(RootDirectorySector16(&d), c.e.root);
    EXPECT_EQ(FatSizeForVolume16(&d), c.e.fatSize);
    EXPECT_EQ(FatSectors16(&d), c.f.fatSectors);
    EXPECT_EQ(FatAreaSector16(&d), c.f.reserved);
    EXPECT_EQ(FatAreaSectors16(&d), uint32_t(c.f.fatSectors) * c.f.fats);
    EXPECT_EQ(DataAreaSector16(&d), c.e.cluster2);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Fat16GeometryTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Clusters 0 and 1 lie before the data area: cluster - 2 wraps in 32 bits.
TEST(Fat16GeometryEdges, ClustersBelowTwoWrapBeforeTheDataArea) {
    const LogicalDrive d = DriveWith({1, 2, 512, 10, 0, 1});
    EXPECT_EQ(ClusterToSector16(&d, 1), 35u - 1u);
    EXPECT_EQ(ClusterToSector16(&d, 0), 35u - 2u);
}

}  // namespace
