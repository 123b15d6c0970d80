// Findings of a partition sector against the geometry of its disk.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "app/app_record.h"
#include "disk/bios_disk.h"
#include "disk/partition_layout.h"
#include "partition/partition_validate.h"

namespace {

// The fields not set stay zero, including the extended start and chain sector, so relative fields
// count from the start of the disk. The argument is the highest cylinder number, not a count: 1023
// means 1024 cylinders.
PhysicalDrive Disk255x63(uint16_t maxCylinder = 1023) {
    PhysicalDrive p{};
    p.Heads = 255;
    p.SectorsPerTrack = 63;
    p.MaxCylinder = maxCylinder;
    p.SectorsPerCylinder = 255 * 63;
    return p;
}

// The defaults form a sound FAT16 entry, so a case needs to state just what it changes. Several
// cases fill the members by position, so their order must not change without changing those lists.
struct Entry {
    uint8_t boot = 0;
    uint16_t startCylinder = 0, startHead = 1, startSector = 1;
    uint8_t id = 0x06;
    uint16_t endCylinder = 1022, endHead = 254, endSector = 63;
    uint32_t relative = 63;
    uint32_t total = 16434432;  // 1023 * 16065 - 63
};

// Replaces the whole entry and leaves the rest of the sector alone. Heads are cut to one byte, so
// 255 is the largest that can be tested.
void Put(uint8_t* sector, unsigned index, const Entry& e) {
    uint8_t* p = PartEntry(sector, index);
    Put8(p, kPeBootIndicator, e.boot);
    Put8(p, kPeStartHead, uint8_t(e.startHead));
    Put16(p, kPeStartCylSec, PackCylSec(e.startCylinder, e.startSector));
    Put8(p, kPeSystemId, e.id);
    Put8(p, kPeEndHead, uint8_t(e.endHead));
    Put16(p, kPeEndCylSec, PackCylSec(e.endCylinder, e.endSector));
    Put32(p, kPeRelativeSectors, e.relative);
    Put32(p, kPeTotalSectors, e.total);
}

// The relative and total fields that agree with the CHS fields.
Entry Consistent(Entry e, uint32_t referenceCylinder = 0) {
    // The start counts from zero, while the end is one past the last sector, which is why no 1
    // comes off there. For (0, 32, 33) to (500, 100, 7) the start is 2048, the end 8038807 and the
    // total 8036759.
    const uint32_t start = e.startCylinder * 16065u + e.startHead * 63u + e.startSector - 1u;
    const uint32_t end = e.endCylinder * 16065u + e.endHead * 63u + e.endSector;
    // Only the relative field depends on the reference cylinder; the total is a plain length.
    e.relative = start - referenceCylinder * 16065u;
    e.total = end - start;
    return e;
}

// One row of the table: an entry, the validation options, the last cylinder of the disk and the
// exact findings word expected.
struct Case {
    const char* name;
    Entry entry;
    uint32_t options;
    uint16_t maxCylinder;
    StatusWord expected;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in a failure instead of
// the raw bytes of the case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


class ValidateCases : public testing::TestWithParam<Case> {};

TEST_P(ValidateCases, FindingsOfOneEntry) {
    const Case& c = GetParam();
    // The other three entries stay zero and so count as unused, which leaves the findings to entry
    // 0 alone.
    std::array<uint8_t, 512> sector{};
    Put(sector.data(), 0, c.entry);
    sector[510] = 0x55;
    sector[511] = 0xAA;
    const PhysicalDrive p = Disk255x63(c.maxCylinder);
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), c.options), c.expected);
}

// Takes a plain function pointer, so the lambdas passed here cannot capture anything.
Entry With(void (*change)(Entry&)) {
    Entry e;
    change(e);
    return e;
}

// 0x40000000 marks damage and the low bits say what was found. Ending at sector 62 gives 0x400 for
// the end sector and 0x2000 for a total that no longer fits. The id bit 0x800 can stand alone,
// without the damage bit. A start off sector 1 or an end off the last sector of a track is not
// reported as long as relative and total agree with the CHS fields.
INSTANTIATE_TEST_SUITE_P(
    Geometry255x63, ValidateCases,
    testing::Values(
        Case{"Healthy", Entry{}, 0, 1023, 0},
        Case{"RelativeZero", With([](Entry& e) { e.relative = 0; }), 0, 1023, 0x40001000},
        Case{"RelativeZeroTestOff", With([](Entry& e) { e.relative = 0; }), kValidateNoRelativeTest, 1023, 0},
        Case{"EndsAtSector62", With([](Entry& e) { e.endSector = 62; }), 0, 1023, 0x40002400},
        Case{"LbaFat16Id0E", With([](Entry& e) { e.id = 0x0E; }), 0, 1023, 0},
        Case{"LbaExtendedId0F", With([](Entry& e) { e.id = 0x0F; }), 0, 1023, 0},
        // An id tov does not repair is named, but a consistent entry is sound.
        Case{"OtherSystemId83", With([](Entry& e) { e.id = 0x83; }), 0, 1023, 0x00000800},
        Case{"OtherSystemIdWithDamage", With([](Entry& e) { e.id = 0x83, e.total = 5; }), 0, 1023, 0x40002800},
        // Aligned as later tools align: start at LBA 2048 (0, 32, 33), end
        // inside a track; the fields agree, so nothing is found.
        Case{"AlignedTo2048",
             Consistent(With([](Entry& e) { e.startHead = 32, e.startSector = 33, e.endCylinder = 500,
                                             e.endHead = 100, e.endSector = 7; })),
             0, 1023, 0},
        Case{"AlignedButRelativeOff",
             With([](Entry& e) {
                 e = Consistent(Entry{0, 0, 32, 33, 0x06, 500, 100, 7});
                 // Relative is now 2049 while the CHS start gives 2048. That mismatch brings
                 // 0x1000, and with it the start sector 33 and end sector 7 are reported too, as
                 // 0x2 and 0x400. The total still matches, so 0x2000 stays away.
                 e.relative += 1;
             }),
             0, 1023, 0x40001402},
        // Past the CHS reach the fields hold cylinder 1023 (FE FF FF) and
        // only the relative and total fields place the partition.
        Case{"EndPastReach", With([](Entry& e) { e.id = 0x0C, e.endCylinder = 1023, e.total = 62914560 - 63; }),
             0, 1023, 0},
        Case{"StartAndEndPastReach",
             With([](Entry& e) {
                 // Relative 20000000 lies beyond the 1024 * 16065 = 16450560 sectors that CHS can
                 // reach, so 1023, 254, 63 is accepted for the start as well. With a relative of
                 // 63, a start CHS can reach, the same fields are damage.
                 e = Entry{0, 1023, 254, 63, 0x83, 1023, 254, 63, 20000000, 40000000};
             }),
             0, 1023, 0x00000800},
        Case{"PastReachOnASmallDisk", With([](Entry& e) { e.endCylinder = 1023, e.total = 62914560 - 63; }), 0,
             1000, 0x40002200},
        Case{"PlaceholderForAReachableStart",
             With([](Entry& e) { e = Entry{0, 1023, 254, 63, 0x06, 1023, 254, 63, 63, 40000000}; }), 0, 1023,
             0x40001002},
        Case{"StartSectorZero", With([](Entry& e) { e.startSector = 0, e.relative = 62, e.total = 16434433; }),
             0, 1023, 0x40000006},
        Case{"StartHeadPastHeads", Consistent(With([](Entry& e) { e.startHead = 255; })), 0, 1023, 0x40000010},
        Case{"EndHeadPastHeads", Consistent(With([](Entry& e) { e.endHead = 255; })), 0, 1023, 0x40000040},
        Case{"EndSectorZero", Consistent(With([](Entry& e) { e.endSector = 0; })), 0, 1023, 0x40000480},
        Case{"CylindersPastDisk", Entry{}, 0, 1000, 0x40000200},
        Case{"StartPastDisk",
             Consistent(With([](Entry& e) { e.startCylinder = 1010, e.endCylinder = 1020; })), 0, 1000,
             0x40000220},
        Case{"AllChsFieldsZero",
             With([](Entry& e) { e = Entry{0, 0, 0, 0, 0x06, 0, 0, 0, 0, 0}; }), 0, 1023,
             // start 0 - 1 wraps, so total and relative disagree too
             0x40000000 | 0x2 | 0x4 | 0x80 | 0x400 | 0x1000 | 0x2000}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Sector numbers past the track need a track shorter than 63 sectors.
TEST(ValidatePartitionTable, SectorsPastAShortTrack) {
    PhysicalDrive p{};
    p.Heads = 16;
    p.SectorsPerTrack = 32;
    p.MaxCylinder = 99;
    p.SectorsPerCylinder = 16 * 32;
    Entry e{0, 0, 1, 40, 0x06, 99, 15, 40};
    // Relative and total are computed from the same CHS values, 71 and 51137, so their bits stay
    // out of the result. What remains is sector 40 past the 32 of a track at both ends (0x8,
    // 0x100), and neither first nor last in it (0x2, 0x400).
    e.relative = AbsoluteStart(&p, e.startHead, e.startSector, e.startCylinder);
    e.total = AbsoluteEnd(&p, e.endHead, e.endSector, e.endCylinder) - e.relative;
    std::array<uint8_t, 512> sector{};
    Put(sector.data(), 0, e);
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0x40000000u | 0x2 | 0x8 | 0x100 | 0x400);
}

TEST(ValidatePartitionTable, EmptyTableIsDamaged) {
    std::array<uint8_t, 512> sector{};
    const PhysicalDrive p = Disk255x63();
    // A table without one used entry sets the damage bit with no detail bit beside it.
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0x40000000u);
    // Boot code and signature do not make an entry.
    std::memset(sector.data(), 0xCC, 446);
    sector[510] = 0x55, sector[511] = 0xAA;
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0x40000000u);
}

// Only the id decides whether an entry is in use; entries that share
// sectors are damage.
TEST(ValidatePartitionTable, EntriesInUseAndOverlaps) {
    const PhysicalDrive p = Disk255x63();
    std::array<uint8_t, 512> sector{};
    Put(sector.data(), 0, Entry{});
    // The boot flag, CHS and size fields hold nonsense, and id 0 keeps them from being checked.
    Put(sector.data(), 1, Entry{0x80, 7, 8, 9, 0x00, 1, 2, 3, 4, 5});
    // The sector has no 55 AA signature, and 0 is still expected: the signature is not among these
    // findings.
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0u) << "an entry with id 0 is unused";

    Put(sector.data(), 0, Consistent(With([](Entry& e) { e.endCylinder = 499; })));
    // Cylinders 400 to 499 lie in both entries, which gives 0x4000. The id 0x83 adds 0x800.
    Put(sector.data(), 1, Consistent(With([](Entry& e) { e.startCylinder = 400, e.startHead = 0, e.id = 0x83; })));
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0x40004800u);
    // The option turns off the test of the relative field but not the search for overlaps.
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), kValidateNoRelativeTest), 0x40004800u);
    // The first entry ends one past sector 8032499 and the second starts at 8032500. Touching is
    // not overlapping, so the id bit is all that remains.
    Put(sector.data(), 1, Consistent(With([](Entry& e) { e.startCylinder = 500, e.startHead = 0, e.id = 0x83; })));
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0x00000800u);
}

TEST(ValidatePartitionTable, FindingsAreCollectedOverAllEntries) {
    std::array<uint8_t, 512> sector{};
    Put(sector.data(), 0, Entry{});
    // Entry 1 stays empty to show that a gap does not end the check. Entry 2 brings the id bit
    // 0x800 and entry 3 the total bit 0x2000.
    Put(sector.data(), 2, With([](Entry& e) { e.id = 0x07; }));
    Put(sector.data(), 3, With([](Entry& e) { e.total = 1; }));
    const PhysicalDrive p = Disk255x63();
    // The three entries share their first sector as well.
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0x40006800u);
}

// In an extended partition sector a logical drive counts from the sector's
// own cylinder, a further extended entry from the outermost extended start.
TEST(ValidatePartitionTable, ReferenceCylindersOfAChainSector) {
    PhysicalDrive p = Disk255x63();
    // The outermost extended partition starts on cylinder 100 and this sector lies on 500. The
    // logical drive's relative field is therefore 63, and that of the next entry (600 - 100) *
    // 16065 = 8032500.
    p.ExtStartSector = 100 * 16065;
    p.ChainSector = 500 * 16065;
    std::array<uint8_t, 512> sector{};
    Entry logical = Consistent(With([](Entry& e) { e.startCylinder = 500, e.endCylinder = 599; }), 500);
    Entry next = Consistent(With([](Entry& e) {
                                e.id = 0x05, e.startCylinder = 600, e.startHead = 0, e.endCylinder = 1023;
                            }),
                            100);
    Put(sector.data(), 0, logical);
    Put(sector.data(), 1, next);
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0u);

    // Counted from the wrong reference, both are found wrong.
    std::swap(p.ExtStartSector, p.ChainSector);
    // With the references exchanged, just the relative fields disagree, so 0x1000 is the one
    // detail bit. The totals do not depend on a reference.
    EXPECT_EQ(ValidatePartitionTable(&p, sector.data(), 0), 0x40001000u);
}

TEST(ValidatePartitionTable, AnyBytesGiveFindingsWithoutFault) {
    // The damage bit together with bits 1 to 14, the range the findings may use. A bit outside it
    // fails the test.
    constexpr StatusWord kDefined = 0x40007FFE;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    // A geometry of all zeros would bring out a division by zero heads or sectors, and the last
    // one is a disk of a single sector.
    const PhysicalDrive geometries[] = {Disk255x63(), PhysicalDrive{}, PhysicalDrive{0, 0, 0, 0, 0, 1, 1, 0, 1}};
    for (const PhysicalDrive& p : geometries) {
        for (int round = 0; round < 300; ++round) {
            std::array<uint8_t, 512> sector;
            for (uint8_t& b : sector) b = uint8_t(random());
            const StatusWord f = ValidatePartitionTable(&p, sector.data(), round & 1);
            EXPECT_EQ(f & ~kDefined, 0u);
            EXPECT_NE(f & StatusDamaged, 0u);  // random entries never agree with themselves
        }
        std::array<uint8_t, 512> ones;
        // Every entry has id 0xFF here, so the entries count as used and the unknown id must be
        // reported under each geometry.
        ones.fill(0xFF);
        EXPECT_NE(ValidatePartitionTable(&p, ones.data(), 0) & PartUnknownSystemId, 0u);
    }
}

TEST(AbsoluteSectors, StartAndOnePastTheEnd) {
    const PhysicalDrive p = Disk255x63();
    // The arguments are head, sector, cylinder, in that order. Sectors count from 1, so head 1,
    // sector 1 is 63 and not 64.
    EXPECT_EQ(AbsoluteStart(&p, 1, 1, 0), 63u);
    EXPECT_EQ(AbsoluteStart(&p, 0, 1, 1), 16065u);
    EXPECT_EQ(AbsoluteEnd(&p, 254, 63, 1023), 1024u * 16065u);
    // Because the end is exclusive, the difference is directly the length: one track of 63
    // sectors, with no 1 to add.
    EXPECT_EQ(AbsoluteEnd(&p, 0, 63, 0) - AbsoluteStart(&p, 0, 1, 0), 63u);
}

}  // namespace
