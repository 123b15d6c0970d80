// Restoring from the rescue file: the round trip, the header comparisons and
// their answers, the restored status words, and files that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>

#include "memory/list.h"
#include "rescue/rescue.h"
#include "rescue/rescue_file_layout.h"
#include "rescue_fixture.h"

namespace {

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return {p, p + n}; }

class RescueRestoreTest : public RescueFixture {
protected:
    // Saves a drive, then replaces every working copy, the FAT image and the
    // status words with something else, as later work on the drive would.
    void SaveThenChange(const DrivePlan& plan) {
        fs::remove_all(RescuePath());
        MakeDrive(plan);
        savedPartition = Bytes(drive.PartitionSectorAsFound, kSectorSize);
        savedBoot = Bytes(drive.BootAreaAsFound, kBootAreaSize);
        savedFat = ImageBytes(512u * 2 * plan.sectorsPerFat);
        SaveRescueFile(gApp);
        ASSERT_EQ(messages.Numbers(), (std::vector<int>{15, 6}));
        messages.calls.clear();

        std::fill(std::begin(drive.PartitionSector), std::end(drive.PartitionSector), uint8_t(0x5A));
        std::fill(std::begin(drive.BootArea), std::end(drive.BootArea), uint8_t(0xA5));
        PutSpf(drive.BootArea, plan.type, plan.sectorsPerFat);
        LoadImage(plan.sectorsPerFat, 99);
        drive.PartitionStatus = StatusRepairPending | 0x3;
        drive.BootStatus = StatusDamaged | 0x10;
        drive.FatStatus = StatusClean;
    }
    bool Restored() const {
        return drive.PartitionStatus == StatusRestored && drive.BootStatus == StatusRestored &&
               drive.FatStatus == StatusRestored;
    }
    std::vector<std::string> Questions() const {
        std::vector<std::string> captions;
        for (const RecordedMessage& m : messages.calls)
            if (m.number == 2) captions.push_back(m.strings.at(0));
        return captions;
    }

    std::vector<uint8_t> savedPartition, savedBoot, savedFat;
};

TEST_F(RescueRestoreTest, RoundTripGivesBackWhatWasSaved) {
    const DrivePlan plans[] = {{FsStdDos, 250}, {FsFat32, 40, 3}, {FsWin95, 1}};
    for (const DrivePlan& plan : plans) {
        SCOPED_TRACE(plan.type);
        SaveThenChange(plan);
        RestoreRescueFile(gApp);

        EXPECT_EQ(messages.Numbers(), (std::vector<int>{16, 6}));
        EXPECT_EQ(messages.calls[0].strings, std::vector<std::string>{"A:\\QUILLET.NRM"});
        EXPECT_EQ(messages.calls[1].strings, std::vector<std::string>{"RESTORED"});
        EXPECT_TRUE(Restored());
        EXPECT_EQ(Bytes(drive.PartitionSector, kSectorSize), savedPartition);
        EXPECT_EQ(Bytes(drive.BootArea, kBootAreaSize), savedBoot);
        EXPECT_EQ(Bytes(drive.PartitionSectorAsFound, kSectorSize), savedPartition) << "as found untouched";

        // One new block of three regions: both copies as saved, a zero work copy.
        EXPECT_EQ(ListCount(gApp->extBlocks), 1) << "the old image was released";
        const uint32_t region = 512u * plan.sectorsPerFat;
        const std::vector<uint8_t> image = ImageBytes(3 * region);
        EXPECT_EQ(Bytes(image.data(), 2 * region), savedFat);
        EXPECT_TRUE(std::all_of(image.begin() + 2 * region, image.end(), [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(FindExtBlock(gApp, drive.FatImageHandle)->sizeKb, 3 * region / 1024 + 1);
        messages.calls.clear();
    }
}

TEST_F(RescueRestoreTest, DifferencesAreAskedInOrderAndANoAbandonsTheRestore) {
    const struct {
        const char* name;
        void (*change)(LogicalDrive&);
        std::vector<bool> answers;
        std::vector<std::string> asked;
        bool restored;
    } cases[] = {
        {"another head count, yes", [](LogicalDrive& d) { d.Physical.Heads = 255; }, {true}, {"DRIVE HEADS"}, true},
        {"saved from D:, restored onto C:", [](LogicalDrive& d) { d.LetterIndex = 2; }, {true},
         {"PHYSICAL DRIVE ID"}, true},
        {"another head count, no", [](LogicalDrive& d) { d.Physical.Heads = 255; }, {false}, {"DRIVE HEADS"},
         false},
        {"everything differs, yes to all",
         [](LogicalDrive& d) {
             d.Physical.Heads = 1, d.Physical.SectorsPerTrack = 2, d.Physical.MaxCylinder = 3, d.LetterIndex = 9;
             Put16(d.BootArea, kBsFatLength16, 6);
         },
         {true, true, true, true, true},
         {"DRIVE HEADS", "DRIVE SECTORS", "DRIVE CYLINDERS", "DRIVE TOTAL SECTORS PER FAT", "PHYSICAL DRIVE ID"},
         true},
        {"cylinders and letter differ, yes then no",
         [](LogicalDrive& d) { d.Physical.MaxCylinder = 3, d.LetterIndex = 9; }, {true, false},
         {"DRIVE CYLINDERS", "PHYSICAL DRIVE ID"}, false},
        {"everything differs, no at once",
         [](LogicalDrive& d) {
             d.Physical.Heads = 1, d.Physical.SectorsPerTrack = 2, d.LetterIndex = 9;
         },
         {false}, {"DRIVE HEADS"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveThenChange({FsStdDos, 12, 3});
        c.change(drive);
        const std::vector<uint8_t> workingBoot = Bytes(drive.BootArea, kBootAreaSize);
        const uint16_t handle = drive.FatImageHandle;
        for (bool a : c.answers) messages.Answer({a});
        RestoreRescueFile(gApp);

        EXPECT_EQ(Questions(), c.asked);
        EXPECT_EQ(Restored(), c.restored);
        const std::vector<int> numbers = messages.Numbers();
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 6), c.restored ? 1 : 0);
        EXPECT_EQ(numbers.front(), 16);
        if (c.restored) {
            EXPECT_EQ(Bytes(drive.BootArea, kBootAreaSize), savedBoot);
            EXPECT_EQ(ImageBytes(512u * 24), savedFat);
        } else {
            EXPECT_EQ(Bytes(drive.BootArea, kBootAreaSize), workingBoot) << "nothing restored";
            EXPECT_EQ(drive.FatImageHandle, handle) << "the image held stays";
        }
        EXPECT_EQ(gApp->keptBoxSave, nullptr);
        messages.calls.clear();
        messages.answers.clear();
    }
}

// Files that cannot serve: message 13 or 17 (or the arena's own), and the
// status words are not marked restored.
TEST_F(RescueRestoreTest, UnreadableFilesFailWithTheirMessage) {
    const struct {
        const char* name;
        void (*spoil)(std::vector<uint8_t>& file, const fs::path& rescue);
        std::vector<int> expected;
    } cases[] = {
        {"no file", [](std::vector<uint8_t>& f, const fs::path&) { f.clear(); }, {13}},
        {"the name is a folder",
         [](std::vector<uint8_t>& f, const fs::path& r) {
             f.clear();
             fs::create_directory(r);
         },
         {13}},
        {"shorter than its header", [](std::vector<uint8_t>& f, const fs::path&) { f.resize(2058); }, {16, 17}},
        {"FAT sectors cut short", [](std::vector<uint8_t>& f, const fs::path&) { f.resize(f.size() - 1); },
         {16, 17}},
        {"a count far beyond the file",
         [](std::vector<uint8_t>& f, const fs::path&) { Put32(f.data(), kRfFatSectors, 0xFFFFFFFFu); },
         {16, 2, 17}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveThenChange({FsStdDos, 12});
        std::vector<uint8_t> file = RescueBytes();
        fs::remove(RescuePath());
        c.spoil(file, RescuePath());
        if (!file.empty()) WriteRescue(file);
        messages.Answer({true});
        RestoreRescueFile(gApp);

        const std::vector<int> numbers = messages.Numbers();
        EXPECT_EQ(numbers, c.expected);
        EXPECT_EQ(messages.calls.back().strings, std::vector<std::string>{"A:\\QUILLET.NRM"});
        EXPECT_EQ(messages.calls.back().args[1].i, 'A');
        EXPECT_FALSE(Restored());
        EXPECT_EQ(gApp->keptBoxSave, nullptr);
        fs::remove_all(RescuePath());
        messages.calls.clear();
        messages.answers.clear();
    }
}

TEST_F(RescueRestoreTest, NoRoomForTheNewImageLeavesTheDriveWithoutOne) {
    SaveThenChange({FsStdDos, 250});
    LoadImage(1, 99);        // a small image held now: its release frees little
    gApp->freeExtKb = 100;  // less than the 376 kilobytes the restored image needs
    RestoreRescueFile(gApp);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{16, 28}));
    EXPECT_EQ(messages.calls[1].args[0].i, 376);
    EXPECT_EQ(drive.FatImageHandle, 0);
    EXPECT_FALSE(Restored());
}

}  // namespace
