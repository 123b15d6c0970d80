// The rebuild on builder disks: a healthy FAT comes back unchanged, and a
// FAT damaged by each FAT damage kind is rebuilt into one whose chains give
// back every file; written back as STEP 5 does, the volume passes fsck.fat
// and every file reads back through mtools byte for byte. Where the damage
// itself took a file's clusters (a chain cut in both copies, a cross-link),
// no fewer files are intact than fsck.fat -a keeps.
#include <gtest/gtest.h>

#include <algorithm>

#include "fat_rebuild_fixture.h"

namespace rebuildtest {
namespace {

struct DamageCase {
    const char* kind;  // empty: a healthy disk
    bool fat32;
    bool fileLost = false;  // the damage leaves a file no evidence of its clusters
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << (*c.kind ? c.kind : "healthy") << (c.fat32 ? "/fat32" : "/fat16"); }

class RebuildDamage : public RebuildDisk, public testing::WithParamInterface<DamageCase> {};

TEST_P(RebuildDamage, RebuiltFatIsTheBuildersAndTheVolumeReadsBack) {
    const DamageCase& c = GetParam();
    std::vector<std::string> damage;
    if (*c.kind) damage.push_back(c.kind);
    MakeDisk(c.fat32, damage);
    oracle::TempDir temp;
    const size_t fsckKeeps =
        c.fileLost ? oracle::IntactAfterFsckRepair(temp, oracle::ExtractVolume(temp, image.string(), Volume()), Volume())
                   : 0;
    OpenTrace();

    EXPECT_EQ(Rebuild(), 0);

    EXPECT_EQ(drive->FatStatus, StatusRepairPending);
    const auto work = Region(WorkFat);
    EXPECT_TRUE(Region(PrimaryFat) == work) << FirstDifference(Region(PrimaryFat), work);
    EXPECT_TRUE(Region(SecondaryFat) == work) << FirstDifference(Region(SecondaryFat), work);
    if (!c.fileLost) EXPECT_TRUE(work == healthyFat) << "rebuilt vs builder's FAT: " << FirstDifference(work, healthyFat);
    EXPECT_TRUE(TraceWrites().empty()) << "nothing is written to the disk";
    EXPECT_EQ(messages.Numbers(), c.fileLost ? (std::vector<int>{10, 52}) : std::vector<int>{10});
    ASSERT_FALSE(messages.calls.empty());
    EXPECT_EQ(messages.calls[0].flags, MsgKeep);

    WriteBack();
    if (!c.fileLost) {
        ExpectSoundAndReadable();
        return;
    }
    ExpectOnlyTheDamagedFileShort(temp, fsckKeeps);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RebuildDamage,
                         testing::Values(DamageCase{"", false}, DamageCase{"", true},
                                         DamageCase{"fat1-zeroed", false}, DamageCase{"fat1-zeroed", true},
                                         DamageCase{"fat2-zeroed", false}, DamageCase{"fat2-zeroed", true},
                                         DamageCase{"fat-copies-differ-one-entry", false},
                                         DamageCase{"fat-copies-differ-one-entry", true},
                                         DamageCase{"chain-short", false, true}, DamageCase{"chain-short", true, true},
                                         DamageCase{"chain-long", false}, DamageCase{"chain-long", true},
                                         DamageCase{"cross-link", false, true}, DamageCase{"cross-link", true, true},
                                         DamageCase{"chain-loop", false}, DamageCase{"chain-loop", true}));

// Several kinds at once on one FAT: the copies no longer agree anywhere the
// zeroed copy held links, and the chains of the other kinds are broken too.
TEST_F(RebuildDisk, DamageKindsTogetherAreRepairedInOneRun) {
    MakeDisk(false, {"chain-loop", "chain-long", "fat2-zeroed"});
    EXPECT_EQ(Rebuild(), 0);
    EXPECT_TRUE(Region(WorkFat) == healthyFat) << FirstDifference(Region(WorkFat), healthyFat);
    WriteBack();
    ExpectSoundAndReadable();
}

}  // namespace
}  // namespace rebuildtest
