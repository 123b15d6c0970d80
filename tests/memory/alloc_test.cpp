// Grouped allocation: zero fill, sizes, the failure report and its guard.
#include <gtest/gtest.h>

#include <algorithm>

#include "memory/alloc.h"
#include "support/app_fixture.h"
#include "support/message_recorder.h"

namespace {

// Checks AllocGroup, BlockSize and FreeGroup against the host's meter of low memory. A test
// narrows what is left with LeaveLowMemory, asks for a group of slots, then compares the return
// value, the pointers and the messages a MessageRecorder caught. Slots are served in order and the
// first failure ends the group, so blocks obtained before it stay with the caller, who must free
// them. The last test puts an observer in place of the recorder that allocates from inside the
// report.
class AllocTest : public AppFixture {};

TEST_F(AllocTest, BlocksComeZeroFilledAndFreeingGivesTheChargeBack) {
    const size_t before = host::LowMemoryInUse();
    uint8_t* a = nullptr;
    uint16_t* b = nullptr;
    ASSERT_EQ(AllocGroup({Slot(a, 1), Slot(b, 65535)}), 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a[0], 0);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(b);
    EXPECT_TRUE(std::all_of(bytes, bytes + 65535, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(BlockSize(a), 1u);
    EXPECT_EQ(BlockSize(b), 65535u);
    EXPECT_EQ(BlockSize(nullptr), 0u);
    // The charge is the plain sum of the sizes asked for, 1 + 65535 = 65536, with nothing added
    // per block.
    EXPECT_EQ(host::LowMemoryInUse(), before + 65536);
    // A null among the pointers is skipped, so a group may be freed even if one of its slots is
    // null.
    FreeGroup({a, nullptr, b});
    EXPECT_EQ(host::LowMemoryInUse(), before);
}

TEST_F(AllocTest, SecondOfThreeFailsReportsItsSizeAndLeavesTheThirdAlone) {
    MessageRecorder recorder;
    // 300 bytes let the first block in and leave 100. The second, 1000, fails; the third, 10,
    // would still fit, so finding it untouched shows that the group stops at the failure.
    LeaveLowMemory(300);
    uint8_t* first = nullptr;
    // Made-up addresses tell two outcomes apart: the slot that failed is set to null, while the
    // one never reached keeps its old value and must not go to FreeGroup.
    uint8_t* second = reinterpret_cast<uint8_t*>(0x1);
    uint8_t* third = reinterpret_cast<uint8_t*>(0x2);
    EXPECT_EQ(AllocGroup({Slot(first, 200), Slot(second, 1000), Slot(third, 10)}), -1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[199], 0);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third, reinterpret_cast<uint8_t*>(0x2));
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].number, 23);
    EXPECT_EQ(recorder.calls[0].flags, MsgWait);
    ASSERT_EQ(recorder.calls[0].args.size(), 1u);
    EXPECT_EQ(recorder.calls[0].args[0].kind, ArgKind::UInt16);
    EXPECT_EQ(recorder.calls[0].args[0].i, 1000);
    FreeGroup({first});
}

TEST_F(AllocTest, SizeAboveSixteenBitsFailsEvenWithMemoryToSpare) {
    MessageRecorder recorder;
    uint8_t* block = nullptr;
    EXPECT_EQ(AllocGroup({Slot(block, 65536)}), -1);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(recorder.Numbers(), std::vector<int>{67});
}

// The size a failure reports is never printed wrapped: bytes up to 65535
// (unsigned), kilobytes rounded up beyond.
TEST_F(AllocTest, TheReportedSizeFitsItsPlaceholder) {
    struct Case { uint32_t size; int number; int32_t shown; };
    // 65536 / 1024 = 64 exactly, while 200000 / 1024 = 195.3 is shown as 196.
    const Case cases[] = {{40000, 23, 40000}, {65535, 23, 65535}, {65536, 67, 64}, {200000, 67, 196}};
    LeaveLowMemory(100);
    for (const Case& k : cases) {
        MessageRecorder recorder;
        uint8_t* block = nullptr;
        EXPECT_EQ(AllocGroup({Slot(block, k.size)}), -1) << k.size;
        ASSERT_EQ(recorder.calls.size(), 1u) << k.size;
        EXPECT_EQ(recorder.calls[0].number, k.number) << k.size;
        EXPECT_EQ(recorder.calls[0].args[0].kind, ArgKind::UInt16) << k.size;
        EXPECT_EQ(recorder.calls[0].args[0].i, k.shown) << k.size;
    }
}

// The message routine needs memory of its own; when that fails too while 23
// is being reported, nothing more is reported and the nested call fails.
TEST_F(AllocTest, FailureWhileReportingDoesNotReportAgain) {
    int shown = 0;
    int nestedResult = 0;
    SetMessageObserver([&](int16_t number, uint32_t, const HotSpot*, std::span<const MsgArg>) {
        ++shown;
        EXPECT_EQ(number, 23);
        uint8_t* buffer = nullptr;
        // This call fails inside the report of the outer one; a second report would enter this
        // observer again and make shown 2.
        nestedResult = AllocGroup({Slot(buffer, 5000)});
        return int16_t(0);
    });
    LeaveLowMemory(100);
    uint8_t* block = nullptr;
    EXPECT_EQ(AllocGroup({Slot(block, 4000)}), -1);
    // The observer holds references to locals of this test, so it has to be removed before they go
    // out of scope.
    SetMessageObserver({});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(nestedResult, -1);

    // The guard is lifted again afterwards.
    MessageRecorder recorder;
    EXPECT_EQ(AllocGroup({Slot(block, 4000)}), -1);
    EXPECT_EQ(recorder.Numbers(), std::vector<int>{23});
}

}  // namespace
