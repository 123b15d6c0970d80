// The arena's bookkeeping: handles and offsets of reservations, releases
// with compaction, and every refusal with its message.
#include <gtest/gtest.h>

#include <vector>

#include "memory/ext_arena.h"
#include "memory/list.h"
#include "support/app_fixture.h"
#include "support/message_recorder.h"

namespace {

// Exercises the extended-memory arena through its calls and checks the records and tables they
// leave in gApp. A test reserves blocks, writes patterns with Fill, releases or clears some, then
// compares starts, free kilobytes and the bytes Read brings back. Refusals show up in recorder,
// which keeps the messages in the order they came. SetUp runs the base fixture before it touches
// gApp, then gives each test 4096 free kilobytes.
class ExtArenaTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        gApp->freeExtKb = 4096;
    }
    // ASSERT_EQ leaves only this helper: a failed move marks the test as failed, but the test
    // itself goes on.
    void Fill(uint16_t handle, uint32_t offset, std::vector<uint8_t> bytes) {
        ASSERT_EQ(MoveExt(gApp, bytes.data(), handle, uint32_t(bytes.size()), offset, ToExt), 0);
    }
    // The buffer starts as 0xEE, so a move that reports success without writing cannot pass for a
    // block of zeros.
    std::vector<uint8_t> Read(uint16_t handle, uint32_t offset, uint32_t length) {
        std::vector<uint8_t> bytes(length, 0xEE);
        EXPECT_EQ(MoveExt(gApp, bytes.data(), handle, length, offset, FromExt), 0);
        return bytes;
    }
    static std::vector<uint8_t> Pattern(uint32_t length, uint8_t seed) {
        std::vector<uint8_t> bytes(length);
        // i * 7 alone repeats every 256 bytes; the i >> 8 term adds one more each time. With seed
        // 0x11, byte 0 is 0x11 and byte 256 is 0x12, so data displaced by 256 bytes is noticed.
        for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
        return bytes;
    }
    // 0 is a real start, so a handle without a record gives 0xFFFFFFFF instead.
    uint32_t StartOf(uint16_t handle) {
        const ExtBlockRecord* r = FindExtBlock(gApp, handle);
        return r ? r->start : 0xFFFFFFFF;
    }
    MessageRecorder recorder;
};

TEST_F(ExtArenaTest, ReservationsPackUpwardWithTwoByteGaps) {
    EXPECT_EQ(ReserveExtBlock(gApp, 1), 1);
    EXPECT_EQ(ReserveExtBlock(gApp, 1), 2);
    EXPECT_EQ(ReserveExtBlock(gApp, 1), 3);
    EXPECT_EQ(StartOf(1), 0u);
    // A 1 KB block covers 1024 bytes and the next one starts two bytes past its end: 0, 1026,
    // 2052. The gaps are not charged: freeExtKb drops by just 3.
    EXPECT_EQ(StartOf(2), 1026u);
    EXPECT_EQ(StartOf(3), 2052u);
    EXPECT_EQ(FindExtBlock(gApp, 3)->end, 3076u);
    EXPECT_EQ(FindExtBlock(gApp, 3)->sizeKb, 1);
    EXPECT_EQ(gApp->freeExtKb, 4093);
    for (uint16_t k = 1; k <= 3; ++k) EXPECT_EQ(gApp->extHandleTable[k - 1], k);
    EXPECT_EQ(gApp->extHandleTable[3], 0);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ExtArenaTest, ReleaseMovesLaterBlocksDownWithTheirData) {
    uint16_t h1 = uint16_t(ReserveExtBlock(gApp, 2));
    uint16_t h2 = uint16_t(ReserveExtBlock(gApp, 1));
    // Adding the second block's kilobyte back gives the free size with block 1 alone, 4096 - 2 =
    // 4094. After the release, 4094 - 3 - 1 = 4090 must be left.
    const uint32_t beforeSecond = gApp->freeExtKb + 1;
    uint16_t h3 = uint16_t(ReserveExtBlock(gApp, 3));
    uint16_t h4 = uint16_t(ReserveExtBlock(gApp, 1));
    ASSERT_EQ(h4, 4);
    const std::vector<uint8_t> third = Pattern(3072, 0x31), fourth = Pattern(1024, 0x47);
    Fill(h1, 0, Pattern(2048, 0x11));
    Fill(h3, 0, third);
    Fill(h4, 0, fourth);

    ASSERT_EQ(ReleaseExtBlock(gApp, &h2), 0);
    EXPECT_EQ(h2, 0);
    EXPECT_EQ(gApp->extHandleTable[1], 0);
    EXPECT_EQ(FindExtBlock(gApp, 2), nullptr);
    EXPECT_EQ(StartOf(1), 0u);
    // Block 3 drops by 1026, from 3076 to 2050. That is less than its 3072 bytes, so its old and
    // new places overlap and a copy in the wrong order would spoil the data.
    EXPECT_EQ(StartOf(3), 2050u);
    EXPECT_EQ(StartOf(4), 2050u + 3072 + 2);
    EXPECT_EQ(gApp->freeExtKb, beforeSecond - 3 - 1);  // only blocks 3 and 4 still count
    EXPECT_EQ(Read(h1, 0, 2048), Pattern(2048, 0x11));
    EXPECT_EQ(Read(h3, 0, 3072), third);
    EXPECT_EQ(Read(h4, 0, 1024), fourth);
    EXPECT_TRUE(recorder.calls.empty());

    // The freed handle is the lowest free one again, placed at the top.
    EXPECT_EQ(ReserveExtBlock(gApp, 1), 2);
    EXPECT_EQ(StartOf(2), StartOf(4) + 1024 + 2);
}

TEST_F(ExtArenaTest, ThreeOneKilobyteBlocksReleaseTheMiddle) {
    for (int i = 0; i < 3; ++i) ReserveExtBlock(gApp, 1);
    const uint32_t freeBefore = gApp->freeExtKb;
    uint16_t slot = 2;
    ASSERT_EQ(ReleaseExtBlock(gApp, &slot), 0);
    EXPECT_EQ(StartOf(3), 1026u);
    EXPECT_EQ(gApp->freeExtKb, freeBefore + 1);
}

TEST_F(ExtArenaTest, NewBlocksReadBackZeroOverOldData) {
    uint16_t h = uint16_t(ReserveExtBlock(gApp, 2));
    Fill(h, 0, Pattern(2048, 0x5A));
    ASSERT_EQ(ReleaseExtBlock(gApp, &h), 0);
    h = uint16_t(ReserveExtBlock(gApp, 2));
    // Proves that the new block covers the bytes just filled; elsewhere the zeros could come from
    // memory nobody had written.
    ASSERT_EQ(StartOf(h), 0u);
    EXPECT_EQ(Read(h, 0, 2048), std::vector<uint8_t>(2048, 0));
}

TEST_F(ExtArenaTest, ClearWritesZerosOnlyOverItsRange) {
    uint16_t h = uint16_t(ReserveExtBlock(gApp, 3));
    Fill(h, 0, Pattern(3072, 0x21));
    ASSERT_EQ(ClearExtBlock(h, 1024, 1), 0);
    std::vector<uint8_t> expect = Pattern(3072, 0x21);
    std::fill(expect.begin() + 1024, expect.begin() + 2048, 0);
    EXPECT_EQ(Read(h, 0, 3072), expect);
}

TEST_F(ExtArenaTest, ReservationRefusals) {
    gApp->freeExtKb = 10;
    EXPECT_EQ(ReserveExtBlock(gApp, 11), -1);
    EXPECT_EQ(recorder.Numbers(), std::vector<int>{28});
    EXPECT_EQ(recorder.calls[0].args[0].i, 11);
    // As a signed 16-bit value 54210 would read -11326. The low 16 bits of 262144 are all zero, so
    // a shortened argument would show 0.
    EXPECT_EQ(ReserveExtBlock(gApp, 54210), -1);  // told unsigned, not as a negative number
    EXPECT_EQ(recorder.calls[1].args[0].kind, ArgKind::Int32);
    EXPECT_EQ(recorder.calls[1].args[0].i, 54210);
    EXPECT_EQ(ReserveExtBlock(gApp, 262144), -1);  // past 16 bits, told whole
    EXPECT_EQ(recorder.calls[2].args[0].i, 262144);
    // What is free, but past the arena's last address: refused the same way.
    gApp->freeExtKb = kMaxExtKb + 1;
    EXPECT_EQ(ReserveExtBlock(gApp, kMaxExtKb + 1), -1);
    EXPECT_EQ(recorder.Numbers(), (std::vector<int>{28, 28, 28, 28}));
    gApp->freeExtKb = 10;
    recorder.calls.clear();
    EXPECT_EQ(gApp->extBlocks, nullptr);
    EXPECT_EQ(gApp->freeExtKb, 10);
    EXPECT_EQ(ReserveExtBlock(gApp, 10), 1);  // exactly what is left
    EXPECT_EQ(gApp->freeExtKb, 0);
}

TEST_F(ExtArenaTest, AllHandlesInUse) {
    gApp->freeExtKb = 600;
    for (int k = 1; k <= 512; ++k) ASSERT_EQ(ReserveExtBlock(gApp, 1), k);
    // 88 KB are still free here, so the handles run out and not the space.
    EXPECT_EQ(ReserveExtBlock(gApp, 1), -1);
    EXPECT_EQ(recorder.Numbers(), (std::vector<int>{30, 29}));
    EXPECT_EQ(ListCount(gApp->extBlocks), 512);
    EXPECT_EQ(gApp->freeExtKb, 600 - 512);
}

TEST_F(ExtArenaTest, ZeroFillFailureTakesTheReservationBack) {
    // More kilobytes than the machine's arena holds: the zero fill runs off its end.
    const uint32_t reportedBefore = host::ExtendedMemorySizeKb();
    host::SetReportedExtendedKb(1024);
    const uint32_t kb = uint32_t(host::ArenaSize() / 1024 + 1);
    // The free count is raised to match, so the request is not refused for lack of free space and
    // gets as far as the zero fill.
    gApp->freeExtKb = kb;
    EXPECT_EQ(ReserveExtBlock(gApp, kb), -1);
    // Put back before the first ASSERT, which could leave the test early with the changed size
    // still set.
    host::SetReportedExtendedKb(reportedBefore);
    ASSERT_FALSE(recorder.calls.empty());
    EXPECT_EQ(recorder.calls.back().number, 32);
    EXPECT_EQ(recorder.calls.front().number, 35);
    EXPECT_EQ(gApp->extBlocks, nullptr);
    EXPECT_EQ(gApp->extHandleTable[0], 0);
    EXPECT_EQ(gApp->freeExtKb, kb);
}

TEST_F(ExtArenaTest, ReleaseRefusalsChangeNothing) {
    ASSERT_EQ(ReserveExtBlock(gApp, 1), 1);
    gApp->extHandleTable[6] = 7;  // marked in use, but no record
    struct Case {
        uint16_t handle;
        int result;
        int message;
        int shownHandle;
    };
    // Handles run from 1 to 512. 0xFFFF lies above that too, yet it is refused like 0 and shown as
    // -1, so it counts as negative. Handle 5 was never reserved.
    const Case cases[] = {
        {513, 24, 24, 513},
        {600, 24, 24, 600},
        {0, 25, 25, 0},
        {0xFFFF, 25, 25, -1},
        {5, -6, 26, 5},
        {7, -7, 27, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        recorder.calls.clear();
        uint16_t slot = c.handle;
        const uint32_t freeBefore = gApp->freeExtKb;
        EXPECT_EQ(ReleaseExtBlock(gApp, &slot), c.result);
        EXPECT_EQ(slot, c.handle);
        EXPECT_EQ(gApp->freeExtKb, freeBefore);
        ASSERT_EQ(recorder.Numbers(), std::vector<int>{c.message});
        EXPECT_EQ(recorder.calls[0].flags, MsgWait);
        EXPECT_EQ(recorder.calls[0].args[0].kind, ArgKind::Int16);
        EXPECT_EQ(recorder.calls[0].args[0].i, c.shownHandle);
    }
    EXPECT_EQ(ListCount(gApp->extBlocks), 1);
}

TEST_F(ExtArenaTest, CompactionStopsOnOverlappingRecords) {
    ReserveExtBlock(gApp, 2);
    ReserveExtBlock(gApp, 1);
    FindExtBlock(gApp, 2)->start = 1024;  // inside block 1
    EXPECT_EQ(CompactExtArena(gApp), -1);
    EXPECT_EQ(recorder.Numbers(), std::vector<int>{31});
}

}  // namespace
