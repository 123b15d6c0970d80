// The sector size of a volume as mkfs.fat makes it for drives of large
// sectors, judged in its own units against the space it lies in; a volume
// of 512-byte sectors, one whose bytes-per-sector field is damaged, and a
// large-sector BPB with a field that fits no layout give 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bootsector/sector_size.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "support/disk_files.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

class OtherSectorSizeTest : public testing::Test {
protected:
    void SetUp() override { dir = ScratchFolder("tov-sector-size"); }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // The boot sector mkfs.fat writes on a file of `kb` KB with `options`.
    std::vector<uint8_t> Made(const std::string& options, uint32_t kb) {
        const fs::path image = dir / "volume.img";
        fs::remove(image);
        const std::string cmd =
            "mkfs.fat -C " + options + " " + image.string() + " " + std::to_string(kb) + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::vector<uint8_t> bs = DiskFileSectors(image, 0, 1);
        bs.resize(kSectorSize);
        return bs;
    }

    fs::path dir;
};

uint64_t TotalBytes(const std::vector<uint8_t>& bs) {
    const uint64_t total = Get16(bs.data(), kBsTotalSectors16) != 0 ? Get16(bs.data(), kBsTotalSectors16)
                                                                    : Get32(bs.data(), kBsTotalSectors32);
    return total * Get16(bs.data(), kBsBytesPerSector);
}

// Every family and cluster size mkfs.fat gives such volumes: the volume's
// own sector size, as long as the space holds its total.
TEST_F(OtherSectorSizeTest, MkfsVolumesOfLargeSectorsFitInTheirOwnUnits) {
    const struct {
        int bits;
        uint32_t kb;
        const char* clusters;  // mkfs.fat's -s, or "" for its own choice
    } shapes[] = {{12, 8 * 1024, ""},    {16, 300 * 1024, ""},  {16, 60 * 1024, "-s 1"},
                  {16, 200 * 1024, "-s 4"}, {32, 600 * 1024, ""}, {32, 600 * 1024, "-s 1"},
                  {32, 2100 * 1024, "-s 16"}, {32, 300 * 1024, "-s 64"}};
    for (const uint32_t size : kOtherSectorSizes) {
        for (const auto& shape : shapes) {
            const std::string options =
                "-S " + std::to_string(size) + " -F " + std::to_string(shape.bits) + " " + shape.clusters;
            SCOPED_TRACE(options + " on " + std::to_string(shape.kb) + " KB");
            const std::vector<uint8_t> bs = Made(options, shape.kb);
            EXPECT_EQ(OtherSectorSize(bs.data(), uint64_t(shape.kb) * 1024), size);
            EXPECT_EQ(OtherSectorSize(bs.data(), TotalBytes(bs)), size) << "the space just holds it";
            EXPECT_EQ(OtherSectorSize(bs.data(), TotalBytes(bs) - 1), 0u) << "the total overruns the space";
        }
    }
}

// A 512-byte volume is not one of them, nor is it when its bytes-per-sector
// field is damaged to a large size: its total then overruns its space.
TEST_F(OtherSectorSizeTest, VolumesOf512ByteSectorsAreNotTakenForThem) {
    for (const char* options : {"-F 16", "-F 32", "-F 32 -s 1"}) {
        SCOPED_TRACE(options);
        std::vector<uint8_t> bs = Made(options, 600 * 1024);
        EXPECT_EQ(OtherSectorSize(bs.data(), uint64_t(600) * 1024 * 1024), 0u);
        for (const uint32_t size : kOtherSectorSizes) {
            Put16(bs.data(), kBsBytesPerSector, uint16_t(size));
            EXPECT_EQ(OtherSectorSize(bs.data(), uint64_t(600) * 1024 * 1024), 0u) << size;
        }
    }
}

// One field of a 4,096-byte-sector BPB that fits no layout: damage, not a
// sector size.
TEST_F(OtherSectorSizeTest, FieldsThatFitNoLayoutGiveNoSectorSize) {
    struct Poke {
        const char* what;
        unsigned offset, width;
        uint32_t value;
    };
    const Poke common[] = {
        {"bytes per sector 8,192", kBsBytesPerSector, 2, 8192},
        {"sectors per cluster 3", kBsSectorsPerCluster, 1, 3},
        {"sectors per cluster 0", kBsSectorsPerCluster, 1, 0},
        {"no reserved sector", kBsReservedSectors, 2, 0},
        {"no FAT", kBsFatCount, 1, 0},
        {"media byte 12h", kBsMedia, 1, 0x12},
        {"a total that leaves no clusters", kBsTotalSectors32, 4, 16},
    };
    const Poke fat32[] = {
        {"a root cluster past the volume", kBs32RootCluster, 4, 0x0FFFFFF0},
        {"no root cluster", kBs32RootCluster, 4, 0},
        {"root entries beside a 32-bit FAT size", kBsRootEntries, 2, 512},
    };
    const Poke fat16[] = {{"no root entries beside a 16-bit FAT size", kBsRootEntries, 2, 0}};
    const uint64_t space = uint64_t(1100) * 1024 * 1024;
    for (const bool is32 : {true, false}) {
        const std::vector<uint8_t> made = Made(is32 ? "-S 4096 -F 32" : "-S 4096 -F 16", 1100 * 1024);
        ASSERT_EQ(OtherSectorSize(made.data(), space), 4096u) << is32;
        const unsigned fatField = is32 ? kBs32FatLength : kBsFatLength16;
        const uint32_t fatSize = is32 ? Get32(made.data(), fatField) : Get16(made.data(), fatField);
        std::vector<Poke> pokes(std::begin(common), std::end(common));
        if (is32) pokes.insert(pokes.end(), std::begin(fat32), std::end(fat32));
        else pokes.insert(pokes.end(), std::begin(fat16), std::end(fat16));
        pokes.push_back({"a FAT half the size the clusters need", fatField, is32 ? 4u : 2u, fatSize / 2});
        pokes.push_back({"a FAT eight times the size the clusters need", fatField, is32 ? 4u : 2u, fatSize * 8});
        for (const Poke& p : pokes) {
            SCOPED_TRACE(std::string(is32 ? "FAT32: " : "FAT16: ") + p.what);
            std::vector<uint8_t> bs = made;
            if (p.width == 1) Put8(bs.data(), p.offset, uint8_t(p.value));
            if (p.width == 2) Put16(bs.data(), p.offset, uint16_t(p.value));
            if (p.width == 4) Put32(bs.data(), p.offset, p.value);
            EXPECT_EQ(OtherSectorSize(bs.data(), space), 0u);
        }
    }
}

}  // namespace
