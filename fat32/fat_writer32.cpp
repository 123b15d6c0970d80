// Writes the primary and secondary regions of a FAT32 drive's image over the
// FAT copies where the boot sector places them (a volume with one FAT gets
// only the first region); the work region stays in memory. The directory
// sectors the rebuild changed go first: until the FAT links them, the changes
// are unreachable. The FSInfo sector then records the free clusters of the
// FAT just written, so that the volume's free-space summary matches its FAT.
#include "fat32/fat_writer32.h"

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "disk/bios_disk.h"
#include "fat/fat32_layout.h"
#include "fat/fat_area.h"
#include "fat/fat_image.h"
#include "fat/pending_sectors.h"
#include "fat/write_guard.h"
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
    uint8_t* sector = nullptr;
    if (AllocGroup({Slot(sector, kBsSectorBytes)}) != 0) return figures;
    const uint64_t last = uint64_t(DataClusterCount32(drive)) + kFat32FirstCluster;  // one past the highest
    uint32_t freeCount = 0;
    uint32_t firstFree = kFsiUnknown;
    bool readable = true;
    // Sector by sector through the first copy; each entry's low 28 bits say free or not.
    for (uint64_t c = kFat32FirstCluster; c < last && readable;) {
        const uint32_t offset = uint32_t(c / kFat32EntriesPerSector) * kBsSectorBytes;
        if (MoveExt(app, sector, drive->FatImageHandle, kBsSectorBytes, offset, FromExt) != 0) {
            readable = false;
            break;
        }
        for (uint32_t i = uint32_t(c % kFat32EntriesPerSector); i < kFat32EntriesPerSector && c < last; ++i, ++c) {
            if ((Get32(sector, i * kFat32EntryBytes) & kFat32Mask) != kFat32Free) continue;
            if (freeCount == 0) firstFree = uint32_t(c);
            ++freeCount;
        }
    }
    FreeGroup({sector});
    if (!readable) return figures;
    return {freeCount, firstFree};
}

int WriteFatImage32(AppRecord* app, LogicalDrive* drive) {
    if (!drive) return -1;
    // The directory sectors go only where the FAT may follow them.
    if (AreaHoldsOtherVolume(drive, FatAreaSector32(drive), FatAreaSectors32(drive))) return -1;
    if (WritePendingSectors(drive) != 0) return -1;
    if (WriteFatArea(app, drive, FatAreaSector32(drive), FatAreaSectors32(drive)) != 0) return -1;
    // Without an image nothing was written, and nothing can be counted.
    if (drive->FatImageHandle == 0 || !HasFsInfoSector(drive)) return 0;

    // The FSInfo sector was read at START and is saved with the boot area.
    const FreeClusterFigures figures = CountFreeClustersOfImage32(app, drive);
    uint8_t* info = drive->BootArea + kBootAreaFsInfo;
    Put32(info, kFsiFreeCount, figures.freeCount);
    Put32(info, kFsiNextFree, figures.firstFree);
    if (WriteSectors(drive, kFat32InfoSectorNumber, 1, info) != 0) {
        ProcessGeneralMessages(kMsgWriteFailed, MsgWait, nullptr, {ArgStr(kFsInfoName)});
        return -1;
    }
    return 0;
}
