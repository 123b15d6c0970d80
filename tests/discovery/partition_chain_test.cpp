// The chain walk of START on tables written by sfdisk (volumes by mkfs.fat,
// files by mtools): every partition that is there is listed, sound tables
// stay as found, one stale entry is mended alone, and GPT disks, disks of
// other systems and tables that cannot be placed are left alone. A volume
// mkfs.fat made straight on the disk is one drive from sector 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/boot_sector_layout.h"
#include "core/drive_letter.h"
#include "core/partition_layout.h"
#include "discovery/discovery.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "memory/list.h"
#include "partition/partition_validate.h"
#include "partition/scratch_disk.h"  // tests/partition/
#include "platform/host_disk.h"
#include "support/app_fixture.h"
#include "support/disk_files.h"
#include "support/message_recorder.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSpc = 255 * 63;
// A primary FAT16 drive and an extended partition of three logical ones.
constexpr const char* kThreeLogical = ",40M,6\\n,,5\\n,40M,6\\n,40M,6\\n,,6";

// Changes one field of an entry of a partition sector of the image.
struct Patch {
    unsigned table;  // 0 the master boot record, 1 the first extended partition sector
    unsigned entry, offset, width;
    uint32_t value;
    bool add;  // add `value` to the field instead of storing it
};

struct DriveWant {
    char letter;
    StatusWord status;  // PartitionStatus
};

struct ChainCase {
    const char* name;
    uint32_t cylinders;
    const char* layout;
    std::vector<Patch> damage;
    std::vector<int> messages;  // after message 5
    std::vector<DriveWant> drives;
    uint32_t zeroLba = 0;  // a sector made zero besides the damage (0: none)
    bool mendedAsWritten = true;  // a pending table is again the one sfdisk wrote
    // An entry given back to a volume found before the other partitions: the
    // one sfdisk wrote but for the id the family and size choose (-1: none)
    // and the active flag of the first disk.
    int placedId = -1;
    uint32_t copyBootTo = 0;  // the boot sector at 1 MB copied there as well (0: none)
    uint32_t bootTotal = 0;   // the 32-bit total of the boot sector at 1 MB set to it (0: kept)
};
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

const ChainCase kCases[] = {
    {"extended_0F_two_logical_fat16", 40, ",60M,6\\n,,f\\n,60M,6\\n,,6", {}, {}, {{'C', 0}, {'D', 0}, {'E', 0}}},
    {"chain_laid_out_by_sfdisk", 40, kThreeLogical, {}, {}, {{'C', 0}, {'D', 0}, {'E', 0}, {'F', 0}}},
    {"fat32_0C_beside_linux_83", 60, ",300M,c\\n,,83", {}, {}, {{'C', PartUnknownSystemId}}},
    {"gpt", 40, "label: gpt\\n,60M,EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", {}, {53},
     // The findings of its protective entry stay, without damage.
     {{'C', PartLeftAlone | PartNotExamined | 0x2A42}}},
    {"linux_only", 40, ",,83", {}, {55}, {{'C', PartLeftAlone | PartUnknownSystemId}}},
    {"past_the_chs_reach", 4177, ",,c", {}, {}, {{'C', 0}}},
    // A drive that starts past the CHS reach is read by sector number
    // through the INT 13h extensions.
    {"fat32_starting_past_the_chs_reach", 4177, ",10G,83\\n,,c", {}, {}, {{'C', PartUnknownSystemId}}},
    // A table of an extended partition only describes no drive itself.
    {"logical_drives_only", 40, ",,5\\n,60M,6\\n,,6", {}, {}, {{'C', PartLeftAlone}, {'D', 0}, {'E', 0}}},
    // An unused entry is unused whatever its other bytes hold.
    {"stray_bytes_in_an_unused_entry", 40, kThreeLogical, {{0, 3, kPeRelativeSectors, 4, 0x12345678, false}}, {},
     {{'C', 0}, {'D', 0}, {'E', 0}, {'F', 0}}},
    // A stale CHS end of C:: mended from its sector fields.
    {"stale_chs_end_of_the_first_entry", 40, kThreeLogical, {{0, 0, kPeEndHead, 1, 100, false}}, {},
     {{'C', StatusRepairPending | PartTotalMismatch | PartEndNotTrackEnd | PartStartSectorNotOne},
      {'D', 0}, {'E', 0}, {'F', 0}}},
    // A wrong relative field in the link to E:: mended from its CHS fields.
    {"stale_link_of_an_extended_sector", 40, kThreeLogical, {{1, 1, kPeRelativeSectors, 4, kSpc, true}}, {},
     {{'C', 0}, {'D', StatusRepairPending | PartRelativeMismatch | PartEndNotTrackEnd | PartStartSectorNotOne},
      {'E', 0}, {'F', 0}}},
    // An entry of another system is never changed, and nothing is rebuilt
    // around it: the findings stay, the table is not pending.
    {"stale_linux_entry_beside_fat32", 60, ",300M,c\\n,,83", {{0, 1, kPeEndHead, 1, 7, false}}, {},
     {{'C', PartUnknownSystemId | PartTotalMismatch | PartStartSectorNotOne}}},
    // C:'s entry points nowhere a volume lies: the volume at 1 MB takes its
    // place, the entry covering just that volume (mkfs.fat left the last
    // 20 sectors of the partition out).
    {"first_entry_replaced_by_the_volume_at_1mb", 40, kThreeLogical,
     {{0, 0, kPeRelativeSectors, 4, 30000, false}, {0, 0, kPeStartHead, 1, 1, true}}, {},
     {{'C', StatusRepairPending | PartEntriesOverlap | PartTotalMismatch | PartRelativeMismatch |
                PartEndNotTrackEnd | PartStartSectorNotOne},
      {'D', 0}, {'E', 0}, {'F', 0}},
     0, false},
    // With no volume there either, C: is left alone; the logical drives
    // behind the sound extended entry are all found.
    {"first_entry_that_cannot_be_placed", 40, kThreeLogical,
     {{0, 0, kPeRelativeSectors, 4, 30000, false}, {0, 0, kPeStartHead, 1, 1, true}}, {54},
     {{'C', PartLeftAlone | PartNotExamined | PartEntriesOverlap | PartTotalMismatch | PartRelativeMismatch |
                PartEndNotTrackEnd | PartStartSectorNotOne},
      {'D', 0}, {'E', 0}, {'F', 0}},
     2048},
    // A wrong size in C:'s entry: set right from the volume, and the sound
    // extended entry beside it stays byte for byte.
    {"wrong_size_in_the_first_entry", 60, ",300M,c\\n,,f\\n,60M,e\\n,,c", {{0, 0, kPeTotalSectors, 4, 5000, true}}, {},
     {{'C', StatusRepairPending | PartTotalMismatch | PartEntriesOverlap | PartEndNotTrackEnd | PartStartSectorNotOne},
      {'D', 0}, {'E', 0}}},
    // The id of D:'s entry in the first extended partition sector set to
    // 05h: that entry is no link to follow into phantom drives; it alone
    // gets a FAT16 id back, and the master boot record stays as it is.
    {"logical_entry_with_the_extended_id", 60, ",300M,c\\n,,f\\n,60M,e\\n,,c", {{1, 0, kPeSystemId, 1, kIdExtended, false}},
     {}, {{'C', 0}, {'D', StatusRepairPending | PartLogicalEntryExtendedId}, {'E', 0}}, 0, false},
};

// The sixteen bytes of C:'s entry cleared.
const std::vector<Patch> kFirstEntryZeroed = {
    {0, 0, 0, 4, 0, false}, {0, 0, 4, 4, 0, false}, {0, 0, 8, 4, 0, false}, {0, 0, 12, 4, 0, false}};
constexpr StatusWord kLostDrivePlaced = StatusRepairPending | PartPrimaryEntryEmpty;

// C:'s entry cleared beside a sound extended entry: its volume, still in the
// space before the extended partition, gets the entry back when it is the
// only one there and fits that space.
const ChainCase kLostPrimary[] = {
    {"zeroed_fat16_primary_found", 40, kThreeLogical, kFirstEntryZeroed, {},
     {{'C', kLostDrivePlaced}, {'D', 0}, {'E', 0}, {'F', 0}}, 0, false, kIdFat16},
    // sfdisk's 0Ch becomes 0Bh, the id the rebuild gives a FAT32 volume.
    {"zeroed_fat32_primary_found", 60, ",300M,c\\n,,5\\n,60M,6", kFirstEntryZeroed, {},
     {{'C', kLostDrivePlaced}, {'D', 0}}, 0, false, kIdFat32},
    // A DOS layout on cylinder boundaries: the volume one track in.
    {"zeroed_dos_style_primary_found", 40, "63,80262,6\\n80325,,5\\n80388,80262,6", kFirstEntryZeroed, {},
     {{'C', kLostDrivePlaced}, {'D', 0}}, 0, false, kIdFat16},
    {"two_boot_sectors_in_the_gap_left_alone", 40, kThreeLogical, kFirstEntryZeroed, {},
     {{'C', PartLeftAlone}, {'D', 0}, {'E', 0}, {'F', 0}}, 0, true, -1, 63},
    {"no_volume_in_the_gap_left_alone", 40, kThreeLogical, kFirstEntryZeroed, {},
     {{'C', PartLeftAlone}, {'D', 0}, {'E', 0}, {'F', 0}}, 2048},
    {"volume_reaching_into_the_extended_left_alone", 40, kThreeLogical, kFirstEntryZeroed, {},
     {{'C', PartLeftAlone}, {'D', 0}, {'E', 0}, {'F', 0}}, 0, true, -1, 0, 81920 + 2048},
};

class PartitionChainTest : public AppFixture, public testing::WithParamInterface<ChainCase> {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = ScratchFolder("tov-chain");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        host::DetachAllDisks();
        fs::remove_all(dir);
        AppFixture::TearDown();
    }

    void Make(const fs::path& image, uint32_t cylinders, const std::string& layout) {
        const std::string cmd = "bash -c 'source " + std::string(TOV_SOURCE_DIR) +
                                "/tests/e2e/sfdisk_disks.bash && make_sfdisk_disk \"$0\" \"$1\" \"$2\"' " +
                                image.string() + " " + std::to_string(cylinders) + " '" + layout + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // The sector of partition sector `table` (0 or the extended start).
    static uint64_t TableLba(const fs::path& image, unsigned table) {
        if (table == 0) return 0;
        const auto mbr = DiskFileSectors(image, 0, 1);
        const int e = FindPartitionEntry(mbr.data(), kEntryExtended);
        return e < 0 ? 0 : Get32(PartEntry(mbr.data(), unsigned(e)), kPeRelativeSectors);
    }

    static void Apply(const fs::path& image, const Patch& patch) {
        const uint64_t lba = TableLba(image, patch.table);
        auto s = DiskFileSectors(image, lba, 1);
        uint8_t* e = PartEntry(s.data(), patch.entry);
        const uint32_t old = patch.width == 1 ? Get8(e, patch.offset) : Get32(e, patch.offset);
        const uint32_t value = patch.add ? old + patch.value : patch.value;
        if (patch.width == 1)
            Put8(e, patch.offset, static_cast<uint8_t>(value));
        else
            Put32(e, patch.offset, value);
        std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(std::streamoff(lba * kSectorSize));
        f.write(reinterpret_cast<const char*>(s.data()), kSectorSize);
    }

    fs::path dir;
};

TEST_P(PartitionChainTest, DrivesAtStart) {
    const ChainCase& c = GetParam();
    const fs::path image = dir / "disk.img";
    Make(image, c.cylinders, c.layout);
    std::vector<std::vector<uint8_t>> original;
    for (unsigned t = 0; t < 2; ++t) original.push_back(DiskFileSectors(image, TableLba(image, t), 1));
    for (const Patch& p : c.damage) Apply(image, p);
    if (c.copyBootTo || c.bootTotal) {
        auto bs = DiskFileSectors(image, 2048, 1);
        if (c.bootTotal) Put32(bs.data(), 0x20, c.bootTotal);
        std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(std::streamoff(uint64_t(c.copyBootTo ? c.copyBootTo : 2048) * kSectorSize));
        f.write(reinterpret_cast<const char*>(bs.data()), kSectorSize);
    }
    if (c.zeroLba) {
        std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(std::streamoff(uint64_t(c.zeroLba) * kSectorSize));
        f.write(std::string(kSectorSize, '\0').data(), kSectorSize);
    }

    std::string error;
    ASSERT_TRUE(host::AttachDisk({image.string(), std::min<uint32_t>(c.cylinders, 1024), 255, 63}, false, error))
        << error;
    MessageRecorder messages;
    ASSERT_EQ(EnumeratePhysicalDrives(gApp), 0);
    ListLogicalDrives(gApp);
    host::FlushDisks();

    std::vector<int> want = {5};
    want.insert(want.end(), c.messages.begin(), c.messages.end());
    EXPECT_EQ(messages.Numbers(), want);
    EXPECT_TRUE(std::none_of(messages.calls.begin(), messages.calls.end(),
                             [](const auto& m) { return m.number >= 40 && m.number <= 46; }))
        << "no rebuild question";

    ASSERT_EQ(ListCount(gApp->logicalDrives), int(c.drives.size()));
    unsigned i = 0;
    for (ListNode* n = gApp->logicalDrives; n; n = n->next, ++i) {
        const auto* d = Payload<LogicalDrive>(n);
        SCOPED_TRACE(c.drives[i].letter);
        EXPECT_EQ('A' + d->LetterIndex, c.drives[i].letter);
        EXPECT_EQ(d->PartitionStatus, c.drives[i].status) << std::hex << d->PartitionStatus;
        const auto onDisk = DiskFileSectors(image, PartitionSectorLba(d), 1);
        EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.end(), d->PartitionSectorAsFound)) << "read where it lies";
        if (d->PartitionStatus & StatusRepairPending) {
            // Mended in that entry alone: the table sfdisk wrote.
            const auto& before = original[PartitionSectorLba(d) == 0 ? 0 : 1];
            if (c.mendedAsWritten) {
                EXPECT_TRUE(std::equal(before.begin(), before.end(), d->PartitionSector));
            } else {  // only the damaged entry 0 changed
                EXPECT_TRUE(std::equal(before.begin(), before.begin() + kPartTableOffset, d->PartitionSector));
                EXPECT_TRUE(std::equal(before.begin() + PartEntryOffset(1), before.end(),
                                       d->PartitionSector + PartEntryOffset(1)));
            }
            if (c.placedId >= 0) {
                // sfdisk's own entry: the volume (mkfs.fat leaves the last
                // sectors of a partition out) rounded up to the 1 MB or
                // cylinder boundary where the extended partition starts.
                std::vector<uint8_t> want(before.begin() + kPartTableOffset,
                                          before.begin() + kPartTableOffset + kPartEntrySize);
                want[kPeBootIndicator] = kBootActive;
                want[kPeSystemId] = static_cast<uint8_t>(c.placedId);
                EXPECT_TRUE(std::equal(want.begin(), want.end(), d->PartitionSector + kPartTableOffset));
            }
            EXPECT_EQ(ValidatePartitionTable(&d->Physical, d->PartitionSector, 0) & StatusDamaged, 0u);
        } else {
            EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.end(), d->PartitionSector)) << "kept as found";
        }
    }
}

// The whole master boot record zeroed on a disk sfdisk laid out at 1 MB:
// the search finds the volume there again; a table built without finding
// the drive's boot sector where it puts the drive is kept only when the
// operator confirms it, and otherwise the disk is left as it is.
TEST_F(PartitionChainTest, TableRebuiltWithoutItsVolumeIsKeptOnlyWhenConfirmed) {
    const fs::path image = dir / "zeroed.img";
    Make(image, 40, ",,6");
    std::fstream(image, std::ios::binary | std::ios::in | std::ios::out).write(std::string(kSectorSize, '\0').data(),
                                                                                 kSectorSize);
    std::string error;
    ASSERT_TRUE(host::AttachDisk({image.string(), 40, 255, 63}, false, error)) << error;
    const struct {
        const char* name;
        std::vector<bool> answers;  // 44, 40 and 49 as far as they are asked
        std::vector<int> numbers;
        StatusWord status;
        uint32_t start;  // of the DOS partition; 0: the sector stays as found
    } cases[] = {
        {"searched_and_found_at_1mb", {true, true}, {5, 44, 40}, StatusRepairPending, 2048},
        {"built_at_63_and_confirmed", {false, true, true}, {5, 44, 40, 49},
         StatusRepairPending | PartRebuiltWithoutVolume, 63},
        {"built_at_63_and_declined", {false, true, false}, {5, 44, 40, 49, 54},
         PartLeftAlone | PartNotExamined | PartRebuiltWithoutVolume, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        messages.answers.assign(c.answers.begin(), c.answers.end());
        ASSERT_EQ(EnumeratePhysicalDrives(gApp), 0);
        ListLogicalDrives(gApp);
        EXPECT_EQ(messages.Numbers(), c.numbers);
        ASSERT_EQ(ListCount(gApp->logicalDrives), 1);
        const auto* d = Payload<LogicalDrive>(gApp->logicalDrives);
        EXPECT_EQ(d->PartitionStatus, c.status) << std::hex << d->PartitionStatus;
        if (c.start) {
            EXPECT_EQ(Get32(PartEntry(d->PartitionSector, 0), kPeRelativeSectors), c.start);
        } else {
            EXPECT_TRUE(std::equal(d->PartitionSector, d->PartitionSector + kSectorSize, d->PartitionSectorAsFound));
        }
        ReleaseDriveData(gApp);
    }
}

// Whatever the master boot record and the first partition sector behind it
// hold, the walk ends within its bound, a drive left alone keeps its sector
// as found, and no entry of another system is ever changed.
TEST_F(PartitionChainTest, AnyTablesKeepEntriesOfOtherSystems) {
    ScratchDisk disk(dir / "random.img", 200, 255, 63);
    std::mt19937 random(15);
    const uint8_t ids[] = {0x00, 0x06, 0x0C, 0x0E, 0x05, 0x0F, 0x83, 0x07, 0xEE};
    int drives = 0, pending = 0, leftAlone = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        for (uint64_t lba : {uint64_t(0), uint64_t(kSpc), uint64_t(2048)}) {
            std::vector<uint8_t> s(kSectorSize);
            for (uint8_t& b : s) b = uint8_t(random());
            for (unsigned i = 0; i < kPartEntryCount; ++i) {
                uint8_t* e = PartEntry(s.data(), i);
                Put8(e, kPeSystemId, ids[random() % std::size(ids)]);
                if (random() & 1) Put32(e, kPeRelativeSectors, (random() & 1) ? kSpc : 2048);
            }
            s[510] = 0x55, s[511] = 0xAA;
            disk.Write(lba, s);
        }
        MessageRecorder messages;  // every question answered no, but a rebuilt table is kept
        messages.alwaysYes = {49};
        ASSERT_EQ(EnumeratePhysicalDrives(gApp), 0);
        ListLogicalDrives(gApp);
        EXPECT_LE(ListCount(gApp->logicalDrives), kMaxChainSectors);
        for (ListNode* n = gApp->logicalDrives; n; n = n->next) {
            const auto* d = Payload<LogicalDrive>(n);
            ++drives;
            pending += (d->PartitionStatus & StatusRepairPending) != 0;
            leftAlone += (d->PartitionStatus & PartLeftAlone) != 0;
            if (d->PartitionStatus & PartLeftAlone)
                EXPECT_TRUE(std::equal(d->PartitionSector, d->PartitionSector + kSectorSize, d->PartitionSectorAsFound));
            for (unsigned i = 0; i < kPartEntryCount; ++i) {
                const uint8_t* was = PartEntry(d->PartitionSectorAsFound, i);
                if (EntryInUse(was) && !IsDosId(Get8(was, kPeSystemId)))
                    EXPECT_TRUE(std::equal(was, was + kPartEntrySize, PartEntry(d->PartitionSector, i)));
            }
        }
        ReleaseDriveData(gApp);
    }
    EXPECT_GT(drives, 60);
    EXPECT_GT(pending, 5);
    EXPECT_GT(leftAlone, 5);
}

// Volumes mkfs.fat made over the whole image, with its defaults: sector 0 is
// the boot sector and there is no table. Such a volume is one drive placed
// at sector 0 with its BPB's total, marked so that no table rule runs on it;
// one that runs past the disk is left alone. A sound table beside the BPB,
// a jump without its NOP, or 4096-byte sectors: not such a volume.
TEST_F(PartitionChainTest, VolumeWithoutATableIsOneDriveFromSectorZero) {
    constexpr uint32_t MiB = 1024 * 1024;
    const struct {
        const char* name;
        uint32_t mib;
        const char* mkfs;
        const char* sfdisk = nullptr;  // a table written beside the BPB
        uint32_t cutToMib = 0;         // the image cut short after mkfs.fat
        int poke = -1;                 // the byte at pokeAt set to it
        unsigned pokeAt = 2;           // the jump's third byte
        StatusWord status = 0;         // PartitionStatus; 0: not such a volume
        std::vector<int> messages = {};
        uint8_t id = 0;                // the working entry's id
    } cases[] = {
        {"fat16", 64, "-F 16", nullptr, 0, -1, 2, PartNoTable, {5}, kIdFat16},
        {"fat32", 2048, "-F 32", nullptr, 0, -1, 2, PartNoTable, {5}, kIdFat32},
        // mkfs.fat's FAT12 has room for more clusters than it has: FAT12 by
        // its cluster count, so that START leaves it alone.
        {"fat12", 16, "-F 12", nullptr, 0, -1, 2, PartNoTable, {5}, kIdFat12},
        {"fat32_cut_short", 2048, "-F 32", nullptr, 1024, -1, 2, PartNoTable | PartLeftAlone | PartNotExamined, {5, 54}},
        // A damaged layout (sectors per cluster 0) under a sound jump and a
        // FAT label: no table, and nothing places the volume.
        {"damaged_layout", 64, "-F 16", nullptr, 0, 0, 13, PartNoTable | PartLeftAlone | PartNotExamined, {5, 54}},
        {"sound_table_beside_the_bpb", 64, "-F 16", "2048,,6", 0, -1, 2, 0, {5}},
        {"gpt_beside_the_bpb", 64, "-F 16", "label: gpt\\n,,L", 0, -1, 2, 0, {5, 53}},
        {"jump_without_nop", 64, "-F 16", nullptr, 0, 0x00},
        {"sectors_of_4096_bytes", 64, "-F 16 -S 4096"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path image = dir / (std::string(c.name) + ".img");
        fs::resize_file((std::ofstream(image), image), uint64_t(c.mib) * MiB);
        std::string cmd = "mkfs.fat " + std::string(c.mkfs) + " '" + image.string() + "' >/dev/null";
        if (c.sfdisk)
            cmd += " && printf '%b\\n' '" + std::string(c.sfdisk) + "' | sfdisk -q --wipe never '" + image.string() +
                   "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        if (c.cutToMib) fs::resize_file(image, uint64_t(c.cutToMib) * MiB);
        if (c.poke >= 0) {
            std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(c.pokeAt);
            f.put(char(c.poke));
        }
        const auto sector0 = DiskFileSectors(image, 0, 1);

        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string()}, true, error)) << error;
        MessageRecorder messages;
        ASSERT_EQ(EnumeratePhysicalDrives(gApp), 0);
        ListLogicalDrives(gApp);
        ASSERT_GE(ListCount(gApp->logicalDrives), 1);
        const auto* d = Payload<LogicalDrive>(gApp->logicalDrives);
        if (c.status == 0) {
            EXPECT_EQ(d->PartitionStatus & PartNoTable, 0u) << std::hex << d->PartitionStatus;
        } else {
            EXPECT_EQ(ListCount(gApp->logicalDrives), 1);
            EXPECT_EQ(d->LetterIndex, 2);
            EXPECT_EQ(d->PartitionStatus, c.status) << std::hex << d->PartitionStatus;
            EXPECT_TRUE(std::equal(sector0.begin(), sector0.end(), d->PartitionSectorAsFound));
        }
        if (!c.messages.empty()) EXPECT_EQ(messages.Numbers(), c.messages);
        if (c.id) {
            const VolumePlace place = DriveVolumePlace(d);
            EXPECT_TRUE(place.valid);
            EXPECT_EQ(place.firstLba, 0u);
            EXPECT_EQ(place.sectors, BpbTotalSectors(sector0.data()));
            EXPECT_EQ(PartitionSectorLba(d), 0u);
            EXPECT_EQ(FindPartitionEntry(d->PartitionSector, kEntryData), 0);
            EXPECT_EQ(Get8(PartEntry(d->PartitionSector, 0), kPeSystemId), c.id);
        }
        ReleaseDriveData(gApp);
        host::DetachAllDisks();
    }
}

// The link of the second extended partition sector made to name that sector
// itself, consistently in every field: the walk ends at the repeated sector,
// the link is cut there alone, and every other table stays as sfdisk wrote it.
TEST_F(PartitionChainTest, LoopingChainEndsAtTheRepeatedSector) {
    const fs::path image = dir / "disk.img";
    Make(image, 40, kThreeLogical);
    const uint32_t ext = uint32_t(TableLba(image, 1));
    const auto first = DiskFileSectors(image, ext, 1);
    const uint32_t second = ext + Get32(PartEntry(first.data(), 1), kPeRelativeSectors);
    auto loop = DiskFileSectors(image, second, 1);
    const auto asWritten = loop;
    uint8_t* link = PartEntry(loop.data(), 1);
    ASSERT_EQ(Get8(link, kPeSystemId), kIdExtended);
    const uint32_t total = 2048;  // up to E:'s volume
    auto chs = [](uint32_t lba) {
        return std::pair<uint8_t, uint16_t>(uint8_t(lba % kSpc / 63), PackCylSec(uint16_t(lba / kSpc), uint16_t(lba % 63 + 1)));
    };
    Put8(link, kPeStartHead, chs(second).first);
    Put16(link, kPeStartCylSec, chs(second).second);
    Put8(link, kPeEndHead, chs(second + total - 1).first);
    Put16(link, kPeEndCylSec, chs(second + total - 1).second);
    Put32(link, kPeRelativeSectors, second - ext);
    Put32(link, kPeTotalSectors, total);
    {
        std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(std::streamoff(uint64_t(second) * kSectorSize));
        f.write(reinterpret_cast<const char*>(loop.data()), kSectorSize);
    }
    std::string error;
    ASSERT_TRUE(host::AttachDisk({image.string(), 40, 255, 63}, false, error)) << error;
    ASSERT_EQ(EnumeratePhysicalDrives(gApp), 0);
    ListLogicalDrives(gApp);

    ASSERT_EQ(ListCount(gApp->logicalDrives), 3) << "C:, D: and E:, no phantom drive";
    for (ListNode* n = gApp->logicalDrives; n; n = n->next) {
        const auto* d = Payload<LogicalDrive>(n);
        if (PartitionSectorLba(d) != second) {
            EXPECT_EQ(d->PartitionStatus, 0u);
            EXPECT_TRUE(std::equal(d->PartitionSector, d->PartitionSector + kSectorSize, d->PartitionSectorAsFound));
            continue;
        }
        EXPECT_EQ(d->PartitionStatus, PartChainLoops | StatusRepairPending) << std::hex << d->PartitionStatus;
        // Only the link is cut: E:'s own entry stays byte for byte.
        EXPECT_TRUE(std::equal(asWritten.begin(), asWritten.begin() + PartEntryOffset(1), d->PartitionSector));
        EXPECT_TRUE(std::all_of(d->PartitionSector + PartEntryOffset(1), d->PartitionSector + PartEntryOffset(2),
                                [](uint8_t b) { return b == 0; }));
    }
}

// An image cut short after C:'s root directory, the operator confirming a
// table rebuilt where no volume was found: the rebuilt C: of a few hundred
// sectors takes a FAT12 id and is left alone, so its table goes back to the
// one found, the extended entry with it, and nothing is pending.
TEST_F(PartitionChainTest, DriveLeftAloneKeepsItsTable) {
    const fs::path image = dir / "cut.img";
    Make(image, 60, ",300M,c\\n,,f\\n,60M,e\\n,,c");
    const auto bs = DiskFileSectors(image, 2048, 1);
    const uint64_t rootEnd = 2048 + Get16(bs.data(), kBsReservedSectors) +
                             uint64_t(Get8(bs.data(), kBsFatCount)) * Get32(bs.data(), kBs32FatLength) +
                             Get8(bs.data(), kBsSectorsPerCluster);
    fs::resize_file(image, rootEnd * kSectorSize);
    const auto mbr = DiskFileSectors(image, 0, 1);
    std::string error;
    ASSERT_TRUE(host::AttachDisk({image.string(), 1, 255, 63}, false, error)) << error;
    MessageRecorder messages;
    messages.Answer({false, true, true});  // 44: no search, 40: to the last cylinder, 49: keep it
    ASSERT_EQ(EnumeratePhysicalDrives(gApp), 0);
    DiscoverDrives(gApp);

    for (ListNode* n = gApp->logicalDrives; n; n = n->next) {
        const auto* d = Payload<LogicalDrive>(n);
        EXPECT_FALSE(d->PartitionStatus & StatusRepairPending) << std::hex << d->PartitionStatus;
        EXPECT_TRUE(std::equal(d->PartitionSector, d->PartitionSector + kSectorSize, d->PartitionSectorAsFound));
    }
    const auto* c = Payload<LogicalDrive>(gApp->logicalDrives);
    EXPECT_TRUE(std::equal(mbr.begin(), mbr.end(), c->PartitionSector)) << "the master boot record as sfdisk wrote it";
    EXPECT_TRUE(DriveLeftUnexamined(c));
}

// An extended partition sector zeroed, the first, the second or the last, on
// 0Fh and 05h chains alike: the search finds its drive behind it and the
// sector is rewritten where it was, with the drive's entry and the link to
// the next, so that the walk goes on to every drive sfdisk made. With an old
// volume's boot sector one track in, over the drive's volume, the operator
// is asked; declined, the sector stays as it is, and the FAT volume that no
// entry reaches is a finding, with message 90 naming where it begins.
TEST_F(PartitionChainTest, ZeroedPartitionSectorIsRewrittenWhereItWas) {
    const struct {
        const char* name;
        const char* layout;
        unsigned table;  // the extended partition sector zeroed: 1 the first, 2 the second, ...
        bool oldVolumeInside;
    } cases[] = {
        {"first_zeroed_0f", ",300M,c\\n,,f\\n,60M,e\\n,,c", 1, false},
        {"second_zeroed_0f", ",300M,c\\n,,f\\n,60M,e\\n,,c", 2, false},
        {"first_zeroed_05", kThreeLogical, 1, false},
        {"last_zeroed_05", kThreeLogical, 3, false},
        {"second_zeroed_old_volume_inside_0f", ",300M,c\\n,,f\\n,60M,e\\n,,c", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path image = dir / (std::string(c.name) + ".img");
        Make(image, 60, c.layout);
        // One line per partition, the extended one describing no drive.
        const size_t drives = size_t(std::count(c.layout, c.layout + std::strlen(c.layout), ',')) / 2 - 1;
        // The chain as sfdisk wrote it, to the damaged sector.
        const uint32_t ext = uint32_t(TableLba(image, 1));
        uint32_t at = ext;
        for (unsigned t = 1; t < c.table; ++t)
            at = ext + Get32(PartEntry(DiskFileSectors(image, at, 1).data(), 1), kPeRelativeSectors);
        auto sector = DiskFileSectors(image, at, 1);
        const auto sound = sector;
        const uint32_t lost = at + Get32(PartEntry(sector.data(), 0), kPeRelativeSectors);
        std::fill(sector.begin(), sector.end(), uint8_t(0));
        {
            std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(std::streamoff(uint64_t(at) * kSectorSize));
            f.write(reinterpret_cast<const char*>(sector.data()), kSectorSize);
            if (c.oldVolumeInside) {
                const auto boot = DiskFileSectors(image, lost, 1);
                f.seekp(std::streamoff(uint64_t(at + 63) * kSectorSize));
                f.write(reinterpret_cast<const char*>(boot.data()), kSectorSize);
            }
        }
        std::string error;
        ASSERT_TRUE(host::AttachDisk({image.string(), 60, 255, 63}, false, error)) << error;
        MessageRecorder messages;
        ASSERT_EQ(EnumeratePhysicalDrives(gApp), 0);
        ListLogicalDrives(gApp);

        const LogicalDrive* rewritten = nullptr;
        for (ListNode* n = gApp->logicalDrives; n; n = n->next)
            if (PartitionSectorLba(Payload<LogicalDrive>(n)) == at) rewritten = Payload<LogicalDrive>(n);
        ASSERT_NE(rewritten, nullptr);
        const auto said = std::find_if(messages.calls.begin(), messages.calls.end(),
                                       [](const auto& m) { return m.number == 90; });
        if (c.oldVolumeInside) {
            EXPECT_TRUE(std::any_of(messages.calls.begin(), messages.calls.end(),
                                    [](const auto& m) { return m.number == 93; }));
            EXPECT_TRUE(rewritten->PartitionStatus & PartLayoutsOverlap) << std::hex << rewritten->PartitionStatus;
            EXPECT_TRUE(rewritten->PartitionStatus & PartUnreachedVolume) << std::hex << rewritten->PartitionStatus;
            EXPECT_FALSE(rewritten->PartitionStatus & StatusRepairPending);
            EXPECT_TRUE(DriveLeftUnexamined(rewritten));
            EXPECT_TRUE(std::equal(sector.begin(), sector.end(), rewritten->PartitionSector)) << "left as found";
            ASSERT_NE(said, messages.calls.end());
        } else {
            EXPECT_EQ(ListCount(gApp->logicalDrives), int(drives));
            EXPECT_EQ(rewritten->PartitionStatus, StatusRepairPending | PartFoundBySearch)
                << std::hex << rewritten->PartitionStatus;
            EXPECT_FALSE(DriveLeftUnexamined(rewritten));
            // The drive's entry and the link sfdisk wrote, byte for byte but
            // for the id, which is the one the volume's file system calls for.
            std::vector<uint8_t> want(sound.begin() + kPartTableOffset, sound.end());
            const uint8_t id = Get8(PartEntry(rewritten->PartitionSector, 0), kPeSystemId);
            EXPECT_TRUE(IsDosDataId(id)) << int(id);
            want[kPeSystemId] = id;
            EXPECT_TRUE(std::equal(want.begin(), want.end(), rewritten->PartitionSector + kPartTableOffset));
            EXPECT_EQ(said, messages.calls.end());
        }
        ReleaseDriveData(gApp);
        host::DetachAllDisks();
    }
}

// C: and 24 logical drives: C: to Z: are given, the 25th drive is listed
// without a letter, and no letter past Z: is ever made.
TEST_F(PartitionChainTest, LettersStopAtZ) {
    const fs::path image = dir / "disk.img";
    std::string layout = ",20M,6\\n,,5";
    for (int i = 0; i < 24; ++i) layout += "\\n,20M,6";
    Make(image, 70, layout);
    std::string error;
    ASSERT_TRUE(host::AttachDisk({image.string(), 70, 255, 63}, false, error)) << error;
    ASSERT_EQ(EnumeratePhysicalDrives(gApp), 0);
    ListLogicalDrives(gApp);

    ASSERT_EQ(ListCount(gApp->logicalDrives), 25);
    char want = 'C';
    for (ListNode* n = gApp->logicalDrives; n; n = n->next) {
        const auto* d = Payload<LogicalDrive>(n);
        EXPECT_EQ(d->PartitionStatus, 0u) << "every table as sfdisk wrote it";
        if (want <= 'Z') {
            EXPECT_EQ(DriveLetterText(d), std::string(1, want) + ":");
            ++want;
        } else {
            EXPECT_FALSE(HasDriveLetter(d));
            EXPECT_EQ(DriveLetterText(d), "no letter: past Z:");
            EXPECT_EQ(DriveLetter(d), '?');
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sfdisk, PartitionChainTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ChainCase>& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(LostPrimary, PartitionChainTest, testing::ValuesIn(kLostPrimary),
                         [](const testing::TestParamInfo<ChainCase>& i) { return std::string(i.param.name); });

}  // namespace
