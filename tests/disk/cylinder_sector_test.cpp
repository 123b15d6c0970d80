// The BIOS cylinder/sector word, partition entry kinds, and the mapping of
// partition-relative sectors to cylinder, head and sector.
#include <gtest/gtest.h>

#include <string>

#include "core/app_record.h"
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "support/app_fixture.h"

namespace {

// Checks both directions of the packing. The high byte holds the low eight cylinder bits, bits 6-7
// of the low byte hold cylinder bits 8-9, and bits 0-5 hold the sector. Cylinder 256 with sector 1
// thus gives 0x0041: the high byte is 0, and cylinder bit 8 lands in bit 6.
TEST(CylSec, PackAndSplit) {
    struct Case {
        uint16_t cylinder, sector, word;
    };
    const Case cases[] = {
        {0, 1, 0x0001},   {1, 1, 0x0101},    {255, 63, 0xFF3F},
        {256, 1, 0x0041}, {1023, 63, 0xFFFF}, {1023, 1, 0xFFC1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cylinder);
        EXPECT_EQ(PackCylSec(c.cylinder, c.sector), c.word);
        const CylSec split = SplitCylSec(c.word);
        EXPECT_EQ(split.cylinder, c.cylinder);
        EXPECT_EQ(split.sector, c.sector);
    }
    // Cylinder 1023: CH = 0xFF, CL bits 6-7 = 11. Cylinder 1024 cannot be
    // expressed and wraps to 0.
    EXPECT_EQ(PackCylSec(1023, 0) >> 8, 0xFF);
    EXPECT_EQ(PackCylSec(1023, 0) & 0xC0, 0xC0);
    EXPECT_EQ(PackCylSec(1024, 5), PackCylSec(0, 5));
}

// The search returns the index of the first entry of the wanted kind, or -1 when there is none. In
// the first row 0x06 and 0x0B both count as data, and the lower index, 1, is returned. 0x83, 0x07
// and 0xEE belong to none of the three kinds.
TEST(PartitionEntry, FirstEntryOfEachKind) {
    struct Case {
        uint8_t ids[4];
        int data, extended, diagnostic;
    };
    const Case cases[] = {
        {{0x12, 0x06, 0x05, 0x0B}, 1, 2, 0},
        {{0x00, 0x00, 0x00, 0x00}, -1, -1, -1},
        {{0x05, 0x83, 0x07, 0x0C}, 3, 0, -1},
        {{0x01, 0x04, 0x0E, 0x0F}, 0, 3, -1},
        {{0x83, 0x0E, 0xEE, 0x0F}, 1, 3, -1},  // 0x0E a data, 0x0F an extended partition
    };
    for (const Case& c : cases) {
        uint8_t sector[kSectorSize] = {};
        // Only the id byte is set, so the kind must be found without a start or size in the entry.
        for (unsigned i = 0; i < 4; ++i) Put8(PartEntry(sector, i), kPeSystemId, c.ids[i]);
        EXPECT_EQ(FindPartitionEntry(sector, kEntryData), c.data);
        EXPECT_EQ(FindPartitionEntry(sector, kEntryExtended), c.extended);
        EXPECT_EQ(FindPartitionEntry(sector, kEntryDiagnostic), c.diagnostic);
    }
}

class MappingTest : public AppFixture {
protected:
    // A drive whose data partition (in entry `entry`) starts at (c, h, s).
    static LogicalDrive* MakeDrive(uint16_t heads, uint16_t perTrack, uint16_t c, uint16_t h, uint16_t s,
                                   unsigned entry = 0) {
        PhysicalDrive physical{};
        physical.BiosDrive = 0x80;
        physical.Heads = heads;
        physical.SectorsPerTrack = perTrack;
        physical.SectorsPerCylinder = uint32_t(heads) * perTrack;
        // The initializer order is drive, count, cylinder, sector, head: the sector comes before
        // the head.
        DiskRequest at{0x80, 0, c, s, h};
        LogicalDrive* drive = MakeProbeDrive(&physical, &at);
        // A null drive is passed through for the caller's ASSERT_NE to report.
        if (drive && entry != 0) {
            // Move the entry and leave a non-data entry in front of it.
            uint8_t* e0 = PartEntry(drive->PartitionSector, 0);
            std::copy(e0, e0 + kPartEntrySize, PartEntry(drive->PartitionSector, entry));
            std::fill(e0, e0 + kPartEntrySize, 0);
            // A start far from the real one, so that a mapping which took entry 0 instead of the
            // data entry would give clearly different sectors.
            Put16(e0, kPeStartCylSec, PackCylSec(500, 1));
            Put8(e0, kPeSystemId, kIdExtended);
        }
        return drive;
    }
    // The inverse of the mapping, using the drive's own geometry. Sectors count from 1, hence the
    // final -1: with 63 sectors per track, (0, 1, 1) is absolute sector 63.
    static uint32_t Absolute(const LogicalDrive* d, uint32_t c, uint32_t h, uint32_t s) {
        return (c * d->Physical.Heads + h) * d->Physical.SectorsPerTrack + s - 1;
    }
};

TEST_F(MappingTest, SectorsFromAPartitionAtHeadOne) {
    LogicalDrive* drive = MakeDrive(255, 63, 0, 1, 1);
    ASSERT_NE(drive, nullptr);
    struct Case {
        uint32_t logical;
        uint16_t cylinder, head, sector;
    };
    // The partition starts at absolute sector 63, so logical 16002 is 16065 = 255 * 63, the first
    // sector of cylinder 1.
    const Case cases[] = {{0, 0, 1, 1}, {62, 0, 1, 63}, {63, 0, 2, 1}, {16002, 1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logical);
        const DiskRequest r = MapLogicalSector(drive, c.logical, 3);
        EXPECT_EQ(r.cylinder, c.cylinder);
        EXPECT_EQ(r.head, c.head);
        EXPECT_EQ(r.sector, c.sector);
        EXPECT_EQ(r.drive, 0x80);
        EXPECT_EQ(r.count, 3);
    }
    FreeGroup({drive});
}

TEST_F(MappingTest, LogicalSectorPlusStartIsTheAbsoluteSector) {
    struct Geometry {
        uint16_t heads, perTrack, c, h, s;
        unsigned entry;
    };
    // The second partition starts on the last sector of cylinder 3 (4031 of 1008 per cylinder), so
    // logical 1 already carries into sector, head and cylinder. In the last one every sector is a
    // cylinder of its own, and logical 50000 maps to cylinder 50007, far beyond what a packed word
    // can hold.
    const Geometry geometries[] = {
        {255, 63, 0, 1, 1, 0}, {16, 63, 3, 15, 63, 0}, {4, 17, 2, 3, 5, 2}, {1, 1, 7, 0, 1, 3},
    };
    for (const Geometry& g : geometries) {
        SCOPED_TRACE(std::to_string(g.heads) + "x" + std::to_string(g.perTrack));
        LogicalDrive* drive = MakeDrive(g.heads, g.perTrack, g.c, g.h, g.s, g.entry);
        ASSERT_NE(drive, nullptr);
        const uint32_t base = Absolute(drive, g.c, g.h, g.s);
        const uint32_t spc = drive->Physical.SectorsPerCylinder;
        for (uint32_t s : {0u, 1u, g.perTrack - 1u, uint32_t(g.perTrack), spc - 1, spc, 5 * spc + 3, 50000u}) {
            const DiskRequest r = MapLogicalSector(drive, s, 1);
            EXPECT_GE(r.sector, 1);
            EXPECT_LE(r.sector, g.perTrack);
            EXPECT_LT(r.head, g.heads);
            // Together with the range checks above, this equality leaves just one possible
            // cylinder, head and sector.
            EXPECT_EQ(Absolute(drive, r.cylinder, r.head, r.sector), base + s) << "logical " << s;
        }
        FreeGroup({drive});
    }
}

// Drives of different geometries in turn, up to the far cylinders: each
// call maps by its own drive's figures.
TEST_F(MappingTest, DrivesOfTwoGeometriesInTurnMapByTheirOwn) {
    LogicalDrive* wide = MakeDrive(255, 63, 0, 1, 1);
    // 15 * 17 is 255 sectors per cylinder, and the start is absolute sector 1274, the last of
    // cylinder 4.
    LogicalDrive* odd = MakeDrive(15, 17, 4, 14, 17, 1);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(odd, nullptr);
    const uint32_t wideBase = Absolute(wide, 0, 1, 1), oddBase = Absolute(odd, 4, 14, 17);
    // The values sit on either side of a track end (16, 17) and a cylinder end (254, 255) of the
    // odd drive's geometry, and of a cylinder end of the wide one (16064, 16065).
    for (uint32_t s : {0u, 16u, 17u, 254u, 255u, 16064u, 16065u, 4095999u, 16000000u, 16000001u}) {
        SCOPED_TRACE(s);
        const DiskRequest w = MapLogicalSector(wide, s, 1);
        const DiskRequest o = MapLogicalSector(odd, s, 1);
        EXPECT_EQ(Absolute(wide, w.cylinder, w.head, w.sector), wideBase + s);
        EXPECT_EQ(Absolute(odd, o.cylinder, o.head, o.sector), oddBase + s);
        EXPECT_LE(o.sector, 17);
        EXPECT_LT(o.head, 15);
    }
    FreeGroup({wide});
    FreeGroup({odd});
}

TEST_F(MappingTest, ProbeDriveHoldsOnlyThePositionAndTheDisk) {
    PhysicalDrive physical{};
    physical.BiosDrive = 0x81;
    physical.Heads = 16;
    physical.SectorsPerTrack = 63;
    physical.MaxCylinder = 99;
    // Cylinder 700 lies past MaxCylinder 99, yet the probe drive keeps it: the position is not
    // limited to the disk's range.
    const DiskRequest at{0x81, 1, 700, 9, 4};
    LogicalDrive* drive = MakeProbeDrive(&physical, &at);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->Physical.BiosDrive, 0x81);
    EXPECT_EQ(drive->Physical.MaxCylinder, 99);
    const uint8_t* e = PartEntry(drive->PartitionSector, 0);
    EXPECT_EQ(Get8(e, kPeStartHead), 4);
    EXPECT_EQ(Get16(e, kPeStartCylSec), PackCylSec(700, 9));
    // The entry carries a data id, which lets the mapping find it, while the drive's own file
    // system type stays 0.
    EXPECT_EQ(Get8(e, kPeSystemId), kIdFat12);
    EXPECT_EQ(Get32(e, kPeRelativeSectors), 0u);
    EXPECT_EQ(drive->FileSystemType, 0);
    EXPECT_EQ(drive->BootArea[0], 0);
    FreeGroup({drive});
}

}  // namespace
