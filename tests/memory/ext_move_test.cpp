// Moves to and from the arena: the bounds of a block and of the arena, odd
// lengths, unknown handles, the descriptor table and the BIOS's failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/move_descriptor_layout.h"
#include "memory/ext_arena.h"
#include "platform/host_dos.h"
#include "platform/host_memory.h"
#include "support/app_fixture.h"
#include "support/message_recorder.h"

namespace {

// Moves bytes between ordinary buffers and the arena with MoveExt and checks the result in three
// places: the return value, the host's memory and the recorded messages. SetUp reserves handle 1
// with 1 KB and handle 2 with 2 KB, and the tests count on those numbers and places; if either
// reservation fails, the test body does not run. Most addresses here count from the arena's start,
// while messages and descriptors carry them with kExtBase added.
class ExtMoveTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        gApp->freeExtKb = 64;
        ASSERT_EQ(ReserveExtBlock(gApp, 1), 1);
        ASSERT_EQ(ReserveExtBlock(gApp, 2), 2);  // 1026 .. 3074
    }
    // Reaches the host's memory without MoveExt, so a wrong address cannot cancel itself out
    // between a write and a read back.
    uint8_t* Arena(uint32_t offset) { return host::ArenaBytes() + offset; }
    MessageRecorder recorder;
};

TEST_F(ExtMoveTest, BoundsOfABlockInBothDirections) {
    struct Case {
        uint16_t direction;
        uint32_t offset, length;
        bool ok;
    };
    // Block 2 holds 2048 bytes: 1536 + 512 ends exactly there and passes, 1537 + 512 is one byte
    // too many. 0xFFFFFFF0 + 32 wraps to 16 in 32 bits, so a plain sum would take it for a move
    // inside the block.
    const Case cases[] = {
        {FromExt, 1536, 512, true},  {FromExt, 1537, 512, false}, {FromExt, 0, 2048, true},
        {FromExt, 2048, 2, false},   {ToExt, 1536, 512, true},    {ToExt, 1538, 512, false},
        {ToExt, 0xFFFFFFF0, 32, false},
    };
    const uint32_t end = FindExtBlock(gApp, 2)->end;
    std::vector<uint8_t> buffer(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.direction) + " at " + std::to_string(c.offset));
        recorder.calls.clear();
        EXPECT_EQ(MoveExt(gApp, buffer.data(), 2, c.length, c.offset, c.direction), c.ok ? 0 : -1);
        if (c.ok) {
            EXPECT_TRUE(recorder.calls.empty());
            continue;
        }
        ASSERT_EQ(recorder.Numbers(), std::vector<int>{36});
        const RecordedMessage& m = recorder.calls[0];
        ASSERT_EQ(m.args.size(), 4u);
        EXPECT_EQ(m.strings[0], c.direction == ToExt ? "TO XMS" : "TO ABSOLUTE");
        EXPECT_EQ(m.args[1].kind, ArgKind::Int32);
        EXPECT_EQ(uint32_t(m.args[1].i), end + kExtBase);
        if (c.direction == ToExt) {
            // The cast keeps 32 bits on the expected side too: for offset 0xFFFFFFF0 the address
            // told is the wrapped one, 16 below the block's start.
            EXPECT_EQ(uint32_t(m.args[2].i), uint32_t(1026 + kExtBase + c.offset));
        }
        EXPECT_EQ(uint32_t(m.args[3].i), c.length);
    }
}

TEST_F(ExtMoveTest, DataLandsAtTheBlockStartPlusOffsetAndNowhereElse) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    ASSERT_EQ(MoveExt(gApp, const_cast<uint8_t*>(bytes), 2, 4, 100, ToExt), 0);
    EXPECT_EQ(std::memcmp(Arena(1026 + 100), bytes, 4), 0);
    // New blocks are zero-filled, so a zero on either side of the four bytes means the move kept
    // to bytes 1126 to 1129 of the arena.
    EXPECT_EQ(*Arena(1026 + 99), 0);
    EXPECT_EQ(*Arena(1026 + 104), 0);
    uint8_t back[4] = {};
    ASSERT_EQ(MoveExt(gApp, back, 2, 4, 100, FromExt), 0);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    // The descriptor table carries the arena side as 32 bits, source first.
    const uint8_t* table = gApp->moveDescriptors;
    // The last move read from the arena, so the source entry holds the arena address. It lies in
    // pieces: the low 16 bits at +2, the next 8 at +4 and the top 8 apart, at kDescLinearHigh.
    const uint32_t source = Get16(table, kMoveSourceDesc + 2) | (Get8(table, kMoveSourceDesc + 4) << 16) |
                            uint32_t(Get8(table, kMoveSourceDesc + kDescLinearHigh)) << 24;
    EXPECT_EQ(source, kExtBase + 1026 + 100);
    for (unsigned desc : {kMoveSourceDesc, kMoveDestDesc}) {
        EXPECT_EQ(Get16(table, desc + kDescLimit), 0xFFFF);
        EXPECT_EQ(Get8(table, desc + kDescAccess), 0x93);
        EXPECT_EQ(Get8(table, desc + kDescLimitHigh), 0);
    }
    // Only the source and destination entries are filled in; the entries before and after them
    // must stay zero.
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(table[i], 0);
    for (unsigned i = 0x20; i < kMoveTableSize; ++i) EXPECT_EQ(table[i], 0);
}

// Blocks past the 16 MB that 24 bits reach, and past the 15 MB the arena
// once stopped at, are reserved and moved at their own place.
TEST_F(ExtMoveTest, BlocksHighInTheArenaMoveAtTheirOwnAddress) {
    const uint32_t reportedBefore = host::ExtendedMemorySizeKb();
    host::SetReportedExtendedKb(40 * 1024);
    // The 3 KB reserved by SetUp are already taken from the 40 MB.
    gApp->freeExtKb = 40 * 1024 - 3;
    SetExtSizeAtStartKb(40 * 1024);
    const int low = ReserveExtBlock(gApp, 20 * 1024);
    const int high = ReserveExtBlock(gApp, 16 * 1024);
    ASSERT_GT(low, 0);
    ASSERT_GT(high, 0);
    const ExtBlockRecord* record = FindExtBlock(gApp, uint16_t(high));
    ASSERT_NE(record, nullptr);
    ASSERT_GT(uint64_t(record->start) + kExtBase, 0xFFFFFFu) << "the block lies past 24 bits";
    const uint8_t bytes[4] = {9, 8, 7, 6};
    // 15 MB into a 16 MB block is still inside it, and it puts the target well above what 24 bits
    // can address.
    const uint32_t offset = 15 * 1024 * 1024;
    ASSERT_EQ(MoveExt(gApp, const_cast<uint8_t*>(bytes), uint16_t(high), 4, offset, ToExt), 0);
    EXPECT_EQ(std::memcmp(Arena(record->start + offset), bytes, 4), 0);
    // Start 20974598 plus the offset is 36703238, which cut to 24 bits is 3148806. That falls in
    // the zero-filled 20 MB block, so a stray write would show.
    EXPECT_EQ(*Arena((record->start + offset) & 0xFFFFFF), 0) << "nothing lands where 24 bits wrap";
    uint8_t back[4] = {};
    ASSERT_EQ(MoveExt(gApp, back, uint16_t(high), 4, offset, FromExt), 0);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
    EXPECT_EQ(Get8(gApp->moveDescriptors, kMoveSourceDesc + kDescLinearHigh), (record->start + offset + kExtBase) >> 24);
    // 40957 - 20480 - 16384 leaves 4093 KB, three short of the 4096 asked for.
    EXPECT_EQ(ReserveExtBlock(gApp, 4 * 1024), -1) << "more than is free is refused";
    host::SetReportedExtendedKb(reportedBefore);
}

TEST_F(ExtMoveTest, OddLengthAsksAndMovesWholeWordsOnYes) {
    const uint8_t bytes[3] = {0xA1, 0xA2, 0xA3};
    recorder.Answer({false});
    EXPECT_EQ(MoveExt(gApp, const_cast<uint8_t*>(bytes), 1, 3, 0, ToExt), -1);
    EXPECT_EQ(*Arena(0), 0);
    recorder.Answer({true});
    // With yes, the length 3 is rounded down to one word: two bytes arrive and the third stays
    // zero. The question still shows the 3 that was asked for.
    EXPECT_EQ(MoveExt(gApp, const_cast<uint8_t*>(bytes), 1, 3, 0, ToExt), 0);
    EXPECT_EQ(*Arena(0), 0xA1);
    EXPECT_EQ(*Arena(1), 0xA2);
    EXPECT_EQ(*Arena(2), 0);
    ASSERT_EQ(recorder.Numbers(), (std::vector<int>{34, 34}));
    EXPECT_EQ(recorder.calls[0].flags, MsgAsk);
    EXPECT_EQ(recorder.calls[0].args[0].kind, ArgKind::Int32);
    EXPECT_EQ(recorder.calls[0].args[0].i, 3);
}

TEST_F(ExtMoveTest, UnknownHandleShowsMissingThenNoAddress) {
    uint8_t buffer[8] = {};
    struct Case {
        uint16_t direction;
        const char* missing;
        const char* noAddress;
    };
    // The first message names the side the data goes to, the second the arena's side. The two
    // texts therefore agree for ToExt and differ for FromExt.
    for (const Case& c : {Case{ToExt, "TO XMS", "TO XMS"}, Case{FromExt, "TO ABSOLUTE", "FROM XMS"}}) {
        recorder.calls.clear();
        EXPECT_EQ(MoveExt(gApp, buffer, 9, 8, 40, c.direction), -1);
        ASSERT_EQ(recorder.Numbers(), (std::vector<int>{37, 33}));
        EXPECT_EQ(recorder.calls[0].strings[0], c.missing);
        EXPECT_EQ(recorder.calls[0].args[1].i, 9);
        const RecordedMessage& m = recorder.calls[1];
        ASSERT_EQ(m.args.size(), 3u);
        EXPECT_EQ(m.args[0].kind, ArgKind::Int32);
        EXPECT_EQ(m.args[0].i, 40);
        EXPECT_EQ(m.strings[0], c.noAddress);
        EXPECT_EQ(m.args[2].kind, ArgKind::Int16);
        EXPECT_EQ(m.args[2].i, 9);
    }
}

TEST_F(ExtMoveTest, AbsoluteMovesEndAtTheStartUpSize) {
    std::vector<uint8_t> buffer(1024, 0x77);
    const uint32_t top = uint32_t(ExtSizeAtStartKb()) * 1024;
    // With ExtAbsolute the handle argument is a byte address in the arena, not a handle. The move
    // ends exactly at top; the one below starts two bytes higher and is refused.
    EXPECT_EQ(MoveExt(gApp, buffer.data(), top - 1024, 1024, 0, ToExt | ExtAbsolute), 0);
    EXPECT_EQ(*Arena(top - 1), 0x77);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(MoveExt(gApp, buffer.data(), top - 1024, 1024, 2, ToExt | ExtAbsolute), -1);
    ASSERT_EQ(recorder.Numbers(), std::vector<int>{36});
    EXPECT_EQ(recorder.calls[0].strings[0], "TO XMS");
    EXPECT_EQ(uint32_t(recorder.calls[0].args[1].i), kExtBase + top);
    EXPECT_EQ(uint32_t(recorder.calls[0].args[2].i), kExtBase + top - 1022);
    // These bytes belong to no reserved block, so the test wipes them itself.
    std::memset(Arena(top - 1024), 0, 1024);
}

TEST_F(ExtMoveTest, MoreThanOneCallCanMoveIsRefused) {
    gApp->freeExtKb = 128;
    const uint16_t big = uint16_t(ReserveExtBlock(gApp, 100));
    std::vector<uint8_t> buffer(70000);
    // 65536 bytes is the most one call takes. 65538 still fits the block's 102400 bytes, so the
    // refusal comes from the length alone, though its number is the same 36.
    EXPECT_EQ(MoveExt(gApp, buffer.data(), big, 65536, 0, ToExt), 0);
    EXPECT_EQ(MoveExt(gApp, buffer.data(), big, 65538, 0, ToExt), -1);
    EXPECT_EQ(recorder.Numbers(), std::vector<int>{36});
}

TEST_F(ExtMoveTest, BiosFailureIsReportedWithItsStatus) {
    // An absolute move inside the start-up size but beyond the machine's arena.
    SetExtSizeAtStartKb(uint32_t(host::ArenaSize() / 1024) + 2);
    std::vector<uint8_t> buffer(16);
    // The move ends 1040 bytes past the arena, within the 2 KB added to the start-up size. The
    // bounds check lets it through and the BIOS call has to fail.
    const uint32_t past = uint32_t(host::ArenaSize()) + 1024;
    EXPECT_EQ(MoveExt(gApp, buffer.data(), past, 16, 0, ToExt | ExtAbsolute), -1);
    ASSERT_EQ(recorder.Numbers(), std::vector<int>{35});
    EXPECT_NE(recorder.calls[0].args[0].i, 0);
}

TEST_F(ExtMoveTest, LoadRecordMovesSixtyFourBytes) {
    std::vector<uint8_t> record(64), back(66, 0xCC);
    for (unsigned i = 0; i < 64; ++i) record[i] = uint8_t(i + 1);
    ASSERT_EQ(MoveExt(gApp, record.data(), 2, 64, 128, ToExt), 0);
    ASSERT_EQ(LoadRecord64(gApp, back.data(), 2, 128), 0);
    EXPECT_TRUE(std::equal(record.begin(), record.end(), back.begin()));
    // The two spare bytes catch a load that writes more than 64.
    EXPECT_EQ(back[64], 0xCC);
    // 2048 - 62 + 64 is 2050, two bytes past the end of block 2.
    EXPECT_EQ(LoadRecord64(gApp, back.data(), 2, 2048 - 62), -1);
}

TEST(ExtQueries, DriverCheckAndSize) {
    EXPECT_FALSE(XmsDriverPresent());
    host::PretendXmsDriver(true);
    EXPECT_TRUE(XmsDriverPresent());
    host::PretendXmsDriver(false);
    host::SetReportedExtendedKb(8000);
    EXPECT_EQ(ExtendedMemoryKb(), 8000);
    host::SetReportedExtendedKb(65535);
    EXPECT_EQ(ExtendedMemoryKb(), 65535);
    // 3u << 20 KB is 3 GB, a count whose low 16 bits are all zero.
    host::SetReportedExtendedKb(3u << 20);
    EXPECT_EQ(ExtendedMemoryKb(), 3u << 20) << "sizes past 16 bits are reported whole";
    host::SetReportedExtendedKb(0xFFFFFFFFu);
    EXPECT_EQ(ExtendedMemoryKb(), host::kMaxReportedKb) << "the arena stops below 4 GB";
    // No fixture stands behind this test, so the reported size is set to 65535 again for whatever
    // runs next.
    host::SetReportedExtendedKb(65535);
}

}  // namespace
