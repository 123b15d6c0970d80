// The geometry an image given without C/H/S is attached with, on tables no
// one here wrote: sfdisk's aligned partitions (ends mid-cylinder, CHS fields
// for 255 heads and 63 sectors, 1023/254/63 past the reach), beside the
// builder's DOS-style tables, an empty table and fields no geometry fits;
// and mkfs.fat's volumes made straight on the disk, without a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/partition_layout.h"
#include "platform/host_disk.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
constexpr uint64_t MiB = 1024 * 1024;

// One byte of an image at an offset, changed in place from the value sfdisk
// wrote there.
struct Poke {
    uint64_t offset = 0;  // 0: none
    uint8_t was = 0, value = 0;
};

struct GeometryCase {
    const char* name;
    // "sfdisk": `layout` is sfdisk's input for an image of `bytes`;
    // "builder": `layout` is the builder's arguments; "mkfs": mkfs.fat's
    // options for a volume over the whole image of `bytes`.
    const char* maker;
    uint64_t bytes;
    const char* layout;
    host::Geometry want;
    Poke poke;
};
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }

// The first extended partition sector of a 64 MiB image laid out as
// ",16M,6 ,16M,6 ,16M,6 ,,5 ,8M,6 ,,6": the extended partition starts at
// 100352, its first logical drive 1 MiB later at head 95, sector 26 of cylinder 6.
constexpr uint64_t kFirstChainSector = 100352;

const GeometryCase kCases[] = {
    // Every field fits 255/63 alone. 64 MiB is 8 cylinders and a part of a
    // ninth, where the last partition ends: the disk has 9.
    {"sfdisk_one_partition_at_2048", "sfdisk", 64 * MiB, "2048,,c", {9, 255, 63}},
    {"sfdisk_three_primaries_and_logicals", "sfdisk", 64 * MiB, ",16M,6\\n,16M,6\\n,16M,6\\n,,5\\n,8M,6\\n,,6",
     {9, 255, 63}},
    {"sfdisk_whole_cylinders", "sfdisk", 40 * 16065 * 512, ",,6", {40, 255, 63}},
    // The end lies past the CHS reach (1023/254/63); the start and the
    // heads of the field decide.
    {"sfdisk_past_the_chs_reach", "sfdisk", 9 * 1024 * MiB, "2048,,c", {1024, 255, 63}},
    // A partition within cylinder 0 fits many head counts: 255/63 is taken.
    {"sfdisk_partition_within_cylinder_0", "sfdisk", 64 * MiB, "2048,2048,6", {8, 255, 63}},
    // A damaged link of the chain does not overrule the master boot record.
    {"sfdisk_chain_with_a_stale_start", "sfdisk", 64 * MiB, ",16M,6\\n,16M,6\\n,16M,6\\n,,5\\n,8M,6\\n,,6",
     {9, 255, 63}, {kFirstChainSector * 512 + 446 + 1, 0x5F, 7}},
    // DOS-style tables: their ends on cylinder boundaries give the geometry.
    {"builder_16_heads", "builder", 0, "--geometry 300/16/63 --partition fat16-dos5:140M", {300, 16, 63}},
    {"builder_64_heads_32_sectors", "builder", 0,
     "--geometry 300/64/32 --partition fat16-dos5:140M --partition fat16-dos5:140M", {300, 64, 32}},
    {"builder_255_heads", "builder", 0, "--geometry 300/255/63 --partition fat32:600M", {300, 255, 63}},
    // No evidence, or none that fits: the geometry a BIOS gives the size.
    {"sfdisk_empty_table", "sfdisk", 64 * MiB, "label: dos", {130, 16, 63}},
    {"sfdisk_start_head_that_fits_no_geometry", "sfdisk", 64 * MiB, "2048,,c", {130, 16, 63}, {446 + 1, 32, 31}},
    {"sfdisk_end_sector_0", "sfdisk", 64 * MiB, "2048,,c", {130, 16, 63}, {446 + 6, 0x20, 0}},
    // No table: the heads and sectors mkfs.fat wrote into the boot sector,
    // up to a last cylinder the volume fills in part.
    {"mkfs_fat16_without_a_table", "mkfs", 64 * MiB, "-F 16", {512, 8, 32}},
    {"mkfs_fat32_without_a_table", "mkfs", 2048 * MiB, "-F 32", {521, 128, 63}},
    // 64/32 reaches only 1 GB within 1024 cylinders: the BIOS translation,
    // still with the last cylinder the volume reaches into.
    {"mkfs_fat32_geometry_past_the_bios_cylinders", "mkfs", 2048 * MiB, "-F 32 -g 64/32", {521, 128, 63}},
    // A boot sector of other than 512-byte sectors gives no geometry.
    {"mkfs_4096_byte_sectors", "mkfs", 64 * MiB, "-F 16 -S 4096 -g 8/32", {130, 16, 63}},
};

class HostGeometryTest : public testing::TestWithParam<GeometryCase> {
protected:
    void SetUp() override {
        dir = ScratchFolder("tov-geometry");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        host::DetachAllDisks();
        fs::remove_all(dir);
    }

    static int Shell(const std::string& command) { return std::system(("timeout 60 " + command).c_str()); }

    fs::path dir;
};

TEST_P(HostGeometryTest, IsTheOneTheTableWasWrittenWith) {
    const GeometryCase& k = GetParam();
    const fs::path image = dir / "disk.img";
    if (std::string(k.maker) == "sfdisk") {
        fs::resize_file((std::ofstream(image), image), k.bytes);
        const std::string cmd = "bash -c \"printf '%b\\n' '" + std::string(k.layout) + "' | sfdisk -q '" +
                                image.string() + "'\" >/dev/null 2>&1";
        ASSERT_EQ(Shell(cmd), 0) << cmd;
    } else if (std::string(k.maker) == "mkfs") {
        fs::resize_file((std::ofstream(image), image), k.bytes);
        const std::string cmd = "mkfs.fat " + std::string(k.layout) + " '" + image.string() + "' >/dev/null";
        ASSERT_EQ(Shell(cmd), 0) << cmd;
    } else {
        const std::string cmd = std::string(TOV_BINARY_DIR) + "/tools/make-test-disk " + k.layout + " '" +
                                image.string() + "' >/dev/null";
        ASSERT_EQ(Shell(cmd), 0) << cmd;
    }
    if (k.poke.offset) {
        std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
        f.seekg(std::streamoff(k.poke.offset));
        ASSERT_EQ(uint8_t(f.get()), k.poke.was) << "the byte sfdisk wrote";
        f.seekp(std::streamoff(k.poke.offset));
        f.put(char(k.poke.value));
        ASSERT_TRUE(f.good());
    }
    // Attached without C/H/S, as the machine options give it.
    std::string error;
    ASSERT_TRUE(host::AttachDisk({image.string()}, true, error)) << error;
    const host::Geometry g = host::DiskGeometry(0);
    EXPECT_EQ(g.cylinders, k.want.cylinders);
    EXPECT_EQ(g.heads, k.want.heads);
    EXPECT_EQ(g.sectors, k.want.sectors);
}

INSTANTIATE_TEST_SUITE_P(Tables, HostGeometryTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GeometryCase>& i) { return std::string(i.param.name); });

// The extended partition sectors decide among the geometries the master
// boot record fits: a partition within cylinder 0 and an extended entry
// with CHS fields past the reach fit any head count from 64 on; the logical
// drive behind them fits 64 heads alone.
TEST(HostGeometryChain, DecidesWhereTheMasterBootRecordDoesNot) {
    constexpr uint32_t kCylinder = 64 * 32;
    std::vector<uint8_t> disk(size_t(100) * kCylinder * 512, 0);
    auto entry = [](uint8_t* e, uint8_t id, std::array<uint32_t, 3> start, std::array<uint32_t, 3> end,
                    uint32_t rel, uint32_t count) {
        Put8(e, kPeSystemId, id);
        Put8(e, kPeStartHead, uint8_t(start[1]));
        Put16(e, kPeStartCylSec, uint16_t((start[0] & 0xFF) << 8 | ((start[0] >> 2) & 0xC0) | start[2]));
        Put8(e, kPeEndHead, uint8_t(end[1]));
        Put16(e, kPeEndCylSec, uint16_t((end[0] & 0xFF) << 8 | ((end[0] >> 2) & 0xC0) | end[2]));
        Put32(e, kPeRelativeSectors, rel);
        Put32(e, kPeTotalSectors, count);
    };
    uint8_t* mbr = disk.data();
    mbr[510] = 0x55, mbr[511] = 0xAA;
    entry(PartEntry(mbr, 0), kIdFat16, {0, 1, 1}, {0, 40, 32}, 32, 1280);  // LBA 32 to 1311
    const uint32_t ext = 10 * kCylinder;
    entry(PartEntry(mbr, 1), kIdExtended, {1023, 63, 32}, {1023, 63, 32}, ext, 90 * kCylinder);
    uint8_t* ebr = disk.data() + size_t(ext) * 512;
    ebr[510] = 0x55, ebr[511] = 0xAA;
    entry(PartEntry(ebr, 0), kIdFat16, {10, 1, 1}, {99, 63, 32}, 32, 90 * kCylinder - 32);
    auto read = [&](uint64_t lba, uint8_t* sector) {
        if ((lba + 1) * 512 > disk.size()) return false;
        std::copy_n(disk.data() + lba * 512, 512, sector);
        return true;
    };
    const host::Geometry alone = host::InferGeometry(mbr, disk.size());
    EXPECT_EQ(alone.heads, 255u) << "the master boot record alone: the most heads";
    EXPECT_EQ(alone.sectors, 32u);
    const host::Geometry g = host::InferGeometry(mbr, disk.size(), read);
    EXPECT_EQ(g.cylinders, 100u);
    EXPECT_EQ(g.heads, 64u);
    EXPECT_EQ(g.sectors, 32u);
}

}  // namespace
