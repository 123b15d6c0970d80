// File-system type detection (placeholder until the real code lands).
#include "bootsector/fs_type.h"

#include "app/app_record.h"

const ClusterSizeRow Fat16ClusterTable[] = {{0x40000, 4}, {0x80000, 8}, {0x100000, 16},
                                            {0x200000, 32}, {0x400000, 64}, {0, 64}};

uint16_t DetectFileSystemType(LogicalDrive*) { return FsWin95; }
uint16_t ChoosePartitionSystemId(const PhysicalDrive*, uint16_t, uint16_t, uint32_t) { return 0x06; }
int IsDos5BootSector(const LogicalDrive*) { return -1; }
int IsWin95BootSector(const LogicalDrive*) { return -1; }
int IsFat32BootArea(const LogicalDrive*) { return -1; }
int CheckFat1216Layout(const uint8_t*) { return -1; }
int CheckFat32Extras(const uint8_t*, uint32_t*) { return -1; }
uint8_t LookupSectorsPerCluster(uint32_t total, const ClusterSizeRow* table) {
    for (; table->limit != 0; ++table)
        if (table->limit > total) return table->sectorsPerCluster;
    return table->sectorsPerCluster;
}
