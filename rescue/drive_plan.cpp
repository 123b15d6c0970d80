// One drive's plan, step by step, from the same run builders the step
// writers use.
#include "rescue/drive_plan.h"

#include "bootsector/boot_writer.h"
#include "core/app_record.h"
#include "fat/write_plan.h"
#include "fat16/fat_writer16.h"
#include "fat32/fat_writer32.h"
#include "partition/partition_writer.h"
#include "rescue/restored_sectors.h"

namespace {

// Both are required: the status bit of the step in question and the drive's restored data. `d` is
// not checked here; PlanDriveWrites returns on null first.
bool Restored(const LogicalDrive* d, StatusWord w) { return (w & StatusRestored) && d->Restored; }

}  // namespace

void PlanDriveWrites(LogicalDrive* drive, WritePlan& plan) {
    if (!drive) return;
    // Each area asks its own status word, so one plan can mix restored and working data.
    if (Restored(drive, drive->PartitionStatus))
        PlanRestoredPartitionSector(drive, plan);
    else
        PlanPartitionSector(drive, plan);
    if (Restored(drive, drive->BootStatus))
        PlanRestoredBootArea(drive, plan);
    else
        PlanBootArea(drive, plan);
    // Restored comes before the file-system type, which only chooses between the two builders for
    // working data.
    if (Restored(drive, drive->FatStatus))
        PlanRestoredFat(drive, plan);
    else if (drive->FileSystemType == FsFat32)
        PlanFat32(drive, plan);
    else
        PlanFat16(drive, plan);
}
