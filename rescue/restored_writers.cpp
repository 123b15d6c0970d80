// STEPs 3 to 5 after a restore: the saved sectors go back exactly where they
// were read, as runs of the drive's plan, which the executor writes only
// inside the drive's own partition as START placed it.
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "fat/fat_area.h"
#include "fat/write_plan.h"
#include "memory/list.h"
#include "messages/message_numbers.h"
#include "partition/partition_writer.h"
#include "rescue/rescue_file_layout.h"
#include "rescue/restored_sectors.h"

namespace {

constexpr char kBootName[] = "DOS BOOT SECTOR";

// A run of saved sectors back to absolute sector `lba`, as found.
PlanRun SavedRun(uint8_t step, const char* what, uint32_t lba, uint32_t count, RunBytes from) {
    PlanRun run{};
    run.step = step;
    run.what = what;
    run.lba = lba;
    run.count = count;
    run.from = from;
    run.asFound = from.bytes;
    run.oneCall = from.bytes != nullptr;
    run.failMessage = step == 5 ? kMsgFatWriteFailed : kMsgWriteFailed;
    run.failArg = step == 5 ? kFatNotWritten : kBootName;
    return run;
}

}  // namespace

void PlanRestoredPartitionSector(const LogicalDrive* drive, WritePlan& plan) {
    if (!drive || !drive->Restored) return;
    // Where the file says it was read; the executor takes it only where the
    // chain walk read the drive's partition sector.
    plan.runs.push_back(PartitionSectorRun(drive, drive->Restored->PartitionLba, drive->Restored->PartitionSector));
}

void PlanRestoredBootArea(const LogicalDrive* drive, WritePlan& plan) {
    if (!drive || !drive->Restored) return;
    const RestoredSectors& r = *drive->Restored;
    const uint32_t count = drive->FileSystemType == FsFat32 ? kBootAreaSectors : 1;
    plan.runs.push_back(SavedRun(4, "boot area", r.VolumeLba, count, {r.BootArea, 0, 0}));
    if (r.HasBackup)
        plan.runs.push_back(
            SavedRun(4, "backup boot area", r.VolumeLba + kRxBackupSector, kBootAreaSectors, {r.BackupArea, 0, 0}));
}

void PlanRestoredFat(const LogicalDrive* drive, WritePlan& plan) {
    if (!drive || !drive->Restored) return;
    const RestoredSectors& r = *drive->Restored;
    if (r.FatSectors != 0) {
        PlanRun fat = SavedRun(5, "FAT copies 1 and 2", r.FatLba, r.FatSectors, {nullptr, r.FatHandle, 0});
        fat.progress = true;
        plan.runs.push_back(fat);
    }
    for (ListNode* n = r.Extras; n; n = n->next) {
        const ExtraSector* extra = Payload<ExtraSector>(n);
        plan.runs.push_back(SavedRun(5, "directory sector", extra->Lba, 1, {extra->AsFound, 0, 0}));
    }
}

int WriteRestoredPartitionSector(LogicalDrive* drive) {
    if (!drive || !drive->Restored) return -1;
    WritePlan plan;
    PlanRestoredPartitionSector(drive, plan);
    return WritePlanRuns(nullptr, drive, plan.runs);
}

int WriteRestoredBootArea(LogicalDrive* drive) {
    if (!drive || !drive->Restored) return -1;
    WritePlan plan;
    PlanRestoredBootArea(drive, plan);
    return WritePlanRuns(nullptr, drive, plan.runs);
}

int WriteRestoredFat(AppRecord* app, LogicalDrive* drive) {
    if (!drive || !drive->Restored) return -1;
    WritePlan plan;
    PlanRestoredFat(drive, plan);
    return WritePlanRuns(app, drive, plan.runs);
}
