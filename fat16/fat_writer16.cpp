// Writes the directory sectors the rebuild left pending, then the primary
// and secondary regions of a FAT16 drive's image over the FAT copies where
// the boot sector places them (a volume with one FAT gets only the first
// region); the work region stays in memory.
#include "fat16/fat_writer16.h"

#include "core/app_record.h"
#include "fat/fat16_layout.h"
#include "fat/fat_area.h"
#include "fat/pending_sectors.h"
#include "fat/write_plan.h"
#include "fat16/fat_image16.h"

void PlanFat16(const LogicalDrive* drive, WritePlan& plan) {
    if (!drive) return;
    PlanDirectorySectors(drive, plan);
    if (FatAreaSectors16(drive) != 0)
        plan.runs.push_back(FatAreaRun(drive, FatAreaSector16(drive), FatAreaSectors16(drive)));
}

int WriteFatImage16(AppRecord* app, LogicalDrive* drive) {
    if (!drive) return -1;
    WritePlan plan;
    PlanFat16(drive, plan);
    return WritePlanRuns(app, drive, plan.runs);
}
