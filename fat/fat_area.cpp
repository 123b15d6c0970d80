// Loading and writing the FAT area between the disk and the FAT image, with
// the progress windows of both jobs.
#include "fat/fat_area.h"

#include <algorithm>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/drive_letter.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "fat/write_plan.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "messages/message.h"
#include "ui/progress.h"

namespace {

constexpr int16_t kMsgFatWriteFailed = 21;
constexpr int16_t kMsgFatNeverFits = 64;
constexpr int16_t kMsgFatNeedsMoreMemory = 65;

// Kilobytes of `regions` copies of the FAT, as the blocks are reserved.
uint32_t RegionKb(const LogicalDrive* drive, uint32_t fatSectors, uint32_t regions) {
    const uint64_t bytes = uint64_t(fatSectors) * regions * Get16(drive->BootArea, kBsBytesPerSector);
    return static_cast<uint32_t>(std::min<uint64_t>(bytes / 1024u + 1u, UINT32_MAX));
}

}  // namespace

uint32_t FatExaminationKb(const LogicalDrive* drive, uint32_t fatSectors) {
    if (!drive) return 0;
    return RegionKb(drive, fatSectors, 3) + RegionKb(drive, fatSectors, 1);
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
                               {ArgChar(letter), ArgStr(family), ArgLong(shown), ArgInt(int16_t(app->freeExtKb))});
    else
        ProcessGeneralMessages(kMsgFatNeverFits, MsgWait, nullptr, {ArgChar(letter), ArgStr(family), ArgLong(shown)});
    return -1;
}

int16_t LoadFatArea(AppRecord* app, LogicalDrive* drive, uint32_t firstSector, uint32_t fatSectors,
                    uint32_t sectorCount) {
    if (!app || !drive) return -1;
    if (drive->FatImageHandle != 0) ReleaseExtBlock(app, &drive->FatImageHandle);

    const uint16_t bytesPerSector = Get16(drive->BootArea, kBsBytesPerSector);

    // A size past 16 bits is asked as the largest one, which is refused.
    const uint32_t kb = RegionKb(drive, fatSectors, 3);
    const int handle = ReserveExtBlock(app, static_cast<uint16_t>(std::min<uint32_t>(kb, UINT16_MAX)));
    if (handle <= 0) return -1;
    uint16_t held = static_cast<uint16_t>(handle);

    // The BIOS read always fills a whole 512-byte sector, whatever the boot
    // sector claims, so the buffer is never smaller than that.
    uint8_t* buffer = nullptr;
    if (AllocGroup({Slot(buffer, std::max<uint32_t>(bytesPerSector, kBsSectorBytes))}) != 0) {
        ReleaseExtBlock(app, &held);
        return -1;
    }

    // A volume with one FAT has no second copy: its region of the image
    // holds the first copy again, never the root or data that follow it.
    const bool oneFat = Get8(drive->BootArea, kBsFatCount) == 1 && fatSectors != 0;
    ProgressWindow* window = OpenProgress(&progress::fatLoad) == 0 ? &progress::fatLoad : nullptr;
    for (uint32_t i = 0; i < sectorCount; ++i) {
        UpdateProgress(window, i, sectorCount);
        // An unreadable sector leaves the buffer as it was: the previous
        // sector's content (or zeros) goes into the image in its place.
        ReadSectors(drive, firstSector + (oneFat ? i % fatSectors : i), 1, buffer);
        if (MoveExt(app, buffer, held, bytesPerSector, i * bytesPerSector, ToExt) != 0) {
            ReleaseExtBlock(app, &held);
            FreeGroup({buffer});
            CloseProgress(window);
            return -1;
        }
    }
    CloseProgress(window);
    FreeGroup({buffer});
    drive->FatImageHandle = held;
    return 0;
}

PlanRun FatAreaRun(const LogicalDrive* drive, uint32_t firstSector, uint32_t sectorCount) {
    PlanRun run = DriveRun(drive, 5, "FAT copies 1 and 2", firstSector, sectorCount);
    run.from = {nullptr, drive->FatImageHandle, 0};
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
