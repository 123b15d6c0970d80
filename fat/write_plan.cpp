// The executor of a drive's plan: the area check of every run before the
// first write, then the writes, each verified by the BIOS call and traced
// there, the FAT ones under the write window.
#include "fat/write_plan.h"

#include <algorithm>
#include <cstring>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "fat/fat_image.h"
#include "fat/write_guard.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "messages/message.h"
#include "ui/progress.h"

namespace {

constexpr const char* kWriteCaption = "WRITING FAT DATA TO CURRENT\nLOGICAL DRIVE";
// The write window is not refreshed at every fiftieth sector.
constexpr uint32_t kSkippedUpdateEvery = 50;

bool RunInside(const DriveArea& area, const PlanRun& run) {
    if (run.count == 0) return true;
    const uint64_t end = uint64_t(run.lba) + run.count;
    if (end > area.diskSectors) return false;
    const bool inVolume =
        area.volumeKnown && run.lba >= area.volumeFirst && end <= uint64_t(area.volumeFirst) + area.volumeSectors;
    if (!run.partitionSector) return inVolume;
    return run.count == 1 && run.lba == area.partitionLba && !inVolume;
}

int Refuse(const PlanRun& run) {
    ProcessGeneralMessages(run.failMessage, MsgWait, nullptr, {ArgStr(run.failArg)});
    return -1;
}

}  // namespace

std::vector<PlanRun> WritePlan::Step(int step) const {
    std::vector<PlanRun> of;
    for (const PlanRun& r : runs)
        if (r.step == step) of.push_back(r);
    return of;
}

DriveArea DriveAreaOf(const LogicalDrive* drive) {
    DriveArea area{};
    if (!drive) return area;
    const VolumePlace place = DriveVolumePlace(drive);
    const PhysicalDrive& p = drive->Physical;
    area.partitionLba = PartitionSectorLba(drive);
    area.volumeKnown = place.valid;
    area.volumeFirst = place.firstLba;
    area.volumeSectors = place.sectors;
    area.diskSectors = DiskReach(&p);
    return area;
}

size_t FirstRunOutside(const DriveArea& area, std::span<const PlanRun> runs) {
    for (size_t i = 0; i < runs.size(); ++i)
        if (!RunInside(area, runs[i])) return i;
    return runs.size();
}

PlanRun DriveRun(const LogicalDrive* drive, uint8_t step, const char* what, uint32_t first, uint32_t count) {
    PlanRun run{};
    run.step = step;
    run.what = what;
    run.lba = DriveVolumePlace(drive).firstLba + first;
    run.count = count;
    return run;
}

namespace {

// Sectors one write call takes at most (32 KB: what every BIOS of the
// extensions takes in one packet, and the FAT's write window stays live).
constexpr uint32_t kWriteCallSectors = 64;

// Puts `count` sectors of a run, from sector `s` of it on, into `buffer`
// (or points at them where the run's bytes are in memory). 0 / -1 after
// the arena's message.
int RunSectorsAt(AppRecord* app, const PlanRun& run, uint32_t s, uint32_t count, uint8_t* buffer,
                 const uint8_t** from) {
    if (run.from.bytes) {
        *from = run.from.bytes + size_t(s) * kBsSectorBytes;
        return 0;
    }
    *from = buffer;
    const uint32_t at = run.from.offset + s * kBsSectorBytes;
    const uint32_t length = count * kBsSectorBytes;
    return run.from.image ? MoveFatImage(app, run.from.image, buffer, length, at, FromExt)
                          : MoveExt(app, buffer, run.from.handle, length, at, FromExt);
}

// One write call of `count` sectors at `lba`; 0 / -1.
int WriteCall(const PhysicalDrive* disk, uint64_t lba, uint32_t count, const uint8_t* from) {
    DiskRequest request{};
    // A write only reads its buffer.
    return AbsoluteRequest(disk, lba, static_cast<uint8_t>(count), &request) &&
                   BiosDiskCall(kBiosWrite, &request, const_cast<uint8_t*>(from)) == 0
               ? 0
               : -1;
}

// Whether the disk already holds `count` sectors at `lba` as `bytes` has
// them: read into `into` first; a sector that does not read is not held.
bool DiskHolds(const PhysicalDrive* disk, uint64_t lba, uint32_t count, const uint8_t* bytes, uint8_t* into) {
    DiskRequest request{};
    return AbsoluteRequest(disk, lba, static_cast<uint8_t>(count), &request) &&
           BiosDiskCall(kBiosRead, &request, into) == 0 &&
           std::memcmp(into, bytes, size_t(count) * kBsSectorBytes) == 0;
}

}  // namespace

size_t WriteRunSectors(AppRecord* app, const PhysicalDrive* disk, std::span<const PlanRun> runs,
                       const RunProgress& progress, uint32_t* written, uint32_t* failedLba, bool* moveFailed) {
    *written = 0;
    *failedLba = 0;
    *moveFailed = false;
    uint8_t* buffer = nullptr;
    uint8_t* onDisk = nullptr;
    if (AllocGroup({Slot(buffer, kWriteCallSectors * kBsSectorBytes), Slot(onDisk, kWriteCallSectors * kBsSectorBytes)}) !=
        0) {
        FreeGroup({buffer, onDisk});
        *moveFailed = true;  // the allocation has said so
        return 0;
    }
    size_t failed = runs.size();
    for (size_t i = 0; i < runs.size() && failed == runs.size(); ++i) {
        const PlanRun& run = runs[i];
        for (uint32_t s = 0; s < run.count && failed == runs.size();) {
            const uint32_t count = run.oneCall ? run.count : std::min(kWriteCallSectors, run.count - s);
            if (progress) progress(run, s);
            const uint8_t* from = nullptr;
            if (RunSectorsAt(app, run, s, count, buffer, &from) != 0) {
                *moveFailed = true;
                failed = i;
                break;
            }
            // A FAT sector the disk already holds as the image has it is
            // left alone: most of a large FAT is as it was.
            if (run.from.image && DiskHolds(disk, uint64_t(run.lba) + s, count, from, onDisk)) {
                s += count;
                continue;
            }
            if (WriteCall(disk, uint64_t(run.lba) + s, count, from) == 0) {
                *written += count;
                s += count;
                continue;
            }
            // A call that failed is written again sector by sector: the
            // sectors before the one that fails are written, those after it
            // are not, as one call per sector would leave them.
            const bool again = count > 1 && !run.oneCall;
            uint32_t k = 0;
            while (again && k < count && WriteCall(disk, uint64_t(run.lba) + s + k, 1, from + k * kBsSectorBytes) == 0)
                ++k;
            *written += k;
            if (again && k == count) {
                s += count;
                continue;
            }
            *failedLba = run.lba + s + k;
            failed = i;
        }
    }
    FreeGroup({buffer, onDisk});
    return failed;
}

int WritePlanRuns(AppRecord* app, LogicalDrive* drive, std::span<const PlanRun> runs,
                  const std::function<void()>& beforeWrites) {
    if (!drive) return -1;
    // Every run where the drive may be written, or none is written.
    const size_t outside = FirstRunOutside(DriveAreaOf(drive), runs);
    if (outside != runs.size()) return Refuse(runs[outside]);
    const uint32_t start = DriveVolumePlace(drive).firstLba;
    for (const PlanRun& run : runs)
        if (run.guardVolumes && run.count > 0 && AreaHoldsOtherVolume(drive, run.lba - start, run.count)) return -1;
    if (beforeWrites) beforeWrites();

    ProgressWindow* window = nullptr;
    bool opened = false;
    const RunProgress progress = [&](const PlanRun& run, uint32_t sector) {
        if (!run.progress) {
            if (window) CloseProgress(window);
            window = nullptr;
            return;
        }
        if (!opened) {
            opened = true;
            SetSharedProgressCaption(kWriteCaption);
            window = OpenProgress(&progress::shared) == 0 ? &progress::shared : nullptr;
        }
        if (sector % kSkippedUpdateEvery != 0) UpdateProgress(window, sector, run.count);
    };
    uint32_t written = 0, failedLba = 0;
    bool moveFailed = false;
    const size_t failed = WriteRunSectors(app, &drive->Physical, runs, progress, &written, &failedLba, &moveFailed);
    if (window) CloseProgress(window);
    if (failed == runs.size()) return 0;
    // A failed move or allocation has shown its own message.
    if (moveFailed) return -1;
    return Refuse(runs[failed]);
}
