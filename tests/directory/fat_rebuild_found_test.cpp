// The chains no entry reaches when FOUND.000 has no room for them: a volume
// whose every free cluster is a lost chain leaves no cluster for the folder,
// and the rebuild frees nothing; more lost chains than one run's pending
// directory sectors hold get entries up to that bound, and the rest stay in
// use as they were.
#include <gtest/gtest.h>

#include <limits>

#include "fat_rebuild_fixture.h"

namespace rebuildtest {
namespace {

class RebuildFound : public RebuildDisk, public testing::WithParamInterface<bool> {
protected:
    uint32_t LastCluster() const {
        return (Fat32() ? DataClusterCount32(drive.get()) : DataClusterCount16(drive.get())) + 1;
    }
    // Up to `count` free clusters become lost chains of one cluster each, in
    // both copies; returns how many.
    uint32_t LoseFreeClusters(uint32_t count) {
        uint32_t made = 0;
        for (uint32_t c = 2; c <= LastCluster() && made < count; ++c) {
            if (Get(c, PrimaryFat) != 0 || Get(c, SecondaryFat) != 0) continue;
            SetBoth(c, Eoc());
            ++made;
        }
        return made;
    }
    std::vector<uint32_t> InUse(uint16_t copy) const {
        std::vector<uint32_t> used;
        for (uint32_t c = 2; c <= LastCluster(); ++c)
            if (Get(c, copy) != 0) used.push_back(c);
        return used;
    }
};

TEST_P(RebuildFound, WithoutRoomNothingIsFreed) {
    MakeDisk(GetParam(), {"chain-long"});  // its tail is lost as well
    const uint32_t lost = LoseFreeClusters(std::numeric_limits<uint32_t>::max());
    ASSERT_GT(lost, 0u);
    const std::vector<uint32_t> before = InUse(PrimaryFat);
    EXPECT_EQ(Rebuild(), 0);
    EXPECT_EQ(InUse(WorkFat), before) << "every cluster in use stays in use";
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{10, 92}));
    ASSERT_EQ(messages.calls.size(), 2u);
    EXPECT_EQ(messages.calls[1].args.at(1).i, int(lost + 1));
    EXPECT_EQ(drive->ExtraSectors, nullptr) << "no directory sector changes";
}

TEST_P(RebuildFound, PastTheRunsBoundChainsStayInUse) {
    MakeDisk(GetParam(), {});
    ASSERT_EQ(LoseFreeClusters(10001), 10001u);
    const std::vector<uint32_t> before = InUse(PrimaryFat);
    EXPECT_EQ(Rebuild(), 0);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{10, 94, 92}));
    ASSERT_EQ(messages.calls.size(), 3u);
    const int kept = messages.calls[1].args.at(3).i, left = messages.calls[2].args.at(1).i;
    EXPECT_GT(kept, 1000) << "chains kept as FILEnnnn.CHK";
    EXPECT_EQ(kept + left, 10001) << "the rest left in use";
    EXPECT_LE(ListCount(drive->ExtraSectors), 256u);
    // What FOUND.000 took came from the free clusters; nothing was freed.
    const std::vector<uint32_t> after = InUse(WorkFat);
    EXPECT_TRUE(std::includes(after.begin(), after.end(), before.begin(), before.end()));
}

INSTANTIATE_TEST_SUITE_P(Families, RebuildFound, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "fat32" : "fat16"; });

}  // namespace
}  // namespace rebuildtest
