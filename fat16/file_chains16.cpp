// File-chain verification of a FAT16 drive: every file's chain in each FAT
// copy is followed for as many clusters as its size needs, against a claim
// map of the clusters earlier chains used.
#include "app/app_record.h"
#include "bootsector/boot_sector_layout.h"
#include "fat16/chain_notes.h"
#include "fat16/claim_map.h"
#include "fat16/fat16_layout.h"
#include "fat16/fat_analysis16.h"
#include "fat16/fat_findings.h"
#include "fat16/fat_image16.h"
#include "fat16/relational_tables.h"
#include "memory/alloc.h"
#include "memory/byte_order.h"
#include "memory/ext_arena.h"
#include "ui/progress.h"

namespace {

constexpr uint32_t kProgressEvery = 50;

uint8_t SectorsPerCluster(const LogicalDrive* d) { return Get8(d->BootArea, kBsSectorsPerCluster); }

}  // namespace

void ReleaseRelationalTables(AppRecord* app, RelationalTables* tables) {
    if (tables->dirTable) ReleaseExtBlock(app, &tables->dirTable);
    if (tables->fileTable) ReleaseExtBlock(app, &tables->fileTable);
}

int ClaimCluster16(AppRecord* app, uint16_t mapHandle, uint16_t cluster) {
    return ClaimMapSlot(app, mapHandle, cluster, kFat16EntryBytes);
}

uint32_t VerifyFileChains16(AppRecord* app, LogicalDrive* drive, RelationalTables* tables, uint16_t copy,
                            const char* progressTitle) {
    const ChainFindingBits bits = ChainBitsOfCopy(copy);
    const uint16_t bytesPerSector = Get16(drive->BootArea, kBsBytesPerSector);
    const int reserved = ReserveExtBlock(app, static_cast<uint16_t>(uint32_t(FatSectors16(drive)) * bytesPerSector / 1024 + 1));
    if (reserved <= 0) return 0;
    uint16_t map = static_cast<uint16_t>(reserved);

    uint8_t* record = nullptr;
    if (AllocGroup({Slot(record, kEntryRecordSize)}) != 0) {
        ReleaseExtBlock(app, &map);
        return 0;
    }
    SetSharedProgressCaption(progressTitle);
    ProgressWindow* window = OpenProgress(&progress::shared) == 0 ? &progress::shared : nullptr;

    // Links at or beyond the end of one FAT copy lie outside the FAT and
    // outside the claim map: they leave the valid range like 0 or 1 do.
    const uint32_t fatEntries = uint32_t(FatSectors16(drive)) * kFat16EntriesPerSector;
    const uint32_t clusterBytes = uint32_t(SectorsPerCluster(drive)) * kBsSectorBytes;
    uint32_t findings = 0;
    uint32_t position = 0;
    for (uint32_t i = 0; i < tables->fileCount; ++i) {
        if (i % kProgressEvery != 0) UpdateProgress(window, i, tables->fileCount);
        if (LoadRecord64(app, record, tables->fileTable, position) != 0) break;
        const uint32_t size = Get32(record, EntryRecordFileSize);
        uint32_t needed = 0;
        if (clusterBytes > 0) needed = size / clusterBytes + (size % clusterBytes != 0 ? 1u : 0u);
        uint32_t file = 0;
        uint16_t c = Get16(record, EntryRecordFirstCluster);
        // Each step claims a cluster not claimed before or ends the walk.
        for (uint32_t step = 0; step < needed; ++step) {
            if (c < kFat16FirstCluster || c > kFat16LinkMax || c >= fatEntries) {
                file |= bits.chainShort;
                break;
            }
            if (ClaimCluster16(app, map, c) != 0) {
                file |= bits.crossLink;
                break;
            }
            c = GetFatEntry16(app, drive, c, copy);
        }
        if (c >= kFat16FirstCluster && c < kFat16LinkMax && c < fatEntries) file |= bits.chainLong;
        findings |= file;
        NoteFileChain(app, drive, tables, record, position, copy, file);
        position += kEntryRecordSize;
    }

    ReleaseExtBlock(app, &map);
    FreeGroup({record});
    CloseProgress(window);
    return findings;
}

void CheckRelationalData16(LogicalDrive* drive, uint32_t* findings) {
    AppRecord* app = gApp;
    RelationalTables* tables = nullptr;
    if (AllocGroup({Slot(tables, sizeof(RelationalTables))}) != 0) return;
    if (BuildRelationalTables16(app, drive, tables) == 0) {
        *findings |= VerifyFileChains16(app, drive, tables, PrimaryFat, kPrimaryRelationalTitle);
        *findings |= VerifyFileChains16(app, drive, tables, SecondaryFat, kSecondaryRelationalTitle);
        // A directory that leads back into its own ancestry, or a walk cut
        // short by a bound, means directories run into clusters already in
        // use: a cross-link in both copies.
        if (tables->walkBoundReached) *findings |= PrimaryCrossLink | SecondaryCrossLink;
    }
    ReleaseRelationalTables(app, tables);
    FreeGroup({tables});
}
