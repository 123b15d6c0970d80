// The file-chain verification on hand-laid chains (one 512-byte sector per
// cluster): short, long, cross-linked and looping chains in either copy,
// the claim map, and the ways a verification ends early.
#include <gtest/gtest.h>

#include <vector>

#include "fat/fat_findings.h"
#include "fat16/analysis_disk.h"
#include "fat16/relational_tables16.h"
#include "support/message_recorder.h"

namespace {

using analysis16::Entry;
using analysis16::HandVolume;

struct File {
    uint16_t cluster;
    uint32_t size;
};
struct Link {
    uint16_t cluster, next;
};

class AnalysisChainsTest : public HandVolume {
protected:
    void TearDown() override {
        ReleaseRelationalTables(gApp, &tables);
        HandVolume::TearDown();
    }
    // Mounts with the links in both copies, loads the image and fills a
    // FileTable with the files in order.
    void Lay(const std::vector<Link>& links, const std::vector<File>& files) {
        for (const Link& l : links) SetFat(l.cluster, l.next);
        Mount();
        ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
        tables = {};
        tables.fileCount = uint32_t(files.size());
        const int handle = ReserveExtBlock(gApp, RelationalTableKb(tables.fileCount));
        ASSERT_GT(handle, 0);
        tables.fileTable = uint16_t(handle);
        for (const File& f : files) {
            uint8_t record[64];
            BuildEntryRecord(record, Entry("FILE    BIN", 0x20, f.cluster, f.size).data());
            ASSERT_EQ(StoreEntryRecord(gApp, record, &tables), 0);
            tables.fileWritePos += 64;
        }
    }
    RelationalTables tables{};
};

struct ChainCase {
    const char* what;
    std::vector<Link> links;
    std::vector<File> files;
    uint32_t primaryBits;  // as the primary copy reports them
};

constexpr uint32_t kEnd = 0xFFFF;

TEST_F(AnalysisChainsTest, ChainFindingsOfEachCopy) {
    const ChainCase cases[] = {
        {"sound chains", {{5, 6}, {6, kEnd}, {7, kEnd}}, {{5, 1000}, {7, 1}, {0, 0}}, 0},
        {"two files share their last cluster", {{5, 6}, {6, kEnd}, {8, 6}}, {{5, 1024}, {8, 1024}},
         PrimaryCrossLink | PrimaryChainLong},
        {"needs 3 clusters, chain ends after 2", {{5, 6}, {6, kEnd}}, {{5, 1536}}, PrimaryChainShort},
        {"needs 3 clusters, chain has 4", {{5, 6}, {6, 7}, {7, 8}, {8, kEnd}}, {{5, 1536}}, PrimaryChainLong},
        {"first cluster 0 with a size", {}, {{0, 100}}, PrimaryChainShort},
        {"first cluster 1 with a size", {}, {{1, 100}}, PrimaryChainShort},
        {"empty file with a first cluster", {{5, kEnd}}, {{5, 0}}, PrimaryChainLong},
        {"size covered, next entry 0xFFF0", {{5, 0xFFF0}}, {{5, 512}}, 0},
        {"chain links into a free entry", {{5, 0}}, {{5, 1024}}, PrimaryChainShort},
        {"a cluster that links to itself", {{5, 5}}, {{5, 1536}}, PrimaryCrossLink | PrimaryChainLong},
        {"a link past the end of the FAT", {{5, 2000}}, {{5, 1024}}, PrimaryChainShort},
        {"a bad-cluster mark ends the chain", {{5, 0xFFF7}}, {{5, 1024}}, PrimaryChainShort},
    };
    for (const ChainCase& c : cases) {
        for (uint16_t copy : {PrimaryFat, SecondaryFat}) {
            SCOPED_TRACE(testing::Message() << c.what << ", copy " << copy);
            Lay(c.links, c.files);
            if (HasFatalFailure()) return;
            MessageRecorder messages;
            const uint32_t freeBefore = gApp->freeExtKb;
            const uint32_t found = VerifyFileChains16(gApp, drive, &tables, copy, kPrimaryRelationalTitle);
            const uint32_t expected = copy == PrimaryFat ? c.primaryBits : c.primaryBits << 1;
            EXPECT_EQ(found, expected) << std::hex << found;
            EXPECT_TRUE(messages.calls.empty());
            EXPECT_EQ(gApp->freeExtKb, freeBefore) << "the claim map is released";
            TearDown();
            SetUp();
        }
    }
}

// Each copy is walked in its own FAT: damage in one copy shows in its bits only.
TEST_F(AnalysisChainsTest, DamageInOneCopyShowsInThatCopyOnly) {
    Lay({{5, 6}, {6, kEnd}}, {{5, 1024}});
    ASSERT_EQ(SetFatEntry16(gApp, drive, 5, kEnd, SecondaryFat), 0);
    EXPECT_EQ(VerifyFileChains16(gApp, drive, &tables, PrimaryFat, kPrimaryRelationalTitle), 0u);
    EXPECT_EQ(VerifyFileChains16(gApp, drive, &tables, SecondaryFat, kSecondaryRelationalTitle),
              SecondaryChainShort);
}

TEST_F(AnalysisChainsTest, ClaimMapSlots) {
    Mount();
    const int handle = ReserveExtBlock(gApp, 1);
    ASSERT_GT(handle, 0);
    uint16_t map = uint16_t(handle);
    EXPECT_EQ(ClaimCluster16(gApp, map, 0), 0);
    EXPECT_EQ(ClaimCluster16(gApp, map, 0), 0) << "cluster 0 is never claimed";
    EXPECT_EQ(ClaimCluster16(gApp, map, 7), 0);
    EXPECT_EQ(ClaimCluster16(gApp, map, 7), -1);
    EXPECT_EQ(ClaimCluster16(gApp, map, 6), 0) << "a neighbour in the same word is a cluster of its own";
    EXPECT_EQ(ClaimCluster16(gApp, map, 8191), 0) << "the last bit of a 1 KB map";
    {
        MessageRecorder messages;
        EXPECT_EQ(ClaimCluster16(gApp, map, 8192), -1) << "a bit past the map fails";
        EXPECT_FALSE(messages.calls.empty()) << "the arena reports the failed move";
    }
    uint8_t word[2];
    ASSERT_EQ(MoveExt(gApp, word, map, 2, 0, FromExt), 0);
    EXPECT_EQ(Get16(word, 0), 0x00C0) << "one bit per cluster: 6 and 7 in the first word";
    ReleaseExtBlock(gApp, &map);
}

// No room for the claim map: that copy reports nothing and holds nothing.
TEST_F(AnalysisChainsTest, ClaimMapThatCannotBeReservedGivesNoBits) {
    Lay({{5, 6}, {6, kEnd}}, {{5, 1536}});
    MessageRecorder messages;
    const uint32_t freeBefore = gApp->freeExtKb;
    gApp->freeExtKb = 0;
    EXPECT_EQ(VerifyFileChains16(gApp, drive, &tables, PrimaryFat, kPrimaryRelationalTitle), 0u);
    EXPECT_EQ(messages.Numbers(), std::vector<int>{28});
    gApp->freeExtKb = freeBefore;
}

// A record that cannot be read ends the copy with the bits found so far,
// and the map is still released.
TEST_F(AnalysisChainsTest, UnreadableRecordEndsTheCopyWithTheBitsSoFar) {
    Lay({{5, 6}, {6, kEnd}}, {{5, 1536}});
    tables.fileCount = 100;  // more records than the 1-kilobyte table holds
    MessageRecorder messages;
    const uint32_t freeBefore = gApp->freeExtKb;
    EXPECT_EQ(VerifyFileChains16(gApp, drive, &tables, PrimaryFat, kPrimaryRelationalTitle), PrimaryChainShort);
    EXPECT_FALSE(messages.calls.empty()) << "the arena reports the failed move";
    EXPECT_EQ(gApp->freeExtKb, freeBefore);
}

}  // namespace
