// STEP 4: the rebuilt boot area goes to the partition's first sectors; a
// FAT32 area also to its backup at sector 6, with FSInfo figures that claim
// nothing, when its reserved sectors hold one.
#include "bootsector/boot_writer.h"

#include <algorithm>
#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "fat/write_plan.h"
#include "messages/message.h"
#include "messages/message_numbers.h"

namespace {

constexpr char kWhatFailed[] = "DOS BOOT SECTOR";
constexpr uint32_t kBootSector = 0;
constexpr uint32_t kBackupNextFree = 2;

// A STEP 4 run of the drive's boot area from partition-relative sector `first`.
PlanRun BootRun(const LogicalDrive* drive, const char* what, uint32_t first, uint32_t count, const uint8_t* bytes,
                bool guard) {
    PlanRun run = DriveRun(drive, 4, what, first, count);
    run.from = {bytes, 0, 0};
    // The backup's sectors as found are read from the disk by the rescue save.
    run.asFound = first < kBootAreaSectors ? drive->BootAreaAsFound + first * kSectorSize : nullptr;
    run.guardVolumes = guard;
    run.oneCall = true;
    run.failMessage = kMsgWriteFailed;
    run.failArg = kWhatFailed;
    return run;
}

int ReportWriteFailure() {
    ProcessGeneralMessages(kMsgWriteFailed, MsgWait, nullptr, {ArgStr(kWhatFailed)});
    return -1;
}

}  // namespace

void PlanBootArea(const LogicalDrive* drive, WritePlan& plan) {
    if (!drive) return;
    if (drive->FileSystemType != FsFat32) {
        plan.runs.push_back(BootRun(drive, "boot sector", kBootSector, 1, drive->BootArea, false));
        return;
    }
    const BootAreaWrite32 area = BootAreaWriteOf32(drive);
    if (area.primarySectors == 0) return;
    plan.runs.push_back(BootRun(drive, "boot area", kBootSector, area.primarySectors, drive->BootArea, true));
    if (!area.backup) return;
    // The backup carries neutral FSInfo figures; memory keeps the computed ones.
    std::memcpy(plan.backupArea, drive->BootArea, kBootAreaSize);
    uint8_t* info = plan.backupArea + kBootAreaFsInfo;
    Put32(info, kFsiFreeCount, kFsiUnknown);
    Put32(info, kFsiNextFree, kBackupNextFree);
    plan.runs.push_back(
        BootRun(drive, "backup boot area", kFat32BackupBootNumber, kBootAreaSectors, plan.backupArea, true));
}

int WriteBootSector16(LogicalDrive* drive) {
    if (!drive) return -1;
    WritePlan plan;
    PlanBootArea(drive, plan);
    return WritePlanRuns(nullptr, drive, plan.runs);
}

BootAreaWrite32 BootAreaWriteOf32(const LogicalDrive* drive) {
    // The boot area and its backup are written only inside the reserved
    // sectors (whatever lies after them belongs to the first FAT).
    const uint32_t reserved = Get16(drive->BootArea, kBsReservedSectors);
    return {static_cast<uint8_t>(std::min<uint32_t>(reserved, kBootAreaSectors)),
            Get16(drive->BootArea, kBs32BackupBoot) == kFat32BackupBootNumber &&
                reserved >= kFat32BackupBootNumber + kBootAreaSectors};
}

int WriteBootArea32(LogicalDrive* drive) {
    if (!drive) return -1;
    if ((drive->BootStatus & StatusRepairPending) == 0) return 0;
    // A boot area without reserved sectors has nowhere to go.
    if (BootAreaWriteOf32(drive).primarySectors == 0) return ReportWriteFailure();
    WritePlan plan;
    PlanBootArea(drive, plan);
    return WritePlanRuns(nullptr, drive, plan.runs);
}
