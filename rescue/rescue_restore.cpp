// STEP 1 restore: the whole rescue file is read and checked first (header
// questions, length, extension, checksum, and that every sector lies where
// START placed the drive); only then does the drive get the file's sectors,
// as restored data pending for STEPs 3 to 5. Nothing goes to the hard disk,
// and any failure leaves the drive as it was.
#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "partition/partition_validate.h"
#include "platform/host_trace.h"
#include "rescue/rescue.h"
#include "rescue/rescue_file_layout.h"
#include "rescue/rescue_fingerprint.h"
#include "rescue/rescue_io.h"
#include "rescue/rescue_read.h"
#include "rescue/restored_sectors.h"

namespace {

constexpr StatusWord kRestoredPending = StatusRestored | StatusRepairPending;

void FileMessage(int16_t number, uint32_t flags) {
    ProcessGeneralMessages(number, flags, nullptr, {ArgStr(kRescueDosPath), ArgChar(kRescueDriveLetter)});
}

bool Inside(const VolumePlace& place, uint32_t lba, uint32_t count) {
    return place.valid && lba >= place.firstLba && uint64_t(lba - place.firstLba) + count <= place.sectors;
}

enum class Outcome { Restored, Refused, Failed };

// Where the file's sectors go, checked against START's placement of the
// drive: the partition sector where the chain walk read it, the boot area at
// the partition's start, the FAT inside the partition. A file without an
// extension records no place, so it goes where START placed the drive.
bool PlaceSectors(const LogicalDrive* drive, const uint8_t* ext, const RescueShape& shape, RestoredSectors& r) {
    const VolumePlace place = DriveVolumePlace(drive);
    if (!place.valid) return false;
    if (!shape.hasExtension) {
        r.PartitionLba = PartitionSectorLba(drive);
        r.VolumeLba = place.firstLba;
        r.FatLba = place.firstLba + RescueFatFirstSector(drive);
        r.HasBackup = false;
    } else {
        if (Get16(ext, kRxBiosDrive) != drive->Physical.BiosDrive) return false;
        if (Get16(ext, kRxFileSystemType) != drive->FileSystemType) return false;
        r.PartitionLba = Get32(ext, kRxPartitionLba);
        r.VolumeLba = Get32(ext, kRxVolumeLba);
        r.FatLba = Get32(ext, kRxFatLba);
        r.HasBackup = (Get32(ext, kRxFlags) & kRxHasBackup) != 0 && drive->FileSystemType == FsFat32;
        if (r.PartitionLba != PartitionSectorLba(drive) || r.VolumeLba != place.firstLba) return false;
        // A file of a disk without a table fits only such a disk, and back.
        if (((Get32(ext, kRxFlags) & kRxNoTable) != 0) != ((drive->PartitionStatus & PartNoTable) != 0))
            return false;
        std::memcpy(r.BackupArea, ext + kRxBackupArea, kBootAreaSize);
    }
    if (!Inside(place, r.VolumeLba, drive->FileSystemType == FsFat32 ? kBootAreaSectors : 1)) return false;
    if (r.HasBackup && !Inside(place, r.VolumeLba + kRxBackupSector, kBootAreaSectors)) return false;
    return r.FatSectors == 0 || Inside(place, r.FatLba, r.FatSectors);
}

struct Buffers {
    uint8_t* fileHeader = nullptr;
    uint8_t* driveHeader = nullptr;
    uint8_t* ext = nullptr;
    RestoredSectors* restored = nullptr;
};

// Everything done while the kept box of message 16 stands. On Restored,
// `b.restored` is complete and owns its block and list.
Outcome ReadRescueData(AppRecord* app, LogicalDrive* drive, std::FILE* file, Buffers& b) {
    if (!ReadRescueHeader(file, b.fileHeader)) {
        FileMessage(kMsgReadFailed, MsgWait);
        return Outcome::Failed;
    }
    if (CompareRescueHeader(b.fileHeader, b.driveHeader) != 0) return Outcome::Refused;

    RescueShape shape{};
    if (!ReadRescueShape(file, b.fileHeader, b.ext, shape)) {
        FileMessage(kMsgReadFailed, MsgWait);
        return Outcome::Failed;
    }
    RestoredSectors& r = *b.restored;
    r.FatSectors = shape.fatSectors;
    if (!PlaceSectors(drive, b.ext, shape, r)) {
        FileMessage(kMsgOtherPlace, MsgWait);
        return Outcome::Failed;
    }
    std::memcpy(r.PartitionSector, b.fileHeader + kRfPartitionSector, kSectorSize);
    std::memcpy(r.BootArea, b.fileHeader + kRfBootArea, kBootAreaSize);

    // The FAT sectors get a block of their own: the drive's image stays.
    const uint64_t kb = uint64_t(shape.fatSectors) * kRfFatSectorSize / 1024u + 1u;
    if (kb > kMaxExtKb) {
        FileMessage(kMsgReadFailed, MsgWait);
        return Outcome::Failed;
    }
    const int handle = ReserveExtBlock(app, static_cast<uint32_t>(kb));
    if (handle <= 0) return Outcome::Failed;  // the arena has said why
    r.FatHandle = static_cast<uint16_t>(handle);

    const VolumePlace place = DriveVolumePlace(drive);
    bool misplaced = false;
    const int read = ReadRescueBody(
        file, b.fileHeader, b.ext, shape,
        [&](uint32_t i, const uint8_t* sector) {
            return MoveExt(app, const_cast<uint8_t*>(sector), r.FatHandle, kRfFatSectorSize, i * kRfFatSectorSize,
                           ToExt) == 0;
        },
        [&](uint32_t, uint32_t lba, const uint8_t* sector) {
            if (!Inside(place, lba, 1)) {
                misplaced = true;
                return false;
            }
            ExtraSector* extra = nullptr;
            if (AllocGroup({Slot(extra, sizeof(ExtraSector))}) != 0) return false;
            extra->Lba = lba;
            std::memcpy(extra->AsFound, sector, kSectorSize);
            std::memcpy(extra->Repaired, sector, kSectorSize);
            if (ListAppend(&r.Extras, extra) != 0) {
                FreeGroup({extra});
                return false;
            }
            return true;
        });
    if (read == 0) {
        // The whole file checks; now the disk must show its fingerprint.
        const PhysicalDrive* disk = &drive->Physical;
        switch (CheckRescueFingerprint(b.ext, shape, [disk](uint32_t lba, uint8_t* sector) {
                    return ReadDiskSectors(disk, lba, 1, sector) == 0;
                })) {
        case FingerprintCheck::Matches: return Outcome::Restored;
        case FingerprintCheck::Absent: FileMessage(kMsgNoFingerprint, MsgWait); return Outcome::Restored;
        case FingerprintCheck::Unreadable: FileMessage(kMsgReadFailed, MsgWait); return Outcome::Failed;
        case FingerprintCheck::Differs: FileMessage(kMsgOtherDisk, MsgWait); return Outcome::Failed;
        }
    }
    if (misplaced) FileMessage(kMsgOtherPlace, MsgWait);
    else if (read == -1) FileMessage(kMsgReadFailed, MsgWait);
    return Outcome::Failed;
}

void DropPartial(AppRecord* app, RestoredSectors* r) {
    if (!r) return;
    if (r->FatHandle != 0) ReleaseExtBlock(app, &r->FatHandle);
    ListFree(r->Extras);
    r->Extras = nullptr;
}

}  // namespace

void FreeRestoredSectors(AppRecord* app, LogicalDrive* drive) {
    if (!drive || !drive->Restored) return;
    DropPartial(app, drive->Restored);
    FreeGroup({drive->Restored});
    drive->Restored = nullptr;
}

int RestoreRescueFile(AppRecord* app) {
    LogicalDrive* drive = app ? app->selectedDrive : nullptr;
    if (!drive) return -1;

    RescueFile file = OpenRescueFile("rb");
    if (!file) {
        FileMessage(kMsgCannotOpen, MsgWait);
        host::TraceRescue("restore", false);
        return -1;
    }

    Buffers b;
    if (AllocGroup({Slot(b.fileHeader, kRfHeaderSize), Slot(b.driveHeader, kRfHeaderSize), Slot(b.ext, kRxExtras),
                    Slot(b.restored, sizeof(RestoredSectors))}) != 0) {
        FreeGroup({b.fileHeader, b.driveHeader, b.ext, b.restored});
        host::TraceRescue("restore", false);
        return -1;
    }
    FillDriveRescueHeader(drive, b.driveHeader);

    FileMessage(kMsgReading, MsgKeep);
    const Outcome outcome = ReadRescueData(app, drive, file.get(), b);
    file.reset();
    RemoveKeptBox(app);
    if (outcome == Outcome::Restored) {
        // Only now does the drive change: the old restored data give way.
        FreeRestoredSectors(app, drive);
        drive->Restored = b.restored;
        b.restored = nullptr;
        // A disk without a table gets no partition sector: its sector 0 is
        // the boot sector, which the boot area's write puts back.
        drive->PartitionStatus = (drive->PartitionStatus & PartNoTable) ? PartNoTable : kRestoredPending;
        drive->BootStatus = kRestoredPending;
        drive->FatStatus = kRestoredPending;
        ProcessGeneralMessages(kMsgDone, MsgWait, nullptr, {ArgStr("RESTORED")});
    } else {
        DropPartial(app, b.restored);
    }
    FreeGroup({b.fileHeader, b.driveHeader, b.ext, b.restored});
    // An operator who declined to go on is no failure of the file.
    if (outcome != Outcome::Refused) host::TraceRescue("restore", outcome == Outcome::Restored);
    return outcome == Outcome::Restored ? 0 : -1;
}
