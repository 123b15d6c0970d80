// The sample listing: lines formatted column by column from the entry as
// stored, and the root directories of builder-made FAT16 and FAT32 drives
// listed with the right entries passed over, the eight-line limit, the
// FAT32 root followed across clusters, and bad chains or reads ending it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "core/dir_entry_layout.h"
#include "directory/step2_dialog.h"
#include "fat/fat32_layout.h"
#include "step2_fixture.h"

namespace step2test {
namespace {

using Entry = std::array<uint8_t, kDirEntrySize>;

Entry MakeEntry(const char (&name11)[12], uint32_t size, uint16_t date, uint16_t time, uint8_t attr = kAttrArchive) {
    Entry e{};
    std::memcpy(e.data() + kDeName, name11, 11);
    e[kDeAttr] = attr;
    Put16(e.data(), kDeDate, date);
    Put16(e.data(), kDeTime, time);
    Put32(e.data(), kDeSize, size);
    return e;
}

std::string Format(const Entry& e) {
    char line[kListingLineSize];
    std::memset(line, 'x', sizeof line);
    FormatListingLine(e.data(), line);
    return line;
}

TEST(ListingLine, ColumnsOfNameSizeDateAndTime) {
    const struct {
        const char* name;
        Entry entry;
        const char* line;
    } cases[] = {
        {"the 1998 file", MakeEntry("README  TXT", 1234, PackDirDate(1998, 3, 5), PackDirTime(14, 7, 32)),
         "README    TXT       1234   03-05-98 14:07:32"},
        {"three years after 2000", MakeEntry("README  TXT", 1234, PackDirDate(2003, 3, 5), PackDirTime(14, 7, 32)),
         "README    TXT       1234   03-05-03 14:07:32"},
        {"blank extension, empty file, zero stamp", MakeEntry("COMMAND    ", 0, 0, 0),
         "COMMAND                0   00-00-80 00:00:00"},
        {"nine-digit size", MakeEntry("BIG     DAT", 999999999, PackDirDate(1980, 1, 1), 0),
         "BIG       DAT  999999999   01-01-80 00:00:00"},
        {"2 GiB exactly, unsigned", MakeEntry("DVD     ISO", 0x80000000u, PackDirDate(2006, 7, 1), 0),
         "DVD       ISO 2147483648   07-01-06 00:00:00"},
        {"the largest size fills its ten columns", MakeEntry("HUGE    BIN", 0xFFFFFFFFu, PackDirDate(1999, 12, 31),
                                                             PackDirTime(23, 59, 58)),
         "HUGE      BIN 4294967295   12-31-99 23:59:58"},
        {"the year 2000", MakeEntry("A          ", 1, PackDirDate(2000, 1, 1), 0),
         "A                      1   01-01-00 00:00:00"},
        {"last year of the century", MakeEntry("A          ", 1, PackDirDate(2099, 6, 9), 0),
         "A                      1   06-09-99 00:00:00"},
        {"2100 is 00", MakeEntry("A          ", 1, 120 << 9 | (1 << 5) | 1, 0),
         "A                      1   01-01-00 00:00:00"},
        {"largest year field, 2107", MakeEntry("A          ", 1, 0xFE00 | (1 << 5) | 1, 0),
         "A                      1   01-01-07 00:00:00"},
        {"fields past their ranges print as stored", MakeEntry("ODD     X  ", 7, 0x01FF, 0xFFFF),
         "ODD       X            7   15-31-80 31:63:62"},
        {"a zero byte ends the name early", MakeEntry("AB\0DEFGHI\0K", 5, 0, 0),
         "AB        I            5   00-00-80 00:00:00"},
        {"0x05 kept as stored", MakeEntry("\x05" "BCDEFGHIJK", 5, 0, 0),
         "\x05" "BCDEFGH  IJK          5   00-00-80 00:00:00"},
        // Code-page 437 bytes (\x90 is É, \x8E is Ä) are one column each.
        {"code-page names keep the columns", MakeEntry("\x90T\x90     TXT", 10, PackDirDate(2024, 6, 21), 0),
         "\x90T\x90       TXT         10   06-21-24 00:00:00"},
        {"code-page names keep the columns (2)", MakeEntry("\x8ERGER   DOC", 10, PackDirDate(2024, 6, 21), 0),
         "\x8ERGER     DOC         10   06-21-24 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Format(c.entry), c.line);
        // As wide as the heading above it: the columns never shift.
        EXPECT_EQ(std::strlen(c.line), 44u);
    }
}

// A root tree: the label, subdirectories, a deleted file and a long-named
// file among `files` plain files.
FileTree Root(int files, const std::string& label = "LISTING") {
    FileTree tree;
    tree.volumeLabel = label;
    tree.root.push_back(Directory("DOS", {TextFile("EDIT.COM", "edit")}));
    TreeNode gone = TextFile("GONE.TXT", "");
    gone.deleted = true;
    tree.root.push_back(gone);
    for (int i = 0; i < files; ++i) {
        TreeNode f = DataFile("FILE" + std::to_string(i) + ".DAT", 100u * uint32_t(i + 1), uint32_t(i));
        if (i == 1) f.longName = "A rather long name.dat";
        tree.root.push_back(f);
        if (i == 0) tree.root.push_back(Directory("WINDOWS", {}));
    }
    return tree;
}

// The name and size columns of a file line.
std::string NameAndSize(int i) {
    char line[64];
    std::snprintf(line, sizeof line, "%-8s  %-3s %10d", ("FILE" + std::to_string(i)).c_str(), "DAT", 100 * (i + 1));
    return line;
}

struct FamilyCase {
    const char* name;
    bool fat32;
};
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class RootListing : public Step2Disk, public testing::WithParamInterface<FamilyCase> {};

// Files only, in directory order; the label only on FAT32; unused lines
// (and every line past the eighth) stay empty.
TEST_P(RootListing, ListsTheFirstFilesAndPassesOverTheRest) {
    const bool fat32 = GetParam().fat32;
    for (int files : {0, 3, 8, 11}) {
        SCOPED_TRACE(files);
        if (drive) ReleaseFatImage(gApp, drive.get());
        host::DetachAllDisks();
        ASSERT_NO_FATAL_FAILURE(MakeDisk(fat32, Root(files)));
        const Listing l = List();
        EXPECT_EQ(l.result, 0);
        std::vector<std::string> want;
        if (fat32) want.push_back("LISTING");
        for (int i = 0; i < files; ++i) want.push_back(NameAndSize(i));
        if (want.size() > size_t(kListingShown)) want.resize(kListingShown);
        for (size_t k = 0; k < l.lines.size(); ++k) {
            SCOPED_TRACE(k);
            if (k >= want.size()) {
                EXPECT_EQ(l.lines[k], "");
            } else if (fat32 && k == 0) {
                EXPECT_EQ(l.lines[k].substr(0, 24), "LISTING                0");  // the label, name and extension as stored
            } else {
                EXPECT_EQ(l.lines[k].substr(0, want[k].size()), want[k]);
                EXPECT_EQ(l.lines[k].size(), 44u) << l.lines[k];  // then date and time, 4 + 8 + 1 + 8
            }
        }
    }
}

// A failed read of the root leaves every line empty.
TEST_P(RootListing, UnreadableRootGivesBlankLines) {
    ASSERT_NO_FATAL_FAILURE(MakeDisk(GetParam().fat32, Root(3)));
    const BuiltVolume& v = Volume();
    const uint64_t rootLba = v.place.startLba + (v.layout.fat32 ? v.layout.dataStart : v.layout.rootStart);
    host::AddBadSector(0, rootLba, host::Fault::Read);
    const Listing l = List();
    EXPECT_EQ(l.result, -1);
    for (const std::string& line : l.lines) EXPECT_EQ(line, "");
}

INSTANTIATE_TEST_SUITE_P(Families, RootListing,
                         testing::Values(FamilyCase{"fat16", false}, FamilyCase{"fat32", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// FAT32 with one sector per cluster: a root of more than 16 slots spans
// clusters, and the listing follows the chain in the primary FAT.
class Fat32RootChain : public Step2Disk {
protected:
    // Twenty subdirectories, then three files: the files lie past the root's
    // first cluster.
    void MakeLongRoot() {
        FileTree tree;
        for (int i = 0; i < 20; ++i) tree.root.push_back(Directory("D" + std::to_string(i), {}));
        for (int i = 0; i < 3; ++i) tree.root.push_back(DataFile("FILE" + std::to_string(i) + ".DAT", 100u * (i + 1), 1));
        ASSERT_NO_FATAL_FAILURE(MakeDisk(true, tree));
        ASSERT_EQ(Volume().layout.sectorsPerCluster, 1);
        rootChain = Volume().Find("\\")->clusters;
        ASSERT_GE(rootChain.size(), 2u);
    }
    std::vector<uint32_t> rootChain;
};

TEST_F(Fat32RootChain, FollowsTheRootAcrossClustersAndStopsAtBadLinks) {
    ASSERT_NO_FATAL_FAILURE(MakeLongRoot());
    const uint32_t first = rootChain[0];
    const uint32_t count = DataClusterCount32(drive.get());
    const struct {
        const char* name;
        uint32_t link;  // entry of the root's first cluster
        int lines;
    } cases[] = {
        {"as built", rootChain[1], 3},
        {"end of chain", 0x0FFFFFF8u, 0},
        {"just above the chain end", 0x0FFFFFF1u, 0},
        {"free", 0x00000000u, 0},
        {"reserved value 1", 0x00000001u, 0},
        {"top bits set", 0xF0000000u | rootChain[1], 0},
        {"a loop back to itself", first, 0},
        {"past the volume's last cluster", count + 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetFatEntry32(gApp, drive.get(), first, c.link, PrimaryFat), 0);
        const Listing l = List();
        EXPECT_EQ(l.result, 0);
        int filled = 0;
        for (const std::string& line : l.lines) filled += !line.empty();
        EXPECT_EQ(filled, c.lines);
        if (c.lines) {
            EXPECT_EQ(l.lines[2].substr(0, 24), NameAndSize(2));
        }
    }
}

// The chain is read from the primary copy only.
TEST_F(Fat32RootChain, ReadsThePrimaryCopy) {
    ASSERT_NO_FATAL_FAILURE(MakeLongRoot());
    ASSERT_EQ(SetFatEntry32(gApp, drive.get(), rootChain[0], kFat32Eoc, SecondaryFat), 0);
    ASSERT_EQ(SetFatEntry32(gApp, drive.get(), rootChain[0], kFat32Eoc, WorkFat), 0);
    EXPECT_EQ(List().lines[0].substr(0, 24), NameAndSize(0));
}

}  // namespace
}  // namespace step2test
