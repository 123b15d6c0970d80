// The FAT examination written once over the entry width.
#include "fat/fat_analysis.h"

#include "core/app_record.h"
#include "core/examination_gaps.h"
#include "disk/volume_place.h"
#include "fat/fat_area.h"
#include "fat/fat_copies.h"
#include "fat/fat_findings.h"
#include "fat/fat_image.h"
#include "fat/fat_width.h"
#include "fat/file_chains.h"

namespace {

// The entry tests of one copy's head sector: entry 0 is the media mark,
// entry 1 the width's end mark.
template <class W>
void TestHeadEntries(const uint8_t* sector, uint32_t entry0Bit, uint32_t entry1Bit, uint32_t* findings) {
    if (W::Read(sector) != W::kEntry0) *findings |= entry0Bit;
    if (!W::HeadEntry1Good(W::Read(sector + W::kEntryBytes))) *findings |= entry1Bit;
}

}  // namespace

template <class W>
void CheckFatHeads(LogicalDrive* drive, uint32_t* findings) {
    if (!drive || !findings) return;
    // TestHeadEntries<W> is handed over as a plain FatEntryHeadTest pointer, so the sector moves
    // and media byte tests are shared and only the two entry tests depend on the width.
    CheckFatHeadSectors(drive, W::FatSectors(drive), TestHeadEntries<W>, findings);
}

template <class W>
void CompareFatCopies(LogicalDrive* drive, uint32_t* findings) {
    if (!drive || !findings) return;
    if (drive->FatImageHandle == 0) {
        *findings |= FatReadFailed;
        return;
    }
    CompareFatRegions(drive, W::FatSectors(drive), TestHeadEntries<W>, findings);
}

template <class W>
uint32_t AnalyseFat(LogicalDrive* drive, void (*whileLoaded)(LogicalDrive*)) {
    if (!drive) return 0;
    if (CheckFatFitsMemory(gApp, drive, W::FatSectors(drive)) != 0) return FatNotExamined;
    // Whatever a check cannot do on the way (memory, a sector, a bound)
    // leaves the drive examined in part.
    ExaminationWatch watch;
    if (ReachesPastChs(drive)) NoteExaminationGap(kGapPastReach);
    uint32_t findings = 0;
    if (W::LoadImage(gApp, drive) != 0) {
        findings = FatReadFailed;
    } else {
        CheckFatHeads<W>(drive, &findings);
        CompareFatCopies<W>(drive, &findings);
        CheckRelationalData<W>(drive, &findings);
        // Copies that differ give no one FAT to hold figures against.
        if (whileLoaded && !(findings & MirrorMismatch)) whileLoaded(drive);
        ReleaseFatImage(gApp, drive);
    }
    return findings | InPartFindings(watch.Gaps());
}

template uint32_t AnalyseFat<Fat16Width>(LogicalDrive*, void (*)(LogicalDrive*));
template uint32_t AnalyseFat<Fat32Width>(LogicalDrive*, void (*)(LogicalDrive*));
template void CheckFatHeads<Fat16Width>(LogicalDrive*, uint32_t*);
template void CheckFatHeads<Fat32Width>(LogicalDrive*, uint32_t*);
template void CompareFatCopies<Fat16Width>(LogicalDrive*, uint32_t*);
template void CompareFatCopies<Fat32Width>(LogicalDrive*, uint32_t*);
