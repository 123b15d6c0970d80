// Mending a damaged partition sector in place: on any table, entries of
// other systems and entries that agree with themselves keep every byte, a
// mended entry agrees with itself, and no loop runs past its bound.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>

#include "core/app_record.h"
#include "bootsector/fs_type_samples.h"  // tests/bootsector/
#include "core/partition_layout.h"
#include "disk/bios_disk.h"
#include "partition/partition_mend.h"
#include "partition/partition_validate.h"
#include "partition/scratch_disk.h"
#include "support/app_fixture.h"
#include "support/scratch.h"

namespace {

using samples::Kind;

// Feeds 400 pseudo-random partition sectors to the in-place mend and compares each sector with a
// copy taken before the call. The fixture supplies a scratch disk with FAT boot data at three
// known sectors, so that some entries point at a real volume. Before each call the test works out
// which entries are sound; afterwards those, unused entries and entries of other systems must be
// unchanged. A changed entry must validate and keep its system id and boot indicator. The constant
// is the sectors per cylinder of that disk, 16065.
constexpr uint32_t kSpc = 255 * 63;

class MendTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        dir = ScratchFolder("tov-mend");
        ASSERT_FALSE(dir.empty());
        disk = std::make_unique<ScratchDisk>(dir / "disk.img", 1024, 255, 63);
        // FAT volumes where partitions of both eras start.
        disk->Write(63, samples::Fat16BootSector(Kind::Dos5, 300000, 8));
        disk->Write(2048, samples::Fat32BootArea(2000000));
        disk->Write(100 * kSpc, samples::Fat16BootSector(Kind::Dos5, 300000, 8));
    }
    void TearDown() override {
        // The disk object goes first and the remaining disks are detached before the folder
        // holding the image is deleted.
        disk.reset();
        host::DetachAllDisks();
        std::filesystem::remove_all(dir);
        AppFixture::TearDown();
    }
    std::filesystem::path dir;
    std::unique_ptr<ScratchDisk> disk;
};

TEST_F(MendTest, AnyTableKeepsWhatIsNotItsToChange) {
    const PhysicalDrive p = disk->Physical();
    // The fixed seed gives the same tables on every run, so the round and entry named in a failure
    // can be reproduced.
    std::mt19937 random(77);
    const uint8_t ids[] = {0x00, 0x06, 0x0B, 0x0C, 0x0E, 0x05, 0x0F, 0x12, 0x83, 0x07, 0xA5};
    // The fixture wrote boot data only at the first three. The value 1u << 31 lies far beyond the
    // disk's 16450560 sectors, so entries that point nowhere useful are tried too.
    const uint32_t starts[] = {63, 2048, 100 * kSpc, 0, 5 * kSpc, 1u << 31};
    int mended = 0;
    for (int round = 0; round < 400; ++round) {
        std::array<uint8_t, 512> sector;
        // Random bytes also fill the code area and the signature, so a stray write there shows up
        // in the comparison.
        for (uint8_t& b : sector) b = uint8_t(random());
        for (unsigned i = 0; i < kPartEntryCount; ++i) {
            uint8_t* e = PartEntry(sector.data(), i);
            Put8(e, kPeSystemId, ids[random() % std::size(ids)]);
            // Half the entries lie where a volume is, with fields that agree.
            if (random() & 1) {
                const uint32_t first = starts[random() % std::size(starts)];
                const uint32_t count = 1000 + random() % 400000;
                Put32(e, kPeRelativeSectors, first);
                Put32(e, kPeTotalSectors, count);
                // A second coin toss: when it fails, the cylinder, head and sector fields stay
                // random and can contradict the sector numbers just written.
                if (random() & 1) {
                    PutChsField(&p, e, false, first);
                    // The end field names the last sector inside the partition: a start of 63 with
                    // 1000 sectors ends at 1062.
                    PutChsField(&p, e, true, uint64_t(first) + count - 1);
                }
            }
        }
        // The mend writes into sector itself, so soundness and all later comparisons rest on this
        // copy.
        const std::array<uint8_t, 512> before = sector;
        // Sound: agrees with itself and shares no sector with another entry.
        bool sound[kPartEntryCount];
        for (unsigned i = 0; i < kPartEntryCount; ++i) {
            const uint8_t* e = PartEntry(before.data(), i);
            sound[i] = !(ValidatePartitionEntry(&p, e, 0) & StatusDamaged);
            // The end is one past the last sector, so an entry ending at 1063 and one starting
            // there do not overlap. The sum is 64 bits wide because two random 32-bit fields can
            // exceed 32 bits.
            const uint64_t first = EntryFirstSector(&p, e), end = first + Get32(e, kPeTotalSectors);
            for (unsigned j = 0; j < kPartEntryCount; ++j) {
                const uint8_t* o = PartEntry(before.data(), j);
                const uint64_t oFirst = EntryFirstSector(&p, o), oEnd = oFirst + Get32(o, kPeTotalSectors);
                if (j != i && EntryInUse(o) && first < oEnd && oFirst < end) sound[i] = false;
            }
        }

        const MendOutcome m = MendPartitionTable(&p, sector.data(), 0);

        EXPECT_TRUE(std::equal(before.begin(), before.begin() + kPartTableOffset, sector.begin()));
        EXPECT_TRUE(std::equal(before.begin() + kPartSignatureOffset, before.end(), sector.begin() + 510));
        for (unsigned i = 0; i < kPartEntryCount; ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << " entry " << i);
            const uint8_t* was = PartEntry(before.data(), i);
            const uint8_t* now = PartEntry(sector.data(), i);
            const bool changed = !std::equal(was, was + kPartEntrySize, now);
            // A damaged entry of a DOS type that stays unchanged passes as well: the mend may
            // leave it alone, but what it does change must come out valid.
            if (!EntryInUse(was) || !IsDosId(Get8(was, kPeSystemId)) || sound[i]) {
                EXPECT_FALSE(changed);
            } else if (changed) {
                ++mended;
                EXPECT_EQ(Get8(now, kPeSystemId), Get8(was, kPeSystemId));
                EXPECT_EQ(Get8(now, kPeBootIndicator), Get8(was, kPeBootIndicator));
                EXPECT_EQ(ValidatePartitionEntry(&p, now, 0) & StatusDamaged, 0u);
                EXPECT_TRUE(m.somethingKept);
            }
        }
    }
    // Without this count the test would also pass if the mend never changed anything.
    EXPECT_GT(mended, 20) << "the tables exercise the mend";
}

// A disk that is no whole number of cylinders: the BIOS reports 130 of them,
// sfdisk laid C: out at 1 MB to the disk's end, 5000 sectors into the
// cylinder after. One wrong CHS byte in that otherwise consistent entry
// leaves it where its relative field and the boot sector there agree.
TEST_F(MendTest, OneWrongChsByteKeepsAVolumeEndingInTheUnreportedCylinder) {
    ScratchDisk odd(dir / "odd.img", 131, 255, 63);
    PhysicalDrive p = odd.Physical();
    p.MaxCylinder = 129;
    const uint32_t total = 130 * kSpc + 5000 - 2048;
    odd.Write(2048, samples::Fat16BootSector(Kind::Dos5, total, 32));
    std::array<uint8_t, 512> sector{};
    uint8_t* e = PartEntry(sector.data(), 0);
    Put8(e, kPeSystemId, kIdFat16);
    Put32(e, kPeRelativeSectors, 2048);
    Put32(e, kPeTotalSectors, total);
    PutChsField(&p, e, false, 2048);
    PutChsField(&p, e, true, 2048 + total - 1);
    sector[510] = 0x55, sector[511] = 0xAA;
    const std::array<uint8_t, 512> sound = sector;
    // The end field names its sector exactly, in the cylinder after the last.
    EXPECT_EQ(SplitCylSec(Get16(e, kPeEndCylSec)).cylinder, 130);
    for (const unsigned offset : {kPeEndHead, kPeStartHead, kPeEndCylSec + 1u}) {
        SCOPED_TRACE(offset);
        sector = sound;
        PartEntry(sector.data(), 0)[offset] ^= 0x10;
        ASSERT_NE(ValidatePartitionTable(&p, sector.data(), 0) & StatusDamaged, 0u);
        const MendOutcome m = MendPartitionTable(&p, sector.data(), 0);
        EXPECT_TRUE(m.ownEntryPlaced);
        EXPECT_TRUE(std::equal(sound.begin(), sound.end(), sector.begin())) << "the entry as sfdisk wrote it";
    }
}

}  // namespace
