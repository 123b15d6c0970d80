// BIOS sector access: the one INT 13h call, the cylinder/sector word, the
// partition-relative sector numbers of a logical drive.
#pragma once
#include <cstdint>

struct PhysicalDrive;
struct LogicalDrive;

struct DiskRequest {
    uint8_t drive;
    uint16_t count;  // only the low 8 bits reach the BIOS
    uint16_t cylinder;
    uint16_t sector;
    uint16_t head;
    // Past the CHS reach: the call names sector `lba` by number through the
    // INT 13h extensions, and the CHS fields above are not used.
    bool byNumber;
    uint64_t lba;
};

constexpr uint16_t kBiosRead = 2;
constexpr uint16_t kBiosWrite = 3;
constexpr uint16_t kBiosVerify = 4;

// Kinds of FindPartitionEntry.
constexpr int kEntryData = 1;
constexpr int kEntryExtended = 2;
constexpr int kEntryDiagnostic = 4;

// 0 on success, -1 when the carry came back set (a write is followed by a
// verify); a non-zero status with the carry clear is returned as the status.
// A request by number goes to the extended read, or the extended write with
// verify.
int BiosDiskCall(uint16_t function, const DiskRequest* request, void* buffer);

// The sectors of BIOS disk `drive` as the extended drive parameters give
// them; 0 when the BIOS has no extensions for it.
uint64_t ExtendedDiskSectors(uint8_t drive);

// The sectors of disk `p` the BIOS reaches: all of them with the extensions,
// else those of its cylinders (at most 1024).
uint64_t DiskReach(const PhysicalDrive* p);
// The sectors the CHS form addresses on disk `p`.
uint64_t CylinderReach(const PhysicalDrive* p);

struct CylSec {
    uint16_t cylinder;
    uint16_t sector;
};
CylSec SplitCylSec(uint16_t word);
uint16_t PackCylSec(uint16_t cylinder, uint16_t sector);

int FindPartitionEntry(const uint8_t* partitionSector, int kind);

// The entry of the drive's working partition sector that places it: its
// data entry, else entry 0 (the partition-relative mapping's choice, which
// every reader of the drive's place shares).
const uint8_t* DriveEntry(const LogicalDrive* drive);

// Logical sector s of the drive as a CHS request (the partition-relative
// mapping).
DiskRequest MapLogicalSector(const LogicalDrive* drive, uint32_t sector, uint8_t count);

// The request for absolute sector `lba` of disk `p`: in CHS form within the
// CHS reach, past it by number; false when the BIOS cannot address it (past
// the CHS reach without the extensions, or an empty geometry).
bool AbsoluteRequest(const PhysicalDrive* p, uint64_t lba, uint8_t count, DiskRequest* request);
// The absolute sector a request of disk `p` names.
uint64_t RequestSector(const PhysicalDrive* p, const DiskRequest& request);

// The absolute sector of partition-relative sector 0 of the drive: where
// its entry's CHS start names, or past the CHS reach (the start field holds
// cylinder 1023) where its relative field names. False when neither places it.
bool DriveFirstSector(const LogicalDrive* drive, uint64_t* first);
// Reads `count` sectors from absolute sector `lba` of disk `p`: 0 or -1.
int ReadDiskSectors(const PhysicalDrive* p, uint64_t lba, uint8_t count, void* buffer);

int ReadSectors(LogicalDrive* drive, uint32_t sector, uint8_t count, void* buffer);
int WriteSectors(LogicalDrive* drive, uint32_t sector, uint8_t count, void* buffer);
// A new zero-filled drive whose partition starts at the request's CHS; the
// caller frees it with FreeGroup. Null when memory is exhausted.
LogicalDrive* MakeProbeDrive(const PhysicalDrive* physical, const DiskRequest* request);
