// Writes the primary and secondary regions of a FAT32 drive's image to
// logical sectors 32 to 31 + 2 x sectors per FAT, whatever number of FATs the
// boot sector states; the work region stays in memory, and the boot sectors
// and the FSInfo sector are left alone.
#include "fat32/fat_writer32.h"

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "disk/bios_disk.h"
#include "fat32/fat32_layout.h"
#include "memory/alloc.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"
#include "messages/message.h"
#include "ui/progress.h"

namespace {

constexpr int16_t kMsgFatWriteFailed = 21;
constexpr const char* kCaption = "WRITING FAT DATA TO CURRENT\nLOGICAL DRIVE";
// The window is not refreshed at every fiftieth sector.
constexpr int32_t kSkippedUpdateEvery = 50;

}  // namespace

int WriteFatImage32(AppRecord* app, LogicalDrive* drive) {
    if (!drive) return -1;
    uint8_t* buffer = nullptr;
    if (AllocGroup({Slot(buffer, kBsSectorBytes)}) != 0) return -1;

    SetSharedProgressCaption(kCaption);
    ProgressWindow* window = OpenProgress(&progress::shared) == 0 ? &progress::shared : nullptr;

    const int32_t total = static_cast<int32_t>(2u * Get32(drive->BootArea, kBs32FatLength));
    uint32_t offset = 0;
    uint32_t sector = kFat32ReservedSectors;
    for (int32_t i = 0; i < total; ++i) {
        if (i % kSkippedUpdateEvery != 0) UpdateProgress(window, uint32_t(i), uint32_t(total));
        if (MoveExt(app, buffer, drive->FatImageHandle, kBsSectorBytes, offset, FromExt) != 0) break;
        if (WriteSectors(drive, sector, 1, buffer) != 0) {
            ProcessGeneralMessages(kMsgFatWriteFailed, MsgWait, nullptr, {ArgStr("has NOT")});
            CloseProgress(window);
            FreeGroup({buffer});
            return -1;
        }
        offset += kBsSectorBytes;
        sector += 1;
    }
    CloseProgress(window);
    FreeGroup({buffer});
    return 0;
}
