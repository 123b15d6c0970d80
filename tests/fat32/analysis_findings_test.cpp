// START's FAT32 analysis on built disks: a healthy volume is clean, each
// FAT damage kind gives its findings word, the head tests read the FAT32
// values, and nothing stays taken afterwards. The FSInfo figures against
// the FAT are a note on the drive record, never a finding.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "analysis_disk.h"
#include "bootsector/damage_score.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "fat/fat32_layout.h"
#include "fat/fat_area.h"
#include "fat/fat_findings.h"
#include "fat32/fat_analysis32.h"
#include "fat32/fat_image32.h"
#include "platform/host_memory.h"

namespace ana32test {
namespace {

class Analysis32 : public AnalysisDisk {};

TEST_F(Analysis32, HealthyVolumeGivesNoFindingAndScoresClean) {
    Make();
    Attach();
    MessageRecorder messages;
    const int blocksBefore = BlocksHeld();
    StatusWord word = AnalyseFat32(drive.get());
    EXPECT_EQ(word, 0u);
    EXPECT_TRUE(messages.calls.empty());
    EXPECT_EQ(drive->FatImageHandle, 0);
    EXPECT_EQ(BlocksHeld(), blocksBefore);
    ScoreDamage(DamageGroups, FatScoreGroups, &word);
    EXPECT_EQ(word, StatusClean);
}

TEST_F(Analysis32, AnImageHeldBeforeIsGoneAfterwards) {
    Make();
    Attach();
    ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
    EXPECT_EQ(AnalyseFat32(drive.get()), 0u);
    EXPECT_EQ(drive->FatImageHandle, 0);
    EXPECT_EQ(BlocksHeld(), 0);
}

struct KindCase {
    const char* kind;
    uint32_t findings;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.kind; }

const KindCase kKinds[] = {
    // Copy 2 holds every chain copy 1 lost, folders' included, and the walks
    // of the tree follow it there: no lost chain.
    {"fat1-zeroed", PrimaryEntry0Bad | PrimaryEntry1Bad | PrimaryMediaBad | MediaMismatch | MirrorMismatch |
                        PrimaryChainShort},
    {"fat2-zeroed", SecondaryEntry0Bad | SecondaryEntry1Bad | SecondaryMediaBad | MediaMismatch |
                        MirrorMismatch | SecondaryChainShort},
    {"fat-copies-differ-one-entry", MirrorMismatch | FatLostChains},
    // The later file stops on the claimed cluster, a valid number: long too;
    // the clusters it chained before are reached by nothing now.
    {"cross-link", PrimaryCrossLink | SecondaryCrossLink | PrimaryChainLong | SecondaryChainLong | FatLostChains},
    // The clusters after the cut are still in use: a lost chain.
    {"chain-short", PrimaryChainShort | SecondaryChainShort | FatLostChains},
    {"chain-long", PrimaryChainLong | SecondaryChainLong},
    // The walk ends after the size's clusters, back on the first one.
    {"chain-loop", PrimaryChainLong | SecondaryChainLong},
    // Entering the ancestor again is refused: two directories on one chain;
    // the ancestor's ".." does not name the folder that lists it again.
    {"directory-points-to-ancestor", PrimaryCrossLink | SecondaryCrossLink | FatFolderEntries},
};

class Analysis32Kinds : public AnalysisDisk, public testing::WithParamInterface<KindCase> {};

TEST_P(Analysis32Kinds, DamageKindGivesItsFindingsAndScoresDamaged) {
    Make();
    Damage(GetParam().kind);
    Attach();
    MessageRecorder messages;
    StatusWord word = AnalyseFat32(drive.get());
    EXPECT_EQ(word, GetParam().findings) << std::hex << word;
    EXPECT_TRUE(messages.calls.empty());
    EXPECT_EQ(BlocksHeld(), 0);
    ScoreDamage(DamageGroups, FatScoreGroups, &word);
    EXPECT_TRUE(word & StatusDamaged);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Analysis32Kinds, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<KindCase>& i) {
                             std::string n = i.param.kind;
                             for (char& c : n) c = c == '-' ? '_' : c;
                             return n;
                         });

// Directories' own chains are not verified against a size, but the
// clusters cut off a directory's chain are still in use and reached by
// nothing: the lost-chain scan sees them, and tells them a part of a folder.
TEST_F(Analysis32, LostDirectoryClustersAreLostChains) {
    Make();
    Damage("fat32-lost-directory-cluster");
    Attach();
    EXPECT_EQ(AnalyseFat32(drive.get()), FatLostChains | FatLostFolders);
    EXPECT_EQ(drive->LostFolderParts, 1u);
    EXPECT_GE(drive->LostChains, 1u);
    EXPECT_GE(drive->LostClusters, drive->LostChains);
}

// Head values of one copy written into the loaded image, then the head
// test alone.
struct HeadCase {
    const char* what;
    uint32_t entry0, entry1;  // both copies get them
    uint32_t findings;
};
const HeadCase kHeadCases[] = {
    {"sound", kFat32Entry0, kFat32Entry1, 0},
    {"entry 1 all ones", kFat32Entry0, 0xFFFFFFFFu, 0},
    {"entry 1 just above the limit", kFat32Entry0, 0x01000000u, 0},
    {"entry 1 at the limit", kFat32Entry0, 0x00FFFFFFu, PrimaryEntry1Bad | SecondaryEntry1Bad},
    {"entry 1 zero", kFat32Entry0, 0, PrimaryEntry1Bad | SecondaryEntry1Bad},
    {"entry 0 with the top bits set", 0xFFFFFFF8u, kFat32Entry1, PrimaryEntry0Bad | SecondaryEntry0Bad},
    {"media F0", 0x0FFFFFF0u, kFat32Entry1,
     PrimaryEntry0Bad | SecondaryEntry0Bad | PrimaryMediaBad | SecondaryMediaBad},
};

TEST_F(Analysis32, HeadTestReadsTheFat32Values) {
    Make();
    Attach();
    ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
    for (const HeadCase& c : kHeadCases) {
        SCOPED_TRACE(c.what);
        for (uint16_t copy : {PrimaryFat, SecondaryFat}) {
            ASSERT_EQ(SetFatEntry32(gApp, drive.get(), 0, c.entry0, copy), 0);
            ASSERT_EQ(SetFatEntry32(gApp, drive.get(), 1, c.entry1, copy), 0);
        }
        uint32_t findings = 0;
        CheckFatHeads32(drive.get(), &findings);
        EXPECT_EQ(findings, c.findings) << std::hex << findings;
    }
}

TEST_F(Analysis32, MirrorAndSizeTests) {
    Make();
    Attach();
    ASSERT_EQ(LoadFatImage32(gApp, drive.get()), 0);
    const uint32_t lastEntry = Volume().layout.fatLength * kFat32EntriesPerSector - 1;

    // Identical copies that begin F0: the second copy is where the size puts
    // it, so only the heads are findings.
    for (uint16_t copy : {PrimaryFat, SecondaryFat}) ASSERT_EQ(SetFatEntry32(gApp, drive.get(), 0, 0x0FFFFFF0u, copy), 0);
    uint32_t findings = 0;
    CheckFatHeads32(drive.get(), &findings);
    CompareFatCopies32(drive.get(), &findings);
    EXPECT_EQ(findings, PrimaryEntry0Bad | SecondaryEntry0Bad | PrimaryMediaBad | SecondaryMediaBad);

    // A sound first head whose copy begins two sectors further in than the
    // size says: the size is wrong. With that head lost too, nothing tells.
    const uint32_t later = 2 * kFat32EntriesPerSector;
    auto entry = [&](uint32_t e, uint16_t copy) { return GetFatEntry32(gApp, drive.get(), e, copy); };
    auto set = [&](uint32_t e, uint32_t v, uint16_t copy) { ASSERT_EQ(SetFatEntry32(gApp, drive.get(), e, v, copy), 0); };
    std::vector<uint32_t> head(kFat32EntriesPerSector), kept(kFat32EntriesPerSector);
    set(0, kFat32Entry0, PrimaryFat);
    for (uint32_t e = 0; e < kFat32EntriesPerSector; ++e) {
        head[e] = entry(e, PrimaryFat);
        kept[e] = entry(later + e, SecondaryFat);
        set(later + e, head[e], SecondaryFat);
        set(e, 0, SecondaryFat);
    }
    findings = 0;
    CompareFatCopies32(drive.get(), &findings);
    EXPECT_EQ(findings, MirrorMismatch | FatSizeBad);
    set(0, 0, PrimaryFat);
    findings = 0;
    CompareFatCopies32(drive.get(), &findings);
    EXPECT_EQ(findings, MirrorMismatch);
    for (uint32_t e = 0; e < kFat32EntriesPerSector; ++e) {
        set(e, head[e], PrimaryFat);
        set(e, head[e], SecondaryFat);
        set(later + e, kept[e], SecondaryFat);
    }

    // Copies that differ only in their last sector: no size test then.
    ASSERT_EQ(SetFatEntry32(gApp, drive.get(), lastEntry, 7, SecondaryFat), 0);
    findings = 0;
    CompareFatCopies32(drive.get(), &findings);
    EXPECT_EQ(findings, MirrorMismatch);
}

TEST_F(Analysis32, DriveWithoutImageIsReportedUnreadOnly) {
    Make();
    Attach();
    MessageRecorder messages;
    gApp->freeExtKb = 100;  // the FAT image needs far more: not examined
    EXPECT_EQ(AnalyseFat32(drive.get()), FatNotExamined);
    ASSERT_FALSE(messages.calls.empty());
    EXPECT_TRUE(messages.calls[0].number == 64 || messages.calls[0].number == 65);
    EXPECT_EQ(messages.calls[0].args.at(1).s, std::string("FAT32"));
    EXPECT_EQ(BlocksHeld(), 0);

    // Without an image the mirror scan gives up at once.
    messages.calls.clear();
    uint32_t findings = 0;
    CompareFatCopies32(drive.get(), &findings);
    EXPECT_EQ(findings, FatReadFailed);
    EXPECT_TRUE(messages.calls.empty());
}

// A check skipped or cut short leaves the drive examined in part, with its
// reason, whatever the rest found; the cross-link the checks did not reach
// stays unseen, and the word is never scored clean.
struct InPartCase {
    const char* what;
    std::function<void()> cut;
    uint32_t inPart;
    bool crossLinkSeen;
};

TEST_F(Analysis32, ChecksCutShortLeaveTheDriveExaminedInPart) {
    constexpr uint32_t kCrossLink = PrimaryCrossLink | SecondaryCrossLink | PrimaryChainLong | SecondaryChainLong;
    const InPartCase cases[] = {
        {"the claim maps do not fit beside the image",
         [this] { gApp->freeExtKb = static_cast<uint32_t>(FatExaminationKb(drive.get(), Volume().layout.fatLength)); },
         FatPartMemory, false},
        {"no conventional memory for a directory walker",
         [] { host::SetLowMemoryBudget(host::LowMemoryInUse() + 1100); }, FatPartMemory, false},
        {"the root directory's first sector does not read",
         [this] {
             const auto& v = Volume();
             host::AddBadSector(0, v.place.startLba + v.layout.dataStart, host::Fault::Read);
         },
         FatPartUnreadable, false},
        {"the volume runs past the disk's last BIOS cylinder",
         [this] { drive->Physical.MaxCylinder = kCylinders / 2; }, FatPartPastReach, true},
    };
    const size_t lowBudget = host::LowMemoryBudget();
    for (const InPartCase& c : cases) {
        SCOPED_TRACE(c.what);
        Make();
        Damage("cross-link");
        Attach();
        const uint32_t freeKb = gApp->freeExtKb;
        c.cut();
        StatusWord word = AnalyseFat32(drive.get());
        host::SetLowMemoryBudget(lowBudget);
        host::ClearDiskFaults();
        gApp->freeExtKb = freeKb;
        EXPECT_EQ(word & (FatExaminedInPart | FatPartReasons), FatExaminedInPart | c.inPart) << std::hex << word;
        EXPECT_EQ((word & kCrossLink) == kCrossLink, c.crossLinkSeen) << std::hex << word;
        EXPECT_TRUE(FatNotFullyExamined(word));
        EXPECT_EQ(BlocksHeld(), 0);
        host::DetachAllDisks();
    }
}

// Each figure against what copy 1 holds, at the edges of the volume's
// clusters: an unknown figure is never wrong, a hint only outside them.
TEST_F(Analysis32, FsInfoFiguresAreANoteAndNeverAFinding) {
    Make();
    Attach();
    for (uint8_t* area : {drive->BootArea, drive->BootAreaAsFound}) {
        Put32(area + kBootAreaFsInfo, kFsiLeadSig, kFsiLeadSigValue);
        Put32(area + kBootAreaFsInfo, kFsiStructSig, kFsiStructSigValue);
    }
    const uint32_t last = DataClusterCount32(drive.get()) + 1;
    ASSERT_EQ(AnalyseFat32(drive.get()), 0u);
    ASSERT_TRUE(drive->FsInfoChecked);
    const uint32_t free = drive->CountedFree;
    ASSERT_GT(free, 1u);
    struct Figures {
        uint32_t freeCount, nextFree;
        bool wrong;
    };
    const Figures cases[] = {
        {free, 2, false},           {free, last, false},          {free, last + 1, true},
        {free, 1, true},            {free, 0, true},              {free, kFsiUnknown, false},
        {kFsiUnknown, kFsiUnknown, false}, {free + 1, 2, true},   {free - 1, kFsiUnknown, true},
        {0, 2, true},
    };
    for (const Figures& c : cases) {
        SCOPED_TRACE(testing::Message() << "free " << c.freeCount << ", next " << c.nextFree);
        Put32(drive->BootAreaAsFound + kBootAreaFsInfo, kFsiFreeCount, c.freeCount);
        Put32(drive->BootAreaAsFound + kBootAreaFsInfo, kFsiNextFree, c.nextFree);
        EXPECT_EQ(AnalyseFat32(drive.get()), 0u) << "no finding bit";
        EXPECT_TRUE(drive->FsInfoChecked);
        EXPECT_EQ(drive->FsInfoWrong, c.wrong);
        EXPECT_EQ(drive->CountedFree, free);
        EXPECT_EQ(drive->FsInfoFreeCount, c.freeCount);
    }
    // Without a sound FSInfo sector nothing is compared.
    Put32(drive->BootArea + kBootAreaFsInfo, kFsiLeadSig, 0);
    EXPECT_EQ(AnalyseFat32(drive.get()), 0u);
    EXPECT_FALSE(drive->FsInfoChecked);
    EXPECT_FALSE(drive->FsInfoWrong);
}

}  // namespace
}  // namespace ana32test
