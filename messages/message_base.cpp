// Loading of the message base: every text of BRAMBLE.DAT goes through a
// buffer of its own size into one extended-memory block; only the index of
// BRAMBLE.IDX stays in conventional memory.
#include "messages/message_base.h"

#include <cstdint>
#include <cstdio>

#include "core/app_record.h"
#include "core/byte_order.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "messages/fatal_error.h"
#include "platform/host_files.h"
#include "ui/progress.h"

namespace {

constexpr const char* kFunction = "LoadMessageBase";
constexpr int16_t kErrOpen = 11;
constexpr int16_t kErrXms = 12;
constexpr int16_t kErrIndexDamaged = 13;
constexpr int16_t kErrTextsDamaged = 14;
constexpr const char* kCaption = "LOADING TOV MESSAGE BASE\nPLEASE BE PATIENT......";

// Both files, closed on every path.
struct DataFiles {
    std::FILE* dat = nullptr;
    std::FILE* idx = nullptr;
    ~DataFiles() {
        if (idx) std::fclose(idx);
        if (dat) std::fclose(dat);
    }
};

int32_t FileSize(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (size < 0 || size > INT32_MAX) return size < 0 ? 0 : INT32_MAX;
    return static_cast<int32_t>(size);
}

// Reads the kMessageCount records and texts into `index` and the block; -1 at the
// first short record or text, bad length, text placed outside the block or
// failing copy. A damaged file is named in a fatal error report with what is
// wrong in it (a failing copy has said why itself).
int LoadTexts(AppRecord* app, DataFiles& files, uint8_t* index, uint32_t datSize, uint32_t blockBytes,
              ProgressWindow* window) {
    uint32_t total = 0;
    for (int k = 0; k < kMessageCount; ++k) {
        uint8_t* record = index + k * kMessageIndexRecord;
        if (std::fread(record, 1, kMessageIndexRecord, files.idx) != kMessageIndexRecord) {
            ReportFatalError(kFunction, kErrIndexDamaged, "BRAMBLE.IDX is damaged: it ends before record %d.",
                             {ArgInt(k)});
            return -1;
        }
        const int16_t length = static_cast<int16_t>(Get16(record, kMiLength));
        if (length < 0) {  // a text is at most 32767 bytes
            ReportFatalError(kFunction, kErrIndexDamaged,
                             "BRAMBLE.IDX is damaged: record %d gives a length over 32767 bytes.", {ArgInt(k)});
            return -1;
        }
        total += static_cast<uint32_t>(length);
        UpdateProgress(window, total, datSize);

        const uint32_t even = (static_cast<uint32_t>(length) + 1) & ~1u;
        const uint32_t offset = Get32(record, kMiOffset);
        if (offset > blockBytes || even > blockBytes - offset) {
            ReportFatalError(kFunction, kErrIndexDamaged,
                             "BRAMBLE.IDX is damaged: record %d places its text outside the message block.",
                             {ArgInt(k)});
            return -1;
        }
        uint8_t* text = nullptr;
        if (AllocGroup({Slot(text, even)}) != 0) return -1;
        const bool read = std::fread(text, 1, static_cast<size_t>(length), files.dat) == static_cast<size_t>(length);
        if (read && (length & 1)) Put16(record, kMiLength, static_cast<uint16_t>(even));
        const bool moved = read && MoveExt(app, text, app->messageBlock, even, offset, ToExt) == 0;
        FreeGroup({text});
        if (!read)
            ReportFatalError(kFunction, kErrTextsDamaged, "BRAMBLE.DAT is damaged: it ends inside text %d.",
                             {ArgInt(k)});
        if (!moved) return -1;
    }
    return 0;
}

}  // namespace

int16_t LoadMessageBase(AppRecord* app) {
    DataFiles files;
    files.dat = host::OpenDataFile("BRAMBLE.DAT", "rb+");
    if (!files.dat) {
        ReportFatalError(kFunction, kErrOpen, "Could not open BRAMBLE.DAT.");
        return -1;
    }
    files.idx = host::OpenDataFile("BRAMBLE.IDX", "rb+");
    if (!files.idx) {
        ReportFatalError(kFunction, kErrOpen, "Could not open BRAMBLE.IDX.");
        return -1;
    }

    const int32_t datSize = FileSize(files.dat);
    const uint16_t kb = static_cast<uint16_t>(datSize / 1024 + 1);
    const int handle = ReserveExtBlock(app, kb);
    if (handle <= 0) {
        ReportFatalError(kFunction, kErrXms, "Could not get XMS Memory");
        return -1;
    }
    app->messageBlock = static_cast<uint16_t>(handle);

    SetSharedProgressCaption(kCaption);
    ProgressWindow* window = OpenProgress(&progress::shared) == 0 ? &progress::shared : nullptr;

    // The index becomes the program's only when every text is in place, so
    // that a message shown while loading does not read a half-built base.
    uint8_t* index = nullptr;
    if (AllocGroup({Slot(index, kMessageIndexSize)}) != 0 ||
        LoadTexts(app, files, index, static_cast<uint32_t>(datSize), uint32_t(kb) * 1024u, window) != 0) {
        CloseProgress(window);
        ReleaseExtBlock(app, &app->messageBlock);
        FreeGroup({index});
        return -1;
    }
    CloseProgress(window);
    app->messageIndex = index;
    return 0;
}
