// The rebuild on builder disks: a healthy FAT comes back unchanged, and a
// FAT damaged by each FAT damage kind is rebuilt into one whose chains give
// back every file; written back as STEP 5 does, the volume passes fsck.fat
// and every file reads back through mtools byte for byte. Where the damage
// cut a file's chain (in both copies, or into another file's cluster), the
// lost rest goes back to the file in the same run; a chain past its file's
// size is cut there and its tail kept as a file of its own.
#include <gtest/gtest.h>

#include <algorithm>

#include "fat_rebuild_fixture.h"

namespace rebuildtest {
namespace {

enum class Outcome {
    Builders,   // the builder's own FAT
    GivenBack,  // the builder's FAT, a lost chain given back to its file (message 94)
    TailKept,   // a lost tail kept in FOUND.000 (message 94)
};
struct DamageCase {
    const char* kind;  // empty: a healthy disk
    bool fat32;
    Outcome outcome = Outcome::Builders;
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
        c.outcome == Outcome::GivenBack
            ? oracle::IntactAfterFsckRepair(temp, oracle::ExtractVolume(temp, image.string(), Volume()), Volume())
            : 0;
    OpenTrace();

    EXPECT_EQ(Rebuild(), 0);

    EXPECT_EQ(drive->FatStatus, StatusRepairPending);
    const auto work = Region(WorkFat);
    EXPECT_TRUE(Region(PrimaryFat) == work) << FirstDifference(Region(PrimaryFat), work);
    EXPECT_TRUE(Region(SecondaryFat) == work) << FirstDifference(Region(SecondaryFat), work);
    if (c.outcome != Outcome::TailKept)
        EXPECT_TRUE(work == healthyFat) << "rebuilt vs builder's FAT: " << FirstDifference(work, healthyFat);
    EXPECT_TRUE(TraceWrites().empty()) << "nothing is written to the disk";
    EXPECT_EQ(messages.Numbers(), (c.outcome == Outcome::Builders ? std::vector<int>{10} : std::vector<int>{10, 94}));
    ASSERT_FALSE(messages.calls.empty());
    EXPECT_EQ(messages.calls[0].flags, MsgKeep);
    if (c.outcome != Outcome::Builders) {
        ASSERT_EQ(messages.calls.size(), 2u);
        // Given back, folders kept, chains kept.
        EXPECT_EQ(messages.calls[1].args.at(1).i, c.outcome == Outcome::GivenBack ? 1 : 0);
        EXPECT_EQ(messages.calls[1].args.at(3).i, c.outcome == Outcome::TailKept ? 1 : 0);
    }

    WriteBack();
    ExpectSoundAndReadable();
    if (c.outcome == Outcome::GivenBack) ExpectEveryFileKept(temp, fsckKeeps);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RebuildDamage,
    testing::Values(DamageCase{"", false}, DamageCase{"", true}, DamageCase{"fat1-zeroed", false},
                    DamageCase{"fat1-zeroed", true}, DamageCase{"fat2-zeroed", false}, DamageCase{"fat2-zeroed", true},
                    DamageCase{"fat-copies-differ-one-entry", false}, DamageCase{"fat-copies-differ-one-entry", true},
                    DamageCase{"chain-short", false, Outcome::GivenBack},
                    DamageCase{"chain-short", true, Outcome::GivenBack},
                    DamageCase{"chain-long", false, Outcome::TailKept}, DamageCase{"chain-long", true, Outcome::TailKept},
                    DamageCase{"cross-link", false, Outcome::GivenBack}, DamageCase{"cross-link", true, Outcome::GivenBack},
                    DamageCase{"chain-loop", false}, DamageCase{"chain-loop", true}));

// Several kinds at once on one FAT: the copies no longer agree anywhere the
// zeroed copy held links, and the chains of the other kinds are broken too.
TEST_F(RebuildDisk, DamageKindsTogetherAreRepairedInOneRun) {
    MakeDisk(false, {"chain-loop", "chain-long", "fat2-zeroed"});
    EXPECT_EQ(Rebuild(), 0);
    // Every chain of the builder's tree as built; the long chain's tail is
    // kept beside them.
    const auto work = Region(WorkFat);
    for (size_t i = 0; i + 1 < healthyFat.size(); i += 2)
        if (healthyFat[i] != 0 || healthyFat[i + 1] != 0)
            EXPECT_TRUE(work[i] == healthyFat[i] && work[i + 1] == healthyFat[i + 1]) << "entry " << i / 2;
    WriteBack();
    ExpectSoundAndReadable();
}

}  // namespace
}  // namespace rebuildtest
