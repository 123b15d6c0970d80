// Saving the rescue file: the bytes written from the drive's data as found,
// the overwrite question, and the failures of the floppy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "rescue/rescue.h"
#include "rescue/rescue_file_layout.h"
#include "rescue_fixture.h"

namespace {

class RescueSaveTest : public RescueFixture {};

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return {p, p + n}; }

TEST_F(RescueSaveTest, WritesTheDesignedLayoutFromTheDataAsFound) {
    const struct {
        const char* name;
        DrivePlan plan;
        uint32_t expectedN;
    } cases[] = {
        {"FAT16, 250 sectors per FAT", {FsStdDos, 250, 2, 16, 63, 399}, 500},
        {"Windows 95 FAT16 on D:", {FsWin95, 9, 3, 255, 63, 1023}, 18},
        {"FAT32 takes the 32-bit field", {FsFat32, 40, 4, 128, 32, 4000}, 80},
        {"no FAT sectors at all", {FsStdDos, 0, 2, 2, 17, 10}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(RescuePath());
        messages.calls.clear();
        MakeDrive(c.plan);
        SaveRescueFile(gApp);

        const std::vector<uint8_t> file = RescueBytes();
        ASSERT_EQ(file.size(), kRfHeaderSize + 512u * c.expectedN);
        const uint8_t* f = file.data();
        EXPECT_EQ(Bytes(f + 0, 512), Bytes(drive.PartitionSectorAsFound, 512));
        EXPECT_EQ(Bytes(f + 512, 1536), Bytes(drive.BootAreaAsFound, 1536));
        EXPECT_EQ(Get8(f, 2048), c.plan.letter);
        EXPECT_EQ(Get16(f, 2049), c.plan.heads);
        EXPECT_EQ(Get16(f, 2051), c.plan.sectorsPerTrack);
        EXPECT_EQ(Get16(f, 2053), c.plan.maxCylinder);
        EXPECT_EQ(Get32(f, 2055), c.expectedN);
        EXPECT_EQ(Bytes(f + 2059, 512u * c.expectedN), ImageBytes(512u * c.expectedN))
            << "primary then secondary FAT, not the work copy";

        ASSERT_EQ(messages.Numbers(), (std::vector<int>{15, 6}));
        EXPECT_EQ(messages.calls[0].strings, std::vector<std::string>{"A:\\QUILLET.NRM"});
        EXPECT_EQ(messages.calls[0].args[1].i, 'A');
        EXPECT_EQ(messages.calls[1].strings, std::vector<std::string>{"SAVE"});
    }
}

// n counts from the working boot area, which a START rebuild may have
// changed; the sectors saved stay the ones found.
TEST_F(RescueSaveTest, FatSizeComesFromTheWorkingBootArea) {
    MakeDrive({FsStdDos, 20});
    Put16(drive.BootAreaAsFound, kBsFatLength16, 3);
    SaveRescueFile(gApp);
    const std::vector<uint8_t> file = RescueBytes();
    ASSERT_EQ(file.size(), kRfHeaderSize + 512u * 40);
    EXPECT_EQ(Get32(file.data(), kRfFatSectors), 40u);
    EXPECT_EQ(Get16(file.data(), kRfBootArea + kBsFatLength16), 3) << "the boot area as found";
}

TEST_F(RescueSaveTest, ExistingFileIsOverwrittenOnlyWhenTheOperatorSaysYes) {
    MakeDrive({FsStdDos, 4});
    const std::vector<uint8_t> old(3000, 0xEE);
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        WriteRescue(old);
        messages.calls.clear();
        messages.Answer({yes});
        SaveRescueFile(gApp);
        ASSERT_FALSE(messages.calls.empty());
        EXPECT_EQ(messages.calls[0].number, 12);
        EXPECT_EQ(messages.calls[0].strings, std::vector<std::string>{"A:\\QUILLET.NRM"});
        if (yes) {
            EXPECT_EQ(messages.Numbers(), (std::vector<int>{12, 15, 6}));
            EXPECT_EQ(RescueBytes().size(), kRfHeaderSize + 512u * 8) << "written anew, not over the old bytes";
        } else {
            EXPECT_EQ(messages.Numbers(), std::vector<int>{12});
            EXPECT_EQ(RescueBytes(), old);
        }
    }
}

// Each failure shows its message once and leaves nothing standing; the
// file never lands outside the floppy folder.
TEST_F(RescueSaveTest, FloppyFailuresAreReportedWithTheirMessage) {
    MakeDrive({FsStdDos, 4});
    const fs::path missing = dir / "no-such-floppy";
    const struct {
        const char* name;
        void (*prepare)(const fs::path& rescue, const fs::path& missing);
        std::vector<bool> answers;
        std::vector<int> expected;
    } cases[] = {
        {"no floppy folder", [](const fs::path&, const fs::path& m) { host::SetFloppyDir(m.string()); }, {},
         {13}},
        {"the name is taken by a folder",
         [](const fs::path& r, const fs::path&) { fs::create_directory(r); }, {}, {13}},
        {"the floppy is full",
         [](const fs::path& r, const fs::path&) { fs::create_symlink("/dev/full", r); }, {true},
         {12, 15, 14}},
        {"the full floppy, overwrite declined",
         [](const fs::path& r, const fs::path&) { fs::create_symlink("/dev/full", r); }, {false},
         {12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::SetFloppyDir(floppy.string());
        fs::remove_all(RescuePath());
        messages.calls.clear();
        c.prepare(RescuePath(), missing);
        for (bool a : c.answers) messages.Answer({a});
        SaveRescueFile(gApp);
        EXPECT_EQ(messages.Numbers(), c.expected);
        const RecordedMessage& last = messages.calls.back();
        if (last.number != 12) {
            EXPECT_EQ(last.strings, std::vector<std::string>{"A:\\QUILLET.NRM"});
            EXPECT_EQ(last.args[1].i, 'A');
        }
        EXPECT_EQ(gApp->keptBoxSave, nullptr);
        EXPECT_FALSE(fs::exists(missing));
    }
    host::SetFloppyDir(floppy.string());
    // Nothing was written beside the floppy folder.
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path(), floppy);
}

// A drive that holds no FAT image: the arena reports the move, then the
// save fails with message 14.
TEST_F(RescueSaveTest, MissingFatImageFailsTheSave) {
    MakeDrive({FsStdDos, 4});
    ReleaseFatImage(gApp, &drive);
    SaveRescueFile(gApp);
    const std::vector<int> numbers = messages.Numbers();
    ASSERT_GE(numbers.size(), 2u);
    EXPECT_EQ(numbers.front(), 15);
    EXPECT_EQ(numbers.back(), 14);
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 6), 0);
}

}  // namespace
