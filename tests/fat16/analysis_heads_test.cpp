// The head and mirror tests of the FAT16 analysis on hand-laid FAT copies,
// and a drive whose image cannot be loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fat/fat_findings.h"
#include "fat16/analysis_disk.h"
#include "fat16/fat_analysis16.h"
#include "memory/ext_arena.h"
#include "support/message_recorder.h"

namespace {

using analysis16::HandVolume;

class AnalysisHeadsTest : public HandVolume {
public:
    uint8_t* Copy(int copy, uint32_t sector = 0) { return Sector(1 + (copy - 1) * kFatSectors + sector); }
    void Head(int copy, std::initializer_list<uint8_t> bytes) { std::memcpy(Copy(copy), bytes.begin(), bytes.size()); }
};

struct HeadCase {
    const char* what;
    std::function<void(AnalysisHeadsTest&)> lay;
    uint32_t findings;
};

TEST_F(AnalysisHeadsTest, HeadAndMirrorFindings) {
    const HeadCase cases[] = {
        {"sound copies", [](AnalysisHeadsTest&) {}, 0},
        // Copies that agree lie where the size puts them: no size finding.
        {"both copies begin F0 FF FF FF",
         [](AnalysisHeadsTest& t) {
             t.Head(1, {0xF0, 0xFF, 0xFF, 0xFF});
             t.Head(2, {0xF0, 0xFF, 0xFF, 0xFF});
         },
         PrimaryEntry0Bad | SecondaryEntry0Bad | PrimaryMediaBad | SecondaryMediaBad},
        {"both heads zeroed",
         [](AnalysisHeadsTest& t) {
             std::memset(t.Copy(1), 0, 4);
             std::memset(t.Copy(2), 0, 4);
         },
         PrimaryEntry0Bad | SecondaryEntry0Bad | PrimaryEntry1Bad | SecondaryEntry1Bad | PrimaryMediaBad |
             SecondaryMediaBad},
        {"second copy's head zeroed",
         [](AnalysisHeadsTest& t) { std::memset(t.Copy(2), 0, 4); },
         SecondaryEntry0Bad | SecondaryEntry1Bad | SecondaryMediaBad | MediaMismatch | MirrorMismatch},
        // The second copy begins one sector later than the size says.
        {"second copy one sector further in",
         [](AnalysisHeadsTest& t) {
             for (uint32_t i = kFatSectors; i-- > 0;) std::memcpy(t.Copy(2, i + 1), t.Copy(1, i), kSectorSize);
             std::memset(t.Copy(2), 0, kSectorSize);
         },
         SecondaryEntry0Bad | SecondaryEntry1Bad | SecondaryMediaBad | MediaMismatch | FatSizeBad | MirrorMismatch},
        {"entry 1 reads 0x7FFF in both",
         [](AnalysisHeadsTest& t) {
             t.Head(1, {0xF8, 0xFF, 0xFF, 0x7F});
             t.Head(2, {0xF8, 0xFF, 0xFF, 0x7F});
         },
         PrimaryEntry1Bad | SecondaryEntry1Bad},
        {"copies differ only in their last sector",
         [](AnalysisHeadsTest& t) { t.Copy(2, kFatSectors - 1)[511] = 0x01; }, MirrorMismatch},
        {"only the second copy's media byte is wrong",
         [](AnalysisHeadsTest& t) { t.Head(2, {0xF0}); },
         SecondaryEntry0Bad | SecondaryMediaBad | MediaMismatch | MirrorMismatch},
        {"first copy zero",
         [](AnalysisHeadsTest& t) { std::memset(t.Copy(1), 0, 4); },
         PrimaryEntry0Bad | PrimaryEntry1Bad | PrimaryMediaBad | MediaMismatch | MirrorMismatch},
    };
    for (const HeadCase& c : cases) {
        SCOPED_TRACE(c.what);
        c.lay(*this);
        Mount();
        ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
        MessageRecorder messages;
        uint32_t findings = 0;
        CheckFatHeads16(drive, &findings);
        CompareFatCopies16(drive, &findings);
        EXPECT_EQ(findings, c.findings) << std::hex << findings;
        EXPECT_TRUE(messages.calls.empty());
        TearDown();
        SetUp();
    }
}

// The head test reads the findings gathered before it: a read failure
// found earlier keeps the media comparison away.
TEST_F(AnalysisHeadsTest, EarlierReadFailureSkipsTheMediaComparison) {
    Head(2, {0xF0});
    Mount();
    ASSERT_EQ(LoadFatImage16(gApp, drive), 0);
    uint32_t findings = FatReadFailed;
    CheckFatHeads16(drive, &findings);
    EXPECT_EQ(findings, FatReadFailed | SecondaryEntry0Bad | SecondaryMediaBad);
}

// Without extended memory for the examination the drive is not examined:
// message 64 says so (the machine has no more to give), no block is taken
// and no test runs against an empty handle.
TEST_F(AnalysisHeadsTest, ImageThatDoesNotFitIsNotExamined) {
    Mount();
    MessageRecorder messages;
    gApp->freeExtKb = 0;
    const uint32_t startKb = ExtSizeAtStartKb();
    SetExtSizeAtStartKb(kMaxExtKb);
    EXPECT_EQ(AnalyseFat16(drive), FatNotExamined);
    SetExtSizeAtStartKb(startKb);
    ASSERT_EQ(messages.Numbers(), std::vector<int>{64});
    EXPECT_EQ(messages.calls[0].args.at(1).s, std::string("FAT16"));
    EXPECT_EQ(drive->FatImageHandle, 0);
    EXPECT_EQ(gApp->extBlocks, nullptr);
}

}  // namespace
