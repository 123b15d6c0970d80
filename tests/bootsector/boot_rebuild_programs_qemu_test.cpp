// The volume boot programs of rebuilt boot areas on a PC emulator: the disk's
// master boot record chains the rebuilt partition, whose program shows its
// texts (read back from the emulated COM1); the FAT32 program first loads
// the area's third sector and continues there.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_record.h"
#include "bootsector/boot_rebuild.h"
#include "bootsector/boot_sector_layout.h"
#include "disk/partition_layout.h"
#include "memory/byte_order.h"
#include "partition/mbr_code.h"
#include "support/app_fixture.h"
#include "support/message_recorder.h"
#include "support/qemu_boot.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

// Boots rebuilt boot areas in an emulator and checks what their programs print. Each case builds a
// master boot record with one active partition, lets RebuildBootArea fill a LogicalDrive from that
// entry, and writes both to an image file that is zero elsewhere. The emulator then runs the
// master boot code, which chains the partition's first sector, and the serial output is searched
// for the expected lines in order. The partition entry, the drive's geometry and the place of the
// area in the image all derive from the constants here and must agree.
constexpr uint32_t kCylinders = 8, kHeads = 16, kPerTrack = 63;  // a 4 MB disk
// 8 * 16 * 63 = 8064 sectors, or 4,128,768 bytes; the partition gets 8064 - 63 = 8001 of them.
constexpr uint32_t kDiskSectors = kCylinders * kHeads * kPerTrack;
constexpr uint32_t kStart = kPerTrack;  // the partition starts at (0, 1, 1)

// `expected` must not be empty, since its last line is handed to BootAndRead. An empty `change`
// leaves the rebuilt area as it is.
struct ProgramCase {
    const char* name;
    uint16_t type;
    uint8_t id;
    std::vector<bool> answers;                  // for message 47
    std::function<void(uint8_t* area)> change;  // after the rebuild
    std::vector<const char*> expected;          // lines in order
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class BootProgramOnEmulator : public AppFixture, public testing::WithParamInterface<ProgramCase> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (!qemu_boot::EmulatorInstalled())
            GTEST_SKIP() << "qemu-system-i386 is not installed";
        work = ScratchFolder("tov_boot_program");
    }
    void TearDown() override {
        std::error_code ignored;
        // A skipped SetUp is still followed by TearDown; `work` is then an empty path, and the
        // error code keeps remove_all from throwing.
        fs::remove_all(work, ignored);
        AppFixture::TearDown();
    }
    fs::path work;
};

TEST_P(BootProgramOnEmulator, ShowsItsTextsOnTheSerialLine) {
    const ProgramCase& c = GetParam();
    std::vector<uint8_t> mbr(kSectorSize, 0);
    const auto code = MasterBootCode();
    std::copy(code.begin(), code.end(), mbr.begin());
    uint8_t* e = PartEntry(mbr.data(), 0);
    // Marks the entry as the one to start; master boot code looks for the active partition.
    Put8(e, kPeBootIndicator, kBootActive);
    Put8(e, kPeStartHead, 1);
    Put16(e, kPeStartCylSec, 0x0001);
    Put8(e, kPeSystemId, c.id);
    Put8(e, kPeEndHead, kHeads - 1);
    // The sector is in the low byte and the cylinder in the high one: (7 << 8) | 63 = 0x073F.
    // Cylinders above 255 would also need the two top bits of the low byte.
    Put16(e, kPeEndCylSec, static_cast<uint16_t>(((kCylinders - 1) << 8) | kPerTrack));
    Put32(e, kPeRelativeSectors, kStart);
    Put32(e, kPeTotalSectors, kDiskSectors - kStart);
    // The BIOS starts a sector only with this signature at its end.
    mbr[510] = 0x55, mbr[511] = 0xAA;

    auto drive = std::make_unique<LogicalDrive>();
    std::memcpy(drive->PartitionSector, mbr.data(), kSectorSize);
    // Index 2 is drive C:, the one for which the Windows 95 rebuild asks message 47 and so uses
    // `answers`.
    drive->LetterIndex = 2;
    drive->FileSystemType = c.type;
    // The cylinder figure is the highest number, 7, not the count of 8; the last figure is sectors
    // per cylinder, 16 * 63 = 1008.
    drive->Physical = PhysicalDrive{0xF8, 0, 0, 0, 0x80, kHeads, kPerTrack, kCylinders - 1, kHeads * kPerTrack};
    {
        MessageRecorder messages;  // the FAT32 rebuild finds no disk: serial 0, FAT of zeros
        messages.answers.assign(c.answers.begin(), c.answers.end());
        ASSERT_EQ(RebuildBootArea(drive.get()), 0);
    }
    // Has to come after the rebuild, which would otherwise overwrite the change.
    if (c.change) c.change(drive->BootArea);

    const fs::path image = work / "disk.img";
    {
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(mbr.data()), kSectorSize);
        // Byte 63 * 512 = 32256. The gap after the master boot record reads as zeros.
        out.seekp(std::streamoff(kStart) * kSectorSize);
        out.write(reinterpret_cast<const char*>(drive->BootArea), kBootAreaSize);
    }
    // The inner block has closed the stream by now, so its data is in the file before the file
    // grows to the full disk size.
    fs::resize_file(image, uint64_t(kDiskSectors) * kSectorSize);

    const std::string out = qemu_boot::BootAndRead(image, work, c.expected.back());
    size_t at = 0;
    for (const char* line : c.expected) {
        // The line end is part of the search, so a text that merely begins like the expected one
        // does not count. Each search starts at the previous hit, which enforces the order.
        const size_t found = out.find(std::string(line) + "\r\n", at);
        ASSERT_NE(found, std::string::npos) << "missing \"" << line << "\" in order; serial output: " << out;
        at = found;
    }
}

// Both Windows 95 kinds must show the same texts, so they differ only in the answer. The last case
// clears the final byte of the third sector's trailer: the first program must notice this after
// loading and print its own message instead of continuing there.
INSTANTIATE_TEST_SUITE_P(
    Emulator, BootProgramOnEmulator,
    testing::Values(
        ProgramCase{"Dos5", FsStdDos, kIdFat16Small, {}, {},
                    {"Rebuilt DOS boot sector.", "No system is started from this drive.", "Press a key to restart."}},
        ProgramCase{"Win95KindA", FsWin95, kIdFat16Small, {true}, {},
                    {"Rebuilt Windows 95 boot sector.", "No system is started from this drive.",
                     "Press a key to restart."}},
        ProgramCase{"Win95KindB", FsWin95, kIdFat16Small, {false}, {},
                    {"Rebuilt Windows 95 boot sector.", "No system is started from this drive.",
                     "Press a key to restart."}},
        ProgramCase{"Fat32ContinuesInTheThirdSector", FsFat32, kIdFat32, {}, {},
                    {"Rebuilt FAT32 boot area.", "No system is started from this drive.", "Press a key to restart."}},
        ProgramCase{"Fat32ThirdSectorWithoutTrailer", FsFat32, kIdFat32, {},
                    [](uint8_t* area) { area[kBootAreaThird + kBsTrailer + 3] = 0; },
                    {"Cannot read the rest of the boot area.", "Press a key to restart."}}),
    [](const testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
