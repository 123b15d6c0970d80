// FAT32 directory clusters that no chain reaches: the scan finds them, the
// rebuild appends them to the root's chain once every chain of the tree is
// built, releases the end marks before them, walks their subdirectories and
// chains their files; the directory sectors it changes wait for STEP 5.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "core/dir_entry_layout.h"
#include "core/examination_gaps.h"
#include "directory/lost_directories32.h"
#include "fat_rebuild_fixture.h"
#include "memory/list.h"
#include "tools/disk_image/crc32.h"

namespace rebuildtest {
namespace {

// BIG fills two clusters; its third holds the subdirectory KID and F30.
FileTree LostTree() {
    std::vector<TreeNode> big;
    for (unsigned i = 0; i < 30; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02u.DAT", i);
        big.push_back(DataFile(name, 100 + 37 * i, 10 + i));
    }
    big.push_back(Directory("KID", {TextFile("K.TXT", "inside the kid\r\n")}));
    big.push_back(DataFile("F30.DAT", 1500, 40));
    FileTree tree;
    tree.volumeLabel = "LOST";
    tree.root = {TextFile("README.TXT", "root file\r\n"), Directory("BIG", big), DataFile("AFTER.BIN", 3000, 2)};
    return tree;
}

class LostDirectories : public RebuildDisk {
protected:
    uint32_t RootCluster() const { return Get32(drive->BootArea, kBs32RootCluster); }
    uint32_t Spc() const { return Volume().layout.sectorsPerCluster; }
    std::vector<uint8_t> DiskCluster(uint32_t cluster) const { return DiskSectors(ClusterLba(cluster), Spc()); }
    // Whether an entry of the builder's tree lies outside its directory's
    // first cluster (it then moves with an attached cluster).
    bool InLaterCluster(const WrittenEntry& e) const {
        const WrittenEntry& parent = Entry(e.parent);
        const uint64_t first = ClusterLba(parent.clusters.front()) * kSectorSize;
        return e.entryByte >= first + Volume().layout.ClusterBytes() || e.entryByte < first;
    }
};

TEST_F(LostDirectories, LostClustersJoinTheRootWithTheirSubdirectoryAtStep5) {
    const FileTree tree = LostTree();
    MakeDisk(true, {"fat32-lost-directory-cluster"}, &tree);
    const std::vector<uint32_t> big = Entry("\\BIG").clusters;
    const std::vector<uint32_t> kid = Entry("\\BIG\\KID").clusters;
    ASSERT_EQ(big.size(), 3u);
    const auto rootBefore = DiskCluster(RootCluster());
    OpenTrace();

    EXPECT_EQ(Rebuild(), 0);

    // The root's chain runs on into the two lost clusters; BIG keeps one;
    // the subdirectory in the second one is walked and keeps its files.
    EXPECT_EQ(Chain(RootCluster(), WorkFat), (std::vector<uint32_t>{RootCluster(), big[1], big[2]}));
    EXPECT_EQ(Chain(big[0], WorkFat), std::vector<uint32_t>{big[0]});
    for (const WrittenEntry& e : Volume().entries)
        if (e.path != "\\" && e.path != "\\BIG") EXPECT_EQ(Chain(e.clusters.front(), WorkFat), e.clusters) << e.path;

    // Nothing is written at STEP 2: the changed directory sectors wait as
    // found and as repaired (the root's and the third cluster's end marks
    // released, KID's ".." pointed at the root).
    EXPECT_TRUE(TraceWrites().empty());
    EXPECT_EQ(DiskCluster(RootCluster()), rootBefore);
    std::set<uint64_t> pending;
    for (ListNode* n = drive->ExtraSectors; n; n = n->next) {
        const auto* e = Payload<ExtraSector>(n);
        pending.insert(e->Lba);
        EXPECT_EQ(DiskSectors(e->Lba, 1), std::vector<uint8_t>(e->AsFound, e->AsFound + kSectorSize));
    }
    EXPECT_EQ(pending, (std::set<uint64_t>{ClusterLba(RootCluster()), ClusterLba(big[2]), ClusterLba(kid[0])}));

    // A second run replaces what the first one left pending.
    EXPECT_EQ(Rebuild(), 0);
    EXPECT_EQ(ListCount(drive->ExtraSectors), 3u);

    // STEP 5 writes the three sectors and the FAT; then the volume is sound
    // and every file reads back: the moved ones from the root.
    OpenTrace();
    WriteBack();
    const std::vector<std::string> writes = TraceWrites();
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(std::set<std::string>(writes.begin(), writes.begin() + 3),
              (std::set<std::string>{WriteLine(ClusterLba(RootCluster()), 1), WriteLine(ClusterLba(big[2]), 1),
                                     WriteLine(ClusterLba(kid[0]), 1)}));
    oracle::TempDir temp;
    const std::string volume = oracle::ExtractVolume(temp, image.string(), Volume());
    const oracle::CommandResult fsck = oracle::Fsck(temp, volume);
    EXPECT_EQ(fsck.status, 0) << fsck.output;
    const std::string out = temp.File("tree");
    fs::create_directories(out);
    const oracle::CommandResult copy =
        oracle::Run(temp, "mcopy -s -n -i " + oracle::MtoolsDrive(image.string(), Volume()) + " '::/*' " + oracle::Quote(out));
    ASSERT_EQ(copy.status, 0) << copy.output;
    size_t moved = 0;
    for (const WrittenEntry& e : Volume().entries) {
        if (e.directory) continue;
        const std::string leaf = e.path.substr(e.path.rfind('\\') + 1);
        const bool inKid = e.path.rfind("\\BIG\\KID\\", 0) == 0;
        const bool later = !inKid && InLaterCluster(e);
        moved += later;
        const std::string host = out + (inKid ? "/KID/" : later || e.parent == "\\" ? "/" : "/BIG/") + leaf;
        const std::string bytes = oracle::ReadText(host);
        EXPECT_EQ(Crc32(std::vector<uint8_t>(bytes.begin(), bytes.end())), e.crc32) << host;
    }
    EXPECT_EQ(moved, 17u) << "F14 to F30";
}

// A healthy volume whose root holds no label (its first cluster then looks
// like a directory's further cluster) is not written at all.
TEST_F(LostDirectories, AHealthyVolumeIsNotWritten) {
    FileTree tree = LostTree();
    tree.volumeLabel.clear();
    MakeDisk(true, {}, &tree);
    OpenTrace();
    EXPECT_EQ(Rebuild(), 0);
    EXPECT_TRUE(TraceWrites().empty());
    EXPECT_EQ(drive->ExtraSectors, nullptr);
    EXPECT_TRUE(Region(WorkFat) == healthyFat) << FirstDifference(Region(WorkFat), healthyFat);
}

// A lost cluster is attached only when its first regular entry and the
// entries after it in the sector are clean plain entries; one that is not
// is kept in FOUND.000 with what it lists, never walked as a folder.
TEST_F(LostDirectories, ACandidateWithAnUncleanEntryIsNotAttached) {
    struct Row {
        const char* what;
        const char* path;  // an entry in the second cluster of BIG
        unsigned offset;
        uint32_t value;
        unsigned bytes;
    };
    const Row rows[] = {
        {"a later entry in lower case", "\\BIG\\F16.DAT", kDeName + 1, 'a', 1},
        {"a later entry with a name byte outside the plain set", "\\BIG\\F17.DAT", kDeName + 2, '#', 1},
        {"the deciding entry with a month of 13", "\\BIG\\F14.DAT", kDeDate, PackDirDate(1998, 13, 1), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const FileTree tree = LostTree();
        MakeDisk(true, {"fat32-lost-directory-cluster"}, &tree,
                 [&](BuiltDisk& disk) { EditEntry(disk, row.path, row.offset, row.value, row.bytes); });
        const std::vector<uint32_t> big = Entry("\\BIG").clusters;
        OpenTrace();
        EXPECT_EQ(Rebuild(), 0);
        const std::vector<uint32_t> root = Chain(RootCluster(), WorkFat);
        EXPECT_EQ(std::count(root.begin(), root.end(), big[1]), 0);
        // The cluster and the files it lists are not walked as a folder: each
        // is kept, as a chain of its own, in FOUND.000.
        EXPECT_EQ(Chain(Entry("\\BIG\\F15.DAT").clusters[0], WorkFat), Entry("\\BIG\\F15.DAT").clusters);
        // The third cluster is still attached; nothing is written yet.
        EXPECT_EQ(root.back(), big[2]);
        EXPECT_TRUE(TraceWrites().empty());
        EXPECT_EQ(ListCount(drive->ExtraSectors), 5u)
            << "the root, the third cluster, KID's \"..\", the two one-sector clusters of FOUND.000";
        TearDown();
        SetUp();
    }
}

// The scan reads unreached clusters side by side in one call: a sector that
// does not read leaves out only its own cluster, and is noted as unreadable
// as a read of that cluster alone would note it.
TEST_F(LostDirectories, AnUnreadableClusterLeavesOutOnlyItself) {
    const FileTree tree = LostTree();
    struct Row {
        const char* what;
        int bad;  // which cluster's first sector does not read: 1 or 2 of BIG, or -1 the free one after
        std::vector<int> found;  // BIG's clusters listed
    };
    const Row rows[] = {
        {"BIG's second cluster", 1, {2}},
        {"BIG's third cluster", 2, {1}},
        {"a free cluster after them", -1, {1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MakeDisk(true, {"fat32-lost-directory-cluster"}, &tree);
        const std::vector<uint32_t> big = Entry("\\BIG").clusters;
        std::set<uint32_t> chained;
        for (const WrittenEntry& e : Volume().entries) chained.insert(e.clusters.begin(), e.clusters.end());
        chained.erase(big[1]);
        chained.erase(big[2]);
        const auto unreached = [&](uint32_t c) { return chained.count(c) == 0; };
        uint32_t free = big[2] + 1;
        while (!unreached(free)) ++free;
        const uint32_t bad = row.bad < 0 ? free : big[size_t(row.bad)];
        host::AddBadSector(0, ClusterLba(bad), host::Fault::Read);
        const uint32_t last = free + 200;

        uint16_t handle = 0;
        uint32_t count = 0;
        ExaminationWatch watch;
        ASSERT_EQ(FindDirectoryClusters32(gApp, drive.get(), nullptr, last, last, unreached, &handle, &count), 0);
        std::vector<uint32_t> listed(count);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t number[4];
            ASSERT_EQ(MoveExt(gApp, number, handle, 4, 4 * i, FromExt), 0);
            listed[i] = Get32(number, 0);
        }
        ReleaseExtBlock(gApp, &handle);
        std::vector<uint32_t> expected;
        for (int k : row.found) expected.push_back(big[size_t(k)]);
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(watch.Gaps(), kGapUnreadable);
        TearDown();
        SetUp();
    }
}

// The search ends at the last cluster either FAT copy holds in use: a
// sector that reads as a directory's further cluster in the free space past
// it (left by a folder deleted long ago) is not attached. Only when neither
// copy holds any cluster in use is the whole volume searched.
TEST_F(LostDirectories, FreeSpacePastTheLastClusterInUseIsNotSearched) {
    const FileTree tree = LostTree();
    struct Row {
        const char* what;
        std::vector<std::string> damage;
        bool attached;  // the stray copy joins the root
    };
    const Row rows[] = {
        {"copy 2 holds the tree", {"fat32-lost-directory-cluster"}, false},
        {"both copies zeroed", {"fat1-zeroed", "fat2-zeroed"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        uint32_t stray = 0;
        MakeDisk(true, row.damage, &tree, [&](BuiltDisk& disk) {
            const BuiltVolume& v = disk.volumes.at(0);
            const uint32_t from = v.Find("\\BIG")->clusters[1];
            stray = v.layout.clusterCount;  // the one before the last: free in both copies
            for (uint32_t i = 0; i < kSectorSize; ++i)
                disk.image.WriteByte(ClusterLba(stray) * kSectorSize + i,
                                     disk.image.ReadByte(ClusterLba(from) * kSectorSize + i));
        });
        OpenTrace();
        EXPECT_EQ(Rebuild(), 0);
        const std::vector<uint32_t> root = Chain(RootCluster(), WorkFat);
        EXPECT_EQ(std::count(root.begin(), root.end(), stray), row.attached ? 1 : 0);
        TearDown();
        SetUp();
    }
}

TEST(PlainName, LettersDigitsAndFiveMarks) {
    struct Row {
        const char name[12];
        bool plain;
    };
    const Row rows[] = {
        {"README  TXT", true}, {"A~1_-!  B9Z", true}, {"           ", true},
        {"readme  TXT", false}, {"READ.ME TXT", false}, {"R#ADME  TXT", false}, {"\xE5" "EADME  TXT", false},
    };
    for (const Row& row : rows) {
        uint8_t entry[kDirEntrySize] = {};
        std::memcpy(entry, row.name, 11);
        EXPECT_EQ(IsPlainName(entry), row.plain) << row.name;
    }
}

}  // namespace
}  // namespace rebuildtest
