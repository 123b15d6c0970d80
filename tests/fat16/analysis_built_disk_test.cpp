// The FAT16 analysis on disks from the test-disk builder: a healthy drive is
// clean, each FAT damage kind gives its findings and scores damaged, and
// every block the analysis takes is given back.
#include <gtest/gtest.h>

#include <string>

#include "bootsector/damage_score.h"
#include "fat/fat_findings.h"
#include "fat16/analysis_disk.h"
#include "fat16/fat_analysis16.h"
#include "fat16/relational_tables16.h"
#include "support/message_recorder.h"

namespace {

using analysis16::BuiltDisk;

class AnalysisBuiltDiskTest : public BuiltDisk {};

struct DamageCase {
    const char* damage;   // builder damage kind, "" for none
    uint32_t findings;
};

constexpr uint32_t kPrimaryZeroed = PrimaryEntry0Bad | PrimaryEntry1Bad | PrimaryMediaBad | MediaMismatch |
                                    MirrorMismatch | PrimaryChainShort;
constexpr uint32_t kSecondaryZeroed = SecondaryEntry0Bad | SecondaryEntry1Bad | SecondaryMediaBad | MediaMismatch |
                                      MirrorMismatch | SecondaryChainShort;
constexpr uint32_t kBothCrossLinked = PrimaryCrossLink | SecondaryCrossLink;
constexpr uint32_t kBothLong = PrimaryChainLong | SecondaryChainLong;

const DamageCase kCases[] = {
    {"", 0},
    // Copy 2 holds every chain copy 1 lost, folders' included, and the walks
    // of the tree follow it there: no lost chain.
    {"fat1-zeroed", kPrimaryZeroed},
    {"fat2-zeroed", kSecondaryZeroed},
    {"fat-copies-differ-one-entry", MirrorMismatch | FatLostChains},
    // The later file runs into the earlier one's last cluster: it is
    // stopped there on a valid cluster, so it also counts as going on; the
    // clusters it chained before are reached by nothing now.
    {"cross-link", kBothCrossLinked | kBothLong | FatLostChains},
    // The clusters after the cut are still in use: a lost chain.
    {"chain-short", PrimaryChainShort | SecondaryChainShort | FatLostChains},
    {"chain-long", kBothLong},
    // The walk covers the size and then stands on the first cluster again.
    {"chain-loop", kBothLong},
    // The walk refuses to enter the ancestor again and reports it.
    {"directory-points-to-ancestor", kBothCrossLinked},
};

TEST_F(AnalysisBuiltDiskTest, EachDamageKindGivesItsFindingsAndTheScore) {
    for (const char* kind : {"fat16-dos5", "fat16-win95b"}) {
        for (const DamageCase& c : kCases) {
            SCOPED_TRACE(std::string(kind) + " " + (*c.damage ? c.damage : "healthy"));
            const std::string damage = *c.damage ? std::string("--damage ") + c.damage + " --allow-unhealthy" : "";
            Build(damage, kind);
            if (HasFatalFailure()) return;
            MessageRecorder messages;
            const uint32_t freeBefore = gApp->freeExtKb;

            const uint32_t findings = AnalyseFat16(drive);
            EXPECT_EQ(findings, c.findings) << std::hex << findings;
            StatusWord word = findings;
            ScoreDamage(DamageGroups, FatScoreGroups, &word);
            EXPECT_EQ(word & (StatusDamaged | StatusClean), c.findings ? StatusDamaged : StatusClean);

            EXPECT_TRUE(messages.calls.empty());
            EXPECT_EQ(drive->FatImageHandle, 0);
            EXPECT_EQ(gApp->extBlocks, nullptr) << "every block is released";
            EXPECT_EQ(gApp->freeExtKb, freeBefore);
            TearDown();
            SetUp();
        }
    }
}

// The tables of the standard tree: the counts match the builder's
// manifest, the root record comes first and the directories follow in
// pre-order, each directory's files just before its record.
TEST_F(AnalysisBuiltDiskTest, TablesOfTheStandardTreeMatchTheManifest) {
    Build("");
    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    RelationalTables tables{};
    ASSERT_EQ(BuildRelationalTables16(gApp, drive, &tables), 0);
    EXPECT_EQ(tables.dirCount, uint32_t(ManifestLines("dir ") + 1));
    EXPECT_EQ(tables.fileCount, uint32_t(ManifestLines("file ")));
    EXPECT_EQ(tables.dirWritePos, tables.dirCount * 64);
    EXPECT_EQ(tables.fileWritePos, tables.fileCount * 64);
    EXPECT_EQ(tables.walkBoundReached, 0);

    struct Expected {
        const char* name;
        uint16_t level;
    };
    const Expected order[] = {{"\\          ", 0}, {"DOCS       ", 1}, {"NESTED     ", 2},
                              {"DEEPER     ", 3}, {"MANY       ", 1}, {"EMPTYDIR   ", 1}};
    uint32_t filesSoFar = 0;
    for (uint32_t k = 0; k < tables.dirCount; ++k) {
        uint8_t record[64];
        ASSERT_EQ(LoadRecord64(gApp, record, tables.dirTable, k * 64), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 11), order[k].name);
        EXPECT_EQ(Get16(record, EntryRecordLevel), order[k].level);
        EXPECT_NE(record[EntryRecordAttribute] & kAttrDirectory, 0);
        EXPECT_EQ(Get32(record, EntryRecordFirstFile), filesSoFar * 64) << order[k].name;
        filesSoFar += Get16(record, EntryRecordFileCount);
    }
    EXPECT_EQ(filesSoFar, tables.fileCount);
    uint8_t first[64];
    ASSERT_EQ(LoadRecord64(gApp, first, tables.fileTable, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first), 11), "EMPTY   TXT");
    EXPECT_EQ(Get16(first, EntryRecordLevel), 0);
    ReleaseRelationalTables(gApp, &tables);
    EXPECT_EQ(tables.dirTable, 0);
    EXPECT_EQ(tables.fileTable, 0);
}

}  // namespace
