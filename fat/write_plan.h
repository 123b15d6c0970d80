// A drive's writes as data: each run names its step, what it is, where it
// goes on the disk, where its bytes come from and, where the drive holds
// it, the copy as found. The report lists these runs, the rescue file
// saves what they overwrite, and one executor writes them: every run of a
// step is checked against the drive's own area before the first sector of
// the step is written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/app_record.h"

struct PhysicalDrive;

// Where a run's bytes come from: `count` sectors in memory, else an
// extended-memory block from byte `offset` on; a drive's FAT image (whose
// copy 2 is held only where it differs) is read through the image itself.
struct RunBytes {
    const uint8_t* bytes;
    uint16_t handle;
    uint32_t offset;
    const LogicalDrive* image = nullptr;  // set: the bytes are this drive's FAT image from `offset` on
};

struct PlanRun {
    uint8_t step;            // 3, 4 or 5
    const char* what;        // "partition sector", "boot area", "FAT copies 1 and 2", ...
    uint32_t lba;            // absolute first sector on the drive's disk
    uint32_t count;
    RunBytes from;
    const uint8_t* asFound;  // the sectors as found where the drive keeps them, else null
    bool partitionSector;    // goes back where the chain walk read the partition sector
    bool guardVolumes;       // refused when it holds another FAT volume's boot sector (message 74)
    bool progress;           // written under the FAT write window
    bool oneCall;            // written in one BIOS call (a few sectors in memory)
    int16_t failMessage;     // shown when the run is refused or a write fails
    const char* failArg;
};

// A drive's plan: the runs of its steps in the order they are written, and
// the bytes the plan makes itself (the FAT32 backup with neutral FSInfo
// figures, the FSInfo sector with the figures of the new FAT). Runs point
// into it, so it stays where it was made.
struct WritePlan {
    std::vector<PlanRun> runs;
    uint8_t backupArea[kBootAreaSize];
    uint8_t fsInfo[kSectorSize];
    WritePlan() = default;
    WritePlan(const WritePlan&) = delete;
    WritePlan& operator=(const WritePlan&) = delete;
    // The runs of step `step`, in order.
    std::vector<PlanRun> Step(int step) const;
};

// Where a drive's runs may go: its partition sector where the chain walk
// read it and outside the volume (a disk without a table has its boot
// sector there), everything else inside its partition, all of it on the
// disk.
struct DriveArea {
    uint32_t partitionLba;
    bool volumeKnown;        // the partition's start is a real address of the disk
    uint32_t volumeFirst;
    uint32_t volumeSectors;
    uint64_t diskSectors;
};

DriveArea DriveAreaOf(const LogicalDrive* drive);

// The first of `runs` that does not lie where `area` lets a run go, or
// runs.size() when every one does.
size_t FirstRunOutside(const DriveArea& area, std::span<const PlanRun> runs);

// A run of `count` sectors at partition-relative sector `first` of the drive.
PlanRun DriveRun(const LogicalDrive* drive, uint8_t step, const char* what, uint32_t first, uint32_t count);

// Called before each write call of a run: the run and the place in it of
// the call's first sector.
using RunProgress = std::function<void(const PlanRun& run, uint32_t sector)>;

// Writes the runs' sectors in order to disk `disk` (no checks: the callers
// below make them), a run in memory in one call, the others in calls of up
// to 64 sectors; a call that fails is written again a sector at a time, so
// a failure leaves the sectors before it written and the rest untouched.
// A call of a FAT image's run is read first and written only where the
// disk does not already hold those bytes. The index of the run whose sector failed, or
// runs.size(); `written` counts the sectors written, `failedLba` names the
// one that failed. A failed move out of extended memory has shown its own
// message; `moveFailed` then says so.
size_t WriteRunSectors(AppRecord* app, const PhysicalDrive* disk, std::span<const PlanRun> runs,
                       const RunProgress& progress, uint32_t* written, uint32_t* failedLba, bool* moveFailed);

// The one writer of a step's runs on a drive: every run inside the drive's
// area (else the run's message, nothing written), none over another FAT
// volume's boot sector (message 74), then every sector, each verified as it
// is written, the FAT ones under the progress window. `beforeWrites` runs
// once the checks have passed, before the first write (to make bytes that
// depend on nothing the runs write). 0, or -1 after the message of the run
// that failed.
int WritePlanRuns(AppRecord* app, LogicalDrive* drive, std::span<const PlanRun> runs,
                  const std::function<void()>& beforeWrites = {});
