// Saving the rescue file: the bytes written from the drive's data as found,
// the overwrite question, and the failures of the floppy.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "platform/host_files.h"
#include "rescue/rescue.h"
#include "rescue/rescue_checksum.h"
#include "rescue/rescue_file_layout.h"
#include "rescue_fixture.h"

namespace {

class RescueSaveTest : public RescueFixture {};

// Caps the size of files this process writes (0: no cap) while it lives; a
// write past the cap fails as on a full floppy.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : active(bytes != 0) {
        if (!active) return;
        getrlimit(RLIMIT_FSIZE, &before);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = before;
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeLimit() {
        if (!active) return;
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previous);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    bool active;
    rlimit before{};
    void (*previous)(int) = SIG_DFL;
};

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return {p, p + n}; }

// The checksum against the usual check value and, bit by bit, over every
// length and split of a run (the sixteen-byte steps and the tail).
TEST(RescueChecksumTest, MatchesTheBitwiseCrcOverEveryLengthAndSplit) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(CrcFinish(CrcUpdate(kCrcStart, check, sizeof check)), 0xCBF43926u);
    std::vector<uint8_t> data(70);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 151u + 7u);
    auto bitwise = [](uint32_t crc, const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
        }
        return crc;
    };
    for (size_t n = 0; n <= data.size(); ++n) {
        const uint32_t want = bitwise(kCrcStart, data.data(), n);
        for (size_t split = 0; split <= n; split += 3)
            EXPECT_EQ(CrcUpdate(CrcUpdate(kCrcStart, data.data(), split), data.data() + split, n - split), want)
                << "length " << n << ", split at " << split;
    }
}

TEST_F(RescueSaveTest, WritesHeaderAndFatCopiesFromTheDataAsFound) {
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
        ASSERT_EQ(file.size(), kRfHeaderSize + 512u * c.expectedN + kRxFixedSize);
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

        // The extension: where each part was read, START's forms, the checksum.
        const uint8_t* x = f + 2059 + 512u * c.expectedN;
        EXPECT_EQ(Bytes(x, 4), Bytes(kRxSignature, 4));
        EXPECT_EQ(Get16(x, kRxVersion), kRxVersionNumber);
        EXPECT_EQ(Get16(x, kRxFileSystemType), c.plan.type);
        EXPECT_EQ(Get16(x, kRxBiosDrive), 0x80);
        EXPECT_EQ(Get16(x, kRxExtraCount), 0);
        EXPECT_EQ(Get32(x, kRxPartitionLba), 0u);
        EXPECT_EQ(Get32(x, kRxVolumeLba), c.plan.sectorsPerTrack);
        EXPECT_EQ(Get32(x, kRxVolumeSectors), kVolumeSectors);
        EXPECT_EQ(Get32(x, kRxFatLba), c.plan.sectorsPerTrack + (c.plan.type == FsFat32 ? 32u : 1u));
        EXPECT_EQ(Get32(x, kRxFlags), c.plan.type == FsFat32 ? kRxHasBackup : 0u) << "the FAT32 backup area read";
        // The fingerprint: the first data sectors of the blank disk, in order.
        const uint16_t named = Get16(x, kRxFpCount);
        EXPECT_EQ(named, kRxFpMaxSectors);
        for (unsigned j = 1; j < named; ++j)
            EXPECT_EQ(Get32(x, kRxFpLbas + 4 * j), Get32(x, kRxFpLbas) + j);
        const std::vector<uint8_t> blank(512u * named);
        EXPECT_EQ(Get32(x, kRxFpCrc), CrcFinish(CrcUpdate(kCrcStart, blank.data(), blank.size())));
        EXPECT_EQ(Bytes(x + kRxRepairedPartition, 512), Bytes(drive.PartitionSector, 512));
        EXPECT_EQ(Bytes(x + kRxRepairedBootArea, 1536), Bytes(drive.BootArea, 1536));
        EXPECT_EQ(Get32(f, unsigned(file.size() - 4)), CrcFinish(CrcUpdate(kCrcStart, f, file.size() - 4)));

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
    ASSERT_EQ(file.size(), kRfHeaderSize + 512u * 40 + kRxFixedSize);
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
            EXPECT_EQ(RescueBytes().size(), kRfHeaderSize + 512u * 8 + kRxFixedSize)
                << "written anew, not over the old bytes";
        } else {
            EXPECT_EQ(messages.Numbers(), std::vector<int>{12});
            EXPECT_EQ(RescueBytes(), old);
        }
    }
}

// Each failure shows its message once and leaves nothing standing; the
// old file stays as it was, no temporary file is left, and nothing lands
// outside the floppy folder.
TEST_F(RescueSaveTest, FloppyFailuresAreReportedWithTheirMessageAndKeepTheOldFile) {
    MakeDrive({FsStdDos, 4});
    const fs::path missing = dir / "no-such-floppy";
    const std::vector<uint8_t> old(3000, 0xEE);
    const struct {
        const char* name;
        void (*prepare)(const fs::path& rescue, const fs::path& missing, const std::vector<uint8_t>& old);
        bool full;  // the floppy takes no more than a few kilobytes
        std::vector<bool> answers;
        std::vector<int> expected;
    } cases[] = {
        {"no floppy folder",
         [](const fs::path&, const fs::path& m, const std::vector<uint8_t>&) { host::SetFloppyDir(m.string()); },
         false, {}, {13}},
        {"the name is taken by a folder",
         [](const fs::path& r, const fs::path&, const std::vector<uint8_t>&) { fs::create_directory(r); }, false, {},
         {13}},
        {"the name is a link to a device",
         [](const fs::path& r, const fs::path&, const std::vector<uint8_t>&) { fs::create_symlink("/dev/full", r); },
         false, {}, {13}},
        {"the floppy is full",
         [](const fs::path&, const fs::path&, const std::vector<uint8_t>&) {}, true, {}, {15, 14}},
        {"the floppy is full, an old file on it",
         [](const fs::path& r, const fs::path&, const std::vector<uint8_t>& o) {
             std::ofstream(r, std::ios::binary).write(reinterpret_cast<const char*>(o.data()), std::streamsize(o.size()));
         },
         true, {true}, {12, 15, 14}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::SetFloppyDir(floppy.string());
        fs::remove_all(RescuePath());
        messages.calls.clear();
        c.prepare(RescuePath(), missing, old);
        const bool hadOld = fs::is_regular_file(RescuePath());
        for (bool a : c.answers) messages.Answer({a});
        {
            FileSizeLimit limit(c.full ? 8192 : 0);
            EXPECT_EQ(SaveRescueFile(gApp), -1);
        }
        EXPECT_EQ(messages.Numbers(), c.expected);
        const RecordedMessage& last = messages.calls.back();
        EXPECT_EQ(last.strings, std::vector<std::string>{"A:\\QUILLET.NRM"});
        EXPECT_EQ(last.args[1].i, 'A');
        EXPECT_EQ(gApp->keptBoxSave, nullptr);
        EXPECT_FALSE(fs::exists(missing));
        if (hadOld) EXPECT_EQ(RescueBytes(), old) << "the old file is kept";
        EXPECT_FALSE(fs::exists(floppy / "QUILLET.TMP"));
        fs::remove_all(RescuePath());
    }
    host::SetFloppyDir(floppy.string());
    // Nothing was written beside the floppy folder.
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path(), floppy);
}

// The directory sectors a repair writes go into the extension as found,
// with their sector numbers, and the checksum covers them.
TEST_F(RescueSaveTest, ExtraSectorsAreSavedAsFound) {
    MakeDrive({FsFat32, 8});
    AddExtraSectors({7000, 7001, 123456});
    ASSERT_EQ(SaveRescueFile(gApp), 0);
    const std::vector<uint8_t> file = RescueBytes();
    const size_t ext = kRfHeaderSize + 512u * 16;
    ASSERT_EQ(file.size(), ext + kRxFixedSize + 3 * kRxExtraSize);
    EXPECT_EQ(Get16(file.data(), unsigned(ext + kRxExtraCount)), 3);
    const uint32_t lbas[] = {7000, 7001, 123456};
    ListNode* node = drive.ExtraSectors;
    for (unsigned j = 0; j < 3; ++j, node = node->next) {
        const size_t at = ext + kRxExtras + j * kRxExtraSize;
        EXPECT_EQ(Get32(file.data(), unsigned(at)), lbas[j]);
        EXPECT_EQ(Bytes(file.data() + at + 4, 512), Bytes(Payload<ExtraSector>(node)->AsFound, 512));
    }
    EXPECT_EQ(Get32(file.data(), unsigned(file.size() - 4)),
              CrcFinish(CrcUpdate(kCrcStart, file.data(), file.size() - 4)));
}

// The fingerprint names the first data sectors, but never a directory
// sector the repair writes (STEP 5 would change it under the file).
TEST_F(RescueSaveTest, TheFingerprintLeavesOutTheSectorsARepairWrites) {
    MakeDrive({FsFat32, 8});
    const auto named = [&] {
        const std::vector<uint8_t> file = RescueBytes();
        const size_t ext = kRfHeaderSize + 512u * 16;
        std::vector<uint32_t> lbas;
        for (unsigned j = 0; j < Get16(file.data(), unsigned(ext + kRxFpCount)); ++j)
            lbas.push_back(Get32(file.data(), unsigned(ext + kRxFpLbas + 4 * j)));
        return lbas;
    };
    ASSERT_EQ(SaveRescueFile(gApp), 0);
    const std::vector<uint32_t> first = named();
    ASSERT_EQ(first.size(), kRxFpMaxSectors);
    AddExtraSectors({first[0], first[5]});
    messages.Answer({true});
    ASSERT_EQ(SaveRescueFile(gApp), 0);
    const std::vector<uint32_t> second = named();
    EXPECT_EQ(second.size(), kRxFpMaxSectors) << "as many sectors, from further on";
    for (uint32_t lba : second) EXPECT_TRUE(lba != first[0] && lba != first[5]) << lba;
    EXPECT_EQ(second.front(), first[1]);
    EXPECT_EQ(second.back(), first.back() + 2);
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

namespace {

// STEP 2 records the directory sectors STEP 5 will write after the save:
// the file saved in this run takes them as found, keeping its FAT sectors as
// found although the image now holds the rebuilt FAT; a file that is not the
// one saved is left alone and the refresh fails with message 14.
TEST_F(RescueSaveTest, FileSavedInThisRunTakesTheDirectorySectorsOfStep2) {
    MakeDrive({FsFat32, 8});
    EXPECT_EQ(RefreshRescueFile(gApp), 0) << "nothing saved yet, nothing to do";
    ASSERT_EQ(SaveRescueFile(gApp), 0);
    const std::vector<uint8_t> saved = RescueBytes();
    const std::vector<uint8_t> found = ImageBytes(512 * 16);
    EXPECT_EQ(RefreshRescueFile(gApp), 0) << "no directory sectors, nothing to do";
    EXPECT_EQ(RescueBytes(), saved);

    LoadImage(8, 99);  // the rebuilt FAT
    AddExtraSectors({9000, 9001});
    messages.calls.clear();
    ASSERT_EQ(RefreshRescueFile(gApp), 0);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{15, 6}));
    const std::vector<uint8_t> file = RescueBytes();
    const size_t ext = kRfHeaderSize + 512u * 16;
    ASSERT_EQ(file.size(), ext + kRxFixedSize + 2 * kRxExtraSize);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + ext), std::vector<uint8_t>(saved.begin(), saved.begin() + ext));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + kRfHeaderSize, file.begin() + ext), found) << "the FAT as found";
    EXPECT_EQ(Get32(file.data(), unsigned(ext + kRxExtras + kRxExtraSize)), 9001u);
    EXPECT_EQ(Get32(file.data(), unsigned(file.size() - 4)),
              CrcFinish(CrcUpdate(kCrcStart, file.data(), file.size() - 4)));

    // Another file on the floppy now: refused, kept as it is.
    const std::vector<uint8_t> other(3000, 0x42);
    WriteRescue(other);
    messages.calls.clear();
    EXPECT_EQ(RefreshRescueFile(gApp), -1);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{15, 14}));
    EXPECT_EQ(RescueBytes(), other);
    EXPECT_FALSE(fs::exists(floppy / "QUILLET.TMP"));
}

// Before a byte is written the save knows the file's size: a floppy with
// less room says so (message 95 with both sizes in KB) and nothing is
// written, the old file kept; with room for it exactly the save goes on.
// A file larger than a 1.44 MB floppy is written under a box that names its
// size (message 75 in place of 15), its FAT part whole.
TEST_F(RescueSaveTest, TheFileSizeIsKnownFirstAndAFloppyShortOfRoomIsNotWritten) {
    struct Case {
        const char* what;
        uint16_t type;
        uint32_t sectorsPerFat;
        int64_t roomBeside;  // bytes free beyond the file's size
        std::vector<int> shown;
    };
    const Case cases[] = {
        {"a FAT16 drive, one byte short", FsStdDos, 250, -1, {95}},
        {"a FAT16 drive, room enough", FsStdDos, 250, 0, {15, 6}},
        {"a FAT32 drive of 2 MB of FAT, one byte short", FsFat32, 2000, -1, {95}},
        {"a FAT32 drive of 2 MB of FAT", FsFat32, 2000, 0, {75, 6}},
    };
    const std::vector<uint8_t> old(1000, 0x17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseFatImage(gApp, &drive);
        MakeDrive({c.type, c.sectorsPerFat});
        WriteRescue(old);
        const uint64_t bytes = kRfHeaderSize + 1024ull * c.sectorsPerFat + kRxFixedSize;
        host::PretendFloppyFreeBytes(uint64_t(int64_t(bytes) + c.roomBeside));
        messages.calls.clear();
        messages.Answer({true});  // yes, over the old file
        const int result = SaveRescueFile(gApp);
        host::PretendFloppyFreeBytes(UINT64_MAX);
        std::vector<int> shown = messages.Numbers();
        shown.erase(std::remove(shown.begin(), shown.end(), 12), shown.end());  // the overwrite question
        EXPECT_EQ(shown, c.shown);
        EXPECT_FALSE(fs::exists(floppy / "QUILLET.TMP"));
        if (c.roomBeside < 0) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(RescueBytes(), old) << "the old file as it was";
            const RecordedMessage& m = messages.calls.back();
            ASSERT_EQ(m.args.size(), 4u);
            EXPECT_EQ(m.args[1].i, int32_t((bytes + 1023) / 1024)) << "the file's size";
            EXPECT_EQ(m.args[3].i, int32_t((bytes - 1) / 1024)) << "the room on the floppy";
            continue;
        }
        ASSERT_EQ(result, 0);
        const std::vector<uint8_t> file = RescueBytes();
        ASSERT_EQ(file.size(), bytes);
        const size_t fat = 1024u * c.sectorsPerFat;
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + kRfHeaderSize, file.begin() + kRfHeaderSize + fat),
                  ImageBytes(fat));
        if (c.shown.front() == 75) {
            const RecordedMessage& m = messages.calls[messages.calls.size() - 2];
            EXPECT_EQ(m.flags & MsgKeep, MsgKeep);
            EXPECT_EQ(m.args[1].i, int32_t((bytes + 1023) / 1024));
        }
    }
}

}  // namespace
