// STEP 1 restore: the rescue file read back into the selected drive's working
// partition sector, boot area and FAT image. Nothing goes to the hard disk.
#include <cstring>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "fat16/fat_image16.h"
#include "memory/alloc.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"
#include "messages/message.h"
#include "platform/host_trace.h"
#include "rescue/rescue.h"
#include "rescue/rescue_file_layout.h"
#include "rescue/rescue_io.h"

namespace {

constexpr int16_t kMsgDone = 6;
constexpr int16_t kMsgCannotOpen = 13;
constexpr int16_t kMsgReading = 16;
constexpr int16_t kMsgReadFailed = 17;

void FileMessage(int16_t number, uint32_t flags) {
    ProcessGeneralMessages(number, flags, nullptr, {ArgStr(kRescueDosPath), ArgChar(kRescueDriveLetter)});
}

bool ReadAll(std::FILE* file, uint8_t* data, size_t size) { return std::fread(data, 1, size, file) == size; }

// The size of a FAT image block for the restored boot area: room for three
// FAT copies, in kilobytes (32-bit product, kept as 16 bits).
uint16_t FatImageKb(const LogicalDrive* drive) {
    const uint32_t bytes = RescueSectorsPerFat(drive) * 3u * Get16(drive->BootArea, kBsBytesPerSector);
    return static_cast<uint16_t>(bytes / 1024u + 1u);
}

enum class Outcome { Restored, Refused, Failed };

// The n FAT sectors that follow the header, moved one at a time into the
// drive's new FAT image. Bounded by the file's length and the block's end.
bool ReadFatSectors(AppRecord* app, LogicalDrive* drive, std::FILE* file, uint32_t n, uint8_t* sector) {
    for (uint32_t i = 0; i < n; ++i) {
        if (!ReadAll(file, sector, kRfFatSectorSize)) return false;
        if (MoveExt(app, sector, drive->FatImageHandle, kRfFatSectorSize, i * kRfFatSectorSize, ToExt) != 0)
            return false;
    }
    return true;
}

// Everything done while the kept box of message 16 stands: read and compare
// the header, put its sectors into the working data, replace the FAT image.
Outcome ReadRescueData(AppRecord* app, LogicalDrive* drive, std::FILE* file, uint8_t* fileHeader,
                       const uint8_t* driveHeader, uint8_t* sector) {
    if (!ReadAll(file, fileHeader, kRfHeaderSize)) {
        FileMessage(kMsgReadFailed, MsgWait);
        return Outcome::Failed;
    }
    if (CompareRescueHeader(fileHeader, driveHeader) != 0) return Outcome::Refused;

    std::memcpy(drive->PartitionSector, fileHeader + kRfPartitionSector, kRfPartitionSectorSize);
    std::memcpy(drive->BootArea, fileHeader + kRfBootArea, kRfBootAreaSize);

    ReleaseFatImage(app, drive);
    const int handle = ReserveExtBlock(app, FatImageKb(drive));
    drive->FatImageHandle = handle > 0 ? static_cast<uint16_t>(handle) : 0;
    if (drive->FatImageHandle == 0) return Outcome::Failed;  // the arena has said why

    if (!ReadFatSectors(app, drive, file, Get32(fileHeader, kRfFatSectors), sector)) {
        FileMessage(kMsgReadFailed, MsgWait);
        return Outcome::Failed;
    }
    return Outcome::Restored;
}

}  // namespace

void RestoreRescueFile(AppRecord* app) {
    LogicalDrive* drive = app ? app->selectedDrive : nullptr;
    if (!drive) return;

    RescueFile file = OpenRescueFile("rb+");
    if (!file) {
        FileMessage(kMsgCannotOpen, MsgWait);
        host::TraceRescue("restore", false);
        return;
    }

    uint8_t* fileHeader = nullptr;
    uint8_t* driveHeader = nullptr;
    uint8_t* sector = nullptr;
    if (AllocGroup({Slot(fileHeader, kRfHeaderSize), Slot(driveHeader, kRfHeaderSize),
                    Slot(sector, kRfFatSectorSize)}) != 0) {
        FreeGroup({fileHeader, driveHeader, sector});
        host::TraceRescue("restore", false);
        return;
    }
    FillDriveRescueHeader(drive, driveHeader);

    FileMessage(kMsgReading, MsgKeep);
    const Outcome outcome = ReadRescueData(app, drive, file.get(), fileHeader, driveHeader, sector);
    RemoveKeptRescueBox(app);
    if (outcome == Outcome::Restored) {
        ProcessGeneralMessages(kMsgDone, MsgWait, nullptr, {ArgStr("RESTORED")});
        drive->PartitionStatus = StatusRestored;
        drive->BootStatus = StatusRestored;
        drive->FatStatus = StatusRestored;
    }
    FreeGroup({fileHeader, driveHeader, sector});
    file.reset();
    // An operator who declined to go on is no failure of the file.
    if (outcome != Outcome::Refused) host::TraceRescue("restore", outcome == Outcome::Restored);
}
