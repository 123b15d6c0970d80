// The extended-memory arena's size, the BIOS block move over it, and the
// conventional-memory budget running out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/app_record.h"
#include "core/byte_order.h"
#include "core/move_descriptor_layout.h"
#include "memory/alloc.h"
#include "platform/host_memory.h"
#include "support/message_recorder.h"

namespace {

// BlockMove takes linear addresses, and byte 0 of the arena answers to linear 0x100000. An arena
// offset is therefore the address minus kOneMb: 0x101234 is byte 0x1234 of ArenaBytes().
constexpr uint32_t kOneMb = 0x100000;

// A descriptor table with only the arena side filled in (the conventional
// side is the host pointer).
std::array<uint8_t, kMoveTableSize> Table(uint32_t linear, bool toExtended) {
    std::array<uint8_t, kMoveTableSize> t{};
    // The arena is the destination of a move to extended memory and the source of a move from it.
    // The descriptor of the other side stays zero.
    const unsigned desc = toExtended ? kMoveDestDesc : kMoveSourceDesc;
    // The address goes in as three bytes, lowest first, so 0x101234 becomes 34 12 10. Bits from 24
    // up are dropped, which limits this helper to addresses below 16 MB.
    Put8(t.data(), desc + kDescLinear, uint8_t(linear));
    Put8(t.data(), desc + kDescLinear + 1, uint8_t(linear >> 8));
    Put8(t.data(), desc + kDescLinear + 2, uint8_t(linear >> 16));
    return t;
}

class HostMemoryTest : public testing::Test {
protected:
    // The reported size and the budget outlive a test, so both are put back here. The size returns
    // to a fixed 65535 KB, the budget to the value saved in the fixture.
    void TearDown() override {
        host::SetReportedExtendedKb(65535);
        host::SetLowMemoryBudget(budget);
    }
    // Read while the fixture is constructed, before the test body can change the budget. The
    // default-budget test relies on this too: it sees the default only if the tests before it
    // restored it.
    size_t budget = host::LowMemoryBudget();
};

TEST_F(HostMemoryTest, ByDefaultHalfTheHostsRamAtMostFourGigabytes) {
    const uint32_t spare = host::HostSpareKb();
    EXPECT_GT(spare, 0u);
    EXPECT_LE(spare, host::kMaxReportedKb);
    // Both factors are widened before the multiplication, so the byte count is not cut to 32 bits.
    // A host with 128 MB has 131072 KB and should offer 65536.
    const uint64_t ramKb = uint64_t(sysconf(_SC_PHYS_PAGES)) * uint64_t(sysconf(_SC_PAGESIZE)) / 1024;
    EXPECT_EQ(spare, std::min<uint64_t>(ramKb / 2, host::kMaxReportedKb));
}

TEST_F(HostMemoryTest, ArenaCoversTheCappedSizeAndTheBlockGaps) {
    struct Case { uint32_t reported; uint32_t shown; size_t coveredKb; };
    const Case cases[] = {{65535, 65535, 65535},
                          {70000, 70000, 70000},
                          {8000, 8000, 8000},
                          {0, 0, 0},
                          {0xFFFFFFFFu, host::kMaxReportedKb, host::kMaxReportedKb}};
    for (const Case& k : cases) {
        host::SetReportedExtendedKb(k.reported);
        EXPECT_EQ(host::ExtendedMemorySizeKb(), k.shown) << k.reported;
        // The arena is larger than the size shown, by 1024 bytes at least and 64 KB at most. For
        // 8000 KB that means 8193024 to 8257536 bytes, and a reported size of 0 still leaves a
        // small arena.
        EXPECT_GE(host::ArenaSize(), k.coveredKb * 1024 + 512 * 2) << k.reported;
        EXPECT_LE(host::ArenaSize(), k.coveredKb * 1024 + 64 * 1024) << "only a little slack";
    }
}

// Zeros moved onto bytes that were written clear them, below the highest
// byte written and at it; above it the arena still reads as zeros.
TEST_F(HostMemoryTest, ZerosMovedOverWrittenBytesClearThem) {
    host::SetReportedExtendedKb(1024);
    const std::vector<uint8_t> ones(512, 0x5A), zeros(512, 0);
    std::vector<uint8_t> back(512);
    // Counts are in words: 256 of them fill the 512-byte buffers. The second move makes offset
    // 0x81FF the highest byte written here.
    for (const uint32_t at : {0x1000u, 0x8000u}) {
        ASSERT_EQ(host::BlockMove(Table(kOneMb + at, true).data(), 256, const_cast<uint8_t*>(ones.data()), true), 0);
    }
    // 0x1000 lies below the highest written byte, the block at 0x8000 ends on it, and 0x20000 lies
    // beyond it.
    for (const uint32_t at : {0x1000u, 0x8000u, 0x20000u}) {
        SCOPED_TRACE(at);
        ASSERT_EQ(host::BlockMove(Table(kOneMb + at, true).data(), 256, const_cast<uint8_t*>(zeros.data()), true), 0);
        ASSERT_EQ(host::BlockMove(Table(kOneMb + at, false).data(), 256, back.data(), false), 0);
        EXPECT_EQ(back, zeros);
    }
}

TEST_F(HostMemoryTest, BlockMoveUsesTheArenaSideAddressOfTheTable) {
    host::SetReportedExtendedKb(1024);
    std::vector<uint8_t> out(1000), back(1000, 0);
    // Multiplying by 7 modulo 256 gives 256 different values in a row, so data that arrives
    // shifted by a few bytes does not compare equal.
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(i * 7);
    const uint32_t at = kOneMb + 0x1234;
    ASSERT_EQ(host::BlockMove(Table(at, true).data(), 500, out.data(), true), 0);
    // Looking into the arena directly catches an address error that both directions share, which
    // the round trip below would hide.
    EXPECT_EQ(std::memcmp(host::ArenaBytes() + 0x1234, out.data(), out.size()), 0);
    ASSERT_EQ(host::BlockMove(Table(at, false).data(), 500, back.data(), false), 0);
    EXPECT_EQ(back, out);
}

TEST_F(HostMemoryTest, BlockMoveOutOfRangeMovesNothing) {
    host::SetReportedExtendedKb(1024);
    // The first linear address past the arena. With 1024 KB reported it stays far below 16 MB, so
    // Table can express it.
    const uint32_t end = kOneMb + uint32_t(host::ArenaSize());
    struct Case { const char* what; uint32_t linear; uint16_t words; bool ok; };
    // Eight words from end - 16 are 16 bytes and stop exactly at the end; a ninth crosses it by
    // two bytes. The 0x8001 words start at the arena's beginning, where there is room for them, so
    // the count alone is the reason to refuse.
    const Case cases[] = {
        {"below 1 MB", kOneMb - 2, 1, false},
        {"conventional memory", 0x7C00, 1, false},
        {"ends exactly at the arena end", end - 16, 8, true},
        {"one word past the end", end - 16, 9, false},
        {"starts past the end", end + 2, 1, false},
        {"more than one call moves", kOneMb, 0x8001, false},
    };
    for (const Case& k : cases) {
        for (bool toExt : {true, false}) {
            // 0x8001 words are 0x10002 bytes, so the buffer covers even the largest count in the
            // table.
            std::vector<uint8_t> buf(0x10002, 0x3C);
            // Marked anew on each pass, because the accepted move to extended memory overwrites
            // these 16 bytes with 0x3C.
            std::memset(host::ArenaBytes() + host::ArenaSize() - 16, 0x55, 16);
            const uint8_t status = host::BlockMove(Table(k.linear, toExt).data(), k.words, buf.data(), toExt);
            EXPECT_EQ(status == 0, k.ok) << k.what;
            // An accepted move does change one of the two sides, so the checks below hold for
            // refusals alone.
            if (k.ok) continue;
            EXPECT_EQ(buf, std::vector<uint8_t>(0x10002, 0x3C)) << k.what;
            EXPECT_EQ(host::ArenaBytes()[host::ArenaSize() - 1], 0x55) << k.what;
        }
    }
}

// Zeros moved over memory never written, and over bytes written before.
TEST_F(HostMemoryTest, ZerosReadBackAsZerosWhereverTheyAreMoved) {
    host::SetReportedExtendedKb(1024);
    // The read-back buffer starts as 0xFF, so zeros found in it must have come from the move.
    std::vector<uint8_t> zeros(1024, 0), data(1024, 0x5A), back(1024, 0xFF);
    ASSERT_EQ(host::BlockMove(Table(kOneMb + 4096, true).data(), 512, zeros.data(), true), 0);
    ASSERT_EQ(host::BlockMove(Table(kOneMb + 4096, false).data(), 512, back.data(), false), 0);
    EXPECT_EQ(back, zeros) << "fresh memory";
    ASSERT_EQ(host::BlockMove(Table(kOneMb + 8192, true).data(), 512, data.data(), true), 0);
    // This block starts 256 bytes into the data written before. The read from 8192 therefore finds
    // 256 bytes of 0x5A and then 768 zeros.
    ASSERT_EQ(host::BlockMove(Table(kOneMb + 8192 + 256, true).data(), 512, zeros.data(), true), 0);
    ASSERT_EQ(host::BlockMove(Table(kOneMb + 8192, false).data(), 512, back.data(), false), 0);
    for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(back[i], i < 256 ? 0x5A : 0) << i;
}

TEST_F(HostMemoryTest, ConventionalBudgetRunsOut) {
    // The limit is set relative to what is already charged, so exactly 3000 bytes are left
    // whatever ran before.
    host::SetLowMemoryBudget(host::LowMemoryInUse() + 3000);
    EXPECT_TRUE(host::ChargeLowMemory(2000));
    // After 2000 bytes, 1000 remain. The refused 1001 must charge nothing, or the exact fit on the
    // next line would fail too.
    EXPECT_FALSE(host::ChargeLowMemory(1001));
    EXPECT_TRUE(host::ChargeLowMemory(1000));
    EXPECT_FALSE(host::ChargeLowMemory(1));
    host::ReleaseLowMemory(3000);

    // Through the allocator: the block that does not fit is reported once
    // with its size.
    MessageRecorder recorder;
    // 1500 bytes have room for one block of 1024 but not for two.
    host::SetLowMemoryBudget(host::LowMemoryInUse() + 1500);
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    EXPECT_EQ(AllocGroup({Slot(a, 1024), Slot(b, 1024)}), -1);
    // A failed group keeps the blocks it did get: a stays allocated and has to be freed below,
    // while b stays null.
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(recorder.Numbers(), std::vector<int>{23});
    EXPECT_EQ(recorder.calls[0].args.at(0).i, 1024);
    FreeGroup({a});
}

TEST_F(HostMemoryTest, DefaultBudgetIsWhatAPcLeavesTheProgram) {
    EXPECT_GE(budget, 400u * 1024);
    EXPECT_LE(budget, 600u * 1024);
}

}  // namespace
