// Rebuild of a damaged partition table in memory, asking the operator where
// the evidence on the disk is not conclusive.
#pragma once
#include <cstdint>

struct PhysicalDrive;

int RebuildPartitionTable(const PhysicalDrive* p, uint8_t* buffer, uint16_t cylinder);
// The first cylinder of [from, to) whose first sector is a FAT boot sector
// (told by its own BPB) of a volume the disk can hold, or -1.
int ScanForDosBootSector(const PhysicalDrive* p, uint16_t from, uint16_t to);
uint32_t FindDiagBootSector(const PhysicalDrive* p);
uint16_t SearchPartitionEnd(const PhysicalDrive* p, uint16_t from);
uint32_t BootSectorFindings(const PhysicalDrive* p, const uint8_t* bootSector);
