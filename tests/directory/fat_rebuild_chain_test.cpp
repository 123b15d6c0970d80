// How the rebuild chains files and directories: the size decides the length,
// the primary link is followed, else the secondary, else the next free
// cluster of the work FAT; clusters already in a chain are not taken twice;
// directory entries with findings are not walked; loops end; a second run
// starts from the first run's FAT; failures leave a partial FAT or nothing.
#include <gtest/gtest.h>

#include <functional>

#include "directory/dir_entry_layout.h"
#include "fat_rebuild_fixture.h"

namespace rebuildtest {
namespace {

FileTree ChainTree(uint32_t cb) {
    TreeNode frag = DataFile("FRAG.BIN", 3 * cb + 1, 4);
    frag.fragmented = true;
    std::vector<TreeNode> many;
    for (uint32_t i = 0; i < 2 * (cb / kDirEntrySize) + 1; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "M%03u.TXT", unsigned(i));
        many.push_back(TextFile(name, i % 8 == 0 ? "listed\r\n" : ""));
    }
    FileTree tree;
    tree.volumeLabel = "CHAINS";
    tree.root = {DataFile("ONE.BIN", 1, 1),
                 DataFile("THREE.BIN", 3 * cb, 2),
                 DataFile("FIVE.BIN", 5 * cb + 1, 3),
                 DataFile("OTHER.BIN", 2 * cb + 1, 5),
                 DataFile("LAST.BIN", 2 * cb + 1, 8),
                 Directory("DIR", {DataFile("INNER.BIN", 2 * cb + 1, 6),
                                   Directory("SUB", {TextFile("LEAF.TXT", "leaf\r\n")})}),
                 Directory("MANYDIR", many),
                 frag};  // last, so that no later file fills the gaps between its pieces
    return tree;
}

class RebuildChains : public RebuildDisk, public testing::WithParamInterface<bool> {
protected:
    void MakeChainDisk(const std::function<void(BuiltDisk&)>& edit = {}) {
        const FileTree tree = ChainTree(ClusterBytesFor(GetParam()));
        MakeDisk(GetParam(), {}, &tree, edit);
    }
    const std::vector<uint32_t>& Clusters(const std::string& path) const { return Entry(path).clusters; }
    std::vector<uint32_t> WorkChain(const std::string& path) const { return Chain(Clusters(path).front(), WorkFat); }
    bool AllFree(const std::vector<uint32_t>& clusters) const {
        for (uint32_t c : clusters)
            if (Get(c, WorkFat) != 0) return false;
        return true;
    }
};

// One disk, each file with its own evidence in the two FAT copies.
TEST_P(RebuildChains, EachFileIsChainedFromItsEvidence) {
    MakeChainDisk();
    const uint32_t n = Fat32() ? DataClusterCount32(drive.get()) : DataClusterCount16(drive.get());
    const uint32_t bad = Fat32() ? 0x0FFFFFF7u : 0xFFF7u;
    struct Row {
        const char* what;
        std::function<void()> damage;
        std::function<void()> expect;
    };
    const std::vector<Row> rows = {
        {"a 1-byte file gets one cluster marked end of chain", [] {},
         [&] {
             EXPECT_EQ(Get(Clusters("\\ONE.BIN")[0], WorkFat), Eoc());
         }},
        {"a file of exactly 3 clusters gets 3, the third marked end", [] {},
         [&] {
             EXPECT_EQ(WorkChain("\\THREE.BIN"), Clusters("\\THREE.BIN"));
             EXPECT_EQ(Get(Clusters("\\THREE.BIN")[2], WorkFat), Eoc());
         }},
        {"damaged primary links are read from the secondary copy",
         [&] {
             Set(Clusters("\\FIVE.BIN")[0], 0, PrimaryFat);
             Set(Clusters("\\FIVE.BIN")[1], n, PrimaryFat);           // past the last usable link
             Set(Clusters("\\FIVE.BIN")[2], 0xFFFFu << 16 | 7, PrimaryFat);  // top bits set
         },
         [&] { EXPECT_EQ(WorkChain("\\FIVE.BIN"), Clusters("\\FIVE.BIN")); }},
        {"a cluster with both links unusable goes on at the next free cluster",
         [&] { SetBoth(Clusters("\\FRAG.BIN")[0], bad); },
         [&] {
             const uint32_t first = Clusters("\\FRAG.BIN")[0];
             EXPECT_EQ(Get(first, WorkFat), first + 1) << "the free cluster between the pieces";
         }},
        {"a chain cut short by both copies is continued into the free clusters after it",
         [&] { SetBoth(Clusters("\\OTHER.BIN")[0], Eoc()); },
         [&] { EXPECT_EQ(WorkChain("\\OTHER.BIN"), Clusters("\\OTHER.BIN")); }},
        {"a chain that runs into another file's cluster takes the free cluster instead",
         [&] { SetBoth(Clusters("\\LAST.BIN")[1], Clusters("\\FIVE.BIN")[3]); },
         [&] {
             EXPECT_EQ(WorkChain("\\LAST.BIN"), Clusters("\\LAST.BIN"));
             EXPECT_EQ(WorkChain("\\FIVE.BIN"), Clusters("\\FIVE.BIN"));
         }},
    };
    for (const Row& row : rows) row.damage();
    Rebuild();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.expect();
    }
    EXPECT_EQ(drive->FatStatus, StatusRepairPending);
}

// A later file whose first cluster another chain already holds is not
// relinked, whether the copies agree on that cluster or not.
TEST_P(RebuildChains, AFileStartingInAClaimedClusterLeavesThatChainAlone) {
    for (bool copiesAgree : {true, false}) {
        SCOPED_TRACE(copiesAgree ? "copies agree" : "copies disagree");
        MakeChainDisk([&](BuiltDisk& disk) {
            const uint32_t shared = disk.volumes.at(0).Find("\\THREE.BIN")->clusters[1];
            EditEntry(disk, "\\LAST.BIN", kDeStart, shared, 2);
            if (disk.volumes.at(0).layout.fat32) EditEntry(disk, "\\LAST.BIN", kDeStartHi, shared >> 16, 2);
        });
        if (!copiesAgree) Set(Clusters("\\THREE.BIN")[1], Clusters("\\ONE.BIN")[0], SecondaryFat);
        Rebuild();
        EXPECT_EQ(WorkChain("\\THREE.BIN"), Clusters("\\THREE.BIN"));
        EXPECT_TRUE(AllFree(Clusters("\\LAST.BIN")));
        TearDown();
        SetUp();
    }
}

// A directory entry with a finding is not walked, so nothing below it gets
// a chain; the entries of the fixed FAT16 root are not checked.
TEST_P(RebuildChains, DirectoriesWithFindingsAreNotWalked) {
    struct Row {
        const char* path;
        bool walked;  // on this family
    };
    const std::vector<Row> rows = GetParam() ? std::vector<Row>{{"\\DIR", false}, {"\\DIR\\SUB", false}}
                                             : std::vector<Row>{{"\\DIR", true}, {"\\DIR\\SUB", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        MakeChainDisk([&](BuiltDisk& disk) { EditEntry(disk, row.path, kDeName + 1, 'x'); });  // lower case
        Rebuild();
        const std::string below = std::string(row.path) + (std::string(row.path) == "\\DIR" ? "\\INNER.BIN" : "\\LEAF.TXT");
        EXPECT_EQ(AllFree(Clusters(below)), !row.walked);
        EXPECT_EQ(AllFree(Clusters(row.path)), !row.walked);
        EXPECT_EQ(WorkChain("\\FIVE.BIN"), Clusters("\\FIVE.BIN"));
        TearDown();
        SetUp();
    }
}

// Directory chains that loop in both copies, or that link to themselves,
// end the walk of that directory at the repeated cluster.
TEST_P(RebuildChains, LoopingDirectoryChainsEnd) {
    MakeChainDisk();
    const std::vector<uint32_t> many = Clusters("\\MANYDIR");
    ASSERT_GE(many.size(), 3u);
    SetBoth(many.back(), many.front());
    SetBoth(Clusters("\\DIR")[0], Clusters("\\DIR")[0]);
    Rebuild();
    EXPECT_EQ(WorkChain("\\MANYDIR"), many);
    EXPECT_EQ(Get(Clusters("\\DIR")[0], WorkFat), Eoc());
    EXPECT_EQ(WorkChain("\\DIR\\SUB\\LEAF.TXT"), Clusters("\\DIR\\SUB\\LEAF.TXT"));
}

// Each run clears the work FAT and reads the copies as the previous run
// left them.
TEST_P(RebuildChains, ASecondRunStartsFromTheFirstRunsFat) {
    MakeChainDisk();
    SetBoth(Clusters("\\OTHER.BIN")[0], 0);  // cut in both copies
    Rebuild();
    const auto first = Region(WorkFat);
    EXPECT_EQ(WorkChain("\\OTHER.BIN"), Clusters("\\OTHER.BIN"));

    SetBoth(Clusters("\\FRAG.BIN")[0], 0xFFF7u | (Fat32() ? 0x0FFF0000u : 0u));
    Rebuild();
    EXPECT_EQ(Get(Clusters("\\FRAG.BIN")[0], WorkFat), Clusters("\\FRAG.BIN")[0] + 1);
    EXPECT_EQ(WorkChain("\\OTHER.BIN"), Clusters("\\OTHER.BIN")) << "the first run's chain is kept";
    EXPECT_EQ(Region(PrimaryFat), Region(WorkFat));
    EXPECT_NE(Region(WorkFat), first);
}

// An unreadable directory cluster ends that directory's chain; the rest of
// the tree is rebuilt and committed all the same.
TEST_P(RebuildChains, AnUnreadableDirectoryClusterEndsOnlyThatDirectory) {
    MakeChainDisk();
    host::AddBadSector(0, ClusterLba(Clusters("\\DIR")[0]), host::Fault::Read);
    Rebuild();
    EXPECT_EQ(Get(Clusters("\\DIR")[0], WorkFat), Eoc());
    EXPECT_TRUE(AllFree(Clusters("\\DIR\\INNER.BIN")));
    EXPECT_EQ(WorkChain("\\FIVE.BIN"), Clusters("\\FIVE.BIN"));
    EXPECT_EQ(Region(SecondaryFat), Region(WorkFat));
    EXPECT_EQ(drive->FatStatus, StatusRepairPending);
}

// Without memory for the root walker nothing is changed: no box, no FAT,
// no status.
TEST_P(RebuildChains, NoMemoryForTheRootWalkerChangesNothing) {
    MakeChainDisk();
    const auto before = Region(PrimaryFat);
    LeaveLowMemory(16);
    Rebuild();
    host::SetLowMemoryBudget(budgetBefore);
    EXPECT_EQ(messages.Numbers(), std::vector<int>{23});
    EXPECT_EQ(drive->FatStatus, StatusDamaged | 0x5u);
    EXPECT_EQ(Region(PrimaryFat), before);
    EXPECT_TRUE(AllFree(Clusters("\\FIVE.BIN")));
}

INSTANTIATE_TEST_SUITE_P(Families, RebuildChains, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "fat32" : "fat16"; });

// A directory entry naming one of its ancestors does not make the walk
// endless, and costs no file its chain.
TEST_F(RebuildDisk, ADirectoryNamingItsAncestorIsNotWalkedAgain) {
    for (bool fat32 : {false, true}) {
        SCOPED_TRACE(fat32 ? "fat32" : "fat16");
        MakeDisk(fat32, {"directory-points-to-ancestor"});
        Rebuild();
        EXPECT_TRUE(Region(WorkFat) == healthyFat) << FirstDifference(Region(WorkFat), healthyFat);
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace rebuildtest
