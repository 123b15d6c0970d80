// The verdict of ScoreDamage for boot-sector and FAT findings words.
#include "bootsector/damage_score.h"

#include <gtest/gtest.h>

namespace {

// Takes the word by value, so the caller keeps the input it compares with. The check uses EXPECT
// because a gtest ASSERT cannot sit in a function that returns a value.
StatusWord Scored(const int16_t* list, StatusWord word) {
    EXPECT_EQ(ScoreDamage(DamageGroups, list, &word), 0);
    return word;
}

constexpr StatusWord Bit(int n) { return 1u << n; }

TEST(DamageScore, EachFindingBitAloneGivesItsVerdict) {
    // Boot findings that carry a weight: 0-24 (10 included, though no check
    // sets it); FAT findings: 0-15 and the tree's 22-27 (lost chains, hidden
    // entries, lost folders, deleted files in use, folder entries, names).
    for (int bit = 0; bit <= 28; ++bit) {
        SCOPED_TRACE(bit);
        // The two lists overlap without matching: bits 16 to 21 weigh on the boot list alone, 25
        // to 27 on the FAT list alone, and 28 on neither.
        const bool bootWeighted = bit <= 24;
        const bool fatWeighted = bit <= 15 || (bit >= 22 && bit <= 27);
        // The finding bit is part of the expected word, so scoring has to keep it and add exactly
        // one verdict bit.
        EXPECT_EQ(Scored(BootScoreGroups, Bit(bit)), Bit(bit) | (bootWeighted ? StatusDamaged : StatusClean));
        EXPECT_EQ(Scored(FatScoreGroups, Bit(bit)), Bit(bit) | (fatWeighted ? StatusDamaged : StatusClean));
    }
}

TEST(DamageScore, WordsAndVerdicts) {
    struct Case {
        const char* what;
        const int16_t* list;
        StatusWord in, out;
    };
    // A verdict left over from an earlier pass is treated unevenly: a weighted finding removes an
    // old clean bit, but an old damaged bit survives a word without weighted findings.
    // StatusDamaged alone therefore comes out with both verdict bits set.
    const Case cases[] = {
        {"no findings, boot", BootScoreGroups, 0, StatusClean},
        {"no findings, FAT", FatScoreGroups, 0, StatusClean},
        {"bit 10 alone is damaged", BootScoreGroups, Bit(10), Bit(10) | StatusDamaged},
        {"bits 25 to 28 together are clean", BootScoreGroups, 0x1E000000u, 0x1E000000u | StatusClean},
        {"FAT list ignores bits 16-21", FatScoreGroups, 0x003F0000u, 0x003F0000u | StatusClean},
        {"a lost folder alone is damage", FatScoreGroups, Bit(24), Bit(24) | StatusDamaged},
        {"a deleted file in use alone is damage", FatScoreGroups, Bit(25), Bit(25) | StatusDamaged},
        {"lost chains alone are damage", FatScoreGroups, Bit(22), Bit(22) | StatusDamaged},
        {"folder entries alone are damage", FatScoreGroups, Bit(26), Bit(26) | StatusDamaged},
        {"names alone are damage", FatScoreGroups, Bit(27), Bit(27) | StatusDamaged},
        {"many boot findings", BootScoreGroups, 0x01FFFFFFu, 0x01FFFFFFu | StatusDamaged},
        {"stale clean bit is cleared when damaged", BootScoreGroups, StatusClean | Bit(13), StatusDamaged | Bit(13)},
        {"repair pending is kept", BootScoreGroups, StatusRepairPending | Bit(2),
         StatusRepairPending | StatusDamaged | Bit(2)},
        {"damaged is never cleared", BootScoreGroups, StatusDamaged, StatusDamaged | StatusClean},
        {"damaged kept on FAT word", FatScoreGroups, StatusDamaged | Bit(20), StatusDamaged | StatusClean | Bit(20)},
    };
    for (const Case& c : cases) EXPECT_EQ(Scored(c.list, c.in), c.out) << c.what;
}

TEST(DamageScore, ScoringTwiceIsStable) {
    // StatusDamaged is the awkward start here, as its first pass yields both verdict bits.
    // 0x1E000000 is clean for the boot list but damaged for the FAT list through bits 25 to 27.
    const StatusWord words[] = {0, Bit(10), Bit(0) | Bit(25), 0x1E000000u, StatusDamaged, Bit(9) | Bit(17)};
    for (const int16_t* list : {BootScoreGroups, FatScoreGroups})
        for (StatusWord w : words) {
            const StatusWord once = Scored(list, w);
            // The second pass is fed the verdict bits of the first, so this fails if a verdict
            // were ever weighed as a finding.
            EXPECT_EQ(Scored(list, once), once) << std::hex << w;
        }
}

}  // namespace
