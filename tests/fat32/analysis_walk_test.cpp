// The FAT32 walk into the relational tables: both tables read back against
// the tree the builder wrote, the entry rules of the FAT32 scans, the walk
// bounds and the failure paths with what they leave behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis_disk.h"
#include "core/dir_entry_layout.h"
#include "fat/fat32_layout.h"
#include "fat/relational_tables.h"
#include "fat32/fat_image32.h"
#include "fat32/relational_tables32.h"
#include "memory/ext_arena.h"

namespace ana32test {
namespace {

using Record = std::vector<uint8_t>;

class Walk32 : public AnalysisDisk {
protected:
    void TearDown() override {
        ReleaseRelationalTables(gApp, &tables);
        AnalysisDisk::TearDown();
    }

    // Attaches, loads the image and builds the tables.
    int Build() {
        Attach();
        if (LoadFatImage32(gApp, drive.get()) != 0) return -2;
        return BuildRelationalTables32(gApp, drive.get(), &tables);
    }

    Record Read(uint16_t handle, uint32_t index) {
        Record r(kEntryRecordSize);
        EXPECT_EQ(LoadRecord64(gApp, r.data(), handle, index * kEntryRecordSize), 0);
        return r;
    }
    static std::string Name(const Record& r) { return std::string(r.begin(), r.begin() + 11); }

    RelationalTables tables{};
};

// Directory records in pre-order with their levels, file counts and first
// file offsets; file records grouped by directory, in directory order.
TEST_F(Walk32, TablesHoldTheTreeAsWritten) {
    Make();
    ASSERT_EQ(Build(), 0);
    std::vector<const diskimage::WrittenEntry*> dirs, files;
    for (const auto& e : Volume().entries)
        if (e.directory && !e.deleted) dirs.push_back(&e);
    for (const auto* d : dirs)
        for (const auto& e : Volume().entries)
            if (!e.directory && !e.deleted && e.parent == d->path) files.push_back(&e);
    ASSERT_EQ(dirs.front()->path, "\\");
    ASSERT_EQ(tables.dirCount, dirs.size());
    ASSERT_EQ(tables.fileCount, files.size());
    EXPECT_EQ(tables.dirWritePos, dirs.size() * kEntryRecordSize);
    EXPECT_EQ(tables.fileWritePos, files.size() * kEntryRecordSize);

    uint32_t fileIndex = 0;
    for (uint32_t k = 0; k < dirs.size(); ++k) {
        SCOPED_TRACE(dirs[k]->path);
        const Record r = Read(tables.dirTable, k);
        uint32_t own = 0;
        for (const auto* f : files) own += f->parent == dirs[k]->path;
        EXPECT_EQ(Get32(r.data(), EntryRecordFirstFile), fileIndex * kEntryRecordSize);
        EXPECT_EQ(Get16(r.data(), EntryRecordFileCount), own);
        EXPECT_EQ(Get16(r.data(), EntryRecordLevel), dirs[k]->depth);
        EXPECT_EQ(GetFirstCluster32(r.data()), dirs[k]->clusters.front());
        EXPECT_TRUE(r[EntryRecordAttribute] & kAttrDirectory);
        if (k == 0) {
            EXPECT_EQ(Name(r), std::string(kRootRecordName32));
        }
        fileIndex += own;
    }
    for (uint32_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(files[k]->path);
        const Record r = Read(tables.fileTable, k);
        Record onDisk(kDirEntrySize);
        for (unsigned i = 0; i < kDirEntrySize; ++i) onDisk[i] = built->image.ReadByte(files[k]->entryByte + i);
        EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.end(), r.begin())) << "entry copied as found";
        EXPECT_EQ(Get32(r.data(), EntryRecordFileSize), files[k]->size);
        EXPECT_EQ(Get16(r.data(), EntryRecordLevel), 0);
    }
    EXPECT_EQ(tables.walkBoundReached, 0);
}

TEST_F(Walk32, RootWithOnlyALabelHoldsTheRootRecordAlone) {
    Make(TreeKind::Empty);
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(tables.dirCount, 1u);
    EXPECT_EQ(tables.fileCount, 0u);
    EXPECT_EQ(tables.dirWritePos, kEntryRecordSize);
    EXPECT_EQ(tables.fileWritePos, 0u);
    EXPECT_EQ(Get16(Read(tables.dirTable, 0).data(), EntryRecordFileCount), 0);
}

// FAT32 scans apply no entry check: a lower-case name is counted, stored
// and walked below.
TEST_F(Walk32, NamesTheEntryCheckRejectsAreStillTaken) {
    Make();
    const uint32_t before = [&] {
        uint32_t n = 0;
        for (const auto& e : Volume().entries) n += !e.directory && !e.deleted;
        return n;
    }();
    SetEntryByte(Entry("\\DOCS\\NESTED").entryByte, 1, 'e');
    SetEntryByte(Entry("\\DOCS\\NOTES.TXT").entryByte, 1, 'o');
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(tables.fileCount, before);
    EXPECT_EQ(tables.fileWritePos, before * kEntryRecordSize);
}

// An end mark in the first cluster of a directory of three: the counting
// pass goes on in the next cluster, the storing pass ends the directory.
TEST_F(Walk32, EndMarkEndsTheClusterWhenCountingAndTheDirectoryWhenStoring) {
    Make();
    const auto& many = Entry("\\MANY");
    ASSERT_GE(many.clusters.size(), 3u);
    const uint32_t perCluster = Volume().layout.ClusterBytes() / kDirEntrySize;  // 16
    // Slot 10 of the first cluster: the dots and F0000-F0007 stay before it.
    SetEntryByte(ClusterByte(many.clusters[0]) + 10 * kDirEntrySize, 0, 0);
    uint32_t total = 0, inMany = 0;
    for (const auto& e : Volume().entries) {
        total += !e.directory && !e.deleted;
        inMany += !e.directory && !e.deleted && e.parent == "\\MANY";
    }
    const uint32_t cutInCount = perCluster - 10;  // the rest of the first cluster
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(tables.fileCount, total - cutInCount);
    EXPECT_EQ(tables.fileWritePos, (total - inMany + 8) * kEntryRecordSize);
}

TEST_F(Walk32, RootClusterZeroReadsTheSectorsBeforeTheDataArea) {
    Make();
    Attach();
    Put32(drive->BootArea, kBs32RootCluster, 0);
    ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
    MessageRecorder messages;
    ASSERT_EQ(BuildRelationalTables32(gApp, drive.get(), &tables), 0);
    // Those sectors are the free tail of the second FAT: nothing is found,
    // and entry 0 of the FAT ends the walk.
    EXPECT_EQ(tables.dirCount, 1u);
    EXPECT_EQ(tables.fileCount, 0u);
    EXPECT_EQ(GetFirstCluster32(Read(tables.dirTable, 0).data()), 0u);
    EXPECT_TRUE(messages.calls.empty());
}

// A directory entry leading back to its level-1 ancestor is recorded as a
// directory without files and not entered.
TEST_F(Walk32, DirectoryLeadingToAnAncestorIsNotEntered) {
    Make();
    uint32_t dirs = 0, files = 0;
    for (const auto& e : Volume().entries) {
        dirs += e.directory && !e.deleted;
        files += !e.directory && !e.deleted;
    }
    Damage("directory-points-to-ancestor");
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(tables.walkBoundReached, 1);
    EXPECT_EQ(tables.dirCount, dirs + 1);
    EXPECT_EQ(tables.fileCount, files);
    EXPECT_EQ(tables.dirWritePos, (dirs + 1) * kEntryRecordSize);
    EXPECT_EQ(tables.fileWritePos, files * kEntryRecordSize);
    bool found = false;
    for (uint32_t k = 0; k < tables.dirCount; ++k) {
        const Record r = Read(tables.dirTable, k);
        if (Name(r) != "UPLINK     ") continue;
        found = true;
        EXPECT_EQ(Get16(r.data(), EntryRecordFileCount), 0);
    }
    EXPECT_TRUE(found);
}

// A directory chain that comes back to its first cluster: the walk leaves
// it once the circle is seen, having read a few clusters twice at most.
TEST_F(Walk32, DirectoryChainInACircleIsLeft) {
    Make();
    const auto& many = Entry("\\MANY");
    uint32_t files = 0;
    for (const auto& e : Volume().entries) files += !e.directory && !e.deleted;
    SetFat(many.clusters.back(), many.clusters.front());
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(tables.walkBoundReached, 1);
    EXPECT_GT(tables.fileCount, files);
    EXPECT_LE(tables.fileCount, files + 2 * 35);
    EXPECT_LE(tables.fileWritePos, tables.fileCount * kEntryRecordSize);
}

TEST_F(Walk32, UnreadableRootLeavesTheRootRecordWithAFailedFileCount) {
    Make();
    Damage("unreadable-sector", "root");
    ASSERT_EQ(Build(), 0);
    EXPECT_EQ(tables.dirCount, 1u);
    EXPECT_EQ(tables.fileCount, 0u);
    EXPECT_EQ(tables.dirWritePos, kEntryRecordSize);
    EXPECT_EQ(Get16(Read(tables.dirTable, 0).data(), EntryRecordFileCount), 0xFFFF);
}

// A table that cannot be reserved fails the build and leaves no table
// behind: first the FileTable, then the DirectoryTable after it.
TEST_F(Walk32, TableReserveFailureLeavesNothingReserved) {
    Make();
    Attach();
    ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
    ASSERT_EQ(BuildRelationalTables32(gApp, drive.get(), &tables), 0);
    const uint32_t fileKb = RelationalTableKb(tables.fileCount);
    ReleaseRelationalTables(gApp, &tables);
    for (uint32_t freeKb : {uint32_t(0), fileKb}) {
        SCOPED_TRACE(freeKb);
        tables = RelationalTables{};
        const uint32_t freeBefore = gApp->freeExtKb;
        gApp->freeExtKb = freeKb;
        MessageRecorder messages;
        EXPECT_EQ(BuildRelationalTables32(gApp, drive.get(), &tables), -1);
        EXPECT_EQ(messages.calls.size(), 1u);  // the arena's report
        EXPECT_EQ(tables.fileTable, 0);
        EXPECT_EQ(tables.dirTable, 0);
        EXPECT_EQ(BlocksHeld(), 2);  // the FAT image and its mirror map alone
        EXPECT_EQ(gApp->freeExtKb, freeKb);
        gApp->freeExtKb = freeBefore;
    }
}

}  // namespace
}  // namespace ana32test
