// The executor of a drive's plan: the area check of every run before the
// first write, then the writes, each verified by the BIOS call and traced
// there, the FAT ones under the write window.
#include "fat/write_plan.h"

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

size_t WriteRunSectors(AppRecord* app, const PhysicalDrive* disk, std::span<const PlanRun> runs,
                       const RunProgress& progress, uint32_t* written, uint32_t* failedLba, bool* moveFailed) {
    *written = 0;
    *failedLba = 0;
    *moveFailed = false;
    uint8_t* buffer = nullptr;
    if (AllocGroup({Slot(buffer, kBsSectorBytes)}) != 0) {
        *moveFailed = true;  // the allocation has said so
        return 0;
    }
    size_t failed = runs.size();
    for (size_t i = 0; i < runs.size() && failed == runs.size(); ++i) {
        const PlanRun& run = runs[i];
        const uint32_t step = run.oneCall ? run.count : 1;
        for (uint32_t s = 0; s < run.count && failed == runs.size(); s += step) {
            if (progress) progress(run, s);
            const uint8_t* from = run.from.bytes ? run.from.bytes + size_t(s) * kBsSectorBytes : buffer;
            const uint32_t at = run.from.offset + s * kBsSectorBytes;
            if (!run.from.bytes &&
                (run.from.image ? MoveFatImage(app, run.from.image, buffer, kBsSectorBytes, at, FromExt)
                                : MoveExt(app, buffer, run.from.handle, kBsSectorBytes, at, FromExt)) != 0) {
                *moveFailed = true;
                failed = i;
                break;
            }
            DiskRequest request{};
            // A write only reads its buffer.
            if (!AbsoluteRequest(disk, uint64_t(run.lba) + s, static_cast<uint8_t>(step), &request) ||
                BiosDiskCall(kBiosWrite, &request, const_cast<uint8_t*>(from)) != 0) {
                *failedLba = run.lba + s;
                failed = i;
                break;
            }
            *written += step;
        }
    }
    FreeGroup({buffer});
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
