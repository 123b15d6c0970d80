// Loading and writing the FAT area between the disk and the FAT image, with
// the progress windows of both jobs.
#include "fat/fat_area.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/drive_letter.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "fat/claim_map.h"
#include "fat/fat_image.h"
#include "fat/write_plan.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "ui/progress.h"

namespace {

// Sectors the FAT load reads in one call at most.
constexpr uint32_t kLoadRunSectors = 32;

// Kilobytes of `regions` copies of the FAT, as the blocks are reserved.
uint32_t RegionKb(const LogicalDrive* drive, uint32_t fatSectors, uint32_t regions) {
    const uint64_t bytes = uint64_t(fatSectors) * regions * Get16(drive->BootArea, kBsBytesPerSector);
    return static_cast<uint32_t>(std::min<uint64_t>(bytes / 1024u + 1u, UINT32_MAX));
}

}  // namespace

uint32_t FatExaminationKb(const LogicalDrive* drive, uint32_t fatSectors) {
    if (!drive) return 0;
    // The claim map holds a bit per entry of the drive's width.
    const uint32_t entryBytes = drive->FileSystemType == FsFat32 ? 4u : 2u;
    const uint64_t entries = uint64_t(fatSectors) * Get16(drive->BootArea, kBsBytesPerSector) / entryBytes;
    const uint64_t kb = uint64_t(RegionKb(drive, fatSectors, 3)) + FatMirrorMapKb(fatSectors) + ClaimMapKb(entries);
    return static_cast<uint32_t>(std::min<uint64_t>(kb, UINT32_MAX));
}

int16_t CheckFatFitsMemory(AppRecord* app, LogicalDrive* drive, uint32_t fatSectors) {
    if (!app || !drive) return -1;
    const uint32_t needed = FatExaminationKb(drive, fatSectors);
    if (needed <= app->freeExtKb) return 0;
    const char letter = DriveLetter(drive);
    const char* family = drive->FileSystemType == FsFat32 ? "FAT32" : "FAT16";
    const int32_t shown = static_cast<int32_t>(std::min<uint32_t>(needed, INT32_MAX));
    // Extended memory the machine could still report beyond what it does.
    const uint32_t more = kMaxExtKb > ExtSizeAtStartKb() ? uint32_t(kMaxExtKb - ExtSizeAtStartKb()) : 0u;
    if (needed <= uint32_t(app->freeExtKb) + more)
        ProcessGeneralMessages(kMsgFatNeedsMoreMemory, MsgWait, nullptr,
                               {ArgChar(letter), ArgStr(family), ArgLong(shown),
                                ArgLong(std::min<uint32_t>(app->freeExtKb, INT32_MAX))});
    else
        ProcessGeneralMessages(kMsgFatNeverFits, MsgWait, nullptr, {ArgChar(letter), ArgStr(family), ArgLong(shown)});
    return -1;
}

int16_t LoadFatArea(AppRecord* app, LogicalDrive* drive, uint32_t firstSector, uint32_t fatSectors,
                    uint32_t sectorCount) {
    if (!app || !drive) return -1;
    ReleaseFatImage(app, drive);

    const uint16_t bytesPerSector = Get16(drive->BootArea, kBsBytesPerSector);

    const int handle = ReserveExtBlock(app, RegionKb(drive, fatSectors, 3));
    if (handle <= 0) return -1;
    drive->FatImageHandle = static_cast<uint16_t>(handle);
    drive->FatRegionSectors = fatSectors;
    // Copy 2 shares copy 1's sectors where they agree when the sectors are
    // the image's own 512 bytes; otherwise (or without room for the map) it
    // is held whole.
    const uint32_t mapKb = FatMirrorMapKb(fatSectors);
    if (bytesPerSector == kBsSectorBytes && fatSectors != 0 && app->freeExtKb >= mapKb) {
        const int map = ReserveExtBlock(app, mapKb);
        if (map > 0) drive->FatMirrorMap = static_cast<uint16_t>(map);
    }

    // The BIOS read always fills a whole 512-byte sector, whatever the boot
    // sector claims, so the buffers are never smaller than that.
    const uint32_t bufferBytes = std::max<uint32_t>(bytesPerSector, kBsSectorBytes);
    uint8_t* buffer = nullptr;
    uint8_t* first = nullptr;
    if (AllocGroup({Slot(buffer, bufferBytes), Slot(first, bufferBytes)}) != 0) {
        FreeGroup({buffer, first});  // what the group had taken before it failed
        ReleaseFatImage(app, drive);
        return -1;
    }

    // A volume with one FAT has no second copy: its region of the image
    // holds the first copy again, never the root or data that follow it.
    const bool oneFat = Get8(drive->BootArea, kBsFatCount) == 1 && fatSectors != 0;
    ProgressWindow* window = OpenProgress(&progress::fatLoad) == 0 ? &progress::fatLoad : nullptr;
    // Sectors of 512 bytes are read a run at a time, and a run goes into
    // the image in one move (copy 2's against copy 1's, also moved at
    // once); a run that does not read is read again sector by sector, as
    // every sector is read anyway. A run never spans the two copies.
    std::array<uint8_t, kLoadRunSectors * kBsSectorBytes> run, runOfFirst;
    const uint32_t most = bytesPerSector == kBsSectorBytes ? kLoadRunSectors : 1u;
    bool ok = true;
    for (uint32_t i = 0; i < sectorCount && ok;) {
        const uint32_t diskSector = oneFat ? i % fatSectors : i;
        // A lone FAT's run ends where its sectors start again.
        uint32_t length = std::min({most, sectorCount - i, oneFat ? fatSectors - diskSector : most});
        if (i < fatSectors) length = std::min(length, fatSectors - i);
        const bool inCopy2 = drive->FatMirrorMap != 0 && i >= fatSectors && i < 2 * fatSectors;
        if (inCopy2) length = std::min(length, 2 * fatSectors - i);
        if (length > 1 && ReadSectors(drive, firstSector + diskSector, uint8_t(length), run.data()) == 0) {
            for (uint32_t k = 0; k < length; ++k) UpdateProgress(window, i + k, sectorCount);
            const uint32_t bytes = length * kBsSectorBytes;
            // What an unreadable sector after the run would take the place of.
            std::memcpy(buffer, run.data() + bytes - kBsSectorBytes, kBsSectorBytes);
            if (!inCopy2) {
                ok = MoveExt(app, run.data(), drive->FatImageHandle, bytes, i * kBsSectorBytes, ToExt) == 0;
                i += length;
                continue;
            }
            // A sector of copy 2 that is copy 1's is only noted in the map.
            const uint32_t sector = i - fatSectors;
            ok = MoveExt(app, runOfFirst.data(), drive->FatImageHandle, bytes, sector * kBsSectorBytes, FromExt) == 0;
            for (uint32_t k = 0; k < length && ok; ++k) {
                const uint8_t* mine = run.data() + k * kBsSectorBytes;
                ok = std::memcmp(runOfFirst.data() + k * kBsSectorBytes, mine, kBsSectorBytes) == 0
                         ? ShareFatSector(app, drive, sector + k) == 0
                         : MoveExt(app, const_cast<uint8_t*>(mine), drive->FatImageHandle, kBsSectorBytes,
                                   (i + k) * kBsSectorBytes, ToExt) == 0;
            }
            i += length;
            continue;
        }
        // Sector by sector. An unreadable sector leaves the buffer as it
        // was: the previous sector's content (or zeros) goes into the image
        // in its place.
        for (uint32_t k = 0; k < length && ok; ++k, ++i) {
            UpdateProgress(window, i, sectorCount);
            ReadSectors(drive, firstSector + (oneFat ? i % fatSectors : i), 1, buffer);
            const uint32_t at = i * bytesPerSector;
            if (inCopy2) {
                const uint32_t sector = i - fatSectors;
                ok = MoveExt(app, first, drive->FatImageHandle, kBsSectorBytes, sector * kBsSectorBytes, FromExt) == 0;
                if (ok && std::memcmp(first, buffer, kBsSectorBytes) == 0) {
                    ok = ShareFatSector(app, drive, sector) == 0;
                    continue;
                }
            }
            ok = ok && MoveExt(app, buffer, drive->FatImageHandle, bytesPerSector, at, ToExt) == 0;
        }
    }
    CloseProgress(window);
    FreeGroup({buffer, first});
    if (!ok) {
        ReleaseFatImage(app, drive);
        return -1;
    }
    return 0;
}

PlanRun FatAreaRun(const LogicalDrive* drive, uint32_t firstSector, uint32_t sectorCount) {
    PlanRun run = DriveRun(drive, 5, "FAT copies 1 and 2", firstSector, sectorCount);
    run.from = {nullptr, drive->FatImageHandle, 0, drive};
    run.guardVolumes = true;
    run.progress = true;
    run.failMessage = kMsgFatWriteFailed;
    run.failArg = kFatNotWritten;
    return run;
}

int WriteFatArea(AppRecord* app, LogicalDrive* drive, uint32_t firstSector, uint32_t sectorCount) {
    if (!drive) return -1;
    if (sectorCount == 0) return 0;
    const PlanRun run = FatAreaRun(drive, firstSector, sectorCount);
    return WritePlanRuns(app, drive, {&run, 1});
}
