// Loading the message base: the block and index it leaves, and every
// refusal with the block released, the files closed and the memory back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "messages/message_base.h"
#include "messages/message_test_support.h"
#include "platform/host_files.h"
#include "platform/host_trace.h"
#include "support/message_recorder.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Writes a message index and its texts to a scratch folder, loads them into gApp and checks the
// resulting block and index, or the report and the state after a refusal. A default Base describes
// a sound pair of files, and a test changes the fields it wants to damage before Write turns it
// into bytes. SetUp points the data folder at the scratch folder and notes the free extended
// memory, against which a refused load is measured. To read a report, StartTrace must come before
// the load and TraceText after it.
struct Base {
    std::vector<std::string> texts = std::vector<std::string>(kMessageCount, "text");
    int records = kMessageCount;  // records written to the index
    size_t datCut = 0;            // bytes cut off the end of BRAMBLE.DAT
    std::string datTail;          // bytes after the last text
    std::map<int, int16_t> lengths;    // index lengths to write instead
    std::map<int, uint32_t> offsets;   // index offsets to write instead
};

class MessageBaseTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        dir = ScratchFolder("base", fs::path(TOV_BINARY_DIR) / "test-message-base");
        host::SetDataDir(dir.string());
        freeBefore = gApp->freeExtKb;
    }
    void TearDown() override {
        // The trace file lies in the folder that is removed below, so it is closed first.
        host::CloseTrace();
        // The data folder is a setting outside this fixture, so it is put back for the tests that
        // follow.
        host::SetDataDir(TOV_DATA_DIR);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        ScreenFixture::TearDown();
    }

    void Write(const Base& b) {
        std::string dat;
        std::string idx;
        uint32_t offset = 0;
        // Runs to the larger of the two counts: with too few index records all texts are still
        // written, and with too many the extra records are written as well.
        for (int k = 0; k < std::max(b.records, kMessageCount); ++k) {
            // Records beyond the last text wrap round to the first ones, so texts is not read past
            // its end.
            const std::string& t = b.texts[k % kMessageCount];
            uint8_t rec[8];
            Put16(rec, kMiNumber, uint16_t(k));
            // A changed length affects this field alone; the following offsets still come from the
            // real text size. Stored as unsigned, -2 becomes 65534, which is above the limit of
            // 32767.
            Put16(rec, kMiLength, uint16_t(b.lengths.count(k) ? b.lengths.at(k) : int16_t(t.size())));
            Put32(rec, kMiOffset, b.offsets.count(k) ? b.offsets.at(k) : offset);
            if (k < b.records) idx.append(reinterpret_cast<char*>(rec), 8);
            if (k < kMessageCount) dat += t;
            // The next text starts at an even offset in memory: one of 3 bytes moves the offset by
            // 4, one of 4 bytes also by 4. BRAMBLE.DAT itself gets no padding.
            offset += (uint32_t(t.size()) + 1) & ~1u;
        }
        dat += b.datTail;
        // The cut is limited to the size of the data, since the unsigned subtraction would
        // otherwise wrap to a huge size.
        dat.resize(dat.size() - std::min(b.datCut, dat.size()));
        std::ofstream(dir / "BRAMBLE.IDX", std::ios::binary) << idx;
        std::ofstream(dir / "BRAMBLE.DAT", std::ios::binary) << dat;
    }
    std::vector<uint8_t> Block(uint32_t offset, uint32_t length) {
        // The filler differs from the zero used as padding, so bytes that were not copied cannot
        // pass for a pad byte.
        std::vector<uint8_t> bytes(length, 0xEE);
        EXPECT_EQ(MoveExt(gApp, bytes.data(), gApp->messageBlock, length, offset, FromExt), 0);
        return bytes;
    }
    // A refused base leaves nothing behind.
    void ExpectCleanFailure() {
        // Handle, index, block list and free memory must all be as before the load. The list is
        // expected to be empty, so a test using this must not hold an extended block of its own.
        EXPECT_EQ(gApp->messageBlock, 0);
        EXPECT_EQ(gApp->messageIndex, nullptr);
        EXPECT_EQ(gApp->extBlocks, nullptr);
        EXPECT_EQ(gApp->freeExtKb, freeBefore);
    }
    std::string TraceText() {
        // Closing comes first, so that everything reported is in the file before it is read.
        host::CloseTrace();
        std::ifstream in(dir / "trace.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void StartTrace() {
        std::string error;
        ASSERT_TRUE(host::OpenTrace((dir / "trace.txt").string(), error)) << error;
    }

    fs::path dir;
    // A test that sets freeExtKb itself has to set this to the same value, or ExpectCleanFailure
    // compares with the wrong amount.
    uint16_t freeBefore = 0;
};

TEST_F(MessageBaseTest, ProjectBaseLoadsEveryText) {
    // Replaces the scratch folder chosen in SetUp, because this test reads the real files.
    host::SetDataDir(TOV_DATA_DIR);
    ASSERT_EQ(LoadMessageBase(gApp), 0);
    ASSERT_NE(gApp->messageIndex, nullptr);
    std::ifstream idxFile(fs::path(TOV_DATA_DIR) / "BRAMBLE.IDX", std::ios::binary);
    std::ifstream datFile(fs::path(TOV_DATA_DIR) / "BRAMBLE.DAT", std::ios::binary);
    std::string idx((std::istreambuf_iterator<char>(idxFile)), {});
    std::string dat((std::istreambuf_iterator<char>(datFile)), {});
    // Counts plain lengths, as the texts are packed in the file; the offsets in the index already
    // allow for the padding in memory.
    uint32_t pos = 0;
    for (int k = 0; k < kMessageCount; ++k) {
        const uint8_t* file = reinterpret_cast<const uint8_t*>(idx.data()) + k * 8;
        const uint8_t* mem = gApp->messageIndex + k * 8;
        uint16_t length = Get16(file, kMiLength);
        // The index in memory holds the rounded length, so a text of 5 bytes is listed as 6. Only
        // the first 5 are compared with the file, and the sixth must be the zero pad.
        EXPECT_EQ(Get16(mem, kMiLength), (length + 1) & ~1) << k;
        EXPECT_EQ(Get32(mem, kMiOffset), Get32(file, kMiOffset));
        std::vector<uint8_t> stored = Block(Get32(mem, kMiOffset), Get16(mem, kMiLength));
        EXPECT_EQ(std::string(stored.begin(), stored.begin() + length), dat.substr(pos, length)) << k;
        if (length & 1) EXPECT_EQ(stored.back(), 0) << "pad byte of " << k;
        pos += length;
    }
    EXPECT_EQ(gApp->messageBlock != 0, true);
}

TEST_F(MessageBaseTest, BlockSizeFollowsTheFileSize) {
    struct Case {
        size_t datSize;
        uint16_t kb;
    };
    // The size follows bytes / 1024 + 1 in whole numbers: 1023 gives 1, 1024 gives 2 and 200 gives
    // 1. An exact multiple thus gets one kilobyte more.
    for (Case c : {Case{1023, 1}, Case{1024, 2}, Case{200, 1}}) {
        Base b;
        b.texts.assign(kMessageCount, "yy");
        // The other texts take two bytes each, and the first one makes up the rest to reach
        // exactly datSize. At 1023 the first length is odd, so its pad byte fills the single
        // kilobyte to the last byte.
        b.texts[0] = std::string(c.datSize - (kMessageCount - 1) * 2, 'x');
        Write(b);
        ASSERT_EQ(LoadMessageBase(gApp), 0) << c.datSize;
        ASSERT_NE(FindExtBlock(gApp, gApp->messageBlock), nullptr);
        EXPECT_EQ(FindExtBlock(gApp, gApp->messageBlock)->sizeKb, c.kb) << c.datSize;
        // Block and index are given back after each round, so the next load starts from an empty
        // state.
        ReleaseExtBlock(gApp, &gApp->messageBlock);
        FreeGroup({gApp->messageIndex});
        gApp->messageIndex = nullptr;
    }
}

TEST_F(MessageBaseTest, OddTextsArePaddedAndExtraDataIgnored) {
    Base b;
    b.texts[3] = "odd";
    b.texts[4] = "even";
    // Two records too many and bytes after the last text are not damage: the load has to succeed
    // and use just the records it needs.
    b.records = kMessageCount + 2;
    b.datTail = "trailing bytes";
    Write(b);
    ASSERT_EQ(LoadMessageBase(gApp), 0);
    const uint8_t* r3 = gApp->messageIndex + 3 * 8;
    EXPECT_EQ(Get16(r3, kMiLength), 4);
    std::vector<uint8_t> t3 = Block(Get32(r3, kMiOffset), 4);
    // The length of 4 is given explicitly, because a string built from the literal alone would end
    // before the zero.
    EXPECT_EQ(std::string(t3.begin(), t3.end()), std::string("odd\0", 4));
    const uint8_t* r4 = gApp->messageIndex + 4 * 8;
    EXPECT_EQ(Get16(r4, kMiLength), 4);
    std::vector<uint8_t> t4 = Block(Get32(r4, kMiOffset), 4);
    EXPECT_EQ(std::string(t4.begin(), t4.end()), "even");
}

// A damaged file is refused with a fatal error report naming the file and
// what is wrong in it, and leaves nothing behind.
TEST_F(MessageBaseTest, MalformedFilesAreRefusedCleanlyNamingTheFault) {
    struct Case {
        const char* what;
        Base base;
        std::string trace;
    };
    const char* const kIdx = "fatal 13 LoadMessageBase BRAMBLE.IDX is damaged: ";
    const char* const kDat = "fatal 14 LoadMessageBase BRAMBLE.DAT is damaged: ";
    const std::string last = std::to_string(kMessageCount - 1);
    std::vector<Case> cases;
    // Each change is applied to a fresh Base, so a case holds a single fault and its report can
    // have no other cause.
    auto add = [&](const char* what, auto change, const std::string& trace) {
        Case c{what, {}, trace};
        change(c.base);
        cases.push_back(c);
    };
    add("one record short", [](Base& b) { b.records = kMessageCount - 1; },
        std::string(kIdx) + "it ends before record " + last + ".");
    add("empty index", [](Base& b) { b.records = 0; }, std::string(kIdx) + "it ends before record 0.");
    add("text cut short", [](Base& b) { b.datCut = 1; }, std::string(kDat) + "it ends inside text " + last + ".");
    add("negative length", [](Base& b) { b.lengths[5] = -2; },
        std::string(kIdx) + "record 5 gives a length over 32767 bytes.");
    // 32767 is still an allowed length, so the record passes that check and is refused by the next
    // one, for reaching beyond the block.
    add("length beyond the file", [](Base& b) { b.lengths[kMessageCount - 1] = 32767; },
        std::string(kIdx) + "record " + last + " places its text outside the message block.");
    add("offset past the block", [](Base& b) { b.offsets[10] = 5000; },
        std::string(kIdx) + "record 10 places its text outside the message block.");
    add("huge offset", [](Base& b) { b.offsets[0] = 0xFFFFFFF0u; },
        std::string(kIdx) + "record 0 places its text outside the message block.");
    // A length of 300 stays inside the block, but the file holds only the four bytes of "text"
    // there, so the fault shows when the text is read.
    add("text past the end of the texts file", [](Base& b) { b.lengths[kMessageCount - 1] = 300; },
        std::string(kDat) + "it ends inside text " + last + ".");
    for (Case& c : cases) {
        Write(c.base);
        StartTrace();
        // The key is queued before the load, because the report waits for it inside the call.
        host::InjectKey(KeyEnter);  // closes the fatal error box
        testing::internal::CaptureStdout();
        EXPECT_EQ(LoadMessageBase(gApp), -1) << c.what;
        testing::internal::GetCapturedStdout();
        const std::string trace = TraceText();
        EXPECT_NE(trace.find(c.trace), std::string::npos) << c.what << ": " << trace;
        // Each report is one line of the trace, so a single newline shows that the failure was not
        // reported a second time.
        EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1) << c.what << ": one report";
        ExpectCleanFailure();
    }
}

TEST_F(MessageBaseTest, MissingFilesAndMemoryGiveTheFatalErrors) {
    struct Case {
        const char* what;
        bool dat, idx;
        uint16_t freeKb;
        const char* trace;
    };
    const Case cases[] = {
        {"no BRAMBLE.DAT", false, true, 1024, "fatal 11 LoadMessageBase Could not open BRAMBLE.DAT."},
        {"no BRAMBLE.IDX", true, false, 1024, "fatal 11 LoadMessageBase Could not open BRAMBLE.IDX."},
        {"no extended memory", true, true, 0, "fatal 12 LoadMessageBase Could not get XMS Memory"},
    };
    for (const Case& c : cases) {
        // Both files are written again for each case, since the case before may have removed one.
        Write(Base{});
        if (!c.dat) fs::remove(dir / "BRAMBLE.DAT");
        if (!c.idx) fs::remove(dir / "BRAMBLE.IDX");
        gApp->freeExtKb = c.freeKb;
        // The expected amount moves along with the amount just set, so the clean-up check also
        // holds when no memory is free.
        freeBefore = c.freeKb;
        StartTrace();
        host::InjectKey(KeyEnter);  // closes the fatal error box
        testing::internal::CaptureStdout();
        EXPECT_EQ(LoadMessageBase(gApp), -1) << c.what;
        testing::internal::GetCapturedStdout();
        EXPECT_NE(TraceText().find(c.trace), std::string::npos) << c.what;
        ExpectCleanFailure();
    }
}

}  // namespace
