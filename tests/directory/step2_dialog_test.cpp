// The STEP 2 dialog: keys and clicks on its three buttons, the verdict
// toggle with its notice, the pressed picture while an action runs, the
// listing drawn line by line and redrawn after a rebuild, and the screen
// under the window given back.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "disk/bios_disk.h"
#include "memory/ext_arena.h"
#include "platform/host_video.h"
#include "step2_fixture.h"
#include "support/dialog_screen.h"
#include "ui/text.h"

namespace step2test {
namespace {

constexpr uint16_t KeyUpperG = 0x2247, KeyUpperR = 0x1352;

// The notices of the verdict: 11 for a rebuilt FAT, 76 for a FAT as found.
bool IsVerdictNotice(int n) { return n == 11 || n == 76; }

FileTree ThreeFiles() {
    FileTree tree;
    tree.volumeLabel = "DIALOG";
    tree.root = {TextFile("AUTOEXEC.BAT", "@echo off\r\n"), Directory("DOS", {TextFile("EDIT.COM", "e")}),
                 DataFile("COMMAND.COM", 54645, 1), TextFile("CONFIG.SYS", "files=30\r\n")};
    return tree;
}

class Step2DialogTest : public Step2Disk {
protected:
    void Run(const std::vector<DialogEvent>& events) {
        QueueDialogEvents(events);
        Step2Dialog(gApp);
        EXPECT_EQ(PopEvent(gApp), -1) << "events left over";
    }
    // The band of listing line `i`, where the dialog draws it.
    static std::vector<int> Band(int i) {
        const int rows = StandardFont()[1];
        const int baseline = 135 + 15 * i;
        return ScreenPixels(145, baseline - rows, 351, rows + 1);
    }
    // The band as line `i` holding `text` looks.
    static std::vector<int> ExpectedBand(int i, const std::string& text) {
        ClearScreen(kBlack);
        DrawTextField(145, int16_t(135 + 15 * i), StandardFont(), kBlack, 350, FieldFixedWidth, "%s",
                      {ArgStr(text.c_str())});
        return Band(i);
    }
    static std::vector<std::vector<int>> Bands() {
        std::vector<std::vector<int>> bands;
        for (int i = 0; i < kListingShown; ++i) bands.push_back(Band(i));
        return bands;
    }
    // What the screen shows where picture `image` would stand at (x, y).
    std::vector<int> Face(uint16_t image, int x, int y) {
        const auto [w, h] = PictureSize(image);
        return ScreenPixels(x, y, w, h);
    }
    // The listing's lines as the lister makes them.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines = List().lines;
        lines.resize(kListingShown);
        return lines;
    }
};

TEST_F(Step2DialogTest, KeysAndClicksRunTheirButtons) {
    ASSERT_NO_FATAL_FAILURE(MakeDisk(false, ThreeFiles()));
    const struct {
        const char* name;
        uint32_t verdictBefore;
        std::vector<DialogEvent> events;
        std::vector<std::string> notices;  // message 11's argument, in order
        uint32_t verdictAfter;
    } cases[] = {
        {"Esc closes", kStep2Bad, {{KeyEsc}}, {}, kStep2Bad},
        {"right button closes", kStep2Good, {{EventRightButton}}, {}, kStep2Good},
        {"g from the start value says GOOD", kStep2Bad, {{KeyG}, {KeyEsc}}, {"GOOD"}, kStep2Good},
        {"g twice says GOOD then BAD", kStep2Bad, {{KeyG}, {KeyG}, {KeyEsc}}, {"GOOD", "BAD"}, kStep2Bad},
        {"a verdict kept from an earlier visit", kStep2Good, {{KeyG}, {KeyEsc}}, {"BAD"}, kStep2Bad},
        {"an unknown verdict becomes BAD", 0, {{KeyG}, {KeyEsc}}, {"BAD"}, kStep2Bad},
        {"click on the verdict button's corner", kStep2Bad, {{EventLeftButton, 299, 250}, {KeyEsc}}, {"GOOD"},
         kStep2Good},
        {"click on the verdict button's far corner", kStep2Bad, {{EventLeftButton, 343, 292}, {KeyEsc}}, {"GOOD"},
         kStep2Good},
        {"click just right of the verdict button", kStep2Bad, {{EventLeftButton, 344, 270}, {KeyEsc}}, {},
         kStep2Bad},
        {"click just below the verdict button", kStep2Bad, {{EventLeftButton, 320, 293}, {KeyEsc}}, {}, kStep2Bad},
        {"click on close", kStep2Good, {{EventLeftButton, 422, 292}}, {}, kStep2Good},
        {"r and a click on rebuild show nothing themselves", kStep2Bad,
         {{KeyR}, {EventLeftButton, 220, 250}, {KeyEsc}}, {}, kStep2Bad},
        {"upper-case letters and other keys do nothing", kStep2Bad,
         {{KeyUpperG}, {KeyUpperR}, {Key2}, {KeyS}, {KeyEsc}}, {}, kStep2Bad},
        {"Enter presses OK", kStep2Good, {{KeyEnter}}, {}, kStep2Good},
        {"Space presses OK", kStep2Bad, {{KeySpace}}, {}, kStep2Bad},
        {"o presses OK", kStep2Bad, {{KeyO}}, {}, kStep2Bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gApp->step2Verdict = c.verdictBefore;
        messages.calls.clear();
        Run(c.events);
        std::vector<std::string> notices;
        for (const RecordedMessage& m : messages.calls) {
            if (!IsVerdictNotice(m.number)) continue;
            EXPECT_EQ(m.flags, MsgWait);
            notices.insert(notices.end(), m.strings.begin(), m.strings.end());
        }
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(gApp->step2Verdict, c.verdictAfter);
    }
}

// GOOD judges a rebuilt FAT, or a FAT that needs no rebuild (and says that
// nothing was rebuilt); a FAT found damaged is not marked before FIX (f).
TEST_F(Step2DialogTest, GoodIsGivenOnlyToWhatThereIsToJudge) {
    ASSERT_NO_FATAL_FAILURE(MakeDisk(false, ThreeFiles()));
    const struct {
        const char* name;
        StatusWord fat;
        std::vector<DialogEvent> events;
        std::vector<int> numbers;
        uint32_t verdictAfter;
    } cases[] = {
        {"damaged, not rebuilt: g is refused", StatusDamaged | 0x4, {{KeyG}, {KeyEsc}}, {59}, kStep2Bad},
        {"damaged, g twice: still refused", StatusDamaged | 0x4, {{KeyG}, {KeyG}, {KeyEsc}}, {59, 59}, kStep2Bad},
        {"damaged, f then g", StatusDamaged | 0x4, {{KeyF}, {KeyG}, {KeyEsc}}, {10, 11}, kStep2Good},
        {"rebuilt", StatusRepairPending, {{KeyG}, {KeyEsc}}, {11}, kStep2Good},
        {"healthy, nothing rebuilt", StatusClean, {{KeyG}, {KeyEsc}}, {76}, kStep2Good},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive->FatStatus = c.fat;
        gApp->step2Verdict = kStep2Bad;
        messages.calls.clear();
        Run(c.events);
        EXPECT_EQ(messages.Numbers(), c.numbers);
        EXPECT_EQ(gApp->step2Verdict, c.verdictAfter);
        for (const RecordedMessage& m : messages.calls)
            if (m.number == 76) EXPECT_EQ(m.strings, std::vector<std::string>{"GOOD"});
    }
}

// Action 2 only queues Escape: the dialog's loop then closes as for the key.
TEST_F(Step2DialogTest, CloseActionQueuesEscape) {
    Step2Action(gApp, kStep2Close);
    EXPECT_EQ(PopEvent(gApp), KeyEsc);
    EXPECT_EQ(PopEvent(gApp), -1);
}

// While the verdict notice is up: the window, its heading, the pressed
// verdict button between the two raised ones, and the three files' lines
// over five empty bands. Afterwards the screen is as it was.
TEST_F(Step2DialogTest, WindowListingAndPressedButtonWhileTheNoticeShows) {
    ASSERT_NO_FATAL_FAILURE(MakeDisk(false, ThreeFiles()));
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines[2].substr(0, 11), "CONFIG    S");
    ASSERT_EQ(lines[3], "");

    ClearScreen(kBlue);
    FillRect(100, 80, 300, 200, kYellow);
    const std::vector<int> before = ScreenPixels(0, 0, 640, 480);
    std::vector<std::vector<int>> bands;
    std::vector<int> rebuild, verdict, close;
    int corner = -1, fill = -1, listingEdge = -1;
    std::vector<int> okFrame;
    SetMessageObserver([&](int16_t n, uint32_t, const HotSpot*, std::span<const MsgArg>) -> int16_t {
        if (IsVerdictNotice(n)) {
            // The frame of OK, the button Enter presses: two pixels outside
            // its picture, on all four sides; none around the others.
            okFrame = {GetPixel(376, 248), GetPixel(424, 248), GetPixel(376, 294), GetPixel(424, 294),
                       GetPixel(400, 248), GetPixel(376, 270), GetPixel(297, 248), GetPixel(345, 294)};
            bands = Bands();
            rebuild = Face(20, 220, 250);
            verdict = Face(23, 299, 250);
            close = Face(16, 378, 250);
            corner = GetPixel(136, 101);
            fill = GetPixel(137, 110);
            listingEdge = GetPixel(140, 122);
        }
        return 0;
    });
    Run({{KeyG}, {KeyEsc}});
    SetMessageObserver({});
    EXPECT_EQ(ScreenPixels(0, 0, 640, 480), before) << "the screen under the window is given back";

    EXPECT_EQ(okFrame, (std::vector<int>{kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kLightGrey, kLightGrey}));
    EXPECT_EQ(corner, kWhite) << "raised window";
    EXPECT_EQ(fill, kLightGrey);
    EXPECT_EQ(listingEdge, kDarkGrey) << "sunken listing field";
    ASSERT_EQ(bands.size(), size_t(kListingShown));
    for (int i = 0; i < kListingShown; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bands[i], ExpectedBand(i, lines[i]));
    }
    EXPECT_NE(ExpectedBand(0, lines[0]), ExpectedBand(0, "")) << "a filled line shows text";
    EXPECT_EQ(rebuild, DrawnAlone(20, 220, 250));
    EXPECT_EQ(verdict, DrawnAlone(23, 299, 250));
    EXPECT_NE(DrawnAlone(23, 299, 250), DrawnAlone(22, 299, 250)) << "the pictures must tell the states apart";
    EXPECT_EQ(close, DrawnAlone(16, 378, 250));
}

// The rebuild redraws the listing: a root changed on the disk while the
// dialog is open shows after 'r', and the rebuild button is up again.
TEST_F(Step2DialogTest, RebuildRedrawsTheListing) {
    ASSERT_NO_FATAL_FAILURE(MakeDisk(false, ThreeFiles()));
    std::vector<uint8_t> root(kSectorSize);
    const uint32_t rootSector = RootDirectorySector16(drive.get());
    ASSERT_EQ(ReadSectors(drive.get(), rootSector, 1, root.data()), 0);

    int notices = 0;
    std::vector<std::vector<int>> bands;
    std::vector<int> rebuild;
    SetMessageObserver([&](int16_t n, uint32_t, const HotSpot*, std::span<const MsgArg>) -> int16_t {
        if (!IsVerdictNotice(n)) return 0;
        if (++notices == 1) {
            // Rename the root's first file and drop the last one.
            std::vector<uint8_t> changed = root;
            for (uint32_t at = 0; at < kSectorSize; at += kDirEntrySize) {
                if (std::memcmp(&changed[at], "AUTOEXEC", 8) == 0) std::memcpy(&changed[at], "RENAMED ", 8);
                if (std::memcmp(&changed[at], "CONFIG  ", 8) == 0) changed[at] = kDeDeleted;
            }
            EXPECT_EQ(WriteSectors(drive.get(), rootSector, 1, changed.data()), 0);
        } else {
            bands = Bands();
            rebuild = Face(20, 220, 250);
        }
        return 0;
    });
    ClearScreen(kBlue);
    Run({{KeyG}, {KeyR}, {KeyG}, {KeyEsc}});
    SetMessageObserver({});
    ASSERT_EQ(notices, 2);

    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines[0].substr(0, 8), "RENAMED ");
    // The dropped file's chain, still in use, is kept in FOUND.000, and the
    // listing shows the folder.
    ASSERT_EQ(lines[2].substr(0, 13), "FOUND     000");
    ASSERT_EQ(bands.size(), size_t(kListingShown));
    for (int i = 0; i < kListingShown; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bands[i], ExpectedBand(i, lines[i]));
    }
    EXPECT_EQ(rebuild, DrawnAlone(20, 220, 250));
}

// 'r' runs the rebuild of the drive's family: the FAT becomes pending and
// the listing read through the rebuilt primary FAT still shows the files.
TEST_F(Step2DialogTest, RebuildRunsForEitherFamily) {
    for (bool fat32 : {false, true}) {
        SCOPED_TRACE(fat32 ? "fat32" : "fat16");
        if (drive) ReleaseFatImage(gApp, drive.get());
        host::DetachAllDisks();
        ASSERT_NO_FATAL_FAILURE(MakeDisk(fat32, ThreeFiles()));
        const std::vector<std::string> before = Lines();
        messages.calls.clear();
        Run({{KeyR}, {KeyEsc}});
        EXPECT_EQ(messages.Numbers(), std::vector<int>{10}) << "the tree-building notice, once";
        EXPECT_EQ(drive->FatStatus, StatusRepairPending);
        EXPECT_EQ(Lines(), before);
    }
}

// A rebuild that stops (an unreadable directory) shows why, leaves the FAT
// as it was and takes back an earlier GOOD.
TEST_F(Step2DialogTest, AFailedRebuildTakesBackTheVerdict) {
    ASSERT_NO_FATAL_FAILURE(MakeDisk(false, ThreeFiles()));
    drive->FatStatus = StatusDamaged | 0x4;
    gApp->step2Verdict = kStep2Good;
    host::AddBadSector(0, Volume().place.startLba + Volume().layout.reservedSectors + 2 * Volume().layout.fatLength,
                       host::Fault::Read);
    messages.calls.clear();
    Run({{KeyR}, {KeyEsc}});
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{10, 50}));
    EXPECT_EQ(drive->FatStatus, StatusDamaged | 0x4u);
    EXPECT_EQ(gApp->step2Verdict, kStep2Bad);
}

// A headless picture of the dialog over a real-looking FAT32 drive, for the
// eye: the label and the first files with sizes, dates and times.
TEST_F(Step2DialogTest, ScreenshotOfTheListing) {
    ASSERT_NO_FATAL_FAILURE(MakeDisk(true, DemoTree()));
    const std::string shot = (fs::path(TOV_BINARY_DIR) / "test-scratch" / "step2_listing.png").string();
    fs::remove(shot);
    std::string error;
    bool written = false;
    SetMessageObserver([&](int16_t n, uint32_t, const HotSpot*, std::span<const MsgArg>) -> int16_t {
        if (IsVerdictNotice(n)) written = host::WriteScreenshot(shot, error);
        return 0;
    });
    ClearScreen(kBlue);
    Run({{KeyG}, {KeyEsc}});
    SetMessageObserver({});
    EXPECT_TRUE(written) << error;
    EXPECT_GT(fs::file_size(shot), 0u);
}

}  // namespace
}  // namespace step2test
