// The loaders of the program's files over fuzzed contents: the message base
// (index and texts), the graphics file (every image then drawn at the
// screen's corners) and the rescue file restored into a drive record.
#include <algorithm>
#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "fuzz/fuzz_machine.h"
#include "memory/alloc.h"
#include "memory/list.h"
#include "messages/message_base.h"
#include "rescue/rescue.h"
#include "ui/graphics.h"

namespace {

// Input: byte 0 picks the file (mod 3), bytes 1-4 are the answers; for the
// message base bytes 5-6 give the index file's length and the texts follow
// it; otherwise the rest is the file.
constexpr size_t kHeader = 5;
enum Pick { kMessages, kGraphics, kRescue, kPicks };

// The drive the rescue file is restored into: a FAT16 volume of 16 sectors
// per FAT on a disk of 128 cylinders, 16 heads, 63 sectors.
LogicalDrive* AddRescueDrive() {
    LogicalDrive* d = nullptr;
    if (AllocGroup({Slot(d, sizeof(LogicalDrive))}) != 0) std::abort();
    d->LetterIndex = 2;
    d->FileSystemType = FsStdDos;
    d->Physical = PhysicalDrive{0xF8, 0, 0, 0, 0x80, 16, 63, 127, 16 * 63};
    Put16(d->BootArea, kBsBytesPerSector, 512);
    Put16(d->BootArea, kBsFatLength16, 16);
    std::memcpy(d->BootAreaAsFound, d->BootArea, kBootAreaSize);
    if (ListAppend(&gApp->logicalDrives, d) != 0) std::abort();
    return d;
}

void LoadGraphicsAndDraw() {
    if (LoadAllGraphics(gApp) != 0) return;
    unsigned n = 0;
    for (ListNode* node = gApp->graphicsList; node && n < 64; node = node->next, ++n) {
        const GraphicEntry* entry = Payload<GraphicEntry>(node);
        DrawGraphic(gApp, entry->number, 0, 0);
        DrawGraphic(gApp, entry->number, 630, 470);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    fuzz::InitMachine();
    const int pick = data[0] % kPicks;
    const uint8_t* body = data + kHeader;
    const size_t bodySize = size - kHeader;
    fuzz::BeginRun(Get32(data, 1));
    switch (pick) {
    case kMessages: {
        const size_t indexSize = bodySize >= 2 ? std::min<size_t>(Get16(body, 0), bodySize - 2) : 0;
        fuzz::WriteScratchFile("BRAMBLE.IDX", body + 2, indexSize);
        fuzz::WriteScratchFile("BRAMBLE.DAT", body + 2 + indexSize, bodySize >= 2 ? bodySize - 2 - indexSize : 0);
        fuzz::RunGuarded([] { LoadMessageBase(gApp); });
        break;
    }
    case kGraphics:
        fuzz::WriteScratchFile("BRAMBLE.GRP", body, bodySize);
        fuzz::RunGuarded(LoadGraphicsAndDraw);
        break;
    default:
        fuzz::WriteScratchFile("QUILLET.NRM", body, bodySize);
        gApp->selectedDrive = AddRescueDrive();
        fuzz::RunGuarded([] { RestoreRescueFile(gApp); });
        break;
    }
    fuzz::EndRun();
    return 0;
}
