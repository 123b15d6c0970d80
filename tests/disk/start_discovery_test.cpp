// START's examination in process, on images made by the test-disk builder:
// a zeroed master boot record is rebuilt in memory as the answers ask, the
// drives are lettered in DOS order, and the disk is not written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disk/bios_disk.h"
#include "disk/discovery.h"
#include "disk/partition_layout.h"
#include "memory/list.h"
#include "partition/mbr_code.h"
#include "partition/partition_validate.h"
#include "platform/host_disk.h"
#include "support/app_fixture.h"
#include "support/message_recorder.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// A digest of the whole image, read in large chunks.
uint64_t Digest(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // 131072 words of 8 bytes make a 1 MiB chunk.
    std::vector<uint64_t> chunk(1 << 17);
    uint64_t h = 1469598103934665603ull;
    while (in) {
        in.read(reinterpret_cast<char*>(chunk.data()), std::streamsize(chunk.size() * 8));
        // The last read usually comes up short and ends the loop, but its words are still mixed
        // in. Whole 512-byte sectors divide evenly by 8, so no tail is dropped.
        const size_t words = size_t(in.gcount()) / 8;
        // Multiplying after each xor makes the result depend on the order of the words, so swapped
        // sectors change it too.
        for (size_t i = 0; i < words; ++i) h = (h ^ chunk[i]) * 1099511628211ull;
    }
    return h;
}

// Gives each test its own folder and disks. A test builds its images, attaches them, calls
// EnumeratePhysicalDrives and then DiscoverDrives, and reads the outcome from the lists in gApp
// through Drives().
class StartDiscoveryTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = ScratchFolder("tov-start");
    }
    void TearDown() override {
        // The disks are detached before their image files are deleted.
        host::DetachAllDisks();
        fs::remove_all(dir);
        AppFixture::TearDown();
    }

    // Builds an image with make-test-disk and attaches it with its geometry.
    fs::path Build(const std::string& name, const std::string& args, const std::string& chs) {
        const fs::path image = dir / name;
        const std::string cmd = std::string(TOV_BINARY_DIR) + "/tools/make-test-disk --geometry " + chs + " " +
                                args + " " + image.string() + " >/dev/null";
        // An ASSERT cannot be used here because the method returns a value, so a failed build is
        // reported and the test runs on. The command is printed to allow a rerun by hand.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return image;
    }
    void Attach(const fs::path& image, uint32_t c, uint32_t h, uint32_t s) {
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), c, h, s}, false, error)) << error;
    }

    std::vector<LogicalDrive*> Drives() {
        std::vector<LogicalDrive*> v;
        // Keeps the list order, which the lettering test compares position by position.
        for (ListNode* n = gApp->logicalDrives; n; n = n->next) v.push_back(Payload<LogicalDrive>(n));
        return v;
    }

    fs::path dir;
};

TEST_F(StartDiscoveryTest, ZeroedMasterBootRecordIsRebuiltAsAnsweredAndNothingIsWritten) {
    const fs::path image = Build("zero.img",
                                 "--partition fat16-dos5:150M --damage zero-partition-table --allow-unhealthy",
                                 "400/16/63");
    // Taken after the build and before the attach, so it covers everything the examination could
    // change.
    const uint64_t before = Digest(image);
    Attach(image, 400, 16, 63);

    MessageRecorder messages;
    // Answers are used up in order. Message 5 comes first in the expected sequence but takes none
    // of them.
    messages.Answer({false, true});  // 44: no search; 40: it reaches the last cylinder
    ASSERT_EQ(EnumeratePhysicalDrives(gApp), 0);
    DiscoverDrives(gApp);

    EXPECT_EQ(messages.Numbers(), (std::vector<int>{5, 44, 40}));
    const auto drives = Drives();
    ASSERT_EQ(drives.size(), 1u);
    const LogicalDrive* d = drives[0];
    // Index 0 stands for A, so 2 is C.
    EXPECT_EQ(d->LetterIndex, 2);
    // The table is repaired in memory only, hence pending and not clean. The as-found copy still
    // holds the zeroed entry.
    EXPECT_EQ(d->PartitionStatus, StatusRepairPending) << std::hex << d->PartitionStatus;
    EXPECT_EQ(Get8(PartEntry(d->PartitionSectorAsFound, 0), kPeSystemId), 0) << "as found keeps the damage";

    const uint8_t* e = PartEntry(d->PartitionSector, 0);
    EXPECT_EQ(Get8(e, kPeBootIndicator), kBootActive);
    EXPECT_EQ(Get8(e, kPeStartHead), 1);
    EXPECT_EQ(Get16(e, kPeStartCylSec), PackCylSec(0, 1));
    EXPECT_EQ(Get8(e, kPeEndHead), 15);
    // 399 and 63 are the last cylinder and sector of the 400/16/63 geometry, as the second answer
    // asks.
    EXPECT_EQ(Get16(e, kPeEndCylSec), PackCylSec(399, 63));
    EXPECT_EQ(Get8(e, kPeSystemId), kIdFat16);
    EXPECT_EQ(Get32(e, kPeRelativeSectors), 63u);
    // 403200 sectors on the disk less the 63 before the partition gives 403137. The size follows
    // the answer about the last cylinder, not the 150M the builder was given.
    EXPECT_EQ(Get32(e, kPeTotalSectors), 400u * 16 * 63 - 63);
    // The 32-bit read starts at the system id and also takes in the end head, sector and cylinder,
    // so all four bytes must be zero.
    for (unsigned i = 1; i < kPartEntryCount; ++i)
        EXPECT_EQ(Get32(PartEntry(d->PartitionSector, i), kPeSystemId), 0u) << "entry " << i;
    EXPECT_EQ(Get16(d->PartitionSector, kPartSignatureOffset), 0xAA55);
    const auto code = MasterBootCode();
    // Compares just the length of the boot code, since the partition table and signature lie
    // further on in the sector.
    EXPECT_TRUE(std::equal(code.begin(), code.end(), d->PartitionSector));
    EXPECT_EQ(ValidatePartitionTable(&d->Physical, d->PartitionSector, 0), 0u);

    // The rebuilt entry finds the volume again: its boot sector is healthy.
    EXPECT_EQ(d->FileSystemType, FsStdDos);
    EXPECT_EQ(d->BootStatus, StatusClean) << std::hex << d->BootStatus;

    // Pushes out any write still held back, so that the digest of the file would show it.
    host::FlushDisks();
    EXPECT_EQ(Digest(image), before) << "START wrote to the disk";
}

TEST_F(StartDiscoveryTest, TwoDisksAreLetteredPrimariesFirstThenLogicalDrives) {
    const fs::path a = Build("a.img", "--partition fat16-dos5:150M --partition fat32:300M", "1000/16/63");
    const fs::path b = Build("b.img", "--partition fat16-win95a:150M --partition fat16-dos5:150M", "700/16/63");
    // Attach order sets the BIOS numbers: a.img becomes 0x80 and b.img 0x81.
    Attach(a, 1000, 16, 63);
    Attach(b, 700, 16, 63);

    MessageRecorder messages;
    ASSERT_EQ(EnumeratePhysicalDrives(gApp), 0);
    DiscoverDrives(gApp);

    const auto drives = Drives();
    ASSERT_EQ(drives.size(), 4u);
    // The first partition of each disk takes C and D, and only then do the second ones follow,
    // disk by disk, as E and F. Lettering one disk at a time would have given D to the FAT32
    // drive.
    const struct { char letter; uint16_t bios; uint16_t type; } want[] = {
        {'C', 0x80, FsStdDos}, {'D', 0x81, FsWin95}, {'E', 0x80, FsFat32}, {'F', 0x81, FsStdDos}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(want[i].letter);
        EXPECT_EQ('A' + drives[i]->LetterIndex, want[i].letter);
        EXPECT_EQ(drives[i]->Physical.BiosDrive, want[i].bios);
        EXPECT_EQ(drives[i]->FileSystemType, want[i].type);
        EXPECT_EQ(drives[i]->PartitionStatus, 0u);
        EXPECT_EQ(drives[i]->BootStatus, StatusClean);
    }

    // A second START lists nothing again: message 3, the lists unchanged.
    messages.calls.clear();
    // The repeated call still returns 0. The recorder was emptied just before, so the numbers
    // checked next belong to this call alone.
    ASSERT_EQ(EnumeratePhysicalDrives(gApp), 0);
    EXPECT_EQ(messages.Numbers(), std::vector<int>{3});
    // One node per attached disk. A second pass that listed them again would give 4.
    EXPECT_EQ(ListCount(gApp->physicalDrives), 2);
}

}  // namespace
