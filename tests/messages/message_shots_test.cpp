// Every message of the project's message base drawn on a headless screen:
// each question's "Yes" must sit in its yes spot, and one PNG per message is
// written to message-shots/ in the build folder for review (questions with
// their spot outlined in red, one pixel outside it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "messages/catalogue.h"
#include "messages/message_test_support.h"
#include "platform/host_files.h"
#include "ui/text.h"

namespace fs = std::filesystem;

namespace {

std::vector<MsgArg> ReviewArgs(const MessageRow& row) {
    std::vector<MsgArg> args;
    for (int i = 0; i < row.argCount; ++i) {
        switch (row.args[i]) {
        case ArgKind::String: args.push_back(ArgStr(row.widest[i])); break;
        case ArgKind::Char: args.push_back(ArgChar(i > 0 && row.args[0] == ArgKind::String &&
                                                           std::string(row.widest[0]) == "A:\\QUILLET.NRM"
                                                       ? 'A'
                                                       : 'C'));
            break;
        case ArgKind::Int16: args.push_back(ArgInt(1234)); break;
        case ArgKind::UInt16: args.push_back(ArgUInt(54321)); break;
        default: args.push_back(ArgLong(1049600)); break;
        }
    }
    return args;
}

// Set pixels of the glyphs of a text in the standard font.
int GlyphInk(const char* text) {
    const BitmapFont* f = StandardFont();
    const int bytes = f[0], rows = f[1], first = f[4], last = f[5];
    int ink = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < first || *p > last) continue;
        const uint8_t* glyph = f + 6 + (*p - first) * (1 + bytes * rows) + 1;
        for (int i = 0; i < bytes * rows; ++i) ink += __builtin_popcount(glyph[i]);
    }
    return ink;
}

int InkIn(const YesSpot& s) {
    int n = 0;
    for (int y = s.y1; y <= s.y2; ++y)
        for (int x = s.x1; x <= s.x2; ++x) n += GetPixel(int16_t(x), int16_t(y)) == kBlack;
    return n;
}

class MessageShots : public ScreenFixture {};

TEST_F(MessageShots, EveryQuestionShowsYesInItsSpot) {
    host::SetDataDir(TOV_DATA_DIR);
    ASSERT_EQ(LoadMessageBase(gApp), 0);
    const fs::path shots = fs::path(TOV_BINARY_DIR) / "message-shots";
    fs::create_directories(shots);
    const int yesInk = GlyphInk("Yes");
    ASSERT_GT(yesInk, 0);

    for (int n = 0; n < kMessageCount; ++n) {
        const MessageRow& row = kMessageCatalogue[n];
        if (row.kind == MsgKind::Never) continue;
        ClearScreen(kLightGrey);
        // Shown as a kept box so that it stays on the screen to be looked at;
        // the kind differs from the catalogue's only for that reason.
        MismatchReporter previous = SetMessageMismatchReporter([&](const std::string& line) {
            if (line.find("flags 0x4, the message is a") == std::string::npos) ADD_FAILURE() << line;
        });
        std::vector<MsgArg> a = ReviewArgs(row);
        switch (a.size()) {
        case 0: ProcessGeneralMessages(int16_t(n), MsgKeep, nullptr); break;
        case 1: ProcessGeneralMessages(int16_t(n), MsgKeep, nullptr, {a[0]}); break;
        case 2: ProcessGeneralMessages(int16_t(n), MsgKeep, nullptr, {a[0], a[1]}); break;
        case 3: ProcessGeneralMessages(int16_t(n), MsgKeep, nullptr, {a[0], a[1], a[2]}); break;
        case 4: ProcessGeneralMessages(int16_t(n), MsgKeep, nullptr, {a[0], a[1], a[2], a[3]}); break;
        case 5: ProcessGeneralMessages(int16_t(n), MsgKeep, nullptr, {a[0], a[1], a[2], a[3], a[4]}); break;
        default: ProcessGeneralMessages(int16_t(n), MsgKeep, nullptr, {a[0], a[1], a[2], a[3], a[4], a[5]}); break;
        }
        SetMessageMismatchReporter(previous);

        if (row.hasSpot) {
            // Most of the word's ink is in the spot, and nothing but the word.
            int ink = InkIn(row.spot);
            EXPECT_GE(ink * 4, yesInk * 3) << "message " << n << ": only " << ink << " of " << yesInk;
            EXPECT_LE(ink, yesInk) << "message " << n << ": more than Yes in the spot";
            const YesSpot& s = row.spot;
            int16_t x1 = int16_t(s.x1 - 1), y1 = int16_t(s.y1 - 1), x2 = int16_t(s.x2 + 1), y2 = int16_t(s.y2 + 1);
            DrawLine(x1, y1, x2, y1, kRed);
            DrawLine(x1, y2, x2, y2, kRed);
            DrawLine(x1, y1, x1, y2, kRed);
            DrawLine(x2, y1, x2, y2, kRed);
        }
        char name[32];
        std::snprintf(name, sizeof name, "message-%02d.png", n);
        std::string error;
        EXPECT_TRUE(host::WriteScreenshot((shots / name).string(), error)) << error;
        RestoreScreenArea(gApp->keptBoxX, gApp->keptBoxY, gApp->keptBoxSave);
        gApp->keptBoxSave = nullptr;
    }
}

}  // namespace
