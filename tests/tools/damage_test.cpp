// Each damage kind changes exactly the bytes it names; the FAT kinds are
// seen as problems by fsck.fat; each boot-field damage gives the program's
// boot-sector check exactly its one findings bit.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "support/app_fixture.h"
#include "tests/tools/chain_rules.h"
#include "tests/tools/disk_oracle.h"
#include "bootsector/fs_type.h"
#include "tests/tools/program_view.h"
#include "tools/disk_image/build_error.h"
#include "tools/disk_image/damage.h"

using namespace diskimage;

namespace {

// Builds partitioned test disks in memory, damages them in place through ApplyDamage and compares
// each image with a copy taken beforehand. ApplyDamage also returns what it claims to have
// touched, so the tests check the claim, the bytes and an outside judge (fsck.fat, the chain
// walker or the program's ValidateBootSector) against each other. Damage stays in the disk it was
// applied to, so the copy must be taken before the call. Each disk has 600 cylinders, which leaves
// room for a first volume of 200 or 270 plus an optional FAT16 volume of 270.
BuiltDisk MakeDisk(VolumeKind kind, TreeKind tree, bool withLogical) {
    DiskPlan plan;
    plan.geometry = {600, 16, 63};
    VolumePlan v;
    v.kind = kind;
    v.cylinders = IsFat32(kind) ? 200 : 270;
    v.tree = tree;
    plan.volumes.push_back(v);
    if (withLogical) {
        v.kind = VolumeKind::Fat16Dos5;
        v.cylinders = 270;
        v.tree = TreeKind::Empty;
        plan.volumes.push_back(v);
    }
    return BuildDisk(plan);
}

// Every byte that differs lies in a reported range, and something differs.
void ExpectOnlyNamedBytesChanged(const SectorImage& before, const SectorImage& after, const DamageResult& r,
                                 bool expectChange) {
    // The union of both images is needed: a sector wiped to zeros is listed only in `before`, and
    // one newly written only in `after`. A sector in neither list is zero in both and cannot
    // differ.
    std::set<uint64_t> lbas;
    for (auto& [lba, bytes] : before.NonZeroSectors()) lbas.insert(lba);
    for (auto& [lba, bytes] : after.NonZeroSectors()) lbas.insert(lba);
    size_t changed = 0;
    for (uint64_t lba : lbas) {
        SectorBytes a = before.Read(lba), b = after.Read(lba);
        for (unsigned i = 0; i < kSectorBytes; ++i) {
            if (a[i] == b[i]) continue;
            ++changed;
            uint64_t at = lba * kSectorBytes + i;
            bool named = false;
            // Ranges are byte offsets from the start of the disk, with the end excluded. With
            // 512-byte sectors, the first byte of LBA 63 is at 32256, and a range {32256, 2}
            // covers 32256 and 32257 but not 32258.
            for (auto [start, length] : r.ranges) named = named || (at >= start && at < start + length);
            EXPECT_TRUE(named) << "byte " << at << " changed outside the damage's ranges";
        }
    }
    if (expectChange) {
        EXPECT_GT(changed, 0u) << r.description;
    } else {
        EXPECT_EQ(changed, 0u) << r.description;
    }
}

// One row of the parameter table. A kind may appear in several rows as long as the volume differs,
// since the test's name is made from the two together.
struct DamageCase {
    const char* kind;
    VolumeKind volume;
    bool fsckSeesIt;  // the FAT and directory kinds
};
// GoogleTest finds this overload by the argument's type and uses it to print the parameter;
// otherwise it would dump the struct's raw bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.kind; }


const DamageCase kDamage[] = {
    {"zero-partition-table", VolumeKind::Fat16Win95A, false},
    {"garble-partition-table", VolumeKind::Fat16Dos5, false},
    {"fat32-primary-boot-destroyed", VolumeKind::Fat32, true},
    {"fat1-zeroed", VolumeKind::Fat16Win95A, true},
    {"fat2-zeroed", VolumeKind::Fat32, true},
    {"fat-copies-differ-one-entry", VolumeKind::Fat16Dos5, true},
    {"cross-link", VolumeKind::Fat16Win95B, true},
    {"cross-link", VolumeKind::Fat32, true},
    {"chain-short", VolumeKind::Fat16Dos5, true},
    {"chain-long", VolumeKind::Fat32, true},
    {"chain-loop", VolumeKind::Fat16Win95A, true},
    {"directory-points-to-ancestor", VolumeKind::Fat16Dos5, true},
    {"directory-points-to-ancestor", VolumeKind::Fat32, true},
    {"fat32-lost-directory-cluster", VolumeKind::Fat32, true},
};

class Damage : public testing::TestWithParam<DamageCase> {};

// Kinds that hit only the partition table must leave fsck.fat content with the volume, while the
// others must make it return a non-zero status.
TEST_P(Damage, ChangesOnlyWhatItNamesAndFsckSeesFatDamage) {
    const DamageCase& c = GetParam();
    BuiltDisk disk = MakeDisk(c.volume, TreeKind::Standard, false);
    SectorImage before = disk.image;
    DamageResult r = ApplyDamage(disk, {c.kind, 'C', ""});
    ExpectOnlyNamedBytesChanged(before, disk.image, r, true);
    ASSERT_EQ(disk.damage.size(), 1u);

    oracle::TempDir dir;
    std::string image = dir.File("disk.img");
    disk.image.SaveToFile(image);
    // The volume is cut out by the place the builder recorded, not by reading the partition table,
    // so this works even when that table has been zeroed or garbled.
    oracle::CommandResult fsck = oracle::Fsck(dir, oracle::ExtractVolume(dir, image, disk.volumes[0]));
    if (c.fsckSeesIt) {
        EXPECT_NE(fsck.status, 0) << fsck.output;
    } else {
        EXPECT_EQ(fsck.status, 0) << fsck.output;  // the volume itself is intact
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Damage, testing::ValuesIn(kDamage),
                         [](const testing::TestParamInfo<DamageCase>& i) {
                             std::string n = std::string(i.param.kind) + "_" + VolumeKindName(i.param.volume);
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter's name, so "fat1-zeroed" becomes "fat1_zeroed".
                             for (char& ch : n) ch = ch == '-' ? '_' : ch;
                             return n;
                         });

TEST(DamageDetail, FatKindsTouchTheCopiesTheyName) {
    for (VolumeKind kind : {VolumeKind::Fat16Dos5, VolumeKind::Fat32}) {
        BuiltDisk disk = MakeDisk(kind, TreeKind::Standard, false);
        const BuiltVolume& v = disk.volumes[0];
        // The first FAT follows the reserved sectors, and the second follows the first directly.
        // For a FAT32 volume at LBA 63 with 32 reserved sectors, the first copy starts at 95.
        uint64_t fat1 = uint64_t{v.place.startLba} + v.layout.reservedSectors;
        uint64_t fat2 = fat1 + v.layout.fatLength;
        SectorImage before = disk.image;
        ApplyDamage(disk, {"fat1-zeroed", 'C', ""});
        for (uint64_t i = 0; i < v.layout.fatLength; ++i) {
            EXPECT_EQ(disk.image.Read(fat1 + i), SectorBytes{});
            EXPECT_EQ(disk.image.Read(fat2 + i), before.Read(fat2 + i));
        }
        // The one differing entry lies in copy 2 only.
        BuiltDisk other = MakeDisk(kind, TreeKind::Standard, false);
        // `other` is built from the same plan as `disk`, so the FAT positions and entry size
        // worked out from `v` hold for it too.
        DamageResult r = ApplyDamage(other, {"fat-copies-differ-one-entry", 'C', ""});
        ASSERT_EQ(r.ranges.size(), 1u);
        EXPECT_GE(r.ranges[0].first, fat2 * kSectorBytes);
        EXPECT_EQ(r.ranges[0].second, v.FatEntryBytes());
    }
}

TEST(DamageDetail, SelfReferencingChainStillValidatesAndPointsAtItself) {
    // The second volume is needed here: it is the logical drive that gives the disk an extended
    // chain to bend back on itself.
    BuiltDisk disk = MakeDisk(VolumeKind::Fat16Dos5, TreeKind::Empty, true);
    SectorImage before = disk.image;
    DamageResult r = ApplyDamage(disk, {"self-referencing-extended-chain", 'C', ""});
    ExpectOnlyNamedBytesChanged(before, disk.image, r, true);
    // The walk never ends by itself: it is cut at the bound of 26 sectors,
    // and every sector on the way follows the clean-table rules.
    EXPECT_EQ(oracle::ExpectCleanChain(disk.image, disk.geometry), 26);
    const PartitionPlace& last = disk.partitions.places.back();
    SectorBytes s = disk.image.Read(last.tableLba);
    // Entry 1 of the last table holds the link. The word keeps the sector in bits 0-5, the
    // cylinder's bits 8-9 in bits 6-7 and its low byte on top: cylinder 270, sector 1 is 0x0E41,
    // which unpacks as 0x100 | 0x0E = 270.
    uint16_t word = Get16(PartEntry(s.data(), 1), kPeStartCylSec);
    EXPECT_EQ(((word << 2) & 0x300) | (word >> 8), last.firstCylinder);

    // With no logical drive there is no chain, and the damage must be refused.
    BuiltDisk single = MakeDisk(VolumeKind::Fat16Dos5, TreeKind::Empty, false);
    EXPECT_THROW(ApplyDamage(single, {"self-referencing-extended-chain", 'C', ""}), BuildError);
}

TEST(DamageDetail, UnreadableSectorIsRecordedNotWritten) {
    BuiltDisk disk = MakeDisk(VolumeKind::Fat32, TreeKind::Empty, true);
    struct Case {
        // Passed as the damage's argument: either a named place on the drive or an absolute LBA in
        // decimal.
        const char* what;
        char drive;
        uint64_t lba;
    } cases[] = {
        {"mbr", 'C', 0},
        {"boot", 'C', 63},
        {"fat1", 'C', 63 + 32},
        {"boot", 'D', uint64_t{disk.volumes[1].place.startLba}},
        {"12345", 'C', 12345},
    };
    // All cases run on the same disk, so its list of bad sectors grows by one each time, to five
    // at the end, while each result reports only its own.
    for (const Case& c : cases) {
        SectorImage before = disk.image;
        DamageResult r = ApplyDamage(disk, {"unreadable-sector", c.drive, c.what});
        ExpectOnlyNamedBytesChanged(before, disk.image, r, false);
        ASSERT_EQ(r.badSectors.size(), 1u);
        EXPECT_EQ(r.badSectors[0], c.lba) << c.what;
        EXPECT_NE(r.description.find("--bad-sector 0:" + std::to_string(c.lba)), std::string::npos);
    }
    EXPECT_EQ(disk.badSectors.size(), 5u);
    // Three separate refusals: a place that is neither a known name nor a number, an unknown kind,
    // and a drive letter the disk does not have.
    EXPECT_THROW(ApplyDamage(disk, {"unreadable-sector", 'C', "nowhere"}), BuildError);
    EXPECT_THROW(ApplyDamage(disk, {"no-such-damage", 'C', ""}), BuildError);
    EXPECT_THROW(ApplyDamage(disk, {"fat1-zeroed", 'F', ""}), BuildError);
}

// One boot-field damage per findings bit and boot-sector kind: the program's
// validation of the drive's type code then reports exactly that bit.
class BootFieldDamageTest : public AppFixture {
protected:
    // A boot area of 0xFF bytes fails every one of the five FAT32 extra checks.
    static bool Fat32ExtrasChecked() {
        uint8_t area[kBootAreaSize];
        std::memset(area, 0xFF, sizeof area);
        uint32_t findings = 0;
        // 0x7C0000 is bits 18 to 22 all set, so one missing check is enough to make this false.
        return CheckFat32Extras(area, &findings) == -1 && findings == 0x7C0000u;
    }
};

TEST_F(BootFieldDamageTest, EachGivesExactlyItsBit) {
    std::vector<unsigned> pending;  // bits whose program check is not in the tree yet
    for (VolumeKind kind : {VolumeKind::Fat16Dos5, VolumeKind::Fat16Win95A, VolumeKind::Fat16Win95B, VolumeKind::Fat32}) {
        BuiltDisk base = MakeDisk(kind, TreeKind::Empty, false);
        bool fat32 = IsFat32(kind), dos5 = kind == VolumeKind::Fat16Dos5;
        for (const BootFieldDamage& row : kBootFieldDamage) {
            SCOPED_TRACE(std::string(VolumeKindName(kind)) + " bit " + std::to_string(row.bit));
            // Each row starts from a fresh copy; damage left by an earlier row would set a second
            // findings bit.
            BuiltDisk disk = base;
            // DOS 5 volumes need both flags: a row with fat16 set but dos5 clear is offered for
            // the Win95 FAT16 kinds and must be refused for DOS 5.
            bool offered = (fat32 ? row.fat32 : row.fat16) && (!dos5 || row.dos5);
            if (!offered) {
                EXPECT_THROW(ApplyDamage(disk, {"boot-field", 'C', std::to_string(row.bit)}), BuildError);
                continue;
            }
            if (row.bit >= 18 && row.bit <= 22 && !Fat32ExtrasChecked()) {
                pending.push_back(row.bit);
                continue;
            }
            DamageResult r = ApplyDamage(disk, {"boot-field", 'C', std::to_string(row.bit)});
            ExpectOnlyNamedBytesChanged(base.image, disk.image, r, true);
            oracle::TempDir dir;
            std::string image = dir.File("disk.img");
            // The damaged image must be on disk before it is attached, because the program's check
            // works on the attached file.
            disk.image.SaveToFile(image);
            oracle::AttachedImage attached(image, disk.geometry);
            ASSERT_TRUE(attached.ok());
            auto drive = std::make_unique<LogicalDrive>();
            oracle::MakeDrive(disk, disk.volumes[0], drive.get());
            // Equality, not a bit test, so any additional finding fails too. Bit 18, for example,
            // must give exactly 0x40000.
            EXPECT_EQ(ValidateBootSector(drive.get()), 1u << row.bit);
        }
        BuiltDisk disk = base;
        // Bits 10 and 25 must be refused for every volume kind.
        EXPECT_THROW(ApplyDamage(disk, {"boot-field", 'C', "10"}), BuildError);
        EXPECT_THROW(ApplyDamage(disk, {"boot-field", 'C', "25"}), BuildError);
    }
    if (!pending.empty()) GTEST_SKIP() << "FAT32 extra checks (bits 18-22) not yet implemented by the program";
}

}  // namespace
