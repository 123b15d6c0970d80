// The FAT area of a drive and its FAT image in extended memory, sector by
// sector: both families load and write their first two regions through here,
// each naming where its FAT area starts and how many sectors it holds.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;
struct PlanRun;

// What message 21 says of a FAT that a write left unfinished.
inline constexpr const char* kFatNotWritten = "has NOT";

// Kilobytes of extended memory the examination of a FAT of `fatSectors`
// sectors takes at once: the image of three regions with its mirror map and
// the claim map, a bit per entry.
uint32_t FatExaminationKb(const LogicalDrive* drive, uint32_t fatSectors);

// 0 when the examination fits the free extended memory. Otherwise the drive
// is not examined: message 64 says so, or 65 when more extended memory would
// let it be, and the result is -1.
int16_t CheckFatFitsMemory(AppRecord* app, LogicalDrive* drive, uint32_t fatSectors);

// Reserves an image block of three regions of `fatSectors` sectors and fills
// it from `sectorCount` sectors starting at logical sector `firstSector`; an
// unreadable sector repeats the previous one. The block's handle replaces the
// drive's. -1 when no block or buffer could be had or a move failed.
int16_t LoadFatArea(AppRecord* app, LogicalDrive* drive, uint32_t firstSector, uint32_t fatSectors,
                    uint32_t sectorCount);

// Writes the first `sectorCount` sectors of the image back from logical
// sector `firstSector` on, only when that whole area lies inside the drive's
// partition. 0 when every sector was written; -1 when no buffer could be
// had, a move out of extended memory failed (its own message), or the area
// is refused or a sector write failed (message 21 shown).
int WriteFatArea(AppRecord* app, LogicalDrive* drive, uint32_t firstSector, uint32_t sectorCount);

// The STEP 5 run of the image's first `sectorCount` sectors to logical
// sector `firstSector` on, under the write window.
PlanRun FatAreaRun(const LogicalDrive* drive, uint32_t firstSector, uint32_t sectorCount);
