// The FAT32 file-chain verification over a FileTable written by hand and
// chains set in the PrimaryFat of a loaded image (clusters above 65535, so
// both first-cluster words count), and the claim map's own rules.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "analysis_disk.h"
#include "core/dir_entry_layout.h"
#include "fat/fat32_layout.h"
#include "fat/fat_findings.h"
#include "fat/relational_tables.h"
#include "fat32/fat_image32.h"
#include "fat32/file_chains32.h"
#include "memory/ext_arena.h"

namespace ana32test {
namespace {

struct File {
    int first;  // relative to the base cluster, or kZero
    uint32_t size;
};
struct Link {
    int cluster;     // relative to the base cluster
    uint32_t value;        // kRel + n: the base cluster + n
    uint32_t topBits = 0;  // ORed over the value
};
constexpr uint32_t kRel = 0x40000000u;
constexpr uint32_t kEoc = kFat32Eoc;
constexpr int kZero = -1000;  // a first cluster of 0

struct ChainCase {
    const char* what;
    std::vector<File> files;
    std::vector<Link> links;
    uint32_t findings;  // of copy 1
};

const std::vector<ChainCase> kChains = {
    {"sound chains", {{0, 1024}, {5, 1}}, {{0, kRel + 1}, {1, kEoc}, {5, kEoc}}, 0},
    {"ends before its third cluster", {{0, 1025}}, {{0, kRel + 1}, {1, kEoc}}, PrimaryChainShort},
    {"goes on past its third cluster", {{0, 1025}},
     {{0, kRel + 1}, {1, kRel + 2}, {2, kRel + 3}, {3, kEoc}}, PrimaryChainLong},
    {"first cluster 0 with a size", {{kZero, 100}}, {}, PrimaryChainShort},
    {"empty file on a cluster", {{0, 0}}, {{0, kEoc}}, PrimaryChainLong},
    {"empty file on cluster 0", {{kZero, 0}}, {}, 0},
    {"covered exactly, then the highest link", {{0, 512}}, {{0, kFat32LinkMax}}, 0},
    {"a link with the top bit over a valid number", {{0, 1024}}, {{0, kRel + 1, 0x80000000u}, {1, kEoc}},
     PrimaryChainShort},
    {"a link with a top nibble bit over a valid number", {{0, 1024}}, {{0, kRel + 1, 0x10000000u}, {1, kEoc}},
     PrimaryChainShort},
    {"the bad-cluster mark ends the walk", {{0, 1024}}, {{0, kFat32Bad}}, PrimaryChainShort},
    // The later file stops on the claimed cluster, a valid number.
    {"two files share their last cluster", {{0, 1024}, {5, 1024}},
     {{0, kRel + 1}, {1, kEoc}, {5, kRel + 1}}, PrimaryCrossLink | PrimaryChainLong},
    {"a chain back into itself within its size", {{0, 5 * 512}}, {{0, kRel + 1}, {1, kRel + 0}},
     PrimaryCrossLink | PrimaryChainLong},
};

class Chains32 : public AnalysisDisk {
protected:
    void SetUp() override {
        AnalysisDisk::SetUp();
        Make();
        Attach();
        ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
        base = Volume().layout.clusterCount - 40;  // the free end of the volume
        ASSERT_GT(base, 0xFFFFu);
    }
    void TearDown() override {
        ReleaseRelationalTables(gApp, &tables);
        AnalysisDisk::TearDown();
    }

    // A FileTable of these files, from a fresh block.
    void WriteFiles(const std::vector<File>& files) {
        ReleaseRelationalTables(gApp, &tables);
        tables = RelationalTables{};
        const int handle = ReserveExtBlock(gApp, RelationalTableKb(uint32_t(files.size())));
        ASSERT_GT(handle, 0);
        tables.fileTable = uint16_t(handle);
        for (const File& f : files) {
            uint8_t record[kEntryRecordSize] = {};
            std::memcpy(record, "FILE    BIN", 11);
            record[kDeAttr] = kAttrArchive;
            SetFirstCluster32(record, f.first <= kZero ? 0 : base + uint32_t(f.first));
            Put32(record, kDeSize, f.size);
            ASSERT_EQ(MoveExt(gApp, record, tables.fileTable, kEntryRecordSize, tables.fileWritePos, ToExt), 0);
            tables.fileWritePos += kEntryRecordSize;
            ++tables.fileCount;
        }
    }
    uint32_t Value(uint32_t v) const { return v >= kRel && v < kRel + 100 ? base + (v - kRel) : v; }

    uint32_t base = 0;
    RelationalTables tables{};
};

TEST_F(Chains32, EachChainRuleSetsItsBitsForTheCopyWalked) {
    for (const ChainCase& c : kChains) {
        SCOPED_TRACE(c.what);
        WriteFiles(c.files);
        for (const Link& l : c.links)
            ASSERT_EQ(SetFatEntry32(gApp, drive.get(), base + uint32_t(l.cluster), Value(l.value) | l.topBits, PrimaryFat), 0);
        MessageRecorder messages;
        EXPECT_EQ(VerifyFileChains32(gApp, drive.get(), &tables, PrimaryFat, kPrimaryRelationalTitle), c.findings);
        EXPECT_TRUE(messages.calls.empty());
        // The second copy holds no chain there: every walk that takes a
        // step is short in it, and its bits are the secondary ones.
        const uint32_t second = VerifyFileChains32(gApp, drive.get(), &tables, SecondaryFat, kSecondaryRelationalTitle);
        EXPECT_EQ(second & (PrimaryCrossLink | PrimaryChainShort | PrimaryChainLong), 0u);
        for (const Link& l : c.links)
            ASSERT_EQ(SetFatEntry32(gApp, drive.get(), base + uint32_t(l.cluster), 0, PrimaryFat), 0);
        EXPECT_EQ(BlocksHeld(), 3);  // the image, its mirror map and the FileTable: no claim map left
    }
}

// A link past the last FAT entry is outside the walk's range: the chain is
// short (and, as any link value below the highest, long) without a read
// beyond the image.
TEST_F(Chains32, LinkPastTheFatIsShortWithoutATransfer) {
    WriteFiles({{0, 1024}});
    const uint32_t entries = Volume().layout.fatLength * kFat32EntriesPerSector;
    ASSERT_EQ(SetFatEntry32(gApp, drive.get(), base, entries + 5, PrimaryFat), 0);
    MessageRecorder messages;
    EXPECT_EQ(VerifyFileChains32(gApp, drive.get(), &tables, PrimaryFat, kPrimaryRelationalTitle),
              PrimaryChainShort | PrimaryChainLong);
    EXPECT_TRUE(messages.calls.empty());
}

TEST_F(Chains32, ClaimMapThatCannotBeReservedGivesNoBits) {
    WriteFiles({{kZero, 100}});
    const uint32_t freeBefore = gApp->freeExtKb;
    gApp->freeExtKb = 0;
    MessageRecorder messages;
    EXPECT_EQ(VerifyFileChains32(gApp, drive.get(), &tables, PrimaryFat, kPrimaryRelationalTitle), 0u);
    EXPECT_EQ(messages.calls.size(), 1u);
    gApp->freeExtKb = freeBefore;
    EXPECT_EQ(BlocksHeld(), 3);  // the image, its mirror map and the FileTable
}

TEST_F(Chains32, ClaimClusterNotesEachClusterOnce) {
    const int handle = ReserveExtBlock(gApp, 4);
    ASSERT_GT(handle, 0);
    uint16_t map = uint16_t(handle);
    EXPECT_EQ(ClaimCluster32(gApp, map, 0), 0);
    EXPECT_EQ(ClaimCluster32(gApp, map, 0), 0);  // cluster 0 is never claimed
    EXPECT_EQ(ClaimCluster32(gApp, map, 1023), 0);
    EXPECT_EQ(ClaimCluster32(gApp, map, 1023), -1);
    EXPECT_EQ(ClaimCluster32(gApp, map, 32767), 0);  // the last bit of a 4 KB map
    {
        MessageRecorder messages;
        EXPECT_EQ(ClaimCluster32(gApp, map, 32768), -1);  // past the map: the arena reports it
        EXPECT_FALSE(messages.calls.empty());
    }
    EXPECT_EQ(ClaimCluster32(gApp, map, 0x40000000u), -1);  // no map reaches that far
    ReleaseExtBlock(gApp, &map);
}

}  // namespace
}  // namespace ana32test
