// File-chain verification over the entry width: the claim map covers one FAT
// copy, each step claims a cluster not claimed before or ends the walk, so no
// walk is longer than the FAT has entries.
#include "fat/file_chains.h"

#include <algorithm>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/examination_gaps.h"
#include "fat/chain_notes.h"
#include "fat/claim_map.h"
#include "fat/fat_entries.h"
#include "fat/fat_findings.h"
#include "fat/fat_width.h"
#include "fat/folder_entries.h"
#include "fat/folder_names.h"
#include "fat/lost_chains.h"
#include "fat/lost_places.h"
#include "fat/relational_tables.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "ui/progress.h"

namespace {

// Slots past this would lie beyond any map the arena can hold.
constexpr uint32_t kClaimClusterLimit = 0x40000000u;

// Entries of one FAT copy: every cluster a chain may name has its entry
// there and its slot in the claim map.
template <class W>
uint32_t FatEntryCount(const LogicalDrive* d) {
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t(W::FatSectors(d)) * W::kEntriesPerSector, 0xFFFFFFFFu));
}


}  // namespace

template <class W>
int ClaimCluster(AppRecord* app, uint16_t mapHandle, uint32_t cluster) {
    if (cluster >= kClaimClusterLimit) return -1;
    return ClaimMapSlot(app, mapHandle, cluster, W::kEntryBytes);
}

template <class W>
uint32_t VerifyFileChains(AppRecord* app, LogicalDrive* drive, RelationalTables* tables, uint16_t copy,
                          const char* progressTitle) {
    if (!app || !drive || !tables) return 0;
    const ChainFindingBits bits = ChainBitsOfCopy(copy);
    const int reserved = ReserveExtBlock(app, ClaimMapKb(FatEntryCount<W>(drive)));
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
    // outside the claim map: the walk leaves them like 0 or 1.
    const uint32_t entries = FatEntryCount<W>(drive);
    const uint32_t clusterBytes = uint32_t(Get8(drive->BootArea, kBsSectorsPerCluster)) * kBsSectorBytes;
    uint32_t findings = 0;
    uint32_t position = 0;
    FatEntryReader<W> links(app, drive);
    for (uint32_t i = 0; i < tables->fileCount; ++i) {
        if (RefreshesAt(i)) UpdateProgress(window, i, tables->fileCount);
        if (LoadRecord64(app, record, tables->fileTable, position) != 0) break;
        const uint32_t size = Get32(record, EntryRecordFileSize);
        const uint32_t steps = clusterBytes == 0 ? 0 : size / clusterBytes + (size % clusterBytes != 0 ? 1u : 0u);
        uint32_t file = 0;
        uint32_t c = W::FirstCluster(record);
        for (uint32_t k = 0; k < steps; ++k) {
            if (!W::IsLink(c) || c >= entries) {
                file |= bits.chainShort;
                break;
            }
            if (ClaimCluster<W>(app, map, c) != 0) {
                file |= bits.crossLink;
                break;
            }
            c = links.Get(c, copy);
        }
        // The chain goes on after its size is covered: its last link names a
        // further cluster (0xFFF0 / 0x0FFFFFF0 not included).
        if (W::IsLink(c) && c != W::kLinkMax && (!W::kLongLinkInsideFat || c < entries)) file |= bits.chainLong;
        findings |= file;
        NoteFileChain(app, drive, tables, record, position, copy, file);
        position += kEntryRecordSize;
    }

    ReleaseExtBlock(app, &map);
    FreeGroup({record});
    CloseProgress(window);
    return findings;
}

template <class W>
void CheckRelationalData(LogicalDrive* drive, uint32_t* findings) {
    if (!drive || !findings) return;
    RelationalTables* tables = nullptr;
    if (AllocGroup({Slot(tables, sizeof(RelationalTables))}) != 0) return;
    ExaminationWatch walk;
    if (W::BuildTables(gApp, drive, tables) == 0) {
        *findings |= VerifyFileChains<W>(gApp, drive, tables, PrimaryFat, kPrimaryRelationalTitle);
        *findings |= VerifyFileChains<W>(gApp, drive, tables, SecondaryFat, kSecondaryRelationalTitle);
        // A directory that leads back into its own ancestry, or a walk cut
        // short by a bound, means directories run into clusters already in
        // use: a cross-link in both copies.
        drive->HiddenEntries = tables->hiddenEntries;
        if (tables->hiddenEntries != 0) *findings |= FatHiddenEntries;
        *findings |= CheckFolderEntries<W>(gApp, drive, tables);
        *findings |= CheckFolderNames<W>(gApp, drive, tables);
        if (tables->walkBoundReached) *findings |= PrimaryCrossLink | SecondaryCrossLink;
        // Only a tree seen whole tells which clusters nothing reaches, and
        // only copies found where the disk's own boot sector puts them: a
        // boot area rebuilt at START infers their places.
        else if (walk.Gaps() == 0 && !(drive->BootStatus & StatusRepairPending))
            // Each lost chain placed: a folder whose entry is lost, a part of
            // one, a deleted file whose clusters were never freed.
            *findings |= PlaceLostChains<W>(gApp, drive, tables, nullptr, nullptr);
    }
    // A failed build may leave a table reserved; only held tables are released.
    ReleaseRelationalTables(gApp, tables);
    FreeGroup({tables});
}

template int ClaimCluster<Fat16Width>(AppRecord*, uint16_t, uint32_t);
template int ClaimCluster<Fat32Width>(AppRecord*, uint16_t, uint32_t);
template uint32_t VerifyFileChains<Fat16Width>(AppRecord*, LogicalDrive*, RelationalTables*, uint16_t, const char*);
template uint32_t VerifyFileChains<Fat32Width>(AppRecord*, LogicalDrive*, RelationalTables*, uint16_t, const char*);
template void CheckRelationalData<Fat16Width>(LogicalDrive*, uint32_t*);
template void CheckRelationalData<Fat32Width>(LogicalDrive*, uint32_t*);
