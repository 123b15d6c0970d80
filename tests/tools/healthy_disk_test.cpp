// Healthy test disks of both FAT16 boot-sector kinds and FAT32, several
// sizes and both common geometries: outside tools find nothing wrong and
// read every file back, the partition chain follows the clean-table rules,
// and the program's own boot-sector checks find no field to fault.
#include <gtest/gtest.h>

#include <memory>

#include "partition/partition_validate.h"
#include "support/app_fixture.h"
#include "tests/tools/chain_rules.h"
#include "tests/tools/disk_oracle.h"
#include "tests/tools/program_view.h"
#include "tools/disk_image/build_error.h"
#include "tools/disk_image/manifest.h"

using namespace diskimage;

namespace {

struct HealthyCase {
    const char* name;
    DiskGeometry geometry;
    std::vector<std::pair<VolumeKind, uint32_t>> volumes;  // kind, cylinders
    uint8_t firstSpc;                                      // expected sectors per cluster of C:
};
void PrintTo(const HealthyCase& c, std::ostream* os) { *os << c.name; }


const HealthyCase kHealthy[] = {
    {"dos5_16x63_spc8", {400, 16, 63}, {{VolumeKind::Fat16Dos5, 300}}, 8},
    {"win95a_255x63_spc16", {100, 255, 63}, {{VolumeKind::Fat16Win95A, 40}}, 16},
    {"win95b_255x63_spc32", {100, 255, 63}, {{VolumeKind::Fat16Win95B, 70}}, 32},
    {"dos5_255x63_spc64", {200, 255, 63}, {{VolumeKind::Fat16Dos5, 140}}, 64},
    {"fat32_16x63_spc1", {300, 16, 63}, {{VolumeKind::Fat32, 200}}, 1},
    {"fat32_255x63_spc8", {100, 255, 63}, {{VolumeKind::Fat32, 40}}, 8},
    {"primary_and_three_logical", {200, 255, 63},
     {{VolumeKind::Fat16Win95A, 20}, {VolumeKind::Fat32, 40}, {VolumeKind::Fat16Dos5, 17}, {VolumeKind::Fat16Win95B, 17}},
     8},
};

class HealthyDisk : public AppFixture, public testing::WithParamInterface<HealthyCase> {};

TEST_P(HealthyDisk, OutsideToolsAndProgramChecksFindNothing) {
    const HealthyCase& c = GetParam();
    DiskPlan plan;
    plan.geometry = c.geometry;
    for (auto [kind, cylinders] : c.volumes) {
        VolumePlan v;
        v.kind = kind;
        v.cylinders = cylinders;
        plan.volumes.push_back(v);
    }
    BuiltDisk disk = BuildDisk(plan);
    ASSERT_EQ(disk.volumes.size(), c.volumes.size());
    EXPECT_EQ(disk.volumes[0].layout.sectorsPerCluster, c.firstSpc);
    EXPECT_EQ(oracle::ExpectCleanChain(disk.image, c.geometry), static_cast<int>(c.volumes.size()));

    oracle::TempDir dir;
    std::string image = dir.File("disk.img");
    disk.image.SaveToFile(image);
    oracle::AttachedImage attached(image, c.geometry);
    ASSERT_TRUE(attached.ok());
    for (const BuiltVolume& v : disk.volumes) {
        SCOPED_TRACE(std::string("drive ") + v.letter + " " + VolumeKindName(v.params.kind));
        oracle::CommandResult fsck = oracle::Fsck(dir, oracle::ExtractVolume(dir, image, v));
        EXPECT_EQ(fsck.status, 0) << fsck.output;
        EXPECT_EQ(fsck.output.find("differ"), std::string::npos) << fsck.output;
        EXPECT_EQ(fsck.output.find("Free cluster"), std::string::npos) << fsck.output;
        oracle::ExpectTreeReadsBack(dir, image, v);

        auto drive = std::make_unique<LogicalDrive>();
        oracle::MakeDrive(disk, v, drive.get());
        EXPECT_EQ(ValidateBootSector(drive.get()), 0u);
        // The reference cylinders are those the chain walk sets when it reads
        // this drive's partition sector.
        PhysicalDrive p = drive->Physical;
        p.ChainSector = static_cast<uint32_t>(v.place.tableLba);
        p.ExtStartSector = v.place.logical ? disk.partitions.extendedFirstCylinder * c.geometry.SectorsPerCylinder() : 0;
        EXPECT_EQ(ValidatePartitionTable(&p, drive->PartitionSector, 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, HealthyDisk, testing::ValuesIn(kHealthy),
                         [](const testing::TestParamInfo<HealthyCase>& i) { return std::string(i.param.name); });

// Sizes the program would fault, or that cannot hold the FAT type, are
// refused unless damage is asked for.
TEST(DiskBuilder, RefusesSizesTheProgramWouldCallDamaged) {
    struct Case {
        VolumeKind kind;
        DiskGeometry geometry;
        uint32_t cylinders;
        bool allowUnhealthy;
        bool builds;
    } cases[] = {
        {VolumeKind::Fat16Dos5, {400, 16, 63}, 200, false, false},   // below 262144 sectors: 4 per cluster
        {VolumeKind::Fat16Dos5, {400, 16, 63}, 200, true, true},
        {VolumeKind::Fat16Dos5, {300, 255, 63}, 262, false, false},  // 64 per cluster, too many clusters
        {VolumeKind::Fat32, {100, 16, 63}, 60, false, false},        // too few clusters for FAT32
        {VolumeKind::Fat16Win95A, {100, 16, 63}, 101, false, false}, // more cylinders than the disk
    };
    for (const Case& c : cases) {
        DiskPlan plan;
        plan.geometry = c.geometry;
        plan.allowUnhealthy = c.allowUnhealthy;
        VolumePlan v;
        v.kind = c.kind;
        v.cylinders = c.cylinders;
        v.tree = TreeKind::Empty;
        plan.volumes.push_back(v);
        if (c.builds) {
            EXPECT_NO_THROW(BuildDisk(plan)) << VolumeKindName(c.kind) << " " << c.cylinders;
        } else {
            EXPECT_THROW(BuildDisk(plan), BuildError) << VolumeKindName(c.kind) << " " << c.cylinders;
        }
    }
}

// The manifest names every file with the size and CRC the tree was given.
TEST(DiskBuilder, ManifestListsEveryFileWithSizeAndChecksum) {
    DiskPlan plan;
    plan.geometry = {400, 16, 63};
    VolumePlan v;
    v.kind = VolumeKind::Fat16Dos5;
    v.cylinders = 300;
    plan.volumes.push_back(v);
    BuiltDisk disk = BuildDisk(plan);
    std::ostringstream text;
    WriteManifest(disk, text);
    std::string m = text.str();
    EXPECT_NE(m.find("geometry 400 16 63\n"), std::string::npos);
    EXPECT_NE(m.find("volume C: fat16-dos5 start=63 sectors=302337 id=0x06 spc=8"), std::string::npos);
    EXPECT_NE(m.find("file C:\\ONEBYTE.BIN size=1 crc32="), std::string::npos);
    EXPECT_NE(m.find("file C:\\EMPTY.TXT size=0 crc32=00000000\n"), std::string::npos);
    EXPECT_NE(m.find("dir C:\\DOCS\\NESTED\\DEEPER\n"), std::string::npos);
    EXPECT_EQ(m.find("OLDFILE"), std::string::npos);  // deleted entries are not files
    size_t files = 0;
    for (const WrittenEntry& e : disk.volumes[0].entries) files += !e.directory && !e.deleted;
    size_t lines = 0;
    for (size_t at = m.find("\nfile "); at != std::string::npos; at = m.find("\nfile ", at + 1)) ++lines;
    EXPECT_EQ(lines, files);
}

}  // namespace
