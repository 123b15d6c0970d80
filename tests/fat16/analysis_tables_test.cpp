// Building the relational tables on hand-laid directory trees: which entries
// each scan takes, the record layout, the bounded walks over loops and deep
// trees, and the failures of reads and reserves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fat/fat_image.h"
#include "core/examination_gaps.h"
#include "fat/fat_findings.h"
#include "fat16/analysis_disk.h"
#include "fat16/fat_analysis16.h"
#include "fat16/relational_tables16.h"
#include "support/message_recorder.h"

namespace {

using analysis16::Entry;
using analysis16::HandVolume;

constexpr uint8_t kDir = 0x10;
constexpr uint8_t kFile = 0x20;

class AnalysisTablesTest : public HandVolume {
protected:
    void TearDown() override {
        ReleaseRelationalTables(gApp, &tables);
        HandVolume::TearDown();
    }
    int BuildTables() {
        if (!drive) Mount();
        if (LoadFatImage16(gApp, drive) != 0) return -2;
        tables = {};
        return BuildRelationalTables16(gApp, drive, &tables);
    }
    std::vector<uint8_t> Record(uint16_t handle, uint32_t index) {
        std::vector<uint8_t> r(64);
        EXPECT_EQ(LoadRecord64(gApp, r.data(), handle, index * 64), 0);
        return r;
    }
    static std::string Name(const std::vector<uint8_t>& r) { return std::string(r.begin(), r.begin() + 11); }
    std::vector<std::string> DirNames() {
        std::vector<std::string> v;
        for (uint32_t k = 0; k < tables.dirWritePos / 64; ++k) v.push_back(Name(Record(tables.dirTable, k)));
        return v;
    }
    std::vector<std::string> FileNames() {
        std::vector<std::string> v;
        for (uint32_t k = 0; k < tables.fileWritePos / 64; ++k) v.push_back(Name(Record(tables.fileTable, k)));
        return v;
    }
    RelationalTables tables{};
};

TEST_F(AnalysisTablesTest, RootWithOnlyALabelAndDeletedEntries) {
    PutRootEntry(0, Entry("VOLUME     ", 0x08, 0, 0));
    auto gone = Entry("GONE    TXT", kFile, 5, 10);
    gone[0] = 0xE5;
    PutRootEntry(1, gone);
    auto goneDir = Entry("GONEDIR    ", kDir, 6, 0);
    goneDir[0] = 0xE5;
    PutRootEntry(2, goneDir);
    const uint32_t freeBefore = gApp->freeExtKb;
    ASSERT_EQ(BuildTables(), 0);
    EXPECT_EQ(tables.dirCount, 1u);
    EXPECT_EQ(tables.fileCount, 0u);
    EXPECT_EQ(tables.fileWritePos, 0u);
    EXPECT_EQ(freeBefore - gApp->freeExtKb,
              uint32_t(FatSectors16(drive) * 3 * 512 / 1024 + 1) + FatMirrorMapKb(FatSectors16(drive)) + 2)
        << "the image, its mirror map and one kilobyte for each table";
    ASSERT_EQ(tables.dirWritePos, 64u);
    const auto root = Record(tables.dirTable, 0);
    std::vector<uint8_t> expected(64, 0);
    std::memcpy(expected.data(), "\\          ", 11);
    expected[11] = 0x10;
    EXPECT_EQ(root, expected) << "the synthetic root record, no files, level 0";
}

// Directories in pre-order with their levels; each directory's files are
// contiguous and just before its record; long-name slots, deleted entries,
// dot entries and labels (in the root and below) are passed over.
TEST_F(AnalysisTablesTest, RecordsInPreOrderWithTheirFiles) {
    PutRootEntry(0, Entry("ROOTFILETXT", kFile, 20, 10));
    PutRootEntry(1, Entry("A          ", kDir, 10, 0));
    auto slot = Entry("LONGNAME   ", 0x0F, 0, 0);
    PutRootEntry(2, slot);
    PutRootEntry(3, Entry("B          ", kDir, 12, 0));
    PutRootEntry(4, Entry("SECOND  TXT", kFile, 21, 10));
    PutClusterEntry(10, 0, Entry(".          ", kDir, 10, 0));
    PutClusterEntry(10, 1, Entry("..         ", kDir, 0, 0));
    PutClusterEntry(10, 2, Entry("INA     TXT", kFile, 22, 10));
    PutClusterEntry(10, 3, Entry("A1         ", kDir, 11, 0));
    PutClusterEntry(10, 4, Entry("LABEL      ", 0x08, 0, 0));
    PutClusterEntry(11, 0, Entry("INA1    TXT", kFile, 23, 10));
    PutClusterEntry(12, 0, Entry("INB     TXT", kFile, 24, 10));
    Chain({10});
    Chain({11});
    Chain({12});
    ASSERT_EQ(BuildTables(), 0);
    EXPECT_EQ(tables.dirCount, 4u);
    EXPECT_EQ(tables.fileCount, 5u);
    EXPECT_EQ(DirNames(), (std::vector<std::string>{"\\          ", "A          ", "A1         ", "B          "}));
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"ROOTFILETXT", "SECOND  TXT", "INA     TXT", "INA1    TXT",
                                                    "INB     TXT"}));
    struct Expect {
        uint16_t level;
        uint32_t firstFile;
        uint16_t files;
    };
    const Expect expect[] = {{0, 0, 2}, {1, 2 * 64, 1}, {2, 3 * 64, 1}, {1, 4 * 64, 1}};
    for (uint32_t k = 0; k < 4; ++k) {
        const auto r = Record(tables.dirTable, k);
        EXPECT_EQ(Get16(r.data(), EntryRecordLevel), expect[k].level) << k;
        EXPECT_EQ(Get32(r.data(), EntryRecordFirstFile), expect[k].firstFile) << k;
        EXPECT_EQ(Get16(r.data(), EntryRecordFileCount), expect[k].files) << k;
    }
    const auto file = Record(tables.fileTable, 2);
    EXPECT_EQ(Get16(file.data(), EntryRecordFirstCluster), 22);
    EXPECT_EQ(Get32(file.data(), EntryRecordFileSize), 10u);
    EXPECT_EQ(Get16(file.data(), EntryRecordLevel), 0);
    EXPECT_EQ(tables.walkBoundReached, 0);
}

// A 0 in a subdirectory's first cluster ends that cluster for the counting
// and the directory walk, but the whole directory for its files.
TEST_F(AnalysisTablesTest, EndMarkInTheFirstClusterOfASubdirectory) {
    PutRootEntry(0, Entry("A          ", kDir, 10, 0));
    PutClusterEntry(10, 0, Entry("FIRST   TXT", kFile, 20, 10));
    PutClusterEntry(11, 0, Entry("LATER   TXT", kFile, 21, 10));
    PutClusterEntry(11, 1, Entry("SUB        ", kDir, 12, 0));
    PutClusterEntry(12, 0, Entry("DEEP    TXT", kFile, 22, 10));
    Chain({10, 11});
    Chain({12});
    ASSERT_EQ(BuildTables(), 0);
    EXPECT_EQ(tables.dirCount, 3u);
    EXPECT_EQ(tables.fileCount, 3u);
    EXPECT_EQ(DirNames(), (std::vector<std::string>{"\\          ", "A          ", "SUB        "}));
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"FIRST   TXT", "DEEP    TXT"}));
}

// Entries that break only the era's conventions (lower case, a code-page
// letter, a date after 2000) are followed at every level; an unreadable name
// or an impossible stamp is passed over at every level, and a directory
// whose first cluster does not read as one is not entered.
TEST_F(AnalysisTablesTest, UsableEntriesAreFollowedAtEveryLevel) {
    PutRootEntry(0, Entry("lower      ", kDir, 10, 0));
    PutRootEntry(1, Entry("root    txt", kFile, 20, 10));
    PutRootEntry(2, Entry("R*OT    TXT", kFile, 25, 10));
    PutRootEntry(3, Entry("NOTADIR    ", kDir, 13, 0));
    PutClusterEntry(10, 0, Entry("M\x9aLLER     ", kDir, 11, 0));
    PutClusterEntry(10, 1, Entry("bad     txt", kFile, 21, 10));
    PutClusterEntry(10, 2, Entry("GOOD    TXT", kFile, 22, 10));
    auto stamp = Entry("STAMP   TXT", kFile, 24, 10);
    Put16(stamp.data(), kDeDate, PackDirDate(1998, 4, 31));
    PutClusterEntry(10, 3, stamp);
    auto recent = Entry("HIDDEN  TXT", kFile, 23, 10);
    Put16(recent.data(), kDeDate, PackDirDate(2026, 12, 24));
    PutClusterEntry(11, 0, recent);
    PutClusterEntry(13, 0, Entry("\x01\x02GARBAGE  ", kFile, 26, 10));
    Chain({10});
    Chain({11});
    Chain({13});
    ASSERT_EQ(BuildTables(), 0);
    EXPECT_EQ(DirNames(), (std::vector<std::string>{"\\          ", "lower      ", "M\x9aLLER     "}));
    EXPECT_EQ(FileNames(), (std::vector<std::string>{"root    txt", "bad     txt", "GOOD    TXT", "HIDDEN  TXT"}));
    EXPECT_EQ(tables.fileCount, 4u);
    EXPECT_EQ(tables.dirCount, 3u);
}

TEST_F(AnalysisTablesTest, RootEntryCountNotAMultipleOfSixteen) {
    Put16(boot.data(), kBsRootEntries, 20);
    PutRootEntry(0, Entry("SEEN    TXT", kFile, 20, 10));
    PutRootEntry(16, Entry("UNSEEN  TXT", kFile, 21, 10));
    ASSERT_EQ(BuildTables(), 0);
    EXPECT_EQ(FileNames(), std::vector<std::string>{"SEEN    TXT"});
}

// Loops in the tree end: a directory leading back to an ancestor or to
// itself is not entered again, a looping directory chain is followed no
// further than the cluster count, and the check reports a cross-link in
// both copies.
TEST_F(AnalysisTablesTest, LoopsInTheTreeAreBoundedAndReported) {
    struct LoopCase {
        const char* what;
        void (*lay)(AnalysisTablesTest&);
        uint32_t dirs;
    };
    const LoopCase cases[] = {
        {"grandchild points to its grandparent",
         [](AnalysisTablesTest& t) {
             t.PutRootEntry(0, Entry("A          ", kDir, 10, 0));
             t.PutClusterEntry(10, 0, Entry("B          ", kDir, 11, 0));
             t.PutClusterEntry(11, 0, Entry("UPLINK     ", kDir, 10, 0));
             t.PutClusterEntry(11, 1, Entry("F       TXT", kFile, 20, 10));
             t.Chain({10});
             t.Chain({11});
         },
         3},
        {"directory holds itself",
         [](AnalysisTablesTest& t) {
             t.PutRootEntry(0, Entry("A          ", kDir, 10, 0));
             t.PutClusterEntry(10, 0, Entry("SELF       ", kDir, 10, 0));
             t.PutClusterEntry(10, 1, Entry("SELF2      ", kDir, 10, 0));
             t.Chain({10});
         },
         2},
        {"directory chain loops",
         [](AnalysisTablesTest& t) {
             t.PutRootEntry(0, Entry("A          ", kDir, 10, 0));
             t.PutClusterEntry(10, 0, Entry("F       TXT", kFile, 20, 10));
             t.PutClusterEntry(11, 0, Entry("G       TXT", kFile, 21, 10));
             t.SetFat(10, 11);
             t.SetFat(11, 10);
         },
         2},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.lay(*this);
        ASSERT_EQ(BuildTables(), 0);
        EXPECT_EQ(tables.dirCount, c.dirs);
        EXPECT_EQ(tables.dirWritePos, c.dirs * 64);
        EXPECT_NE(tables.walkBoundReached, 0);
        ReleaseRelationalTables(gApp, &tables);

        MessageRecorder messages;
        uint32_t findings = 0;
        CheckRelationalData16(drive, &findings);
        EXPECT_EQ(findings & (PrimaryCrossLink | SecondaryCrossLink), PrimaryCrossLink | SecondaryCrossLink);
        EXPECT_TRUE(messages.calls.empty());
        TearDown();
        SetUp();
    }
}

// A tree deeper than the depth bound is entered down to the bound: no
// damage, but the examination is cut short there.
TEST_F(AnalysisTablesTest, DeepTreeStopsAtTheDepthBound) {
    constexpr uint16_t kLevels = kMaxDirectoryDepth + 6;
    PutRootEntry(0, Entry("D          ", kDir, 10, 0));
    for (uint16_t k = 0; k < kLevels; ++k) {
        PutClusterEntry(uint16_t(10 + k), 0, Entry("D          ", kDir, uint16_t(11 + k), 0));
        Chain({uint16_t(10 + k)});
    }
    ExaminationWatch watch;
    ASSERT_EQ(BuildTables(), 0);
    EXPECT_EQ(tables.dirCount, 1u + kMaxDirectoryDepth);
    EXPECT_EQ(tables.dirWritePos, (1u + kMaxDirectoryDepth) * 64);
    EXPECT_EQ(Get16(Record(tables.dirTable, kMaxDirectoryDepth).data(), EntryRecordLevel), kMaxDirectoryDepth);
    EXPECT_EQ(tables.walkBoundReached, 0);
    EXPECT_EQ(watch.Gaps(), kGapBound);
}

// An unreadable directory ends the storing of its parent: at the root, the
// rest of the root scan; the build still succeeds. An unreadable root
// fails the build, and the check then adds nothing and keeps nothing.
TEST_F(AnalysisTablesTest, ReadFailures) {
    PutRootEntry(0, Entry("A          ", kDir, 10, 0));
    PutRootEntry(1, Entry("B          ", kDir, 11, 0));
    PutClusterEntry(11, 0, Entry("F       TXT", kFile, 20, 10));
    // A's first cluster reads (a file, then deleted entries), its second does not.
    PutClusterEntry(10, 0, Entry("G       TXT", kFile, 21, 10));
    for (unsigned k = 1; k < 16; ++k) {
        auto gone = Entry("GONE    TXT", kFile, 22, 10);
        gone[0] = 0xE5;
        PutClusterEntry(10, k, gone);
    }
    Chain({10, 12});
    Chain({11});
    Mount();
    host::AddBadSector(0, kStart + kDataSector + 12 - 2, host::Fault::Read);
    ASSERT_EQ(BuildTables(), 0);
    EXPECT_EQ(tables.dirCount, 3u) << "the counting pass goes on past the failure";
    EXPECT_EQ(DirNames(), (std::vector<std::string>{"\\          ", "A          "}));
    EXPECT_EQ(Get16(Record(tables.dirTable, 1).data(), EntryRecordFileCount), 0xFFFF);
    ReleaseRelationalTables(gApp, &tables);

    host::AddBadSector(0, kStart + kRootSector, host::Fault::Read);
    RelationalTables fresh{};
    EXPECT_EQ(BuildRelationalTables16(gApp, drive, &fresh), -1);
    uint32_t findings = 0x1;
    const uint32_t freeBefore = gApp->freeExtKb;
    CheckRelationalData16(drive, &findings);
    EXPECT_EQ(findings, 0x1u);
    EXPECT_EQ(gApp->freeExtKb, freeBefore);
}

// A table that cannot be reserved fails the build; the check adds nothing
// and every block it took is given back.
TEST_F(AnalysisTablesTest, TableReserveFailure) {
    PutRootEntry(0, Entry("F       TXT", kFile, 20, 10));
    Chain({20});
    Mount();
    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    const uint32_t freeBefore = gApp->freeExtKb;
    for (uint16_t room : {uint16_t(0), uint16_t(1)}) {
        SCOPED_TRACE(testing::Message() << room << " kilobytes free");
        MessageRecorder messages;
        gApp->freeExtKb = room;
        uint32_t findings = 0;
        CheckRelationalData16(drive, &findings);
        EXPECT_EQ(findings, 0u);
        EXPECT_EQ(messages.Numbers(), std::vector<int>{28});
        EXPECT_EQ(gApp->freeExtKb, room) << "nothing kept";
        gApp->freeExtKb = freeBefore;
    }
}

}  // namespace
