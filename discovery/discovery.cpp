// START's examination of every disk and every logical drive on it.
#include "discovery/discovery.h"

#include <cstring>

#include "bootsector/boot_rebuild.h"
#include "bootsector/boot_validate.h"
#include "bootsector/boot_verdict.h"
#include "bootsector/damage_score.h"
#include "bootsector/fs_type.h"
#include "bootsector/sector_size.h"
#include "core/drive_letter.h"
#include "discovery/misplaced_volume.h"
#include "fat/fat_findings.h"
#include "fat16/fat_analysis16.h"
#include "fat32/fat_analysis32.h"
#include "memory/alloc.h"
#include "memory/list.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "partition/partition_validate.h"
#include "platform/host_trace.h"
#include "ui/screen.h"
#include "ui/widget.h"

namespace {

// A disk without a partition table: its volume is examined as a drive.

// The analysis status panel: (140, 190)-(480, 320) with its shadow.

bool IsLeftAlone(const LogicalDrive* d) { return (d->PartitionStatus & PartLeftAlone) != 0; }

// The FAT of a drive left alone, of another sector size, of FAT12, of a type
// its FAT contradicts or whose boot sector START left in doubt is not analysed.
bool FatIsExamined(const LogicalDrive* d) {
    return !IsLeftAlone(d) && !IsVolumeOfOtherSectorSize(d) && !IsFat12Drive(d) &&
           !(d->BootStatus & BootFamilyAgainstFat) && !BootAreaLeftInDoubt(d);
}

// A drive left unexamined (FAT12, or a type its FAT contradicts) is never
// repaired: a table START set right for it in memory goes back to the one
// found, so that no write gives the drive, or its neighbours, other entries.
void KeepTableOfDriveLeftAlone(LogicalDrive* d) {
    if (!(d->PartitionStatus & StatusRepairPending)) return;
    std::memcpy(d->PartitionSector, d->PartitionSectorAsFound, kSectorSize);
    d->PartitionStatus = (d->PartitionStatus & ~StatusRepairPending) | PartLeftAlone | PartNotExamined;
}

void TraceDrives(AppRecord* app) {
    if (!host::TraceEnabled()) return;
    for (ListNode* n = app->logicalDrives; n; n = n->next) {
        const auto* d = Payload<LogicalDrive>(n);
        host::TraceDrive(DriveLetter(d), d->FileSystemType, d->PartitionStatus,
                         d->BootStatus, d->FatStatus);
    }
}

}  // namespace

bool DriveLeftUnexamined(const LogicalDrive* d) {
    constexpr StatusWord kPartitionMarks = PartNotExamined | PartVolumeInside | PartUnreachedVolume;
    if ((d->FatStatus & FatNotExamined) || (d->PartitionStatus & kPartitionMarks) ||
        RebuiltTableDeclined(d->PartitionStatus) || IsVolumeOfOtherSectorSize(d))
        return true;
    if (IsLeftAlone(d)) return false;
    return IsFat12Drive(d) || (d->BootStatus & BootFamilyAgainstFat) || BootAreaLeftInDoubt(d);
}

void ListLogicalDrives(AppRecord* app) {
    for (ListNode* n = app->physicalDrives; n; n = n->next) WalkPartitionChain(app, Payload<PhysicalDrive>(n));

    OrderLogicalDrives(app);

    unsigned inOrder = 0;
    for (ListNode* n = app->logicalDrives; n; n = n->next)
        Payload<LogicalDrive>(n)->LetterIndex = LetterIndexInOrder(inOrder++);
}

void DiscoverDrives(AppRecord* app) {
    ListLogicalDrives(app);

    for (ListNode* n = app->logicalDrives; n; n = n->next) {
        auto* d = Payload<LogicalDrive>(n);
        // A volume whose sectors are not 512 bytes (marked by the chain walk
        // on a disk that counts in such sectors, or found here at the start
        // of its partition) is never judged by the 512-byte rules: they
        // would rebuild it.
        if (IsVolumeOfOtherSectorSize(d) || (!IsLeftAlone(d) && HoldsVolumeOfOtherSectorSize(d))) {
            LeaveVolumeOfOtherSectorSizeAlone(d);
            continue;
        }
        // A drive left alone keeps type 0 and no verdict: nothing is pending.
        if (IsLeftAlone(d)) continue;
        // No boot sector or FAT rebuilt at the start of a partition that holds
        // a volume further in: the table, not the volume, is out of place.
        if (!(d->PartitionStatus & PartNoTable)) {
            if (const uint32_t volume = VolumeInsidePartition(d)) {
                LeaveMisplacedDriveAlone(d, volume);
                continue;
            }
        }
        if (d->PartitionStatus & PartNoTable)
            ProcessGeneralMessages(kMsgVolumeFillsDisk, MsgWait, nullptr,
                                   {ArgInt(static_cast<int>(d->Physical.DriveIndex) + 1),
                                    ArgChar(DriveLetter(d))});
        d->FileSystemType = DetectFileSystemType(d);
        // Detection's word that the FAT contradicts the type chosen.
        const StatusWord againstFat = d->BootStatus & BootFamilyAgainstFat;
        d->BootStatus = ValidateBootSector(d) | againstFat;
        // A FAT12 drive is examined, never rebuilt with 16-bit rules; nor is
        // a drive rebuilt in a type its FAT contradicts.
        if (IsFat12Drive(d)) {
            LeaveFat12DriveAlone(d);
            KeepTableOfDriveLeftAlone(d);
            continue;
        }
        if (againstFat) {
            LeaveDriveAgainstFatAlone(d);
            KeepTableOfDriveLeftAlone(d);
            continue;
        }
        // Layout fields and boot programs that depart from the DOS rules
        // where the disk holds the volume just so (other formatters' and
        // systems' boot sectors, and what a rebuild kept of them) stay
        // findings but are not damage.
        JudgeBootArea(d);
        // A damaged boot area is rebuilt in memory at once; the damaged
        // sectors stay in BootAreaAsFound for the rescue file.
        if (d->BootStatus & StatusDamaged) RebuildBootArea(d);
    }

    uint8_t* under = SaveUnderWindow(windows::kStatusPanelPlace);
    if (under) DrawStatusPanel();

    for (ListNode* n = app->logicalDrives; n; n = n->next) {
        auto* d = Payload<LogicalDrive>(n);
        if (!FatIsExamined(d)) continue;
        d->FatStatus = (d->FileSystemType == FsStdDos || d->FileSystemType == FsWin95) ? AnalyseFat16(d)
                                                                                       : AnalyseFat32(d);
        ScoreDamage(DamageGroups, FatScoreGroups, &d->FatStatus);
        // A FAT that was not examined, or only in part, is not clean either.
        if (FatNotFullyExamined(d->FatStatus)) d->FatStatus &= ~StatusClean;
    }

    RestoreUnderWindow(windows::kStatusPanelPlace, under);

    TraceDrives(app);
}
