// How the rebuild chains files and directories: the size decides the length,
// the primary link is followed, else the secondary, else the next cluster
// both copies call free and no entry names, else the lost chain right after
// the file's end or the one lost chain of the length it lacks;
// clusters already in a chain or named by an entry are not taken; bad marks
// are carried; unreadable entries are not walked; loops end; a second run
// starts from the first run's FAT; a failure changes nothing.
#include <gtest/gtest.h>

#include <functional>

#include "core/dir_entry_layout.h"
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
             Set(Clusters("\\FIVE.BIN")[1], n + 2, PrimaryFat);       // past the last cluster
             Set(Clusters("\\FIVE.BIN")[2], 0xFFFFu << 16 | 7, PrimaryFat);  // top bits set
         },
         [&] { EXPECT_EQ(WorkChain("\\FIVE.BIN"), Clusters("\\FIVE.BIN")); }},
        {"a cluster with both links unusable goes on at the next cluster both copies call free",
         [&] { SetBoth(Clusters("\\FRAG.BIN")[0], bad); },
         [&] {
             const uint32_t first = Clusters("\\FRAG.BIN")[0];
             EXPECT_EQ(Get(first, WorkFat), first + 1) << "the free cluster between the pieces";
         }},
        {"a chain cut in both copies goes on with the lost chain right after it",
         [&] { SetBoth(Clusters("\\OTHER.BIN")[0], Eoc()); },
         [&] { EXPECT_EQ(WorkChain("\\OTHER.BIN"), Clusters("\\OTHER.BIN")); }},
        {"a lost link in both copies never takes a cluster of the tree, only the lost rest of its own",
         [&] { SetBoth(Clusters("\\DIR\\INNER.BIN")[0], 0); },
         [&] {
             EXPECT_EQ(WorkChain("\\DIR\\INNER.BIN"), Clusters("\\DIR\\INNER.BIN"));
             EXPECT_EQ(WorkChain("\\DIR\\SUB\\LEAF.TXT"), Clusters("\\DIR\\SUB\\LEAF.TXT"));
         }},
        {"a chain that runs into another file's cluster goes on with its own lost rest instead",
         [&] { SetBoth(Clusters("\\LAST.BIN")[1], Clusters("\\FIVE.BIN")[3]); },
         [&] {
             EXPECT_EQ(WorkChain("\\LAST.BIN"), Clusters("\\LAST.BIN"));
             EXPECT_EQ(WorkChain("\\FIVE.BIN"), Clusters("\\FIVE.BIN"));
         }},
        {"a bad mark of either copy is carried over and never handed out",
         [&] {
             Set(n + 1, bad, SecondaryFat);  // the volume's last two clusters
             Set(n, bad, PrimaryFat);
         },
         [&] {
             EXPECT_EQ(Get(n + 1, WorkFat), bad);
             EXPECT_EQ(Get(n, WorkFat), bad);
         }},
    };
    for (const Row& row : rows) row.damage();
    EXPECT_EQ(Rebuild(), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.expect();
    }
    EXPECT_EQ(drive->FatStatus, StatusRepairPending);
    // The four files that ended early (FRAG.BIN ran into its second piece)
    // got their lost rest back, counted in one notice.
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{10, 94}));
    ASSERT_EQ(messages.calls.size(), 2u);
    EXPECT_EQ(messages.calls[1].args.at(1).i, 4);
}

// An entry that names a cluster inside another file's chain: where the
// file's own clusters are a lost chain that fits it alone, the file gets
// them and the chain it ran into is whole again; where no lost chain fits
// it (its own run on one cluster too far) the named cluster is that
// file's, and the other chain ends before it, whether the copies agree on
// that link or not.
TEST_P(RebuildChains, AFirstClusterInsideAnotherChain) {
    for (bool ownFits : {true, false}) {
        for (bool copiesAgree : {true, false}) {
            SCOPED_TRACE(std::string(ownFits ? "own clusters fit" : "own clusters do not fit") +
                         (copiesAgree ? ", copies agree" : ", copies disagree"));
            MakeChainDisk([&](BuiltDisk& disk) {
                const uint32_t shared = disk.volumes.at(0).Find("\\THREE.BIN")->clusters[1];
                EditEntry(disk, "\\LAST.BIN", kDeStart, shared, 2);
                if (disk.volumes.at(0).layout.fat32) EditEntry(disk, "\\LAST.BIN", kDeStartHi, shared >> 16, 2);
            });
            const uint32_t beyond = (Fat32() ? DataClusterCount32(drive.get()) : DataClusterCount16(drive.get())) + 1;
            if (!ownFits) {
                SetBoth(Clusters("\\LAST.BIN").back(), beyond);
                SetBoth(beyond, Eoc());
            }
            if (!copiesAgree) Set(Clusters("\\THREE.BIN")[1], Clusters("\\ONE.BIN")[0], SecondaryFat);
            EXPECT_EQ(Rebuild(), 0);
            if (ownFits) {
                EXPECT_EQ(WorkChain("\\THREE.BIN"), Clusters("\\THREE.BIN"));
                EXPECT_EQ(Chain(Clusters("\\LAST.BIN")[0], WorkFat), Clusters("\\LAST.BIN"));
                EXPECT_EQ(FirstClusterOf("\\LAST.BIN"), Clusters("\\LAST.BIN")[0]) << "the entry names its own again";
            } else {
                EXPECT_EQ(WorkChain("\\THREE.BIN"), std::vector<uint32_t>{Clusters("\\THREE.BIN")[0]});
                const std::vector<uint32_t> last = Chain(Clusters("\\THREE.BIN")[1], WorkFat);
                EXPECT_EQ(last.front(), Clusters("\\THREE.BIN")[1]);
                for (uint32_t c : Clusters("\\LAST.BIN")) EXPECT_EQ(std::count(last.begin(), last.end(), c), 0) << c;
                // Its own clusters are kept as they were, as a chain of their own.
                std::vector<uint32_t> own = Clusters("\\LAST.BIN");
                own.push_back(beyond);
                EXPECT_EQ(Chain(own.front(), WorkFat), own);
            }
            EXPECT_EQ(WorkChain("\\FIVE.BIN"), Clusters("\\FIVE.BIN"));
            TearDown();
            SetUp();
        }
    }
}

// Entries that break only the era's conventions are walked at every level;
// a directory entry with a control byte in its name is not, and nothing
// below it gets a chain.
TEST_P(RebuildChains, UnreadableDirectoryEntriesAreNotWalked) {
    struct Row {
        const char* path;
        uint8_t byte;  // put into the second name byte
        bool walked;
    };
    const Row rows[] = {{"\\DIR", 'x', true}, {"\\DIR\\SUB", 0x9A, true}, {"\\DIR", 0x01, false},
                        {"\\DIR\\SUB", '*', false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " byte " + std::to_string(row.byte));
        MakeChainDisk([&](BuiltDisk& disk) { EditEntry(disk, row.path, kDeName + 1, row.byte); });
        EXPECT_EQ(Rebuild(), 0);
        const std::string below = std::string(row.path) + (std::string(row.path) == "\\DIR" ? "\\INNER.BIN" : "\\LEAF.TXT");
        // A folder not walked in its place is kept, with what it holds, in
        // FOUND.000 (one folder kept, message 94).
        EXPECT_EQ(WorkChain(below), Clusters(below));
        EXPECT_EQ(WorkChain(row.path), Clusters(row.path));
        const bool kept = !messages.calls.empty() && messages.calls.back().number == 94;
        EXPECT_EQ(kept, !row.walked);
        if (kept) EXPECT_EQ(messages.calls.back().args.at(2).i, 1);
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
    EXPECT_EQ(Rebuild(), 0);
    EXPECT_EQ(WorkChain("\\MANYDIR"), many);
    EXPECT_EQ(Get(Clusters("\\DIR")[0], WorkFat), Eoc());
    EXPECT_EQ(WorkChain("\\DIR\\SUB\\LEAF.TXT"), Clusters("\\DIR\\SUB\\LEAF.TXT"));
}

// Each run clears the work FAT and reads the copies as the previous run
// left them.
TEST_P(RebuildChains, ASecondRunStartsFromTheFirstRunsFat) {
    MakeChainDisk();
    Set(Clusters("\\OTHER.BIN")[0], 0, PrimaryFat);  // a link lost in one copy
    EXPECT_EQ(Rebuild(), 0);
    const auto first = Region(WorkFat);
    EXPECT_EQ(WorkChain("\\OTHER.BIN"), Clusters("\\OTHER.BIN"));

    SetBoth(Clusters("\\FRAG.BIN")[0], 0xFFF7u | (Fat32() ? 0x0FFF0000u : 0u));
    EXPECT_EQ(Rebuild(), 0);
    EXPECT_EQ(Get(Clusters("\\FRAG.BIN")[0], WorkFat), Clusters("\\FRAG.BIN")[0] + 1);
    EXPECT_EQ(WorkChain("\\OTHER.BIN"), Clusters("\\OTHER.BIN")) << "the first run's chain is kept";
    EXPECT_EQ(Region(PrimaryFat), Region(WorkFat));
    EXPECT_NE(Region(WorkFat), first);
}

// An unreadable directory cluster stops the rebuild: a message names the
// sector, and the image's FAT copies and the status stay as they were.
TEST_P(RebuildChains, AnUnreadableDirectoryClusterChangesNothing) {
    MakeChainDisk();
    const auto before = Region(PrimaryFat);
    host::AddBadSector(0, ClusterLba(Clusters("\\DIR")[0]), host::Fault::Read);
    EXPECT_EQ(Rebuild(), -1);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{10, 50}));
    EXPECT_EQ(drive->FatStatus, StatusDamaged | 0x5u);
    EXPECT_EQ(Region(PrimaryFat), before);
    EXPECT_EQ(Region(SecondaryFat), before);
    EXPECT_EQ(drive->ExtraSectors, nullptr);
}

// A boot sector that gives no cluster size leaves nothing to rebuild from:
// a message says so and nothing changes.
TEST_P(RebuildChains, ALayoutWithoutClustersChangesNothing) {
    MakeChainDisk();
    const auto before = Region(PrimaryFat);
    drive->BootArea[kBsSectorsPerCluster] = 0;
    EXPECT_EQ(Rebuild(), -1);
    EXPECT_EQ(messages.Numbers(), std::vector<int>{51});
    EXPECT_EQ(drive->FatStatus, StatusDamaged | 0x5u);
    EXPECT_EQ(Region(PrimaryFat), before);
}

// Without memory for the root walker nothing is changed: no box, no FAT,
// no status.
TEST_P(RebuildChains, NoMemoryForTheRootWalkerChangesNothing) {
    MakeChainDisk();
    const auto before = Region(PrimaryFat);
    LeaveLowMemory(16);
    EXPECT_EQ(Rebuild(), -1);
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
        EXPECT_EQ(Rebuild(), 0);
        EXPECT_TRUE(Region(WorkFat) == healthyFat) << FirstDifference(Region(WorkFat), healthyFat);
        TearDown();
        SetUp();
    }
}

}  // namespace
}  // namespace rebuildtest
