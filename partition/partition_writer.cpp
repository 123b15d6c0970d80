// STEP 3: a partition sector goes back to the sector from which the chain
// walk read the drive's partition sector (head 0, sector 1 of its cylinder
// in the tables DOS lays out; sector 0 for the master boot record), never to
// a place a rebuilt entry names, and never to a disk that has no table.
#include "partition/partition_writer.h"

#include "core/app_record.h"
#include "disk/volume_place.h"
#include "fat/write_plan.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "partition/partition_validate.h"

namespace {

constexpr char kWhatFailed[] = "PARTITION SECTOR";

}  // namespace

PlanRun PartitionSectorRun(const LogicalDrive* drive, uint32_t lba, const uint8_t* sector) {
    PlanRun run{};
    run.step = 3;
    run.what = "partition sector";
    run.lba = lba;
    run.count = 1;
    run.from = {sector, 0, 0};
    run.asFound = drive ? drive->PartitionSectorAsFound : nullptr;
    run.partitionSector = true;
    run.oneCall = true;
    run.failMessage = kMsgWriteFailed;
    run.failArg = kWhatFailed;
    return run;
}

void PlanPartitionSector(const LogicalDrive* drive, WritePlan& plan) {
    plan.runs.push_back(PartitionSectorRun(drive, PartitionSectorLba(drive), drive->PartitionSector));
}

int WritePartitionSectorData(const LogicalDrive* drive, const uint8_t* sector) {
    if (!drive || !sector) return -1;
    // A disk without a table has the volume's boot sector where a partition
    // sector would go: nothing is written there in its place.
    if (drive->PartitionStatus & PartNoTable) {
        ProcessGeneralMessages(kMsgWriteFailed, MsgWait, nullptr, {ArgStr(kWhatFailed)});
        return -1;
    }
    const PlanRun run = PartitionSectorRun(drive, PartitionSectorLba(drive), sector);
    // The writer only reads the drive (the guard of other volumes is not asked for).
    return WritePlanRuns(nullptr, const_cast<LogicalDrive*>(drive), {&run, 1});
}

int WritePartitionSector(LogicalDrive* drive) {
    if (!drive) return -1;
    return WritePartitionSectorData(drive, drive->PartitionSector);
}
