// The entry check over whole directories made by the test-disk builder (every
// real entry passes, dot entries are caught by name) and over random bytes
// (findings only from the defined bits, never a fault).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>

#include "core/byte_order.h"
#include "fat/dir_entry.h"
#include "tools/disk_image/disk_builder.h"

using namespace diskimage;

namespace {

using Entry = std::array<uint8_t, kDirEntrySize>;

constexpr uint32_t kAllEntryFindings = (1u << 13) - 1;

uint32_t Check(const Entry& e, bool fat32) {
    uint32_t f = 0;
    int rc = fat32 ? CheckDirEntry32(e.data(), f, kNameCharsEnd) : CheckDirEntry16(e.data(), f, kNameCharsEnd);
    EXPECT_EQ(rc, 0);
    return f;
}

// Absolute image byte of slot `k` of directory `dir` on volume `v`.
uint64_t SlotByte(const BuiltVolume& v, const WrittenEntry& dir, uint32_t k) {
    const VolumeLayout& l = v.layout;
    uint64_t byte = uint64_t{k} * kDirEntrySize;
    if (dir.clusters.empty()) return (uint64_t{v.place.startLba} + l.rootStart) * kSectorBytes + byte;
    uint32_t cluster = dir.clusters.at(byte / l.ClusterBytes());
    uint64_t lba = uint64_t{v.place.startLba} + l.dataStart + uint64_t{cluster - 2} * l.sectorsPerCluster;
    return lba * kSectorBytes + byte % l.ClusterBytes();
}

Entry ReadEntry(const SectorImage& image, uint64_t byte) {
    Entry e{};
    for (unsigned i = 0; i < kDirEntrySize; ++i) e[i] = image.ReadByte(byte + i);
    return e;
}

std::string LastComponent(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

struct TreeCase {
    const char* name;
    VolumeKind kind;
    DiskGeometry geometry;
    uint32_t cylinders;
};
void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }

const TreeCase kTrees[] = {
    {"fat16_dos5", VolumeKind::Fat16Dos5, {400, 16, 63}, 300},
    {"fat16_win95", VolumeKind::Fat16Win95B, {100, 255, 63}, 70},
    {"fat32", VolumeKind::Fat32, {300, 16, 63}, 200},
};

class BuilderTree : public testing::TestWithParam<TreeCase> {};

// Every slot the builder wrote in every directory of the standard tree: long
// names and the label pass, files and directories pass and format to their
// own names, the deleted entry passes (callers skip it by its first byte),
// dot entries give the bad-name bit only.
TEST_P(BuilderTree, EveryWrittenEntryPasses) {
    const TreeCase& c = GetParam();
    DiskPlan plan;
    plan.geometry = c.geometry;
    VolumePlan vp;
    vp.kind = c.kind;
    vp.cylinders = c.cylinders;
    plan.volumes.push_back(vp);
    BuiltDisk disk = BuildDisk(plan);
    const BuiltVolume& v = disk.volumes.at(0);
    const bool fat32 = v.layout.fat32;
    ASSERT_EQ(fat32, IsFat32(c.kind));

    unsigned labels = 0, longSlots = 0, dots = 0, deleted = 0, named = 0;
    for (const WrittenEntry& dir : v.entries) {
        if (!dir.directory) continue;
        for (uint32_t k = 0; k < dir.slotsUsed; ++k) {
            Entry e = ReadEntry(disk.image, SlotByte(v, dir, k));
            SCOPED_TRACE(dir.path + " slot " + std::to_string(k));
            uint32_t f = Check(e, fat32);
            if (e[0] == kDeDot) {
                EXPECT_EQ(f, EntryBadNameChar);
                ++dots;
                continue;
            }
            EXPECT_EQ(f, 0u);
            if (IsLongNameSlot(e.data())) ++longSlots;
            else if (e[kDeAttr] & kAttrVolume) ++labels;
            else if (e[0] == kDeDeleted) ++deleted;
        }
    }
    for (const WrittenEntry& w : v.entries) {
        if (w.entryByte == 0 || w.deleted) continue;
        Entry e = ReadEntry(disk.image, w.entryByte);
        char out[kEntryNameBufferSize];
        FormatEntryName(e.data(), out);
        EXPECT_EQ(std::string(out), LastComponent(w.path));
        ++named;
    }
    // The walk met every kind of slot the tree holds.
    EXPECT_EQ(labels, 1u);
    EXPECT_GE(longSlots, 2u);
    EXPECT_EQ(deleted, 1u);
    EXPECT_EQ(dots, 2u * 5u);  // DOCS, NESTED, DEEPER, MANY, EMPTYDIR
    EXPECT_GT(named, 20u);
}

INSTANTIATE_TEST_SUITE_P(Trees, BuilderTree, testing::ValuesIn(kTrees),
                         [](const testing::TestParamInfo<TreeCase>& i) { return std::string(i.param.name); });

// Random entries, with bytes drawn often from the values the rules turn on:
// no fault, findings only from the defined bits, long-name slots clean, and
// the dotted name always a terminated string inside its buffer.
TEST(RandomEntries, GiveFindingsNeverAFault) {
    static constexpr uint8_t kTelling[] = {0x00, 0x05, 0x0F, 0x10, 0x08, ' ', '.', 'a', 'z', 'A', '*', 0x7F,
                                           0x80, 0xE5, 0xFF, 0x1F, 0x20, 0x3F};
    std::mt19937 rng(0x7E57u);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, 2 * int(sizeof kTelling) - 1);
    unsigned clean = 0, total = 0;
    for (int n = 0; n < 20000; ++n) {
        Entry e{};
        for (uint8_t& b : e) {
            int p = pick(rng);
            b = p < int(sizeof kTelling) ? kTelling[p] : static_cast<uint8_t>(byte(rng));
        }
        for (bool fat32 : {false, true}) {
            uint32_t f = Check(e, fat32);
            ASSERT_EQ(f & ~kAllEntryFindings, 0u);
            if (IsLongNameSlot(e.data())) ASSERT_EQ(f, 0u);
            clean += f == 0 && !IsLongNameSlot(e.data());
            ++total;
        }
        char out[kEntryNameBufferSize];
        FormatEntryName(e.data(), out);
        ASSERT_LE(std::strlen(out), 12u);
    }
    // Random bytes are almost never a sound entry.
    EXPECT_LT(clean, total / 100);
}

}  // namespace
