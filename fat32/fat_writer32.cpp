// Writes the primary and secondary regions of a FAT32 drive's image over the
// FAT copies where the boot sector places them (a volume with one FAT gets
// only the first region); the work region stays in memory. The directory
// sectors the rebuild changed go first: until the FAT links them, the changes
// are unreachable. The FSInfo sector then records the free clusters of the
// FAT just written, so that the volume's free-space summary matches its FAT.
#include "fat32/fat_writer32.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "disk/volume_place.h"
#include "fat/fat32_layout.h"
#include "fat/fat_area.h"
#include "fat/fat_image.h"
#include "fat/fat_width.h"
#include "fat/pending_sectors.h"
#include "fat/write_plan.h"
#include "fat32/fat_image32.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "messages/message.h"
#include "messages/message_numbers.h"

namespace {

constexpr char kFsInfoName[] = "FSINFO SECTOR";


}  // namespace

// The boot area names FSInfo at sector 1 inside the reserved sectors and
// carries both of its signatures.
bool HasFsInfoSector(const LogicalDrive* drive) {
    const uint8_t* bs = drive->BootArea;
    const uint8_t* info = bs + kBootAreaFsInfo;
    return Get16(bs, kBs32InfoSector) == kFat32InfoSectorNumber &&
           Get16(bs, kBsReservedSectors) > kFat32InfoSectorNumber &&
           Get32(info, kFsiLeadSig) == kFsiLeadSigValue && Get32(info, kFsiStructSig) == kFsiStructSigValue;
}

FreeClusterFigures CountFreeClustersOfImage32(AppRecord* app, LogicalDrive* drive) {
    FreeClusterFigures figures{kFsiUnknown, kFsiUnknown};
    if (!drive || drive->FatImageHandle == 0) return figures;
    // The first copy is read 32 sectors a move.
    constexpr uint32_t kRunSectors = 32;
    constexpr uint32_t kRunEntries = kRunSectors * kFat32EntriesPerSector;
    std::array<uint8_t, kRunSectors * kBsSectorBytes> buffer;
    uint8_t* run = buffer.data();
    const uint64_t last = uint64_t(DataClusterCount32(drive)) + kFat32FirstCluster;  // one past the highest
    const uint64_t held = uint64_t(Fat32Width::FatSectors(drive)) * kFat32EntriesPerSector;  // entries the copy holds
    uint32_t freeCount = 0;
    uint32_t firstFree = kFsiUnknown;
    bool readable = true;
    // Each entry's low 28 bits say free or not; a run of zeros is all free.
    for (uint64_t c = kFat32FirstCluster; c < last && readable;) {
        const uint64_t base = c / kRunEntries * kRunEntries;
        const auto entries = static_cast<uint32_t>(base >= held ? 0 : std::min<uint64_t>(kRunEntries, held - base));
        const auto bytes = static_cast<uint32_t>((entries * kFat32EntryBytes + kBsSectorBytes - 1) / kBsSectorBytes *
                                                 kBsSectorBytes);
        if (entries == 0 ||
            MoveExt(app, run, drive->FatImageHandle, bytes, static_cast<uint32_t>(base * kFat32EntryBytes),
                    FromExt) != 0) {
            readable = false;
            break;
        }
        const uint64_t end = std::min<uint64_t>(base + entries, last);
        if (AllZeroBytes(run, bytes)) {
            if (freeCount == 0) firstFree = uint32_t(c);
            freeCount += static_cast<uint32_t>(end - c);
            c = end;
            continue;
        }
        for (; c < end; ++c) {
            if ((Get32(run, static_cast<unsigned>((c - base) * kFat32EntryBytes)) & kFat32Mask) != kFat32Free)
                continue;
            if (freeCount == 0) firstFree = uint32_t(c);
            ++freeCount;
        }
    }
    if (!readable) return figures;
    return {freeCount, firstFree};
}

void PlanFat32(LogicalDrive* drive, WritePlan& plan) {
    if (!drive) return;
    PlanDirectorySectors(drive, plan);
    if (FatAreaSectors32(drive) != 0)
        plan.runs.push_back(FatAreaRun(drive, FatAreaSector32(drive), FatAreaSectors32(drive)));
    if (!HasFsInfoSector(drive)) return;
    // The figures of the FAT written before it are counted just before the writes.
    std::memcpy(plan.fsInfo, drive->BootArea + kBootAreaFsInfo, kSectorSize);
    PlanRun info = DriveRun(drive, 5, "FSInfo sector (free-cluster figures)", kFat32InfoSectorNumber, 1);
    info.from = {plan.fsInfo, 0, 0};
    info.asFound = drive->BootAreaAsFound + kBootAreaFsInfo;
    info.oneCall = true;
    info.failMessage = kMsgWriteFailed;
    info.failArg = kFsInfoName;
    plan.runs.push_back(info);
}

int WriteFatImage32(AppRecord* app, LogicalDrive* drive) {
    if (!drive) return -1;
    // Without an image nothing is written (the move out of it says so).
    WritePlan plan;
    PlanFat32(drive, plan);
    // The FSInfo sector records the free clusters of the FAT written before it.
    const auto countFree = [&] {
        if (drive->FatImageHandle == 0) return;
        const FreeClusterFigures figures = CountFreeClustersOfImage32(app, drive);
        Put32(plan.fsInfo, kFsiFreeCount, figures.freeCount);
        Put32(plan.fsInfo, kFsiNextFree, figures.firstFree);
    };
    if (WritePlanRuns(app, drive, plan.runs, countFree) != 0) return -1;
    // Memory keeps the figures the disk now holds.
    if (HasFsInfoSector(drive)) std::memcpy(drive->BootArea + kBootAreaFsInfo, plan.fsInfo, kSectorSize);
    return 0;
}
