// Rebuild of a damaged partition sector: the plain, search and diagnostic
// layouts, the operator's answers, the disk searches and their findings.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "bootsector/fs_type_samples.h"  // tests/bootsector/
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "partition/mbr_code.h"
#include "partition/partition_rebuild.h"
#include "partition/partition_validate.h"
#include "partition/scratch_disk.h"
#include "support/app_fixture.h"
#include "support/message_recorder.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using samples::Kind;

constexpr uint32_t kSpc = 255 * 63;  // sectors per cylinder of the test disks

// Fields are wider than the bytes in the table, because a cylinder number needs ten bits. The
// defaulted comparison lets EXPECT_EQ check a whole CHS address at once.
struct Chs {
    uint16_t cylinder, head, sector;
    bool operator==(const Chs&) const = default;
};

struct EntryView {
    uint8_t boot, id;
    Chs start, end;
    uint32_t relative, total;
};

// The cylinder and sector share one packed 16-bit word in the table, so each word is split first
// and then put together with its head byte. The pointer reaches into the caller's sector, but the
// result is a copy and stays valid after the next rebuild.
EntryView Entry(const uint8_t* sector, unsigned index) {
    const uint8_t* e = PartEntry(sector, index);
    const CylSec s = SplitCylSec(Get16(e, kPeStartCylSec));
    const CylSec t = SplitCylSec(Get16(e, kPeEndCylSec));
    return {Get8(e, kPeBootIndicator),
            Get8(e, kPeSystemId),
            {s.cylinder, Get8(e, kPeStartHead), s.sector},
            {t.cylinder, Get8(e, kPeEndHead), t.sector},
            Get32(e, kPeRelativeSectors),
            Get32(e, kPeTotalSectors)};
}

// Checks the whole entry, not just the system id. The fixture fills the sector with 0xEE
// beforehand, so zeros here show that the rebuild cleared the slot.
bool EntryIsZero(const uint8_t* sector, unsigned index) {
    const uint8_t* e = PartEntry(sector, index);
    return std::all_of(e, e + kPartEntrySize, [](uint8_t b) { return b == 0; });
}

// A partition sector that the end search accepts: one FAT16 entry from
// (c, 1, 1) to the last cylinder, its fields agreeing with its CHS.
std::vector<uint8_t> PartitionSectorAt(uint16_t c) {
    // The buffer starts as zeros, which leaves the other three entries unused and the boot
    // indicator at 0.
    std::vector<uint8_t> s(512, 0);
    uint8_t* e = PartEntry(s.data(), 0);
    Put8(e, kPeStartHead, 1);
    Put16(e, kPeStartCylSec, PackCylSec(c, 1));
    Put8(e, kPeSystemId, kIdFat16);
    Put8(e, kPeEndHead, 254);
    Put16(e, kPeEndCylSec, PackCylSec(1023, 63));
    // Relative counts from the partition sector's own cylinder, not from the start of the disk.
    // Head 1, sector 1 is one track in, hence 63 for any c.
    Put32(e, kPeRelativeSectors, 63);
    // The total runs from head 1 of cylinder c to the end of the disk. For c = 300 that is 1024 *
    // 16065 - (300 * 16065 + 63) = 11630997 sectors.
    Put32(e, kPeTotalSectors, 1024 * kSpc - (c * kSpc + 63));
    s[510] = 0x55, s[511] = 0xAA;
    return s;
}

// Gives each test two empty disks of 1024 cylinders, 255 heads and 63 sectors, attached in a fixed
// order: the tests expect a boot indicator and boot code on the first one but not on the second.
// Tests queue the operator's answers, call Rebuild, then read the message numbers and the entries
// left in the shared sector buffer.
class RebuildTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = ScratchFolder("tov_rebuild");
        first = std::make_unique<ScratchDisk>(dir / "first.img", 1024, 255, 63);
        second = std::make_unique<ScratchDisk>(dir / "second.img", 1024, 255, 63);
        // The diagnostic size is a global that one test changes, so it is kept here and put back
        // in TearDown. Otherwise its last value would leak into later tests.
        savedDiagMb = diagPartitionMb;
        sector.fill(0xEE);  // the rebuild starts from zero
    }
    void TearDown() override {
        diagPartitionMb = savedDiagMb;
        // The disk objects go first, then the injected faults and attachments, and the folder
        // holding the images last.
        first.reset();
        second.reset();
        host::ClearDiskFaults();
        host::DetachAllDisks();
        fs::remove_all(dir);
        AppFixture::TearDown();
    }
    // Runs one rebuild for the partition sector of the given cylinder and checks what holds for
    // every layout tested here: a return of 0 and the 55 AA signature. The buffer is not refilled
    // between calls, so in the table-driven tests a later row builds over the result of the row
    // before.
    void Rebuild(const ScratchDisk& disk, uint16_t cylinder) {
        const PhysicalDrive p = disk.Physical();
        EXPECT_EQ(RebuildPartitionTable(&p, sector.data(), cylinder), 0);
        EXPECT_EQ(sector[510], 0x55);
        EXPECT_EQ(sector[511], 0xAA);
    }
    // 446 is the length of the area before the four partition entries.
    bool CodeAreaIsZero() const { return std::all_of(sector.begin(), sector.begin() + 446, [](uint8_t b) { return !b; }); }
    // Compares just as many bytes as the boot code has. Whatever lies between its end and the
    // partition table is not looked at.
    bool CodeAreaIsBootCode() const {
        const auto code = MasterBootCode();
        return std::equal(code.begin(), code.end(), sector.begin());
    }
    // A DOS boot sector that the search accepts, sized for a partition from
    // cylinder c to the end of the disk (so its id is read from it).
    void PlaceDosBootSector(uint16_t c) {
        // The volume starts at head 0, sector 1, so its size is a whole number of cylinders with
        // no track taken off. For c = 3 it is 1021 * 16065 = 16402365 sectors.
        first->WriteChs(c, 0, 1, samples::Fat16BootSector(Kind::Dos5, (1024 - c) * kSpc, 64));
    }

    fs::path dir;
    std::unique_ptr<ScratchDisk> first, second;
    std::array<uint8_t, 512> sector{};
    // Hands out the queued answers in order and keeps the messages shown, so a test can check both
    // which questions came up and their sequence.
    MessageRecorder messages;
    int32_t savedDiagMb = 0;
};

TEST_F(RebuildTest, PlainBuildOfTheFirstDisk) {
    messages.Answer({false, true, false});  // no search; reaches the last cylinder; FAT16
    Rebuild(*first, 0);
    // 44 offers the search, 40 asks about the last cylinder and 38 asks for the file system. A
    // false answer to 38 gives id 0x06, a true one 0x0B.
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{44, 40, 38}));
    const EntryView e = Entry(sector.data(), 0);
    EXPECT_EQ(e.boot, 0x80);
    EXPECT_EQ(e.id, 0x06);
    EXPECT_EQ(e.start, (Chs{0, 1, 1}));
    EXPECT_EQ(e.end, (Chs{1023, 254, 63}));
    EXPECT_EQ(e.relative, 63u);
    // The track before head 1 belongs to the partition sector, so 63 sectors come off the whole
    // disk: 16450560 - 63 = 16450497.
    EXPECT_EQ(e.total, 1024 * kSpc - 63);
    EXPECT_TRUE(CodeAreaIsBootCode());
    for (unsigned i = 1; i < 4; ++i) EXPECT_TRUE(EntryIsZero(sector.data(), i)) << i;
    // What was built passes its own validation.
    const PhysicalDrive p = first->Physical();
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0u);
}

TEST_F(RebuildTest, PlainBuildOfAChainSectorOnTheSecondDisk) {
    messages.Answer({false, true, true});  // no search; last cylinder; FAT32
    Rebuild(*second, 500);
    const EntryView e = Entry(sector.data(), 0);
    EXPECT_EQ(e.boot, 0);
    EXPECT_EQ(e.id, 0x0B);
    EXPECT_EQ(e.start, (Chs{500, 1, 1}));
    EXPECT_EQ(e.end, (Chs{1023, 254, 63}));
    // Still 63 although the partition begins on cylinder 500, because the field counts from the
    // chain sector's own cylinder.
    EXPECT_EQ(e.relative, 63u);
    // Cylinders 500 to 1023 are 524 cylinders: 524 * 16065 - 63 = 8417997 sectors.
    EXPECT_EQ(e.total, 524 * kSpc - 63);
    EXPECT_TRUE(CodeAreaIsZero());
}

TEST_F(RebuildTest, MasterBootRecordOfTheSecondDiskGetsNoBootCode) {
    // Nothing checked below depends on the file system type, so no answer is queued for it.
    messages.Answer({false, true});
    Rebuild(*second, 0);
    EXPECT_EQ(Entry(sector.data(), 0).boot, 0);
    EXPECT_TRUE(CodeAreaIsZero());
}

// The search walks forward to partition sectors further in and offers each as the place where the
// DOS partition ends. The operator turns down cylinder 300 and accepts 700, so the DOS partition
// stops at 699 and an extended entry takes the rest.
TEST_F(RebuildTest, EndSearchStopsWhereTheOperatorAccepts) {
    first->WriteChs(300, 0, 1, PartitionSectorAt(300));
    first->WriteChs(700, 0, 1, PartitionSectorAt(700));
    host::AddBadSector(first->Index(), first->Lba(400, 0, 1), host::Fault::Read);  // skipped
    messages.Answer({false, false, false, true, false});  // no search; not the last; not 300; 700; FAT16
    Rebuild(*first, 0);
    // 41 comes twice, once for each partition sector found. The unreadable cylinder 400 between
    // them neither ends the search nor adds a message.
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{44, 40, 42, 41, 41, 38}));
    // The size offered is in units of 2048 sectors, rounded down, and is worked out from the
    // number of the last cylinder: 299 * 16065 / 2048 = 2345 for the first find and 699 * 16065 /
    // 2048 = 5483 for the second.
    EXPECT_EQ(messages.calls[3].args.at(0).i, 299 * 16065 / 2048);
    EXPECT_EQ(messages.calls[4].args.at(0).i, 5483);

    const EntryView dos = Entry(sector.data(), 0);
    EXPECT_EQ(dos.start, (Chs{0, 1, 1}));
    EXPECT_EQ(dos.end, (Chs{699, 254, 63}));
    EXPECT_EQ(dos.total, 700 * kSpc - 63);
    const EntryView ext = Entry(sector.data(), 1);
    EXPECT_EQ(ext.boot, 0);
    EXPECT_EQ(ext.id, kIdExtended);
    // The extended partition begins on the partition sector that was found, at head 0, not one
    // track in like the DOS partition.
    EXPECT_EQ(ext.start, (Chs{700, 0, 1}));
    EXPECT_EQ(ext.end, (Chs{1023, 254, 63}));
    // The start is 700 * 16065 = 11245500. Adding the total of 324 * 16065 = 5205060 gives
    // 16450560, the whole disk, so no gap is left behind the DOS partition.
    EXPECT_EQ(ext.relative, 700 * kSpc);
    EXPECT_EQ(ext.total, 324 * kSpc);
    EXPECT_TRUE(EntryIsZero(sector.data(), 2));
}

// On an empty disk, turning down the last cylinder changes nothing: the search is announced with
// 42, no end is offered, and the entry runs to cylinder 1023 without an extended one.
TEST_F(RebuildTest, EndSearchThatFindsNothingKeepsTheLastCylinder) {
    messages.Answer({false, false, true});  // no search; not the last cylinder; (no 41 shown); FAT32
    Rebuild(*first, 0);
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{44, 40, 42, 38}));
    EXPECT_EQ(Entry(sector.data(), 0).end, (Chs{1023, 254, 63}));
    EXPECT_TRUE(EntryIsZero(sector.data(), 1));
}

TEST_F(RebuildTest, DosBootSectorFoundBehindADiagnosticPartition) {
    PlaceDosBootSector(3);
    messages.Answer({true, true});  // search; reaches the last cylinder
    Rebuild(*first, 0);
    // 38 is missing because the file system is taken from the boot sector found, so the operator
    // need not be asked.
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{44, 42, 40}));
    // The diagnostic partition goes into the third entry and the DOS partition into the first,
    // although the diagnostic one lies in front on the disk.
    const EntryView diag = Entry(sector.data(), 2);
    EXPECT_EQ(diag.id, kIdDiagnostic);
    EXPECT_EQ(diag.boot, 0);
    EXPECT_EQ(diag.start, (Chs{0, 1, 1}));
    EXPECT_EQ(diag.end, (Chs{2, 254, 63}));
    EXPECT_EQ(diag.relative, 63u);
    // 3 * 16065 - 63 = 48132 sectors from sector 63 end at 48195, exactly where the DOS partition
    // starts.
    EXPECT_EQ(diag.total, 3 * kSpc - 63);
    const EntryView dos = Entry(sector.data(), 0);
    EXPECT_EQ(dos.boot, 0x80);
    EXPECT_EQ(dos.id, 0x06);  // from the DOS boot sector found there
    EXPECT_EQ(dos.start, (Chs{3, 0, 1}));
    EXPECT_EQ(dos.relative, 3 * kSpc);
    EXPECT_EQ(dos.total, 1021 * kSpc);
    const PhysicalDrive p = first->Physical();
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0u);
}

// The sector at (0, 0, 1) is the master boot record's own place: a boot
// sector there is no DOS partition behind a diagnostic one.
TEST_F(RebuildTest, BootSectorOnCylinderZeroIsNotTaken) {
    PlaceDosBootSector(0);
    messages.Answer({true, false, true});  // search; no diagnostic partition of the given size; last cylinder
    Rebuild(*first, 0);
    // The boot sector on cylinder 0 is passed over, so the operator is asked about a diagnostic
    // partition. After the refusal the plain build follows with its usual questions 40 and 38.
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{44, 42, 46, 45, 40, 38}));
    EXPECT_EQ(Entry(sector.data(), 0).start, (Chs{0, 1, 1}));
    EXPECT_TRUE(EntryIsZero(sector.data(), 2));
}

TEST_F(RebuildTest, DiagnosticSizeFromTheCommandLine) {
    // A megabyte is 2048 sectors and the size is cut down to whole cylinders, with one as the
    // minimum. For 64 that is 131072 / 16065 = 8, so the diagnostic partition takes cylinders 0 to
    // 7 and DOS starts on 8.
    const struct {
        int32_t megabytes;
        uint16_t dosCylinder;  // 0: the layout is declined
    } cases[] = {
        {64, 8},      // 131072 sectors: 8 whole cylinders
        {4, 1},       // less than one cylinder: raised to one
        {0, 1},
        {7837, 999},   // 999.08 cylinders
        {8025, 1023},  // the DOS partition keeps just the last cylinder
        {8033, 0},     // 1024.06 cylinders: none left for DOS
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.megabytes);
        diagPartitionMb = c.megabytes;
        // Calls and leftover answers are cleared around each row, so that one row cannot feed or
        // falsify the next.
        messages.calls.clear();
        messages.Answer({true, true, true});  // search; diagnostic size; last cylinder
        Rebuild(*first, 0);
        messages.answers.clear();
        if (c.dosCylinder == 0) {
            // A size that leaves DOS no cylinder gives the same messages as a refusal and ends in
            // the plain build. The third entry must be zero even though the row before put a
            // diagnostic partition there.
            EXPECT_EQ(messages.Numbers(), (std::vector<int>{44, 42, 46, 45, 40, 38}));
            EXPECT_TRUE(EntryIsZero(sector.data(), 2));
            continue;
        }
        const EntryView diag = Entry(sector.data(), 2);
        EXPECT_EQ(diag.start, (Chs{0, 1, 1}));
        EXPECT_EQ(diag.end, (Chs{uint16_t(c.dosCylinder - 1), 254, 63}));
        // The partition begins one track in, so 63 sectors come off. Eight cylinders give 8 *
        // 16065 - 63 = 128457.
        EXPECT_EQ(diag.total, c.dosCylinder * kSpc - 63);
        const EntryView dos = Entry(sector.data(), 0);
        EXPECT_EQ(dos.start, (Chs{c.dosCylinder, 0, 1}));
        EXPECT_EQ(dos.relative, c.dosCylinder * kSpc);
        EXPECT_EQ(dos.end, (Chs{1023, 254, 63}));
        const PhysicalDrive p = first->Physical();
        EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0u);
    }
}

TEST_F(RebuildTest, DiagnosticBootSectorAtTheStartOfTheDisk) {
    // The DOS cylinder is (63 + total) / 16065 rounded down, but at least 1. A total of 40000 ends
    // at 40063, which gives cylinder 2; a total of 2000 ends at 2063, which gives 0 and is raised
    // to 1.
    const struct {
        uint32_t total;
        uint16_t dosCylinder;
        uint32_t dosRelative;
    } cases[] = {
        {3 * kSpc - 63, 3, 3 * kSpc},  // ends on a cylinder boundary
        {40000, 2, 40063},             // the DOS relative field follows the diagnostic size
        {2000, 1, kSpc},               // within the first cylinder: the DOS partition still starts on 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        // The FAT12 type text matters: a FAT16 sector in this same place is taken as an ordinary
        // volume by SearchTakesAVolumeAtAStandardStart.
        first->WriteChs(0, 1, 1, samples::Fat16BootSector(Kind::Dos5, c.total, 8, "FAT12   "));
        messages.calls.clear();
        messages.Answer({true, true});  // search; last cylinder
        Rebuild(*first, 0);
        messages.answers.clear();
        // Only the diagnostic partition was found, and its boot sector says nothing about the DOS
        // file system, so 38 is still asked.
        EXPECT_EQ(messages.Numbers(), (std::vector<int>{44, 42, 40, 38}));
        const EntryView diag = Entry(sector.data(), 2);
        EXPECT_EQ(diag.id, kIdDiagnostic);
        EXPECT_EQ(diag.start, (Chs{0, 1, 1}));
        EXPECT_EQ(diag.end, (Chs{uint16_t(c.dosCylinder - 1), 254, 63}));
        EXPECT_EQ(diag.relative, 63u);
        EXPECT_EQ(diag.total, c.total);
        const EntryView dos = Entry(sector.data(), 0);
        EXPECT_EQ(dos.start, (Chs{c.dosCylinder, 0, 1}));
        EXPECT_EQ(dos.relative, c.dosRelative);
    }
}

// A FAT volume at a standard start (one track in, or 1 MB in as later
// tools align) gives the plain layout from there at once; with none the
// search goes on and, declined, falls back to the plain build.
TEST_F(RebuildTest, SearchTakesAVolumeAtAStandardStart) {
    // In CHS, sector 2048 is 32 full tracks (2016 sectors) plus 32 more, which makes head 32,
    // sector 33 on cylinder 0.
    const struct {
        const char* name;
        uint32_t lba;  // 0: no volume
        std::vector<uint8_t> bootSector;
        std::vector<bool> answers;
        std::vector<int> numbers;
        Chs start;
        uint8_t id;
    } cases[] = {
        {"FAT16 one track in", 63, samples::Fat16BootSector(Kind::Dos5, 300000, 8), {true, true},
         {44, 40}, {0, 1, 1}, 0x06},
        {"FAT32 at 1 MB", 2048, samples::Fat32BootArea(2000000), {true, true}, {44, 40}, {0, 32, 33}, 0x0B},
        {"nothing", 0, {}, {true, false, true, false}, {44, 42, 46, 45, 40, 38}, {0, 1, 1}, 0x06},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both standard starts are wiped first, or the volume of an earlier row would still be
        // found.
        first->Write(63, std::vector<uint8_t>(512, 0));
        first->Write(2048, std::vector<uint8_t>(512, 0));
        if (c.lba) first->Write(c.lba, c.bootSector);
        messages.calls.clear();
        messages.answers.assign(c.answers.begin(), c.answers.end());
        Rebuild(*first, 0);
        messages.answers.clear();
        EXPECT_EQ(messages.Numbers(), c.numbers);
        const EntryView e = Entry(sector.data(), 0);
        EXPECT_EQ(e.id, c.id);
        EXPECT_EQ(e.start, c.start);
        EXPECT_EQ(e.relative, c.lba ? c.lba : 63u);
        EXPECT_EQ(e.end, (Chs{1023, 254, 63}));
        // The entry runs to the end of the disk whatever size the boot sector gives: 300000
        // sectors in the first row do not shorten it.
        EXPECT_EQ(e.relative + e.total, 1024 * kSpc);
        EXPECT_TRUE(EntryIsZero(sector.data(), 2));
        const PhysicalDrive p = first->Physical();
        EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0u);
    }
}

// The scan reads the first sector of each cylinder alone: a boot sector is
// told by its own BPB, whatever lies behind it and however many sectors it
// reserves.
TEST_F(RebuildTest, ScanSkipsUnreadableCylindersAndStopsAtTheBound) {
    const PhysicalDrive p = first->Physical();
    PlaceDosBootSector(5);
    host::AddBadSector(first->Index(), first->Lba(5, 0, 1), host::Fault::Read);
    std::vector<uint8_t> reservesFour = samples::Fat16BootSector(Kind::Dos5, (1024 - 7) * kSpc, 64);
    Put16(reservesFour.data(), kBsReservedSectors, 4);
    first->WriteChs(7, 0, 1, reservesFour);
    host::AddBadSector(first->Index(), first->Lba(7, 0, 2), host::Fault::Read);
    PlaceDosBootSector(25);
    EXPECT_EQ(ScanForDosBootSector(&p, 0, 20), 7);
    EXPECT_EQ(ScanForDosBootSector(&p, 8, 20), -1);
    EXPECT_EQ(ScanForDosBootSector(&p, 20, 20), -1);
    EXPECT_EQ(SearchPartitionEnd(&p, 1024), 1023);
    EXPECT_EQ(SearchPartitionEnd(&p, 1023), 1023);
}

// Volumes where today's tools put them: at any 1 MB boundary of the first
// 32 MB, with any reserved sectors, and one laid out to the end of a disk
// whose last cylinder the BIOS does not report: the entry then covers the
// volume exactly, its end named in that cylinder.
TEST_F(RebuildTest, SearchFindsVolumesAtMbBoundariesAndKeepsTheirSize) {
    ScratchDisk odd(dir / "odd.img", 131, 255, 63);
    PhysicalDrive p = odd.Physical();
    p.MaxCylinder = 129;
    const uint32_t reported = 130 * kSpc;
    const struct {
        const char* name;
        uint32_t lba, total;
        uint16_t reserved;
        bool fat32;
        uint32_t entryTotal;  // 0: to the end of the last reported cylinder
    } cases[] = {
        {"FAT16 at 5 MB, 4 reserved", 5 * 2048, 1000000, 4, false, 0},
        {"FAT32 at 31 MB, 6 reserved", 31 * 2048, 1000000, 6, true, 0},
        {"FAT32 at 1 MB to the disk's end", 2048, reported + 5000 - 2048, 32, true, reported + 5000 - 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t mb = 1; mb <= 32; ++mb) odd.Write(mb * 2048, std::vector<uint8_t>(512, 0));
        std::vector<uint8_t> bs =
            c.fat32 ? samples::Fat32BootArea(c.total) : samples::Fat16BootSector(Kind::Dos5, c.total, 32);
        Put16(bs.data(), kBsReservedSectors, c.reserved);
        odd.Write(c.lba, bs);
        messages.calls.clear();
        messages.Answer({true, true});  // search; reaches the last cylinder
        EXPECT_EQ(RebuildPartitionTable(&p, sector.data(), 0), 0);
        messages.answers.clear();
        EXPECT_EQ(messages.Numbers(), (std::vector<int>{44, 40}));
        const EntryView e = Entry(sector.data(), 0);
        EXPECT_EQ(e.relative, c.lba);
        EXPECT_EQ(e.id, c.fat32 ? kIdFat32 : kIdFat16);
        EXPECT_EQ(e.total, c.entryTotal ? c.entryTotal : reported - c.lba);
        const uint32_t last = e.relative + e.total - 1;
        EXPECT_EQ(e.end, (Chs{uint16_t(last / kSpc), uint16_t(last % kSpc / 63), uint16_t(last % 63 + 1)}));
    }
}

// Not sure the partition reaches the last cylinder (40: No), and no
// partition sector follows the volume found at 1 MB: the entry ends with the
// volume's last cylinder, never over what lies after it, and keeps the
// volume's family in its id.
TEST_F(RebuildTest, AnEndNotFoundStopsWithTheVolumeFound) {
    ScratchDisk disk(dir / "short.img", 130, 255, 63);
    const PhysicalDrive p = disk.Physical();
    for (const bool fat32 : {false, true}) {
        SCOPED_TRACE(fat32 ? "FAT32" : "FAT16");
        const uint32_t total = 40 * kSpc;
        disk.Write(2048, fat32 ? samples::Fat32BootArea(total) : samples::Fat16BootSector(Kind::Dos5, total, 32));
        messages.calls.clear();
        messages.Answer({true, false});  // search; not sure of the end
        EXPECT_EQ(RebuildPartitionTable(&p, sector.data(), 0), 0);
        messages.answers.clear();
        const EntryView e = Entry(sector.data(), 0);
        EXPECT_EQ(e.relative, 2048u);
        const uint32_t lastCylinder = (2048 + total - 1) / kSpc;
        EXPECT_EQ(e.relative + e.total, (lastCylinder + 1) * kSpc);
        EXPECT_EQ(e.id, fat32 ? kIdFat32 : kIdFat16);
        EXPECT_TRUE(EntryIsZero(sector.data(), 1));
    }
}

// Damages one field at a time in an otherwise good sector and expects exactly that field's bit.
// The same damage piles up in a second copy, which must report the union, so no finding may hide
// another or end the check early.
TEST_F(RebuildTest, BootSectorFindingsOfEachField) {
    const PhysicalDrive p = first->Physical();
    const auto good = samples::Fat16BootSector(Kind::Dos5, 300000, 8);
    EXPECT_EQ(BootSectorFindings(&p, good.data()), 0u);
    // The wide flag marks 16-bit fields. The values 32 and 16 are wrong here because the disk has
    // 63 sectors per track and 255 heads.
    const struct {
        unsigned offset;
        uint16_t value;
        bool wide;
        uint32_t bit;
    } cases[] = {
        {kBsBytesPerSector, 1024, true, 0x4}, {kBsReservedSectors, 32, true, 0x8},
        {kBsFatCount, 1, false, 0x40},        {kBsMedia, 0xF0, false, 0x80},
        {kBsSectorsPerTrack, 32, true, 0x100}, {kBsHeads, 16, true, 0x200},
        {kBs16DriveNumber, 0x00, false, 0x800}, {kBs16Signature, 0x28, false, 0x1000},
        {kBsTrailer + 3, 0x00, false, 0x4000},
    };
    auto all = good;
    uint32_t bits = 0;
    for (const auto& c : cases) {
        auto bs = good;
        for (auto* b : {&bs, &all}) {
            if (c.wide) Put16(b->data(), c.offset, c.value);
            else Put8(b->data(), c.offset, uint8_t(c.value));
        }
        EXPECT_EQ(BootSectorFindings(&p, bs.data()), c.bit) << c.offset;
        bits |= c.bit;
    }
    EXPECT_EQ(BootSectorFindings(&p, all.data()), bits);
}

TEST_F(RebuildTest, FindDiagBootSectorNeedsAPlausibleFat12Sector) {
    const PhysicalDrive p = first->Physical();
    EXPECT_EQ(FindDiagBootSector(&p), 0u);
    first->WriteChs(0, 1, 1, samples::Fat16BootSector(Kind::Dos5, 30000, 8, "FAT12   "));
    // The result is the volume's size in sectors, and 0 stands for nothing found. 30000 still fits
    // a 16-bit field.
    EXPECT_EQ(FindDiagBootSector(&p), 30000u);
    first->WriteChs(0, 1, 1, samples::Fat16BootSector(Kind::Dos5, 70000, 8, "FAT12   "));
    EXPECT_EQ(FindDiagBootSector(&p), 70000u);  // from the 32-bit field
    // Differs from the accepted sector just in its 16 heads, which do not match the disk's 255.
    auto wrongHeads = samples::Fat16BootSector(Kind::Dos5, 30000, 8, "FAT12   ", 63, 16);
    first->WriteChs(0, 1, 1, wrongHeads);
    EXPECT_EQ(FindDiagBootSector(&p), 0u);
    // A good sector is put back before the fault is set, so the 0 below can come only from the
    // failed read.
    first->WriteChs(0, 1, 1, samples::Fat16BootSector(Kind::Dos5, 30000, 8, "FAT12   "));
    host::AddBadSector(first->Index(), first->Lba(0, 1, 1), host::Fault::Read);
    EXPECT_EQ(FindDiagBootSector(&p), 0u);
}

TEST_F(RebuildTest, WithoutMemoryTheSearchesFindNothing) {
    const PhysicalDrive p = first->Physical();
    // With a boot sector in place, -1 from the scan shows the lack of memory and not an empty
    // disk.
    PlaceDosBootSector(3);
    LeaveLowMemory(100);
    EXPECT_EQ(ScanForDosBootSector(&p, 0, 20), -1);
    EXPECT_EQ(FindDiagBootSector(&p), 0u);
    EXPECT_EQ(SearchPartitionEnd(&p, 1), 1023);
    // Each of the three calls shows 23 once and then returns its own value for nothing found: -1,
    // 0 and the last cylinder.
    EXPECT_EQ(messages.Numbers(), (std::vector<int>{23, 23, 23}));
}

}  // namespace
