// The FAT32 file-chain verification: the relational tables built from the
// directory tree, then every file's chain followed in each FAT copy for as
// many clusters as its size needs, with a claim map per copy that notes
// which clusters a chain has already reached.
#include "fat32/file_chains32.h"

#include <algorithm>

#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "fat16/chain_notes.h"
#include "fat16/claim_map.h"
#include "fat16/fat_findings.h"
#include "fat16/relational_tables.h"
#include "fat32/fat32_layout.h"
#include "fat32/fat_analysis32.h"
#include "fat32/fat_image32.h"
#include "fat32/relational_tables32.h"
#include "memory/alloc.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"
#include "ui/progress.h"

namespace {

constexpr uint32_t kRefreshEvery = 50;
constexpr uint32_t kClaimSlotBytes = 4;
// Slots past this would lie beyond any map the arena can hold.
constexpr uint32_t kClaimClusterLimit = 0x40000000u;

uint32_t FatSectors32(const LogicalDrive* d) { return Get32(d->BootArea, kBs32FatLength); }

// Entries of one FAT copy: every cluster a chain may name has its entry
// there and its slot in the claim map.
uint32_t FatEntryCount(const LogicalDrive* d) {
    return static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t(FatSectors32(d)) * kFat32EntriesPerSector, 0xFFFFFFFFu));
}

// Kilobytes of a claim map that covers one FAT copy.
uint16_t ClaimMapKb(const LogicalDrive* d) {
    const uint64_t kb = uint64_t(FatSectors32(d)) * Get16(d->BootArea, kBsBytesPerSector) / 1024u + 1u;
    return static_cast<uint16_t>(std::min<uint64_t>(kb, 0xFFFFu));
}

bool InWalkRange(uint32_t c) {
    const int32_t v = static_cast<int32_t>(c);
    return v >= 2 && v <= static_cast<int32_t>(kFat32LinkMax);
}

bool LinksOn(uint32_t c) {
    const int32_t v = static_cast<int32_t>(c);
    return v >= 2 && v < static_cast<int32_t>(kFat32LinkMax);
}

}  // namespace

int ClaimCluster32(AppRecord* app, uint16_t mapHandle, uint32_t cluster) {
    if (cluster >= kClaimClusterLimit) return -1;
    return ClaimMapSlot(app, mapHandle, cluster, kClaimSlotBytes);
}

uint32_t VerifyFileChains32(AppRecord* app, LogicalDrive* drive, RelationalTables* tables, uint16_t copy,
                            const char* progressTitle) {
    if (!app || !drive || !tables) return 0;
    const ChainFindingBits bits = ChainBitsOfCopy(copy);
    const int reserved = ReserveExtBlock(app, ClaimMapKb(drive));
    if (reserved <= 0) return 0;
    uint16_t map = static_cast<uint16_t>(reserved);
    uint8_t* record = nullptr;
    if (AllocGroup({Slot(record, kEntryRecordSize)}) != 0) {
        ReleaseExtBlock(app, &map);
        return 0;
    }
    SetSharedProgressCaption(progressTitle);
    ProgressWindow* window = OpenProgress(&progress::shared) == 0 ? &progress::shared : nullptr;

    const uint32_t clusterBytes = uint32_t(Get8(drive->BootArea, kBsSectorsPerCluster)) * kBsSectorBytes;
    const uint32_t entries = FatEntryCount(drive);
    uint32_t findings = 0;
    uint32_t position = 0;
    for (uint32_t i = 0; i < tables->fileCount; ++i) {
        if (i % kRefreshEvery != 0) UpdateProgress(window, i, tables->fileCount);
        if (LoadRecord64(app, record, tables->fileTable, position) != 0) break;
        const uint32_t size = Get32(record, EntryRecordFileSize);
        const uint32_t steps =
            clusterBytes == 0 ? 0 : size / clusterBytes + (size % clusterBytes != 0 ? 1u : 0u);
        uint32_t file = 0;
        uint32_t c = GetFirstCluster32(record);
        // Each step claims a cluster not claimed before or ends the walk, so
        // no walk is longer than the FAT has entries.
        for (uint32_t k = 0; k < steps; ++k) {
            if (!InWalkRange(c) || c >= entries) {
                file |= bits.chainShort;
                break;
            }
            if (ClaimCluster32(app, map, c) != 0) {
                file |= bits.crossLink;
                break;
            }
            c = GetFatEntry32(app, drive, c, copy);
        }
        if (LinksOn(c)) file |= bits.chainLong;
        findings |= file;
        NoteFileChain(app, drive, tables, record, position, copy, file);
        position += kEntryRecordSize;
    }

    ReleaseExtBlock(app, &map);
    FreeGroup({record});
    CloseProgress(window);
    return findings;
}

void CheckRelationalData32(LogicalDrive* drive, uint32_t* findings) {
    if (!drive || !findings) return;
    RelationalTables* tables = nullptr;
    if (AllocGroup({Slot(tables, sizeof(RelationalTables))}) != 0) return;
    if (BuildRelationalTables32(gApp, drive, tables) != 0) {
        FreeGroup({tables});
        return;
    }
    // A walk stopped by a bound met a directory running into clusters that
    // another directory (or its own chain) already uses.
    if (tables->walkBoundReached) *findings |= PrimaryCrossLink | SecondaryCrossLink;
    *findings |= VerifyFileChains32(gApp, drive, tables, PrimaryFat, kPrimaryRelationalTitle);
    *findings |= VerifyFileChains32(gApp, drive, tables, SecondaryFat, kSecondaryRelationalTitle);
    ReleaseRelationalTables(gApp, tables);
    FreeGroup({tables});
}
