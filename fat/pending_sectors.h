// Directory sectors a repair changes beside the FAT (entries given back,
// lost folders attached, on either family): kept in the drive's ExtraSectors list as found
// and as repaired, read through by every later directory read, and written
// by STEP 5 with the FAT as runs of the drive's plan. Nothing here writes.
#pragma once
#include <cstdint>

struct ExtraSector;
struct ListNode;
struct LogicalDrive;
struct WritePlan;

// The absolute disk sector of a logical sector of the drive.
uint32_t AbsoluteSector(const LogicalDrive* drive, uint32_t logicalSector);

// The entry of `list` for absolute sector `lba`, or null.
ExtraSector* FindPendingSector(ListNode* list, uint32_t lba);

// Reads `count` logical sectors as the disk will hold them after STEP 5:
// sectors pending in `overlay` (then in the drive's own list) come from
// there, the others from the disk. 0 / -1 as ReadSectors.
int ReadRepairedSectors(LogicalDrive* drive, ListNode* overlay, uint32_t sector, uint8_t count, uint8_t* buffer);

// Notes that logical sector `sector` is to hold `repaired` (512 bytes): the
// entry of `list` for it is updated, else a new one is appended with the
// sector as the disk holds it now. -1 when memory or the read fails.
int PendSector(LogicalDrive* drive, ListNode** list, uint32_t sector, const uint8_t* repaired);

// Moves the entries of `from` into the drive's list, replacing the drive's
// entry of the same sector (whose as-found bytes stay) or appending.
void AdoptPendingSectors(LogicalDrive* drive, ListNode** from);

// STEP 5's first runs, on either family: every pending sector of the drive
// whose repaired bytes differ from the as-found ones. They go before the
// FAT: until the FAT links them, the changes are unreachable.
void PlanDirectorySectors(const LogicalDrive* drive, WritePlan& plan);
