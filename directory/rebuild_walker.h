// The walker record of the STEP 2 FAT rebuild (one per directory being
// walked) and the inner operations the rebuild's files share.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;

constexpr uint32_t kWalkerEntryScratch = 64;  // bytes of the entry scratch
constexpr uint32_t kLostListKb = 500;         // the FAT32 list of lost directory clusters

struct RebuildWalker {
    uint8_t* clusterBuffer;      // one cluster (the FAT16 root: the whole root)
    uint8_t* cursor;             // the current entry inside clusterBuffer
    uint16_t sectorsPerCluster;
    uint16_t lostListHandle;     // 0 when there is no list (FAT32 only)
    uint16_t entryIndex;
    uint16_t entriesPerCluster;  // sectors per cluster x 16
    uint32_t clusterSector;      // first logical sector of the current cluster
    uint32_t cluster;            // current cluster of this directory
    uint32_t lostCount;          // cluster numbers in the lost list
    uint8_t* entry;              // 64-byte scratch holding the current entry
    LogicalDrive* ownerDrive;
};

// A walker with a zero-filled buffer of `bufferBytes` and its entry scratch,
// or null after the allocation's own message. `parent` (may be null) gives
// the lost-list fields.
RebuildWalker* MakeWalker(LogicalDrive* drive, uint32_t bufferBytes, const RebuildWalker* parent);
void ReleaseWalker(RebuildWalker* walker);

// Copies entry `index` of the walker's buffer into its cleared scratch.
uint8_t* LoadWalkerEntry(RebuildWalker* walker, uint16_t index);

// Sectors per cluster from the boot sector and the bytes one cluster read
// fills (the reads always fill whole 512-byte sectors).
uint16_t WalkerSectorsPerCluster(const LogicalDrive* drive);
uint32_t WalkerClusterBytes(const LogicalDrive* drive);

// Takes down the box message 10 left on the screen, if there is one.
void RemoveKeptBox(AppRecord* app);

// Copies the work region over both FAT copies of the image, `fatSectors`
// sectors of 512 bytes each; stops at the first failed move.
void CommitWorkFat(AppRecord* app, LogicalDrive* drive, uint32_t fatSectors);

// FAT32 pieces shared by the walk and the lost-directory passes.
void RebuildFileChain32(AppRecord* app, LogicalDrive* drive, const uint8_t* entry);
int FindDirectoryClusters32(AppRecord* app, RebuildWalker* root);
void ForgetLostCluster(AppRecord* app, const RebuildWalker* walker, uint32_t cluster);
void AttachLostDirectories32(AppRecord* app, RebuildWalker* root, uint32_t rootCluster);
bool IsPlainName(const uint8_t* entry);
