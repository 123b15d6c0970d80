// The rebuild on builder volumes of the shapes later formatters and systems
// leave: more reserved sectors, a larger root, a FAT larger than the size
// rule's, one FAT, entries dated up to today with code-page and long names.
// Each damage kind is repaired as on the DOS-era volumes: the rebuilt FAT is
// the builder's (or, where the damage took a file's clusters, only that file
// is short), STEP 5's writer puts it back where the boot sector places the
// FATs, and fsck.fat -n and mtools find the volume sound and its files intact.
#include <gtest/gtest.h>

#include <algorithm>

#include "fat_rebuild_fixture.h"

namespace rebuildtest {
namespace {

using Shape = void (*)(VolumePlan&);

void Reserved8(VolumePlan& v) { v.form.reservedSectors = 8; }
void Root1024(VolumePlan& v) { v.form.rootEntries = 1024; }
void LargerFat(VolumePlan& v) { v.form.extraFatSectors = 5; }
void OneFat(VolumePlan& v) { v.form.fatCount = 1; }
void LaterDay(VolumePlan& v) {
    v.dates = {2001, 0};
    v.laterNames = true;
}
// What mkfs.fat and a later system make together (FAT16: 8 reserved sectors).
void MkfsLike(VolumePlan& v) {
    if (!IsFat32(v.kind)) Reserved8(v);
    LargerFat(v);
    LaterDay(v);
}

struct ShapeCase {
    const char* shape;
    Shape apply;
    const char* kind;  // empty: a healthy disk
    bool fat32;
    bool cut = false;       // the damage cuts a file's chain: its lost rest goes back to it
    bool tailKept = false;  // a chain past its file's size: the tail is kept in FOUND.000
};
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.shape << "/" << (*c.kind ? c.kind : "healthy") << (c.fat32 ? "/fat32" : "/fat16");
}

const ShapeCase kCases[] = {
    {"reserved_8", Reserved8, "fat1-zeroed", false},
    {"reserved_8", Reserved8, "cross-link", false, true},
    {"root_1024", Root1024, "fat2-zeroed", false},
    {"root_1024", Root1024, "chain-long", false, false, true},
    {"larger_fat", LargerFat, "fat-copies-differ-one-entry", false},
    {"larger_fat", LargerFat, "fat1-zeroed", true},
    {"one_fat", OneFat, "", false},
    {"one_fat", OneFat, "chain-loop", false},
    {"one_fat", OneFat, "chain-long", true, false, true},
    {"later_day", LaterDay, "fat1-zeroed", false},
    {"later_day", LaterDay, "fat2-zeroed", true},
    {"later_day", LaterDay, "chain-short", false, true},
    {"mkfs_like", MkfsLike, "fat1-zeroed", false},
    {"mkfs_like", MkfsLike, "chain-loop", true},
};

class RebuildShapes : public RebuildDisk, public testing::WithParamInterface<ShapeCase> {};

TEST_P(RebuildShapes, RebuiltFatIsTheBuildersAndTheVolumeReadsBack) {
    const ShapeCase& c = GetParam();
    std::vector<std::string> damage;
    if (*c.kind) damage.push_back(c.kind);
    MakeDisk(c.fat32, damage, nullptr, {}, c.apply);
    oracle::TempDir temp;
    {
        // The shape as built is sound by itself.
        BuiltDisk healthy = *OneVolumeDisk(c.fat32 ? kFat32Geometry : kFat16Geometry,
                                           c.fat32 ? VolumeKind::Fat32 : VolumeKind::Fat16Dos5,
                                           TreeKind::Standard, {}, c.apply);
        const std::string file = temp.File("healthy.img");
        healthy.image.SaveToFile(file);
        const oracle::CommandResult fsck = oracle::Fsck(temp, oracle::ExtractVolume(temp, file, healthy.volumes[0]));
        ASSERT_EQ(fsck.status, 0) << "the shape as built\n" << fsck.output;
    }
    const size_t fsckKeeps =
        c.cut ? oracle::IntactAfterFsckRepair(temp, oracle::ExtractVolume(temp, image.string(), Volume()), Volume())
                   : 0;

    ASSERT_EQ(Rebuild(), 0) << testing::PrintToString(messages.Numbers());
    EXPECT_EQ(drive->FatStatus, StatusRepairPending);
    const auto work = Region(WorkFat);
    EXPECT_TRUE(Region(PrimaryFat) == work) << FirstDifference(Region(PrimaryFat), work);
    if (!c.tailKept) EXPECT_TRUE(work == healthyFat) << "rebuilt vs builder's FAT: " << FirstDifference(work, healthyFat);

    WriteBack();
    ExpectSoundAndReadable();
    if (c.cut) ExpectEveryFileKept(temp, fsckKeeps);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RebuildShapes, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ShapeCase>& i) {
                             std::string n = std::string(i.param.shape) + "_" + (*i.param.kind ? i.param.kind : "healthy") +
                                             (i.param.fat32 ? "_fat32" : "_fat16");
                             for (char& ch : n) ch = ch == '-' ? '_' : ch;
                             return n;
                         });

}  // namespace
}  // namespace rebuildtest
