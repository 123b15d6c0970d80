// The two FAT copies of an image: their head sectors tested, and the copies
// compared sector by sector under the mirror progress window.
#include "fat/fat_copies.h"

#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "fat/fat_findings.h"
#include "fat/fat_image.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "ui/progress.h"

namespace {


// Moves one FAT sector out of the image; a failed move leaves the buffer as
// it was.
bool ReadImageSector(LogicalDrive* drive, uint8_t* buffer, uint32_t offset) {
    return MoveFatImage(gApp, drive, buffer, kBsSectorBytes, offset, FromExt) == 0;
}

// Whether a sector's first two entries pass the family's head test.
bool IsHead(const uint8_t* sector, FatEntryHeadTest test) {
    uint32_t f = 0;
    test(sector, 1, 2, &f);
    return f == 0;
}

// Whether a sector of the image other than the one one FAT length in starts
// as the first copy's head `head` does, and agrees with it in most bytes: a
// second copy that lies elsewhere than the size puts it. `other` is scratch.
bool CopyHeadElsewhere(LogicalDrive* drive, uint32_t fatSectors, const uint8_t* head, uint8_t* other) {
    constexpr uint32_t kHeadBytes = 8;  // entries 0 and 1 of either width
    const uint64_t imageSectors = 2ull * fatSectors;
    for (uint64_t at = 1; at < imageSectors; ++at) {
        if (at == fatSectors) continue;
        if (!ReadImageSector(drive, other, uint32_t(at * kBsSectorBytes))) return false;
        if (std::memcmp(head, other, kHeadBytes) != 0) continue;
        uint32_t same = 0;
        for (uint32_t i = 0; i < kBsSectorBytes; ++i) same += head[i] == other[i] ? 1 : 0;
        if (8 * same >= 7 * kBsSectorBytes) return true;
    }
    return false;
}

}  // namespace

void CheckFatHeadSectors(LogicalDrive* drive, uint32_t fatSectors, FatEntryHeadTest test, uint32_t* findings) {
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    if (AllocGroup({Slot(a, kBsSectorBytes), Slot(b, kBsSectorBytes)}) != 0) {
        FreeGroup({a, b});
        return;
    }
    if (!ReadImageSector(drive, a, 0)) {
        *findings |= FatReadFailed;
    } else {
        test(a, PrimaryEntry0Bad, PrimaryEntry1Bad, findings);
        if (a[0] != kFixedDiskMedia) *findings |= PrimaryMediaBad;
    }
    if (!ReadImageSector(drive, b, fatSectors * kBsSectorBytes)) {
        *findings |= FatReadFailed;
    } else {
        test(b, SecondaryEntry0Bad, SecondaryEntry1Bad, findings);
        if (b[0] != kFixedDiskMedia) *findings |= SecondaryMediaBad;
    }
    if (!(*findings & FatReadFailed) && a[0] != b[0]) *findings |= MediaMismatch;
    FreeGroup({a, b});
}

void CompareFatRegions(LogicalDrive* drive, uint32_t fatSectors, FatEntryHeadTest test, uint32_t* findings) {
    uint8_t* a = nullptr;
    uint8_t* b = nullptr;
    if (AllocGroup({Slot(a, kBsSectorBytes), Slot(b, kBsSectorBytes)}) != 0) {
        FreeGroup({a, b});
        return;
    }
    ProgressWindow* window = OpenProgress(&progress::fatMirror) == 0 ? &progress::fatMirror : nullptr;
    uint32_t offsetA = 0;
    uint32_t offsetB = fatSectors * kBsSectorBytes;
    bool differ = false;
    for (uint32_t i = 0; i < fatSectors; ++i) {
        if (RefreshesAt(i)) UpdateProgress(window, i, fatSectors);
        // A failed move is noted; the comparison still runs.
        if (!ReadImageSector(drive, a, offsetA)) *findings |= FatReadFailed;
        if (!ReadImageSector(drive, b, offsetB)) *findings |= FatReadFailed;
        if (std::memcmp(a, b, kBsSectorBytes) != 0) {
            *findings |= MirrorMismatch;
            differ = true;
            break;
        }
        offsetA += kBsSectorBytes;
        offsetB += kBsSectorBytes;
    }
    // Where the copies differ, a sound first head whose copy starts elsewhere
    // than one FAT length in says the size is wrong; a lost head says nothing
    // of the size.
    if (differ && ReadImageSector(drive, a, 0) && IsHead(a, test)) {
        const uint32_t second = fatSectors * kBsSectorBytes;
        if (!ReadImageSector(drive, b, second))
            *findings |= FatReadFailed;
        else if (!IsHead(b, test) && CopyHeadElsewhere(drive, fatSectors, a, b))
            *findings |= FatSizeBad;
    }
    CloseProgress(window);
    FreeGroup({a, b});
}
