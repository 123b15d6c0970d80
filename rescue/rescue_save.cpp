// STEP 1 save: the selected drive's partition sector and boot area as found,
// its geometry and both FAT copies, then the extension (where each part was
// read, START's forms, the FAT32 backup area and the directory sectors a
// repair writes, as found) with its checksum. Written under a temporary name,
// put on the floppy, then renamed over the old file: a failure leaves the
// old file as it was. The FAT part moves in runs of sectors, each in one
// block move and one file write, and a file that the floppy has no room
// for is not begun.
#include <cstring>
#include <functional>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "fat/fat_image.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "messages/catalogue.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "partition/partition_validate.h"
#include "platform/host_files.h"
#include "platform/host_trace.h"
#include "rescue/rescue.h"
#include "rescue/rescue_checksum.h"
#include "rescue/rescue_file_layout.h"
#include "rescue/rescue_fingerprint.h"
#include "rescue/rescue_io.h"
#include "rescue/rescue_read.h"

namespace {

// FAT sectors moved and written at once.
constexpr uint32_t kFatRunSectors = 64;
constexpr uint32_t kFatRunBytes = kFatRunSectors * kRfFatSectorSize;
// A file larger than a 1.44 MB floppy holds gets its size said as it is written.
constexpr uint64_t kFloppyBytes = 1457664;

// The drive a save of this run was made for: only its file is brought up
// to date with the directory sectors STEP 2 found.
const LogicalDrive* savedFor = nullptr;

void FileMessage(int16_t number, uint32_t flags) {
    ProcessGeneralMessages(number, flags, nullptr, {ArgStr(kRescueDosPath), ArgChar(kRescueDriveLetter)});
}

// Writes and runs the bytes into the file's checksum. The bytes are
// gathered into whole blocks, each handed to the file in one write (a run
// as large as a block goes to the file as it is); Flush hands over the rest.
struct ChecksummedWriter {
    static constexpr size_t kBlockBytes = 64 * 1024;
    std::FILE* file;
    uint32_t crc = kCrcStart;
    bool ok = true;
    std::vector<uint8_t> block = std::vector<uint8_t>(kBlockBytes);
    size_t held = 0;
    void Write(const uint8_t* data, size_t size) {
        if (!ok) return;
        crc = CrcUpdate(crc, data, size);
        if (held == 0 && size >= kBlockBytes) {
            ok = std::fwrite(data, 1, size, file) == size;
            return;
        }
        while (ok && size > 0) {
            const size_t n = std::min(size, kBlockBytes - held);
            std::memcpy(block.data() + held, data, n);
            held += n, data += n, size -= n;
            if (held == kBlockBytes) Flush();
        }
    }
    void Flush() {
        if (ok && held > 0) ok = std::fwrite(block.data(), 1, held, file) == held;
        held = 0;
    }
};

// The extension's fixed part from the drive; false when it holds more
// directory sectors than the file can carry.
bool FillExtension(LogicalDrive* drive, uint8_t* ext) {
    const uint32_t extras = uint32_t(ListCount(drive->ExtraSectors));
    if (extras > kRxMaxExtras) return false;
    const VolumePlace place = DriveVolumePlace(drive);
    std::memcpy(ext + kRxSignatureAt, kRxSignature, sizeof kRxSignature);
    Put16(ext, kRxVersion, kRxVersionNumber);
    Put16(ext, kRxFileSystemType, drive->FileSystemType);
    Put16(ext, kRxBiosDrive, drive->Physical.BiosDrive);
    Put16(ext, kRxExtraCount, static_cast<uint16_t>(extras));
    Put32(ext, kRxPartitionLba, PartitionSectorLba(drive));
    Put32(ext, kRxVolumeLba, place.firstLba);
    Put32(ext, kRxVolumeSectors, place.sectors);
    Put32(ext, kRxFatLba, place.firstLba + RescueFatFirstSector(drive));
    std::memcpy(ext + kRxRepairedPartition, drive->PartitionSector, kSectorSize);
    std::memcpy(ext + kRxRepairedBootArea, drive->BootArea, kBootAreaSize);
    // The FAT32 backup area as it is on the disk now, before any step wrote.
    uint32_t flags = 0;
    if (drive->FileSystemType == FsFat32 &&
        ReadSectors(drive, kRxBackupSector, kBootAreaSectors, ext + kRxBackupArea) == 0)
        flags |= kRxHasBackup;
    else
        std::memset(ext + kRxBackupArea, 0, kBootAreaSize);
    if (drive->PartitionStatus & PartNoTable) flags |= kRxNoTable;
    Put32(ext, kRxFlags, flags);
    FillRescueFingerprint(drive, ext);
    return true;
}

// FAT sectors first .. first + count - 1 of the file into `into`; false when
// they cannot be had.
using FatSource = std::function<bool(uint32_t first, uint32_t count, uint8_t* into)>;

// The header's fields from the drive: its sectors as found, letter, geometry, n.
void FillHeader(const LogicalDrive* drive, uint8_t* header) {
    std::memcpy(header + kRfPartitionSector, drive->PartitionSectorAsFound, kRfPartitionSectorSize);
    std::memcpy(header + kRfBootArea, drive->BootAreaAsFound, kRfBootAreaSize);
    FillDriveRescueHeader(drive, header);
}

// Header, FAT sectors, extension and checksum (the header and extension
// filled already). True when every byte reached the file and the file is
// on the floppy. `run` holds kFatRunSectors sectors.
bool WriteRescueData(LogicalDrive* drive, std::FILE* file, uint8_t* header, uint8_t* ext, uint8_t* run,
                     const FatSource& fat) {
    bool ok = true;
    ChecksummedWriter out{file};
    out.Write(header, kRfHeaderSize);
    // The count is at most 2^32 - 1; the source stops at the end of its data.
    const uint32_t n = Get32(header, kRfFatSectors);
    for (uint32_t i = 0; ok && out.ok && i < n;) {
        const uint32_t count = n - i < kFatRunSectors ? n - i : kFatRunSectors;
        ok = fat(i, count, run);
        if (ok) out.Write(run, size_t(count) * kRfFatSectorSize);
        i += count;
    }
    if (ok) out.Write(ext, kRxExtras);
    for (ListNode* node = drive->ExtraSectors; ok && out.ok && node; node = node->next) {
        const ExtraSector* extra = Payload<ExtraSector>(node);
        uint8_t lba[4];
        Put32(lba, 0, extra->Lba);
        out.Write(lba, sizeof lba);
        out.Write(extra->AsFound, kSectorSize);
    }
    if (ok && out.ok) {
        uint8_t crc[kRxChecksumSize];
        Put32(crc, 0, CrcFinish(out.crc));
        out.Write(crc, sizeof crc);
    }
    out.Flush();
    return ok && out.ok && host::SyncFloppyFile(file);
}

// The bytes the file of `drive` takes: header, FAT sectors, extension with
// its directory sectors, checksum.
uint64_t RescueFileBytes(const LogicalDrive* drive, const uint8_t* header) {
    return uint64_t(kRfHeaderSize) + uint64_t(Get32(header, kRfFatSectors)) * kRfFatSectorSize + kRxFixedSize +
           uint64_t(ListCount(drive->ExtraSectors)) * kRxExtraSize;
}

int32_t Kilobytes(uint64_t bytes) {
    const uint64_t kb = (bytes + 1023) / 1024;
    return kb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kb);
}

// Before anything is written: false, after message 95, when drive A: has
// not the room for the whole file (the old file stays until the new one is
// complete, so the room is counted beside it).
bool FloppyHasRoom(uint64_t bytes) {
    const uint64_t free = host::FloppyFreeBytes();
    if (free == UINT64_MAX || free >= bytes) return true;
    ProcessGeneralMessages(kMsgFloppyLacksRoom, MsgWait, nullptr,
                           {ArgStr(kRescueDosPath), ArgLong(Kilobytes(bytes)), ArgChar(kRescueDriveLetter),
                            ArgLong(int64_t(free / 1024))});
    return false;
}

// The box that stands while the file is written, with the file's size when
// it is larger than a floppy holds.
void ShowWritingBox(uint64_t bytes) {
    if (bytes > kFloppyBytes)
        ProcessGeneralMessages(kMsgWritingLargeRescueFile, MsgKeep, nullptr,
                               {ArgStr(kRescueDosPath), ArgLong(Kilobytes(bytes)), ArgChar(kRescueDriveLetter)});
    else
        FileMessage(kMsgWriting, MsgKeep);
}

}  // namespace

int SaveRescueFile(AppRecord* app) {
    LogicalDrive* drive = app ? app->selectedDrive : nullptr;
    if (!drive) return -1;

    switch (host::FloppyEntryKind(kRescueDosPath)) {
    case host::FloppyEntry::Other:
        // A folder, device or FIFO under the name is never replaced.
        FileMessage(kMsgCannotOpen, MsgWait);
        host::TraceRescue("save", false);
        return -1;
    case host::FloppyEntry::File:
        if (ProcessGeneralMessages(kMsgOverwrite, MsgAsk, YesSpotList(kMsgOverwrite), {ArgStr(kRescueDosPath)}) != 0)
            return -1;
        break;
    case host::FloppyEntry::None: break;
    }

    uint8_t* header = nullptr;
    uint8_t* ext = nullptr;
    uint8_t* run = nullptr;
    if (AllocGroup({Slot(header, kRfHeaderSize), Slot(ext, kRxExtras), Slot(run, kFatRunBytes)}) != 0) {
        FreeGroup({header, ext, run});  // what the group had taken before it failed
        host::TraceRescue("save", false);
        return -1;
    }
    FillHeader(drive, header);
    const bool fits = FillExtension(drive, ext);
    const uint64_t bytes = RescueFileBytes(drive, header);
    RescueFile file;
    if (fits && !FloppyHasRoom(bytes)) {
        // Nothing is begun: the old file and the floppy stay as they are.
    } else {
        host::RemoveFloppyFile(kRescueTempDosPath);
        file = OpenRescueFile("wb+", kRescueTempDosPath);
        if (!file) FileMessage(kMsgCannotOpen, MsgWait);
    }
    if (!file) {
        FreeGroup({header, ext, run});
        host::TraceRescue("save", false);
        return -1;
    }

    bool ok = fits;
    {
        ShowWritingBox(bytes);
        ok = ok && WriteRescueData(drive, file.get(), header, ext, run, [&](uint32_t i, uint32_t count, uint8_t* into) {
            return MoveFatImage(app, drive, into, count * kRfFatSectorSize, i * kRfFatSectorSize, FromExt) == 0;
        });
        file.reset();
        ok = ok && host::RenameFloppyFile(kRescueTempDosPath, kRescueDosPath);
        if (ok) host::SayRescueFileWritten(kRescueDosPath);
        if (!ok) {
            host::RemoveFloppyFile(kRescueTempDosPath);
            FileMessage(kMsgRescueWriteFailed, MsgWait);
        }
        RemoveKeptBox(app);
        if (ok) ProcessGeneralMessages(kMsgDone, MsgWait, nullptr, {ArgStr("SAVE")});
    }
    FreeGroup({header, ext, run});
    host::TraceRescue("save", ok);
    if (ok) savedFor = drive;
    return ok ? 0 : -1;
}

const LogicalDrive* RescueSavedFor() { return savedFor; }

int RefreshRescueFile(AppRecord* app) {
    LogicalDrive* drive = app ? app->selectedDrive : nullptr;
    if (!drive || !drive->ExtraSectors || savedFor != drive) return 0;

    // The file saved in this run, checked whole: its FAT sectors are still
    // the ones found (the FAT image now holds the rebuilt FAT).
    RescueFile old = OpenRescueFile("rb");
    uint8_t* header = nullptr;
    uint8_t* oldHeader = nullptr;
    uint8_t* ext = nullptr;
    uint8_t* run = nullptr;
    if (AllocGroup({Slot(header, kRfHeaderSize), Slot(oldHeader, kRfHeaderSize), Slot(ext, kRxExtras),
                    Slot(run, kFatRunBytes)}) != 0) {
        FreeGroup({header, oldHeader, ext, run});
        return -1;
    }
    FillHeader(drive, header);
    RescueShape shape{};
    const auto ignore = [](uint32_t, uint32_t, const uint8_t*) { return true; };
    bool ok = old && ReadRescueHeader(old.get(), oldHeader) && std::memcmp(header, oldHeader, kRfHeaderSize) == 0 &&
              ReadRescueShape(old.get(), oldHeader, ext, shape) &&
              ReadRescueBody(old.get(), oldHeader, ext, shape, [](uint32_t, const uint8_t*) { return true; },
                             ignore) == 0;

    ok = ok && FillExtension(drive, ext);
    const uint64_t bytes = RescueFileBytes(drive, header);
    if (ok && !FloppyHasRoom(bytes)) {
        FreeGroup({header, oldHeader, ext, run});
        host::TraceRescue("save", false);
        return -1;
    }
    host::RemoveFloppyFile(kRescueTempDosPath);
    RescueFile file = ok ? OpenRescueFile("wb+", kRescueTempDosPath) : RescueFile();
    ShowWritingBox(bytes);
    if (file) {
        // The old FAT sectors, read in order straight from the old file.
        ok = std::fseek(old.get(), long(kRfHeaderSize), SEEK_SET) == 0 &&
             WriteRescueData(drive, file.get(), header, ext, run, [&](uint32_t, uint32_t count, uint8_t* into) {
                 const size_t n = size_t(count) * kRfFatSectorSize;
                 return std::fread(into, 1, n, old.get()) == n;
             });
        file.reset();
        old.reset();
        ok = ok && host::RenameFloppyFile(kRescueTempDosPath, kRescueDosPath);
        if (ok) host::SayRescueFileWritten(kRescueDosPath);
    } else {
        ok = false;
    }
    if (!ok) {
        host::RemoveFloppyFile(kRescueTempDosPath);
        FileMessage(kMsgRescueWriteFailed, MsgWait);
    }
    RemoveKeptBox(app);
    if (ok) ProcessGeneralMessages(kMsgDone, MsgWait, nullptr, {ArgStr("SAVE")});
    FreeGroup({header, oldHeader, ext, run});
    host::TraceRescue("save", ok);
    return ok ? 0 : -1;
}
