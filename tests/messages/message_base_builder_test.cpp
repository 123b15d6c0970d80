// The message base builder: the files it makes from data/messages.txt, and
// the texts it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "messages/message_base.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace {

// Runs the builder as a separate process on texts written to a scratch folder, and judges it by
// its exit status, its error output and the files it leaves. One test feeds it the project's own
// texts and walks the index and the data file in step. The other spoils those texts one edit at a
// time and expects a matching complaint and no index. Output and errors may be looked at only
// after Run, whose next call overwrites the input and the error text.
const std::string kBuilder = std::string(TOV_BINARY_DIR) + "/tools/make_message_base";
const std::string kSource = std::string(TOV_SOURCE_DIR) + "/data/messages.txt";

// A file that cannot be opened gives an empty string, so a missing output shows up as a failed
// size check.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class BuilderTest : public testing::Test {
protected:
    void SetUp() override {
        dir = ScratchFolder("builder", fs::path(TOV_BINARY_DIR) / "test-message-builder");
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload reports a failed removal through its argument instead of
        // throwing out of the teardown.
        fs::remove_all(dir, ignored);
    }
    // Runs the builder on `source`; returns its exit status, with its
    // complaints in `errors`.
    int Run(const std::string& source) {
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before the builder starts.
        std::ofstream(dir / "in.txt", std::ios::binary) << source;
        std::string cmd = kBuilder + " " + (dir / "in.txt").string() + " " + dir.string() + " 2> " +
                          (dir / "err.txt").string();
        int status = std::system(cmd.c_str());
        errors = ReadAll((dir / "err.txt").string());
        // The raw status is encoded by the platform, so every failure becomes 1. A crash would
        // count as a refusal too, which is why callers also check the complaint.
        return status == 0 ? 0 : 1;
    }
    fs::path dir;
    std::string errors;
};

TEST_F(BuilderTest, ProjectTextsGiveFortyEightRecordsBackToBack) {
    const std::string source = ReadAll(kSource);
    ASSERT_EQ(Run(source), 0) << errors;
    const std::string idx = ReadAll((dir / "BRAMBLE.IDX").string());
    const std::string dat = ReadAll((dir / "BRAMBLE.DAT").string());
    ASSERT_EQ(idx.size(), size_t(kMessageIndexSize));
    const auto* rec = reinterpret_cast<const uint8_t*>(idx.data());
    // Two running positions: datPos counts the packed bytes of the data file, offset the place the
    // index gives each text, with lengths rounded up to even.
    uint32_t datPos = 0, offset = 0;
    for (int k = 0; k < kMessageCount; ++k) {
        const uint8_t* r = rec + k * kMessageIndexRecord;
        uint16_t length = Get16(r, kMiLength);
        EXPECT_EQ(Get16(r, kMiNumber), k);
        EXPECT_EQ(Get32(r, kMiOffset), offset) << k;
        ASSERT_LE(datPos + length, dat.size());
        std::string text = dat.substr(datPos, length);
        EXPECT_EQ(text.find('\0'), std::string::npos);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text.back(), '\n') << k;
        datPos += length;
        // A length of 5 moves offset by 6 but datPos by 5; a length of 6 moves both by 6.
        offset += (length + 1u) & ~1u;
    }
    // Every text fits in the block the loader reserves for this file.
    EXPECT_LE(offset, (dat.size() / 1024 + 1) * 1024);
}

// The project's texts with one change applied, which the builder refuses.
TEST_F(BuilderTest, RefusesTextsTheProgramCouldNotShowAsMeant) {
    const std::string good = ReadAll(kSource);
    // Changes the first match only, so a pattern must be long enough to hit the intended message.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    struct Case {
        std::string source;
        const char* complaint;  // a piece of the builder's report
    };
    // Answer lines are centred on column 320 in 8-pixel cells. "No   Yes" is 8 cells and starts at
    // 288, with "Yes" at 328; five leading spaces make 13 cells starting at 268, which puts "Yes"
    // at 348.
    const std::vector<Case> cases = {
        {replaced("== 13 wait", "== 13 keep"), "message 13: kind is keep"},
        {replaced("rescue file %s.\nPlease", "rescue file %d.\nPlease"), "placeholder 1 takes %d"},
        {replaced("drive %c: and", "drive %s: and"), "placeholder 2 takes %s"},
        {replaced("offset %ld (%s)", "offset %d (%s)"), "placeholder 1 takes %d, the catalogue passes %ld"},
        {replaced("pass %d)", "pass)"), "has 0 placeholders"},
        {replaced("Please wait...\n\n== 11", "Please wait... %d\n\n== 11"), "has 2 placeholders"},
        {replaced("leave TOV now?", "leave TOV now? 100%"), "a % that is no placeholder"},
        {replaced("Do you want to leave TOV now?\n", "Do you want to leave TOV now?\n\n"),
         "an empty line would end the text"},
        {replaced("leave TOV now?", "leave TOV now? "), "trailing space"},
        {replaced("\nNo   Yes\n", "\n     No   Yes\n"), "message 0: \"Yes\" is drawn at (348, 243)"},
        {replaced("No             Yes\nYes searches", "Yes             No\nYes searches"),
         "message 44: the answer line shows \"No\" before \"Yes\""},
        {replaced("No                Yes\n", "No                Yep\n"), "message 40: a question must show its yes answer"},
        {replaced("Is it a FAT32 drive?\n", ""), "message 38: \"Yes\" is drawn at"},
        {replaced("begin with a diagnostic partition?", std::string(78, 'x')), "78 characters wide"},
        {replaced("lies %d MB from where the search began.",
                  "lies %d MB from where the search began, farther than TOV ever looked."),
         "characters wide with its widest arguments"},
        {replaced("== 42 keep", "== 41 keep"), "message 41 is given twice"},
        {replaced("== 7 never\nThis message is not used.\n", ""), "message 7 is missing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.source), 1) << c.complaint;
        EXPECT_NE(errors.find(c.complaint), std::string::npos) << "wanted: " << c.complaint << "\ngot: " << errors;
        // Nothing here clears the folder between cases, so an index left by one would fail the
        // later ones as well.
        EXPECT_FALSE(fs::exists(dir / "BRAMBLE.IDX")) << c.complaint;
    }
    std::string lines;
    // The 31 extra lines join the two the message already has, giving the 33 in the complaint. The
    // empty line before the next header is kept.
    for (int i = 0; i < 31; ++i) lines += "More.\n";
    std::string tooMany = replaced("Please wait...\n\n== 43", "Please wait...\n" + lines + "\n== 43");
    EXPECT_EQ(Run(tooMany), 1);
    EXPECT_NE(errors.find("message 42: has 33 lines"), std::string::npos) << errors;
}

}  // namespace
