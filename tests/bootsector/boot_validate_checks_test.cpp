// Boot-area validation of healthy and damaged boot areas read from a disk
// image: every checked field, the cluster tables, labels, random bytes.
#include <functional>
#include <random>

#include "boot_validate_fixture.h"
#include "bootsector/boot_validate.h"
#include "bootsector/damage_score.h"

namespace boottest {
namespace {

// Builds boot areas with known contents, puts each on a disk image, runs the validators and
// compares the returned findings word, in which each bit is one kind of finding. Most tests go
// through Validate, which attaches the image and judges it by the drive's type code. Some attach
// first and then change the drive record, because the type code or the in-memory copy is what they
// vary. Where a verdict is wanted, ScoreDamage then rewrites the same word in place, so raw bits
// have to be examined before that call.
constexpr Kind kAllKinds[] = {Kind::Dos5, Kind::Win95, Kind::Win95Long, Kind::Fat32};

// One test may validate many areas in a row. Attach detaches the previous disk and drops the old
// drive record each time, so no row inherits state from the one before it.
class BootValidate : public BootDisk {
protected:
    // With no backup given, Attach writes the area itself as the FAT32 backup, so a change made to
    // the area appears in both copies and cannot cause a disagreement. For the FAT16 kinds a
    // backup argument is ignored.
    StatusWord Validate(Kind kind, const Area& area, const Area* backup = nullptr, Geometry g = kSmallDisk) {
        Attach(kind, area, backup, g);
        // A fatal assertion inside Attach returns only from Attach, leaving the drive null because
        // it was reset first. The all-ones word then matches no expected value, so the row fails
        // instead of dereferencing null.
        return drive ? ValidateBootSector(drive.get()) : ~0u;
    }
};

TEST_F(BootValidate, HealthyAreasScoreClean) {
    // The geometry also selects the volume size: FAT16 areas have 300000 and then 2000000 sectors,
    // FAT32 areas 1000000 and then 20000000. Different rows of the cluster tables are therefore
    // exercised.
    for (Geometry g : {kSmallDisk, kLargeDisk})
        for (Kind kind : kAllKinds) {
            SCOPED_TRACE(std::string(NameOf(kind)) + " heads " + std::to_string(g.heads));
            StatusWord w = Validate(kind, HealthyArea(kind, g), nullptr, g);
            EXPECT_EQ(w, 0u);
            // The word is both input and output: a findings word of 0 must come back as exactly
            // StatusClean, with no other bit set.
            ScoreDamage(DamageGroups, BootScoreGroups, &w);
            EXPECT_EQ(w, StatusClean);
        }
}

// One damaged field (in the primary, and where the backup copies it, in the
// backup too unless the row is about the backup) and the findings it gives.
struct Damage {
    const char* what;
    // The complete word, compared for equality, so an extra finding fails the row just as a
    // missing one does.
    StatusWord expect;
    std::vector<Kind> kinds;
    // The type code lets one row serve both layouts, since FAT32 keeps several fields at other
    // offsets than FAT16. Changes to the backup reach the disk only for FAT32.
    std::function<void(uint16_t code, uint8_t* primary, uint8_t* backup)> apply;
};

bool IsFat32Code(uint16_t code) { return code == FsFat32; }

// The rows are built once, on the first call, and shared by reference. Many FAT32 rows change the
// primary alone and still expect no bit 23, which pins down that those fields are not part of the
// backup comparison. A field that is compared must be changed in both copies unless bit 23 is
// expected.
const std::vector<Damage>& Damages() {
    static const std::vector<Damage> rows = {
        {"jump",
         Bit(1),
         {Kind::Dos5, Kind::Win95, Kind::Win95Long, Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { p[1] = 0x3D; }},
        {"DOS 5 with the long jump", Bit(1), {Kind::Dos5}, [](uint16_t, uint8_t* p, uint8_t*) { p[1] = 0x3E; }},
        {"bytes per sector",
         Bit(2),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { Put16(p, kBsBytesPerSector, 1024); }},
        {"reserved sectors",
         Bit(3),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t code, uint8_t* p, uint8_t*) { Put16(p, kBsReservedSectors, IsFat32Code(code) ? 1 : 32); }},
        {"32-bit total needs another cluster size",
         Bit(4),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t code, uint8_t* p, uint8_t*) {
             // Both totals move the volume to a later table row while the cluster size stays put:
             // FAT16 at 5000000 sectors calls for 64, FAT32 at 20000000 calls for 16. Attach sizes
             // the partition from this same field, so the larger total does not also raise the
             // out-of-bounds bit.
             Put32(p, kBsTotalSectors32, IsFat32Code(code) ? 20000000 : 5000000);
         }},
        {"FAT16 cluster size 4 on a small volume",
         Bit(5),
         {Kind::Dos5, Kind::Win95},
         [](uint16_t, uint8_t* p, uint8_t*) {
             // The total has to shrink as well. Below 262144 sectors the table itself asks for 4,
             // so only the valid-size list objects; at the healthy 300000 sectors, size 4 would
             // raise bit 4 too.
             Put8(p, kBsSectorsPerCluster, 4);
             Put32(p, kBsTotalSectors32, 200000);
         }},
        {"FAT32 cluster size 2 (in backup too)",
         Bit(4) | Bit(5),
         {Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t* b) {
             // Cluster size is one of the compared fields, so both copies change to keep bit 23
             // out of the result. Size 2 fits neither the table nor the valid list, hence two
             // bits.
             Put8(p, kBsSectorsPerCluster, 2);
             Put8(b, kBsSectorsPerCluster, 2);
         }},
        {"number of FATs",
         Bit(6),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { Put8(p, kBsFatCount, 1); }},
        {"media",
         Bit(7),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { Put8(p, kBsMedia, 0xF0); }},
        {"sectors per track",
         Bit(8),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { Put16(p, kBsSectorsPerTrack, 32); }},
        {"heads",
         Bit(9),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { Put16(p, kBsHeads, 64); }},
        {"drive number 0x00",
         Bit(11),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t code, uint8_t* p, uint8_t*) {
             Put8(p, IsFat32Code(code) ? kBs32DriveNumber : kBs16DriveNumber, 0x00);
         }},
        {"drive number 0x7F",
         Bit(11),
         {Kind::Dos5, Kind::Fat32},
         [](uint16_t code, uint8_t* p, uint8_t*) {
             // One below 0x80, the number the image is attached as, so a check that rejected only
             // zero would fail here.
             Put8(p, IsFat32Code(code) ? kBs32DriveNumber : kBs16DriveNumber, 0x7F);
         }},
        {"extended signature",
         Bit(12),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t code, uint8_t* p, uint8_t*) {
             Put8(p, IsFat32Code(code) ? kBs32Signature : kBs16Signature, 0x28);
         }},
        {"file-system label",
         Bit(13),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t code, uint8_t* p, uint8_t*) {
             // PutText copies no terminator, so five bytes change and the last three of the label
             // stay. The fifth character, where the digit 2, 6 or 2 belongs, becomes a space.
             PutText(p, IsFat32Code(code) ? kBs32FsType : kBs16FsType, "FAT1 ");
         }},
        {"boot sector trailer",
         Bit(14),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { p[kBsTrailer + 3] = 0x55; }},
        {"trailer zero bytes", Bit(14), {Kind::Dos5}, [](uint16_t, uint8_t* p, uint8_t*) { p[kBsTrailer] = 0x01; }},
        {"FSInfo trailer",
         Bit(14),
         {Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { p[kBootAreaFsInfo + kFsiTrailer + 2] = 0; }},
        {"third sector trailer",
         Bit(14),
         {Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { p[kBootAreaThird + kBsTrailer + 3] = 0; }},
        {"IO.SYS name",
         Bit(15),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t code, uint8_t* p, uint8_t*) {
             // The DOS 5 sector keeps its system names at different offsets from the Windows 95
             // and FAT32 sectors, so the type code picks the place.
             p[(code == FsStdDos ? kBsDosIoSysName : kBsWinIoSysName) + 1] = 'X';
         }},
        {"MSDOS.SYS name",
         Bit(16),
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t code, uint8_t* p, uint8_t*) {
             // Index 10 is the last character of the 11-byte name, which shows that the comparison
             // runs to the end of the extension.
             p[(code == FsStdDos ? kBsDosMsdosSysName : kBsWinMsdosSysName) + 10] = 'X';
         }},
        {"boot-code marker",
         Bit(17),
         {Kind::Win95, Kind::Win95Long, Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { p[kBsBootMarker] = 0x7D; }},
        {"16-bit FAT size",
         Bit(18),
         {Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { Put16(p, kBsFatLength16, 100); }},
        {"FSInfo sector number",
         Bit(19),
         {Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { Put16(p, kBs32InfoSector, 2); }},
        {"no backup (0xFFFF) is no disagreement",
         Bit(20),
         {Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { Put16(p, kBs32BackupBoot, 0xFFFF); }},
        {"FSInfo lead signature",
         Bit(21),
         {Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { p[kBootAreaFsInfo + kFsiLeadSig + 3] = 'a'; }},
        {"FSInfo structure signature",
         Bit(22),
         {Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) { p[kBootAreaFsInfo + kFsiStructSig] = 'R'; }},
        {"backup root cluster",
         Bit(23),
         {Kind::Fat32},
         [](uint16_t, uint8_t*, uint8_t* b) { Put32(b, kBs32RootCluster, 3); }},
        {"backup FAT size",
         Bit(23),
         {Kind::Fat32},
         [](uint16_t, uint8_t*, uint8_t* b) { Put32(b, kBs32FatLength, 5000); }},
        {"backup serial low half",
         Bit(23),
         {Kind::Fat32},
         [](uint16_t, uint8_t*, uint8_t* b) { b[kBs32VolumeId] ^= 1; }},
        {"backup cluster size",
         Bit(23),
         {Kind::Fat32},
         [](uint16_t, uint8_t*, uint8_t* b) { Put8(b, kBsSectorsPerCluster, 16); }},
        {"backup's backup number",
         Bit(23),
         {Kind::Fat32},
         [](uint16_t, uint8_t*, uint8_t* b) { Put16(b, kBs32BackupBoot, 7); }},
        {"backup serial high half is ignored",
         0,
         {Kind::Fat32},
         [](uint16_t, uint8_t*, uint8_t* b) { Put16(b, kBs32VolumeId + 2, 0x5555); }},
        {"backup OEM name is not compared",
         0,
         {Kind::Fat32},
         [](uint16_t, uint8_t*, uint8_t* b) { b[kBsOemName] = 'Z'; }},
        {"FAT of 511 sectors is too small",
         Bit(24),
         {Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t* b) {
             // A FAT32 sector holds 128 four-byte entries, so 511 sectors give 65408 entries and
             // 512 give 65536. The FAT size is also compared with the backup, so both copies
             // change.
             Put32(p, kBs32FatLength, 511);
             Put32(b, kBs32FatLength, 511);
         }},
        {"FAT of 512 sectors is enough",
         0,
         {Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t* b) {
             // The limit is a fixed minimum and not derived from the volume: 65536 entries are
             // fewer than the clusters of this 1000000-sector volume, yet no finding is expected.
             Put32(p, kBs32FatLength, 512);
             Put32(b, kBs32FatLength, 512);
         }},
        {"OEM name, root entries, hidden sectors are not checked",
         0,
         {Kind::Dos5, Kind::Win95, Kind::Fat32},
         [](uint16_t, uint8_t* p, uint8_t*) {
             PutText(p, kBsOemName, "XXXXXXXX");
             // Any nonzero count will do here. A count of 0 on FAT16 is different: it breaks the
             // layout and raises the out-of-bounds bit.
             Put16(p, kBsRootEntries, 7);
             Put32(p, kBsHiddenSectors, 99);
         }},
    };
    return rows;
}

TEST_F(BootValidate, EachDamagedFieldGivesExactlyItsFindings) {
    for (const Damage& d : Damages())
        for (Kind kind : d.kinds) {
            SCOPED_TRACE(std::string(d.what) + " on " + NameOf(kind));
            // The backup is copied before the damage, so whatever the row leaves alone is
            // identical in both.
            Area primary = HealthyArea(kind), backup = primary;
            d.apply(CodeOf(kind), primary.data(), backup.data());
            EXPECT_EQ(Validate(kind, primary, &backup), d.expect);
        }
}

// Each limit is probed from both sides. For FAT16, 262143 sectors with size 8 is a mismatch and
// 262144 is not. Bit 4 means the size differs from the table row for the total, bit 5 that it is
// not in the valid list; FAT32 size 1 at 532480 sectors gives bit 4 alone, while 128 gives both.
TEST_F(BootValidate, ClusterSizeAgainstTheTablesAndTheValidList) {
    struct Case {
        Kind kind;
        // Not used by the cluster check, but when nonzero it is what Attach sizes the partition
        // from, so these rows stay within bounds.
        uint16_t total16;
        uint32_t total32;
        uint8_t spc;
        StatusWord expect;
    };
    const Case cases[] = {
        // FAT16 rows, their limits and the end row.
        {Kind::Win95, 0, 262143, 8, Bit(4)},
        {Kind::Win95, 0, 262144, 8, 0},
        {Kind::Dos5, 0, 2097151, 32, 0},
        {Kind::Dos5, 0, 2097152, 32, Bit(4)},
        {Kind::Dos5, 0, 4194303, 64, 0},
        {Kind::Dos5, 0, 4194304, 64, 0},
        {Kind::Win95, 0, 0xFFFFFFFFu, 64, 0},
        {Kind::Dos5, 0, 4194304, 128, Bit(4) | Bit(5)},
        // The 16-bit total is never consulted: a 32-bit total of 0 is the
        // first row (4), and 4 is no valid size.
        {Kind::Dos5, 60000, 0, 4, Bit(5)},
        {Kind::Win95, 60000, 0, 4, Bit(5)},
        {Kind::Dos5, 60000, 0, 8, Bit(4)},
        {Kind::Dos5, 0, 300000, 4, Bit(4) | Bit(5)},
        // FAT32 rows.
        {Kind::Fat32, 0, 532479, 1, 0},
        {Kind::Fat32, 0, 532480, 1, Bit(4)},
        {Kind::Fat32, 0, 532480, 8, 0},
        {Kind::Fat32, 0, 16777216, 16, 0},
        {Kind::Fat32, 0, 67108863, 32, 0},
        {Kind::Fat32, 0, 67108864, 64, 0},
        {Kind::Fat32, 0, 67108864, 128, Bit(4) | Bit(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.kind)) + " total " + std::to_string(c.total32) + " spc " +
                     std::to_string(c.spc));
        EXPECT_EQ(Validate(c.kind, AreaWithClusterFields(c.kind, c.total16, c.total32, c.spc)), c.expect);
    }
}

// The 32-bit total of 0 selects the first row, which wants 4, so size 8 is a mismatch although it
// is a valid size. The FAT12 label adds no finding.
TEST_F(BootValidate, FatTwelveWithEightSectorsAndNoLargeTotal) {
    Area a = AreaWithClusterFields(Kind::Dos5, 20000, 0, 8);
    PutText(a.data(), kBs16FsType, "FAT12   ");
    EXPECT_EQ(Validate(Kind::Dos5, a), Bit(4));
}

// The label is not matched against the volume's real type. "FAT16XYZ" passes as well, so the three
// characters after the digits do not count.
TEST_F(BootValidate, AnyOfTheThreeLabelsPassesForAnyType) {
    for (Kind kind : kAllKinds)
        for (const char* label : {"FAT12   ", "FAT16   ", "FAT32   ", "FAT16XYZ"}) {
            SCOPED_TRACE(std::string(NameOf(kind)) + " " + label);
            Area a = HealthyArea(kind);
            PutText(a.data(), kind == Kind::Fat32 ? kBs32FsType : kBs16FsType, label);
            EXPECT_EQ(Validate(kind, a), 0u);
        }
}

TEST_F(BootValidate, ValidatorsLookOnlyAtTheirOwnSignatures) {
    // A Windows 95 sector judged as DOS 5 lacks the DOS 5 system names, and
    // vice versa; a FAT16 sector judged as FAT32 fails its jump and more.
    struct Case {
        Kind built;
        uint16_t judgedAs;
        // Two masks instead of an exact word: bits in neither mask may be set or clear without
        // failing the case.
        StatusWord mustHave, mustNotHave;
    };
    const Case cases[] = {
        {Kind::Win95, FsStdDos, Bit(15) | Bit(16), Bit(1) | Bit(17)},
        {Kind::Dos5, FsWin95, Bit(15) | Bit(16) | Bit(17), Bit(1)},
        {Kind::Win95, FsFat32, Bit(1) | Bit(3) | Bit(14) | Bit(17), 0},
    };
    for (const Case& c : cases) {
        Attach(c.built, HealthyArea(c.built));
        // Must follow Attach, which sets the type from the kind that was built. The code in the
        // drive record, not the sector's contents, selects the rules applied.
        drive->FileSystemType = c.judgedAs;
        const StatusWord w = ValidateBootSector(drive.get());
        EXPECT_EQ(w & c.mustHave, c.mustHave) << NameOf(c.built) << " as " << c.judgedAs;
        EXPECT_EQ(w & c.mustNotHave, 0u) << NameOf(c.built) << " as " << c.judgedAs;
    }
}

TEST_F(BootValidate, UnknownTypeCodeIsFoundDamaged) {
    Attach(Kind::Win95, HealthyArea(Kind::Win95));
    // The sector is a healthy Windows 95 one, so the jump and marker bits come from the unknown
    // code alone.
    drive->FileSystemType = 7;
    StatusWord w = ValidateBootSector(drive.get());
    EXPECT_EQ(w & (Bit(1) | Bit(17)), Bit(1) | Bit(17));
    ScoreDamage(DamageGroups, BootScoreGroups, &w);
    EXPECT_TRUE(w & StatusDamaged);
}

TEST_F(BootValidate, RandomBytesGiveFindingsAndAVerdict) {
    for (uint32_t seed : {1u, 7u, 2024u})
        for (Kind kind : {Kind::Dos5, Kind::Win95, Kind::Fat32}) {
            SCOPED_TRACE(std::string(NameOf(kind)) + " seed " + std::to_string(seed));
            // Reseeded for each kind, so all three kinds judge the same bytes, and a failing seed
            // can be repeated.
            std::mt19937 rng(seed);
            Area primary, backup;
            for (auto& b : primary) b = static_cast<uint8_t>(rng());
            for (auto& b : backup) b = static_cast<uint8_t>(rng());
            StatusWord w = Validate(kind, primary, &backup);
            EXPECT_NE(w, 0u);
            // The mask covers bits 0 to 24. This also catches the all-ones word that Validate
            // returns when attaching failed.
            EXPECT_EQ(w & ~0x01FFFFFFu, 0u) << std::hex << w;
            if (kind == Kind::Dos5) {
                EXPECT_EQ(w & Bit(17), 0u);
            }
            if (kind != Kind::Fat32) {
                // The mask is bits 18 to 24: the 16-bit FAT size, FSInfo, backup and minimum FAT
                // size findings.
                EXPECT_EQ(w & 0x01FC0000u, 0u) << "FAT32-only bits";
            }
            ScoreDamage(DamageGroups, BootScoreGroups, &w);
            EXPECT_TRUE(w & StatusDamaged);
            EXPECT_FALSE(w & StatusClean);
        }
}

TEST_F(BootValidate, DosFiveNeverGetsTheMarkerBit) {
    for (uint8_t fill : {0x00, 0x7E, 0xFF}) {
        Area a = HealthyArea(Kind::Dos5);
        // These bytes belong to a system name in the DOS 5 layout, so overwriting them shows up as
        // bit 15 and must not be read as a bad marker.
        a[kBsBootMarker] = a[kBsBootMarker + 1] = a[kBsBootMarker + 2] =
            fill;  // the marker place, inside the DOS 5 IO.SYS name
        EXPECT_EQ(Validate(Kind::Dos5, a), Bit(15)) << int(fill);
    }
}

}  // namespace
}  // namespace boottest

namespace boottest {
namespace {

// Layout fields that do not fit the partition are a finding (bit 10) of
// their own, beside whatever else the field breaks.
TEST_F(BootValidate, LayoutOutsideThePartitionIsAFinding) {
    struct Row {
        const char* what;
        std::vector<Kind> kinds;
        // Works on the copies in the drive record, not on the image, and can change the partition
        // entry as well as the boot sector.
        std::function<void(uint8_t* bs, uint8_t* entry)> apply;
    };
    const auto fat16Only = std::vector<Kind>{Kind::Dos5, Kind::Win95};
    const auto all = std::vector<Kind>{Kind::Dos5, Kind::Win95, Kind::Fat32};
    // The FAT16 row with 4096 sectors per FAT is refused for the size itself: two such FATs take
    // 8192 sectors, well inside a 300000-sector volume. For FAT32, two FATs of half the volume
    // each leave no room for data, and a root cluster equal to the sector count lies beyond the
    // last cluster.
    const Row rows[] = {
        {"FAT16 sectors per FAT 4,096", fat16Only, [](uint8_t* bs, uint8_t*) { Put16(bs, kBsFatLength16, 4096); }},
        {"total beyond the partition", all,
         [](uint8_t*, uint8_t* e) { Put32(e, kPeTotalSectors, Get32(e, kPeTotalSectors) / 2); }},
        {"no reserved sector", all, [](uint8_t* bs, uint8_t*) { Put16(bs, kBsReservedSectors, 0); }},
        {"no FAT", all, [](uint8_t* bs, uint8_t*) { Put8(bs, kBsFatCount, 0); }},
        {"no cluster size", all, [](uint8_t* bs, uint8_t*) { Put8(bs, kBsSectorsPerCluster, 0); }},
        {"FAT16 without root entries", fat16Only, [](uint8_t* bs, uint8_t*) { Put16(bs, kBsRootEntries, 0); }},
        {"FAT32 FATs reaching the end", {Kind::Fat32},
         [](uint8_t* bs, uint8_t*) { Put32(bs, kBs32FatLength, Get32(bs, kBsTotalSectors32) / 2); }},
        {"FAT32 root cluster 1", {Kind::Fat32}, [](uint8_t* bs, uint8_t*) { Put32(bs, kBs32RootCluster, 1); }},
        {"FAT32 root cluster past the volume", {Kind::Fat32},
         [](uint8_t* bs, uint8_t*) { Put32(bs, kBs32RootCluster, Get32(bs, kBsTotalSectors32)); }},
    };
    for (const Row& r : rows)
        for (Kind kind : r.kinds) {
            SCOPED_TRACE(std::string(r.what) + ", " + NameOf(kind));
            // Attached while still healthy, because Attach derives the partition size from the
            // boot sector and would otherwise adapt it to a changed total.
            Attach(kind, HealthyArea(kind));
            // Fills the in-memory boot area that the row then damages, so it has to come before
            // apply.
            ASSERT_EQ(ReadBootArea(drive.get()), 0u);
            EXPECT_EQ(CheckLayoutBounds(drive.get()), 0) << "healthy";
            r.apply(drive->BootArea, PartEntry(drive->PartitionSector, 0));
            EXPECT_EQ(CheckLayoutBounds(drive.get()), -1);
            // The per-type validators are called directly because ValidateBootSector reads the
            // area from disk again, which would undo the damage. DOS 5 areas go through the
            // Windows 95 rules here; the mask below ignores the name findings that brings.
            const StatusWord f = kind == Kind::Fat32 ? ValidateFat32Boot(drive.get()) : ValidateWin95Boot(drive.get());
            EXPECT_NE(f & BootLayoutOutOfBounds, 0u);
        }
}

}  // namespace
}  // namespace boottest
