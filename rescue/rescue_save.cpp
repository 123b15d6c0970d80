// STEP 1 save: the selected drive's partition sector and boot area as found,
// its geometry and both FAT copies written to the rescue file.
#include <cstring>

#include "app/app_record.h"
#include "memory/alloc.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"
#include "messages/catalogue.h"
#include "messages/message.h"
#include "platform/host_trace.h"
#include "rescue/rescue.h"
#include "rescue/rescue_file_layout.h"
#include "rescue/rescue_io.h"

namespace {

constexpr int16_t kMsgDone = 6;
constexpr int16_t kMsgOverwrite = 12;
constexpr int16_t kMsgCannotOpen = 13;
constexpr int16_t kMsgWriteFailed = 14;
constexpr int16_t kMsgWriting = 15;

void FileMessage(int16_t number, uint32_t flags) {
    ProcessGeneralMessages(number, flags, nullptr, {ArgStr(kRescueDosPath), ArgChar(kRescueDriveLetter)});
}

bool WriteAll(std::FILE* file, const uint8_t* data, size_t size) {
    return std::fwrite(data, 1, size, file) == size;
}

// Header, then n FAT sectors moved one at a time out of the FAT image, under
// the kept box of message 15. True when everything was written.
bool WriteRescueData(AppRecord* app, LogicalDrive* drive, std::FILE* file, uint8_t* header, uint8_t* sector) {
    std::memcpy(header + kRfPartitionSector, drive->PartitionSectorAsFound, kRfPartitionSectorSize);
    std::memcpy(header + kRfBootArea, drive->BootAreaAsFound, kRfBootAreaSize);
    FillDriveRescueHeader(drive, header);

    FileMessage(kMsgWriting, MsgKeep);
    bool ok = WriteAll(file, header, kRfHeaderSize);
    // The count is at most 2^32 - 1, and the moves stop at the end of the image.
    const uint32_t n = Get32(header, kRfFatSectors);
    for (uint32_t i = 0; ok && i < n; ++i) {
        ok = MoveExt(app, sector, drive->FatImageHandle, kRfFatSectorSize, i * kRfFatSectorSize, FromExt) == 0 &&
             WriteAll(file, sector, kRfFatSectorSize);
    }
    if (!ok) {
        FileMessage(kMsgWriteFailed, MsgWait);
        RemoveKeptRescueBox(app);
        return false;
    }
    RemoveKeptRescueBox(app);
    ProcessGeneralMessages(kMsgDone, MsgWait, nullptr, {ArgStr("SAVE")});
    return true;
}

}  // namespace

void SaveRescueFile(AppRecord* app) {
    LogicalDrive* drive = app ? app->selectedDrive : nullptr;
    if (!drive) return;

    if (RescueFile existing = OpenRescueFile("rb+")) {
        const int16_t answer =
            ProcessGeneralMessages(kMsgOverwrite, MsgAsk, YesSpotList(kMsgOverwrite), {ArgStr(kRescueDosPath)});
        existing.reset();
        if (answer != 0) return;
    }

    RescueFile file = OpenRescueFile("wb+");
    if (!file) {
        FileMessage(kMsgCannotOpen, MsgWait);
        host::TraceRescue("save", false);
        return;
    }

    uint8_t* header = nullptr;
    uint8_t* sector = nullptr;
    bool ok = AllocGroup({Slot(header, kRfHeaderSize), Slot(sector, kRfFatSectorSize)}) == 0 &&
              WriteRescueData(app, drive, file.get(), header, sector);
    FreeGroup({header, sector});
    file.reset();
    host::TraceRescue("save", ok);
}
