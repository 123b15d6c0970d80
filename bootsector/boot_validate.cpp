// Boot-area validation: reads the boot area and runs the checks of the
// drive's type in their fixed order, one finding bit per failed check.
#include "bootsector/boot_validate.h"

#include "core/boot_sector_layout.h"
#include "core/byte_order.h"

namespace {

constexpr uint16_t kReservedFat1216 = 1;
constexpr uint16_t kReservedFat32 = 32;
constexpr uint8_t kFatCount = 2;

// The common sequence; `fat32` adds the FAT32-only steps. Field places and
// healthy values follow the drive's type code.
StatusWord RunChecks(LogicalDrive* drive, bool fat32) {
    const uint8_t* bs = drive->BootArea;
    const bool code48 = drive->FileSystemType == FsFat32;
    StatusWord f = 0;
    if (CheckBootCode(drive, BootCodeCheck::Jump) != 0) f |= BootBadJump;
    if (CheckFsLabel(drive) != 0) f |= BootBadFsLabel;
    if (CheckBootCode(drive, BootCodeCheck::Marker) != 0) f |= BootBadMarker;
    if (CheckBootCode(drive, BootCodeCheck::IoSysName) != 0) f |= BootNoIoSys;
    if (CheckBootCode(drive, BootCodeCheck::MsdosSysName) != 0) f |= BootNoMsdosSys;
    if (Get16(bs, kBsBytesPerSector) != kBsSectorBytes) f |= BootBadBytesPerSector;
    if (Get16(bs, kBsReservedSectors) != (code48 ? kReservedFat32 : kReservedFat1216)) f |= BootBadReserved;
    if (Get8(bs, kBsFatCount) != kFatCount) f |= BootBadFatCount;
    if (Get8(bs, kBsMedia) != kBsMediaFixedDisk) f |= BootBadMedia;
    if (Get8(bs, code48 ? kBs32Signature : kBs16Signature) != kBsExtSignature) f |= BootBadExtSignature;
    bool trailers = BytesEqual(bs, kBsTrailer, kBsTrailerBytes, kBsTrailerSize);
    if (code48)
        for (unsigned s = 1; s < kBootAreaSectors; ++s)
            trailers = trailers && BytesEqual(bs, s * kSectorSize + kBsTrailer, kBsTrailerBytes, kBsTrailerSize);
    if (!trailers) f |= BootBadTrailer;
    if (fat32) CheckFat32Extras(bs, &f);
    if (Get16(bs, kBsSectorsPerTrack) != drive->Physical.SectorsPerTrack) f |= BootBadSectorsPerTrack;
    if (Get16(bs, kBsHeads) != drive->Physical.Heads) f |= BootBadHeads;
    if ((Get8(bs, code48 ? kBs32DriveNumber : kBs16DriveNumber) & kBsFirstHardDisk) == 0) f |= BootBadDriveNumber;
    if (fat32 && CheckFat32FatSize(drive) != 0) f |= BootFatTooSmall;
    if (CheckClusterSizeValue(drive) != 0) f |= BootClusterSizeValue;
    if (fat32 && CheckBackupBootSector(drive) != 0) f |= BootBackupDisagrees;
    if (CheckClusterSizeForVolume(drive) != 0) f |= BootClusterSizeForVolume;
    if (CheckLayoutBounds(drive) != 0) f |= BootLayoutOutOfBounds;
    return f;
}

}  // namespace

StatusWord ValidateStdDosBoot(LogicalDrive* drive) { return RunChecks(drive, false); }
StatusWord ValidateWin95Boot(LogicalDrive* drive) { return RunChecks(drive, false); }
StatusWord ValidateFat32Boot(LogicalDrive* drive) { return RunChecks(drive, true); }

StatusWord ValidateBootSector(LogicalDrive* drive) {
    const StatusWord read = ReadBootArea(drive);
    if (read & BootUnreadable) return read;
    switch (drive->FileSystemType) {
        case FsStdDos: return ValidateStdDosBoot(drive);
        case FsFat32: return ValidateFat32Boot(drive);
        // Windows 95, and any code detection cannot give: its jump and marker
        // fail, so the drive is found damaged and rebuilt as Windows 95.
        default: return ValidateWin95Boot(drive);
    }
}
