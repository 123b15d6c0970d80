// The master boot record program on a PC emulator: a rebuilt first disk boots
// the active partition, and each refusal shows its text (read back from the
// emulated COM1).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/app_record.h"
#include "disk/bios_disk.h"
#include "disk/partition_layout.h"
#include "partition/partition_rebuild.h"
#include "partition/scratch_disk.h"
#include "support/app_fixture.h"
#include "support/message_recorder.h"
#include "support/qemu_boot.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCylinders = 8, kHeads = 16, kPerTrack = 63;  // a 4 MB disk

// A partition boot program that reports on COM1 whether it was handed
// DL = 0x80 and DS:SI at an active entry. Loaded at 0000:7C00.
const uint8_t kChainedProgram[] = {
    0x31, 0xC0,              // xor ax, ax
    0x8E, 0xD8,              // mov ds, ax
    0x80, 0xFA, 0x80,        // cmp dl, 0x80
    0x75, 0x0A,              // jne bad
    0x80, 0x3C, 0x80,        // cmp byte [si], 0x80
    0x75, 0x05,              // jne bad
    0xBE, 0x24, 0x7C,        // mov si, ok_text
    0xEB, 0x03,              // jmp print
    0xBE, 0x2E, 0x7C,        // bad: mov si, bad_text
    0xBA, 0xF8, 0x03,        // print: mov dx, 0x3F8
    0xAC,                    // next: lodsb
    0x84, 0xC0,              // test al, al
    0x74, 0x03,              // jz done
    0xEE,                    // out dx, al
    0xEB, 0xF8,              // jmp next
    0xF4,                    // done: hlt
    0xEB, 0xFD,              // jmp done
    'C', 'H', 'A', 'I', 'N', 'E', 'D', '\r', '\n', 0,                 // ok_text at 7C24
    'H', 'A', 'N', 'D', 'O', 'F', 'F', ' ', 'B', 'A', 'D', '\r', '\n', 0,  // bad_text at 7C2E
};
static_assert(sizeof kChainedProgram == 0x2E + 14);

struct BootCase {
    const char* name;
    std::function<void(std::vector<uint8_t>& mbr, std::vector<uint8_t>& boot)> change;
    const char* expected;
};
void PrintTo(const BootCase& c, std::ostream* os) { *os << c.name; }

class MbrBoot : public AppFixture, public testing::WithParamInterface<BootCase> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (!qemu_boot::EmulatorInstalled())
            GTEST_SKIP() << "qemu-system-i386 is not installed";
        work = ScratchFolder("tov_mbr_boot");
    }
    void TearDown() override {
        host::DetachAllDisks();
        std::error_code ignored;
        fs::remove_all(work, ignored);
        AppFixture::TearDown();
    }
    fs::path work;
};

TEST_P(MbrBoot, ShowsItsResultOnTheSerialLine) {
    const fs::path image = work / "disk.img";
    std::vector<uint8_t> mbr(512, 0);
    {
        // The table and code exactly as the rebuild makes them for a first disk.
        ScratchDisk disk(image, kCylinders, kHeads, kPerTrack);
        const PhysicalDrive p = disk.Physical();
        MessageRecorder messages;
        messages.Answer({false, true});  // no search; the partition reaches the last cylinder
        ASSERT_EQ(RebuildPartitionTable(&p, mbr.data(), 0), 0);
        ASSERT_EQ(Get8(PartEntry(mbr.data(), 0), kPeBootIndicator), 0x80);
        host::DetachAllDisks();
    }
    std::vector<uint8_t> boot(512, 0);
    std::copy(std::begin(kChainedProgram), std::end(kChainedProgram), boot.begin());
    boot[510] = 0x55, boot[511] = 0xAA;

    GetParam().change(mbr, boot);
    {
        std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
        f.write(reinterpret_cast<const char*>(mbr.data()), 512);
        f.seekp(63 * 512);  // (0, 1, 1): the rebuilt partition's first sector
        f.write(reinterpret_cast<const char*>(boot.data()), 512);
    }
    const std::string out = qemu_boot::BootAndRead(image, work, GetParam().expected);
    EXPECT_NE(out.find(GetParam().expected), std::string::npos) << "serial output: " << out;
    for (const char* other : {"CHAINED", "HANDOFF BAD", "Invalid partition table", "Missing operating system",
                              "Error loading operating system"})
        if (std::string(other) != GetParam().expected) {
            EXPECT_EQ(out.find(other), std::string::npos) << other;
        }
}

void SetBoot(std::vector<uint8_t>& mbr, unsigned entry, uint8_t value) {
    mbr[PartEntryOffset(entry) + kPeBootIndicator] = value;
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, MbrBoot,
    testing::Values(
        BootCase{"ActivePartitionBoots", [](auto&, auto&) {}, "CHAINED"},
        BootCase{"NoActiveEntry", [](auto& mbr, auto&) { SetBoot(mbr, 0, 0); }, "Invalid partition table"},
        BootCase{"TwoActiveEntries",
                 [](auto& mbr, auto&) {
                     std::copy_n(mbr.begin() + PartEntryOffset(0), 16, mbr.begin() + PartEntryOffset(3));
                 },
                 "Invalid partition table"},
        BootCase{"OtherBootIndicatorValue", [](auto& mbr, auto&) { SetBoot(mbr, 2, 0x01); },
                 "Invalid partition table"},
        BootCase{"NoSignatureOnThePartition", [](auto&, auto& boot) { boot[511] = 0; },
                 "Missing operating system"},
        BootCase{"PartitionOffTheDisk",
                 [](auto& mbr, auto&) { Put16(mbr.data(), PartEntryOffset(0) + kPeStartCylSec, PackCylSec(900, 1)); },
                 "Error loading operating system"}),
    [](const testing::TestParamInfo<BootCase>& info) { return std::string(info.param.name); });

}  // namespace
