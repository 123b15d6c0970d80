// The graphics resource file: every image record copied into one
// extended-memory block at start-up, then drawn by number.
#include "ui/graphics.h"

#include <cstdio>
#include <memory>

#include "core/app_record.h"
#include "core/byte_order.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "messages/fatal_error.h"
#include "platform/host_files.h"
#include "ui/input.h"
#include "ui/progress.h"
#include "ui/screen.h"

namespace {

constexpr const char* kGraphicsFile = "BRAMBLE.GRP";
constexpr const char* kFunctionName = "LoadAllGraphics";

// Record header: the PlanarImage width and height.
constexpr unsigned kRecordWidth = 0;
constexpr unsigned kRecordHeight = 2;
constexpr unsigned kRecordHeaderSize = 4;
constexpr uint32_t kMaxRecordSize = 0xFFFF;

// A record can be no longer than the file, and the file holds at most one
// record per four bytes: this bounds the loop even if a read misbehaves.
constexpr uint32_t kBytesPerRecordAtLeast = 4;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The record size of a header, or 0 when no record can be that large (a
// negative width or more than 65535 bytes).
uint32_t RecordSize(int16_t width, uint16_t height) {
    if (width < 0) return 0;
    // Each row is rounded up to whole bytes, for four planes: 10 x 5 gives 2 * 5 * 4 + 4 = 44. The
    // largest width and height stay near 2^30, so 32 bits suffice. A width of 0 would wrap in the
    // subtraction; the caller takes it as the end mark first.
    const uint32_t size = ((static_cast<uint32_t>(width) - 1) / 8 + 1) * height * 4 + kRecordHeaderSize;
    return size <= kMaxRecordSize ? size : 0;
}

}  // namespace

// Reads the records in file order, each by way of ordinary memory into the extended block, and
// lists its number, size and offset for DrawGraphic. Returns 0 only on meeting the end mark,
// otherwise -1. The exits after OpenProgress close the progress display themselves.
int LoadAllGraphics(AppRecord* app) {
    ListFree(app->graphicsList);
    app->graphicsList = nullptr;

    File file(host::OpenDataFile(kGraphicsFile, "rb+"));
    if (!file) {
        ReportFatalError(kFunctionName, 1, "Could not open %s.", {ArgStr(kGraphicsFile)});
        return -1;
    }
    long fileSize = 0;
    if (std::fseek(file.get(), 0, SEEK_END) == 0) fileSize = std::ftell(file.get());
    // A size that cannot be told counts as 0, which also keeps the unsigned conversions below from
    // turning -1 into a huge number.
    if (fileSize < 0) fileSize = 0;
    std::fseek(file.get(), 0, SEEK_SET);

    // Rounds up, with one KB more for an exact multiple: 2048 bytes give 3. The request is capped
    // because the block size is passed in 16 bits.
    const uint32_t kb = static_cast<uint32_t>(fileSize) / 1024 + 1;
    const int handle = ReserveExtBlock(app, kb > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(kb));
    if (handle < 0) return -1;
    app->graphicsBlock = static_cast<uint16_t>(handle);

    OpenProgress(&progress::graphics);
    uint32_t total = 0, offset = 0;
    // A file of 100 bytes allows 26 here.
    const uint32_t maxRecords = static_cast<uint32_t>(fileSize) / kBytesPerRecordAtLeast + 1;
    for (uint32_t number = 0; number <= maxRecords; ++number) {
        uint8_t header[kRecordHeaderSize];
        if (std::fread(header, 1, kRecordHeaderSize, file.get()) != kRecordHeaderSize) {
            ReportFatalError(kFunctionName, 2, "Could not read %s header for ID %d.",
                             {ArgStr(kGraphicsFile), ArgInt(static_cast<int>(number))});
            file.reset();
            CloseProgress(&progress::graphics);
            return -1;
        }
        const int16_t width = static_cast<int16_t>(Get16(header, kRecordWidth));
        // The end mark, known by its width alone; the height is not looked at.
        if (width == 0) {
            file.reset();
            CloseProgress(&progress::graphics);
            return 0;
        }
        const uint32_t size = RecordSize(width, Get16(header, kRecordHeight));
        if (size == 0) {
            // No such record can exist: reported as image data that cannot be read.
            ReportFatalError(kFunctionName, 3, "Could not read %s header for file size of %d.",
                             {ArgStr(kGraphicsFile), ArgInt(-1)});
            file.reset();
            CloseProgress(&progress::graphics);
            return -1;
        }

        uint8_t* record = nullptr;
        if (AllocGroup({Slot(record, size)}) != 0) {
            file.reset();
            CloseProgress(&progress::graphics);
            return -1;
        }
        // Includes the record about to be read, while `offset` moves on only once a record is
        // stored and listed.
        total += size;
        UpdateProgress(&progress::graphics, total, static_cast<uint32_t>(fileSize));

        const size_t want = size - kRecordHeaderSize;
        if (std::fread(record + kRecordHeaderSize, 1, want, file.get()) != want) {
            ReportFatalError(kFunctionName, 3, "Could not read %s header for file size of %d.",
                             {ArgStr(kGraphicsFile), ArgInt(static_cast<int>(size))});
            FreeGroup({record});
            file.reset();
            CloseProgress(&progress::graphics);
            return -1;
        }
        // The header was read separately to learn the size. It is put back in front because
        // PutImage is later handed the record as a whole.
        for (unsigned i = 0; i < kRecordHeaderSize; ++i) record[i] = header[i];

        if (MoveExt(app, record, app->graphicsBlock, size, offset, ToExt) != 0) {
            FreeGroup({record});
            // Gives the block back as well, since the pictures cannot be completed without this
            // copy.
            ReleaseExtBlock(app, &app->graphicsBlock);
            file.reset();
            CloseProgress(&progress::graphics);
            return -1;
        }

        // Until ListAppend succeeds the entry belongs to this function, so a failure frees it
        // together with the record.
        GraphicEntry* entry = nullptr;
        if (AllocGroup({Slot(entry, sizeof(GraphicEntry))}) != 0 ||
            ListAppend(&app->graphicsList, entry) != 0) {
            FreeGroup({entry, record});
            file.reset();
            CloseProgress(&progress::graphics);
            return -1;
        }
        // The position in the file is the picture's number; the record itself holds none.
        entry->number = static_cast<uint16_t>(number);
        // Fits 16 bits because RecordSize turns away anything larger.
        entry->size = static_cast<uint16_t>(size);
        entry->offset = offset;
        FreeGroup({record});
        // Records lie in the block without gaps: sizes 44 and 100 give offsets 0 and 44, and the
        // next starts at 144.
        offset += size;
    }
    // Unreachable for any file: it cannot hold more records than this.
    file.reset();
    CloseProgress(&progress::graphics);
    return -1;
}

// Searches from the head and returns the list's own entry, not a copy, so the pointer must not be
// kept across another LoadAllGraphics, which frees the list. The step limit, one for each 16-bit
// number, ends the search even if the links form a ring.
GraphicEntry* FindGraphic(AppRecord* app, uint16_t number) {
    ListNode* node = app->graphicsList;
    for (uint32_t i = 0; node && i <= 0xFFFF; ++i, node = node->next) {
        GraphicEntry* entry = Payload<GraphicEntry>(node);
        if (entry && entry->number == number) return entry;
    }
    return nullptr;
}

// Fetches the record from extended memory for each drawing and frees it afterwards. An unknown
// number, a failed allocation or a failed copy gives -1 with nothing drawn.
int DrawGraphic(AppRecord* app, uint16_t number, int16_t x, int16_t y) {
    const GraphicEntry* entry = FindGraphic(app, number);
    if (!entry) return -1;
    uint8_t* record = nullptr;
    if (AllocGroup({Slot(record, entry->size)}) != 0) return -1;
    if (MoveExt(app, record, app->graphicsBlock, entry->size, entry->offset, FromExt) != 0) {
        FreeGroup({record});
        return -1;
    }
    // Hidden only once the record is at hand, so the early returns above have no pointer to
    // restore.
    HidePointer();
    PutImage(x, y, record);
    ShowPointer();
    FreeGroup({record});
    return 0;
}
