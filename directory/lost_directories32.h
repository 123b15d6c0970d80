// The STEP 2 rebuild's FAT32 search for directory clusters that no chain
// reaches, and the plain-name rule it uses.
#pragma once
#include <cstdint>
#include <functional>

struct AppRecord;
struct ListNode;
struct LogicalDrive;

constexpr uint32_t kLostListKb = 500;  // the FAT32 list of lost directory clusters
constexpr uint32_t kLostListBytesPerCluster = 4;

// Whether cluster `c` may be a lost one (no chain holds it, no entry names
// it); asked in rising cluster order, false also when it cannot tell.
using ClusterFilter = std::function<bool(uint32_t c)>;

// Fills a new LostDirectoryList block (handle in `*handle`, 0 when it
// cannot be had) with the clusters 2 to `searchLast` (at most
// `lastCluster`, the volume's last) that `unreached` lets through and whose first sector reads as a further cluster of a
// directory; `*count` numbers are in it. Only those clusters are read (side
// by side ones in one call), so the data of files already chained is never
// fetched. Sectors are read
// through `overlay` as the repair will leave them; an unreadable one is
// left out. -1 when memory or a move into the list fails.
int FindDirectoryClusters32(AppRecord* app, LogicalDrive* drive, ListNode* overlay, uint32_t lastCluster,
                            uint32_t searchLast, const ClusterFilter& unreached, uint16_t* handle, uint32_t* count);
// Whether a first sector reads as a further (not the first) cluster of a
// directory: its first regular entry and the ones after it in the sector are
// clean plain entries naming clusters up to `lastCluster`.
bool LooksLikeLostDirectory(const uint8_t* sector, uint32_t lastCluster);
bool IsPlainName(const uint8_t* entry);
