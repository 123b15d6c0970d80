// Restoring from the rescue file: the round trip into restored data that are
// pending, the header questions and their answers, and every kind of file
// that cannot serve, each leaving the drive exactly as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "memory/list.h"
#include "rescue/rescue.h"
#include "rescue/rescue_checksum.h"
#include "rescue/rescue_file_layout.h"
#include "rescue_fixture.h"

namespace {

constexpr StatusWord kRestoredPending = StatusRestored | StatusRepairPending;

// Copies the bytes, so that an expected value stays as it was when the drive's own buffers change
// later.
std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return {p, p + n}; }

// SaveThenChange makes a file and then moves the drive away from it, a test runs the restore, and
// either the restored data are compared with the saved copies or ExpectUnchanged compares the
// drive with the last Snapshot. A test that alters the drive after SaveThenChange must call
// Snapshot again, or its own change would count as a difference.
class RescueRestoreTest : public RescueFixture {
protected:
    // Saves a drive, then changes its working copies, FAT image and status
    // words as later work on the drive would.
    void SaveThenChange(const DrivePlan& plan, const std::vector<uint32_t>& extras = {}) {
        // An old file would raise the overwrite question and break the check for messages 15 and 6
        // below.
        fs::remove_all(RescuePath());
        FreeRestoredSectors(gApp, &drive);
        ListFree(drive.ExtraSectors);
        // AddExtraSectors appends to this list, so it must start from an empty head and not from
        // freed nodes.
        drive.ExtraSectors = nullptr;
        MakeDrive(plan);
        AddExtraSectors(extras);
        savedPartition = Bytes(drive.PartitionSectorAsFound, kSectorSize);
        savedBoot = Bytes(drive.BootAreaAsFound, kBootAreaSize);
        // The image has three regions of sectorsPerFat sectors; the file takes the first two, so
        // only these are kept for comparison.
        savedFat = ImageBytes(512u * 2 * plan.sectorsPerFat);
        ASSERT_EQ(SaveRescueFile(gApp), 0);
        ASSERT_EQ(messages.Numbers(), (std::vector<int>{15, 6}));
        messages.calls.clear();

        // Seed 99 shifts each byte of the pattern: byte 0 was saved as 0 and is now 99. Saved and
        // current FAT sectors can therefore not be mistaken for one another.
        LoadImage(plan.sectorsPerFat, 99);
        drive.PartitionStatus = StatusRepairPending | 0x3;
        drive.BootStatus = StatusDamaged | 0x10;
        drive.FatStatus = StatusClean;
        imageSectors = 2 * plan.sectorsPerFat;
        Snapshot();
    }
    // What a refused restore must leave as it is.
    void Snapshot() {
        working = Bytes(drive.PartitionSector, kSectorSize);
        workingBoot = Bytes(drive.BootArea, kBootAreaSize);
        image = ImageBytes(512u * imageSectors);
        handle = drive.FatImageHandle;
        // A restore that reserves a block and then gives up without releasing it would raise this
        // count.
        blocks = ListCount(gApp->extBlocks);
        statuses = {drive.PartitionStatus, drive.BootStatus, drive.FatStatus};
    }
    void ExpectUnchanged() {
        EXPECT_EQ(drive.Restored, nullptr);
        EXPECT_EQ(Bytes(drive.PartitionSector, kSectorSize), working);
        EXPECT_EQ(Bytes(drive.BootArea, kBootAreaSize), workingBoot);
        EXPECT_EQ(drive.FatImageHandle, handle);
        EXPECT_EQ(ImageBytes(uint32_t(image.size())), image);
        EXPECT_EQ(ListCount(gApp->extBlocks), blocks) << "no block left behind";
        EXPECT_EQ((std::vector<StatusWord>{drive.PartitionStatus, drive.BootStatus, drive.FatStatus}), statuses);
        EXPECT_EQ(gApp->keptBoxSave, nullptr);
    }
    // Message 2 is the question about a header difference, and its first string names the field.
    // The captions come back in the order asked.
    std::vector<std::string> Questions() const {
        std::vector<std::string> captions;
        for (const RecordedMessage& m : messages.calls)
            if (m.number == 2) captions.push_back(m.strings.at(0));
        return captions;
    }
    // Reads through drive.Restored, so callers first assert that it is not null.
    std::vector<uint8_t> RestoredFat(uint32_t sectors) {
        std::vector<uint8_t> out(512u * sectors);
        for (uint32_t i = 0; i < sectors; ++i)
            EXPECT_EQ(MoveExt(gApp, out.data() + 512u * i, drive.Restored->FatHandle, 512, 512u * i, FromExt), 0);
        return out;
    }

    std::vector<uint8_t> savedPartition, savedBoot, savedFat;
    std::vector<uint8_t> working, workingBoot, image;
    uint16_t handle = 0;
    uint16_t blocks = 0;
    uint32_t imageSectors = 0;
    std::vector<StatusWord> statuses;
};

// The file's sectors become restored data, pending, placed where they were
// read; the working copies and the FAT image START placed the drive with stay.
TEST_F(RescueRestoreTest, RoundTripGivesBackWhatWasSavedAsPendingRestoredData) {
    const struct {
        DrivePlan plan;
        std::vector<uint32_t> extras;
    } cases[] = {{{FsStdDos, 250}, {}}, {{FsFat32, 40, 3}, {5000, 5001, 9000}}, {{FsWin95, 1}, {70}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan.type);
        SaveThenChange(c.plan, c.extras);
        EXPECT_EQ(RestoreRescueFile(gApp), 0);

        EXPECT_EQ(messages.Numbers(), (std::vector<int>{16, 6}));
        EXPECT_EQ(messages.calls[0].strings, std::vector<std::string>{"A:\\QUILLET.NRM"});
        EXPECT_EQ(messages.calls[1].strings, std::vector<std::string>{"RESTORED"});
        EXPECT_EQ(drive.PartitionStatus, kRestoredPending);
        EXPECT_EQ(drive.BootStatus, kRestoredPending);
        EXPECT_EQ(drive.FatStatus, kRestoredPending);
        ASSERT_NE(drive.Restored, nullptr);
        const RestoredSectors& r = *drive.Restored;
        EXPECT_EQ(Bytes(r.PartitionSector, kSectorSize), savedPartition);
        EXPECT_EQ(Bytes(r.BootArea, kBootAreaSize), savedBoot);
        EXPECT_EQ(r.PartitionLba, 0u);
        // The table entry starts at cylinder 0, head 1, sector 1. With 63 sectors per track that
        // is sector 63, one full track after the table.
        EXPECT_EQ(r.VolumeLba, uint32_t(c.plan.sectorsPerTrack));
        // For these drives the FAT begins at 63 + 1 = 64 on FAT16 and at 63 + 32 = 95 on FAT32,
        // just after the reserved sectors.
        EXPECT_EQ(r.FatLba, r.VolumeLba + (c.plan.type == FsFat32 ? 32u : 1u));
        EXPECT_EQ(r.FatSectors, 2 * c.plan.sectorsPerFat);
        EXPECT_EQ(RestoredFat(r.FatSectors), savedFat);
        std::vector<uint32_t> lbas;
        for (ListNode* n = r.Extras; n; n = n->next) {
            const ExtraSector* e = Payload<ExtraSector>(n);
            lbas.push_back(e->Lba);
            // Byte 1 tells the two copies apart: for sector 5000 it is 137 as found, but 153 as
            // repaired.
            EXPECT_EQ(e->AsFound[1], uint8_t(e->Lba + 1)) << "as found, not as repaired";
        }
        EXPECT_EQ(lbas, c.extras);

        // The drive is still addressed as START placed it.
        EXPECT_EQ(Bytes(drive.PartitionSector, kSectorSize), working);
        EXPECT_EQ(Bytes(drive.BootArea, kBootAreaSize), workingBoot);
        EXPECT_EQ(drive.FatImageHandle, handle);
        // The next SaveThenChange expects exactly 15 and 6, so the messages of this restore must
        // be gone by then.
        messages.calls.clear();
    }
}

TEST_F(RescueRestoreTest, DifferencesAreAskedInOrderAndANoAbandonsTheRestore) {
    const struct {
        const char* name;
        // Applied after the save, so the file keeps the old values and the drive has the new ones.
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
        {"FAT size and letter differ, yes to both",
         [](LogicalDrive& d) {
             // The file was saved with letter index 3 and 12 sectors per FAT, so 9 here and 6 on
             // the next line each raise a question.
             d.LetterIndex = 9;
             Put16(d.BootArea, kBsFatLength16, 6);
         },
         {true, true}, {"DRIVE TOTAL SECTORS PER FAT", "PHYSICAL DRIVE ID"}, true},
        // Yes to every question, but with this geometry the table places the
        // drive elsewhere than the file's sectors were read: refused (61).
        {"everything differs, yes to all",
         [](LogicalDrive& d) {
             // With 2 sectors per track, head 1, sector 1 is sector 2 of the disk, while the file
             // says 63. Changing the head count alone to 255 leaves the start at 63, which is why
             // the first case can be restored.
             d.Physical.Heads = 1, d.Physical.SectorsPerTrack = 2, d.Physical.MaxCylinder = 3, d.LetterIndex = 9;
             Put16(d.BootArea, kBsFatLength16, 6);
         },
         {true, true, true, true, true},
         {"DRIVE HEADS", "DRIVE SECTORS", "DRIVE CYLINDERS", "DRIVE TOTAL SECTORS PER FAT", "PHYSICAL DRIVE ID"},
         false},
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
        // Taken again because the change just made is part of the state a refused restore has to
        // keep.
        Snapshot();
        for (bool a : c.answers) messages.Answer({a});
        RestoreRescueFile(gApp);

        // A no ends the questions: where heads, sectors and letter all differ, only the first
        // caption is recorded.
        EXPECT_EQ(Questions(), c.asked);
        const std::vector<int> numbers = messages.Numbers();
        // Notice 6 marks a completed restore, so a declined or refused one must not show it.
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 6), c.restored ? 1 : 0);
        EXPECT_EQ(numbers.front(), 16);
        if (c.restored) {
            ASSERT_NE(drive.Restored, nullptr);
            EXPECT_EQ(Bytes(drive.Restored->BootArea, kBootAreaSize), savedBoot);
            // Two copies of 12 sectors make 24, even in the case where the working boot area now
            // says 6 per FAT.
            EXPECT_EQ(RestoredFat(24), savedFat) << "as many FAT sectors as the file holds";
            EXPECT_EQ(drive.FatStatus, kRestoredPending);
        } else {
            ExpectUnchanged();
        }
        EXPECT_EQ(gApp->keptBoxSave, nullptr);
        FreeRestoredSectors(gApp, &drive);
        messages.calls.clear();
        // A refused restore may leave answers unused, and they would be given to the questions of
        // the next case.
        messages.answers.clear();
    }
}

// Files that cannot serve: nothing in memory changes, with message 13, 17
// or 61 (after the header questions, answered yes, where the header differs).
TEST_F(RescueRestoreTest, FilesThatCannotServeChangeNothing) {
    using Spoil = void (*)(std::vector<uint8_t>& file, const fs::path& rescue);
    const struct {
        const char* name;
        // Called with the saved bytes in memory and the file already removed. It either edits the
        // bytes, which are then written back, or clears them and puts something else, or nothing,
        // under the name.
        Spoil spoil;
        int expected;  // the last message
    } cases[] = {
        {"no file", [](std::vector<uint8_t>& f, const fs::path&) { f.clear(); }, 13},
        {"the name is a folder",
         [](std::vector<uint8_t>& f, const fs::path& r) {
             f.clear();
             fs::create_directory(r);
         },
         13},
        {"the name is a FIFO (the open does not wait)",
         [](std::vector<uint8_t>& f, const fs::path& r) {
             f.clear();
             // Nothing opens this FIFO for writing, so an ordinary blocking open for reading would
             // hang the test.
             ASSERT_EQ(mkfifo(r.c_str(), 0600), 0);
         },
         13},
        {"empty", [](std::vector<uint8_t>& f, const fs::path& r) {
             // With the bytes cleared nothing is written back below, and the file of zero length
             // made on the next line is what the restore finds.
             f.clear();
             std::ofstream{r};
         },
         17},
        {"shorter than its header", [](std::vector<uint8_t>& f, const fs::path&) { f.resize(2058); }, 17},
        {"FAT sectors cut short (no extension)",
         [](std::vector<uint8_t>& f, const fs::path&) { f.resize(kRfHeaderSize + 512 * 24 - 1); }, 17},
        {"the extension cut short", [](std::vector<uint8_t>& f, const fs::path&) { f.resize(f.size() - 1); }, 17},
        {"a byte too many", [](std::vector<uint8_t>& f, const fs::path&) { f.push_back(0); }, 17},
        {"a count far beyond the file",
         [](std::vector<uint8_t>& f, const fs::path&) { Put32(f.data(), kRfFatSectors, 0xFFFFFFFFu); }, 17},
        {"one FAT byte changed (the checksum)",
         [](std::vector<uint8_t>& f, const fs::path&) { f[kRfHeaderSize + 700] ^= 1; }, 17},
        {"an extension of another version",
         [](std::vector<uint8_t>& f, const fs::path&) {
             Put16(f.data(), kRfHeaderSize + 512 * 24 + kRxVersion, kRxVersionNumber + 1);
         },
         17},
        {"garbage", [](std::vector<uint8_t>& f, const fs::path&) {
             for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(i * 37 + 11);
         },
         17},
        {"saved where another table placed the drive",
         [](std::vector<uint8_t>& f, const fs::path&) {
             // The extension follows the FAT sectors: the header is 2059 bytes and 2 * 12 sectors
             // take 12288, so it starts at byte 14347.
             const size_t ext = kRfHeaderSize + 512 * 24;
             // Twice the 63 at which the drive's own table places the volume.
             Put32(f.data(), unsigned(ext + kRxVolumeLba), 126);
             // A file that checks, only from elsewhere.
             uint32_t crc = CrcUpdate(kCrcStart, f.data(), f.size() - 4);
             // The checksum fills the last four bytes and covers everything before them. Made
             // anew, it lets the file pass as undamaged, so the refusal is 61 for the wrong place
             // and not 17.
             Put32(f.data(), unsigned(f.size() - 4), CrcFinish(crc));
         },
         61},
        // A file of a disk without a partition table, for a drive with one.
        {"saved from a disk without a table",
         [](std::vector<uint8_t>& f, const fs::path&) {
             const size_t ext = kRfHeaderSize + 512 * 24;
             // Adds one flag and keeps the others as saved.
             Put32(f.data(), unsigned(ext + kRxFlags), Get32(f.data(), unsigned(ext + kRxFlags)) | kRxNoTable);
             uint32_t crc = CrcUpdate(kCrcStart, f.data(), f.size() - 4);
             Put32(f.data(), unsigned(f.size() - 4), CrcFinish(crc));
         },
         61},
        {"saved from another BIOS disk",
         [](std::vector<uint8_t>& f, const fs::path&) {
             const size_t ext = kRfHeaderSize + 512 * 24;
             // MakeDrive gives the drive BIOS number 80h, so 81h names a different disk.
             Put16(f.data(), unsigned(ext + kRxBiosDrive), 0x81);
             uint32_t crc = CrcUpdate(kCrcStart, f.data(), f.size() - 4);
             Put32(f.data(), unsigned(f.size() - 4), CrcFinish(crc));
         },
         61},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveThenChange({FsStdDos, 12});
        std::vector<uint8_t> file = RescueBytes();
        fs::remove(RescuePath());
        c.spoil(file, RescuePath());
        if (!file.empty()) WriteRescue(file);
        // There are five header questions at most in these tests, so five yeses keep a no from
        // ending the restore before the fault of the file is reached.
        for (int i = 0; i < 5; ++i) messages.Answer({true});
        EXPECT_EQ(RestoreRescueFile(gApp), -1);

        const std::vector<int> numbers = messages.Numbers();
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(numbers.back(), c.expected);
        // No failed restore may announce success as well.
        EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 6), 0);
        EXPECT_EQ(messages.calls.back().strings, std::vector<std::string>{"A:\\QUILLET.NRM"});
        EXPECT_EQ(messages.calls.back().args[1].i, 'A');
        ExpectUnchanged();
        // The name may now be a folder or a FIFO instead of an ordinary file.
        fs::remove_all(RescuePath());
        messages.calls.clear();
        messages.answers.clear();
    }
}

// A file without an extension is restored as START placed the drive.
TEST_F(RescueRestoreTest, FileWithoutExtensionIsPlacedAsStartPlacedTheDrive) {
    SaveThenChange({FsFat32, 8});
    std::vector<uint8_t> file = RescueBytes();
    // Cuts the file right behind its 2 * 8 FAT sectors, at 2059 + 8192 = 10251 bytes. This exact
    // length is accepted as a file without an extension, whereas a file one byte short of its FAT
    // sectors is refused with 17.
    file.resize(kRfHeaderSize + 512 * 16);
    WriteRescue(file);
    EXPECT_EQ(RestoreRescueFile(gApp), 0);
    ASSERT_NE(drive.Restored, nullptr);
    EXPECT_EQ(drive.Restored->FatLba, 63u + 32u);
    // The saved extension flagged a backup area for this FAT32 drive; with the extension cut off,
    // nothing in the file tells of one.
    EXPECT_FALSE(drive.Restored->HasBackup);
    EXPECT_EQ(RestoredFat(16), savedFat);
}

TEST_F(RescueRestoreTest, NoRoomForTheFatSectorsChangesNothing) {
    SaveThenChange({FsStdDos, 250});
    // Lowered only after the save, since loading the FAT image needs blocks too. Two copies of 250
    // sectors are 250 KB, and one more is asked for, as in LoadImage.
    gApp->freeExtKb = 100;  // less than the 251 kilobytes the FAT sectors need
    EXPECT_EQ(RestoreRescueFile(gApp), -1);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{16, 28}));
    EXPECT_EQ(messages.calls[1].args[0].i, 251);
    ExpectUnchanged();
}

}  // namespace

namespace {

// The FAT sectors are counted by the file's own header, never from a boot
// area: a FAT32 drive whose boot area was found destroyed restores whole.
TEST_F(RescueRestoreTest, DestroyedBootAreaAsFoundStillRestoresEveryFatSector) {
    fs::remove_all(RescuePath());
    MakeDrive({FsFat32, 40});
    // Has to fall between MakeDrive, which fills this area, and the save, which writes it to the
    // file; SaveThenChange leaves no room for that. The working boot area keeps its 40 sectors per
    // FAT, from which the save counts 80.
    std::fill(std::begin(drive.BootAreaAsFound), std::end(drive.BootAreaAsFound), uint8_t(0));
    savedFat = ImageBytes(512u * 80);
    ASSERT_EQ(SaveRescueFile(gApp), 0);
    EXPECT_EQ(RestoreRescueFile(gApp), 0);
    ASSERT_NE(drive.Restored, nullptr);
    EXPECT_EQ(drive.Restored->FatSectors, 80u);
    EXPECT_EQ(RestoredFat(80), savedFat);
    // Offset 24h holds the FAT size in a FAT32 boot sector. It is zero here, so a count taken from
    // this area would have restored no FAT sectors.
    EXPECT_EQ(drive.Restored->BootArea[0x24], 0) << "the boot area as found: zeros";
}

}  // namespace
