// The lost places given back, over the entry width: the entry's first byte
// comes from its long-name slots where their checksum tells it (else a
// stand-in), and those slots get their numbers back, so that the long name
// belongs to the entry again.
#include "directory/lost_places_restore.h"

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/dir_entry_layout.h"
#include "fat/fat_width.h"
#include "fat/lost_places.h"
#include "fat/pending_sectors.h"
#include "fat/relational_tables.h"
#include "memory/alloc.h"

namespace {

// Changes one byte of an entry in its sector, as pending.
int PendByte(LogicalDrive* d, ListNode** pending, const EntryPlace& at, unsigned offset, uint8_t value) {
    uint8_t sector[kBsSectorBytes];
    if (ReadRepairedSectors(d, *pending, at.sector, 1, sector) != 0) return -1;
    if (sector[at.offset + offset] == value) return 0;
    sector[at.offset + offset] = value;
    return PendSector(d, pending, at.sector, sector);
}

int RestoreEntry(LogicalDrive* d, ListNode** pending, const LostPlace& p) {
    if (PendByte(d, pending, p.entry, kDeName, p.name[0]) != 0) return -1;
    for (size_t k = 0; k < p.slots.size(); ++k) {
        const uint8_t number = static_cast<uint8_t>((k + 1) | (k + 1 == p.slots.size() ? kLfnLastSlot : 0));
        if (PendByte(d, pending, p.slots[k], kLfnId, number) != 0) return -1;
    }
    return 0;
}

}  // namespace

template <class W>
int RestoreLostPlaces(AppRecord* app, LogicalDrive* drive, ListNode** pending, LostRestore* out) {
    if (!app || !drive || !pending || !out) return -1;
    RelationalTables* tables = nullptr;
    if (AllocGroup({Slot(tables, sizeof(RelationalTables))}) != 0) return -1;
    int result = 0;
    LostPlaces places;
    // A tree not walked whole does not tell what is lost: nothing is placed.
    if (W::BuildTables(app, drive, tables) == 0 && !tables->walkBoundReached)
        PlaceLostChains<W>(app, drive, tables, *pending, &places);
    ReleaseRelationalTables(app, tables);
    FreeGroup({tables});
    uint32_t given = 0;
    for (const LostPlace& p : places.places) {
        if (p.inside) continue;
        const bool entry = p.named && (p.kind == LostKind::Folder || p.kind == LostKind::Data);
        const bool join = p.kind == LostKind::FolderPart && p.joinAfter != 0;
        if (!entry && !join) continue;
        if (given >= kMaxRestoredPerRun) {
            out->capped = true;
            break;
        }
        ++given;
        if (join) {
            out->joins.push_back({p.joinAfter, p.chain.first});
            continue;
        }
        if (RestoreEntry(drive, pending, p) != 0) {
            result = -1;
            break;
        }
        (p.kind == LostKind::Folder ? out->folders : out->files)++;
    }
    if (places.notExamined > 0) out->capped = true;
    return result;
}

template int RestoreLostPlaces<Fat16Width>(AppRecord*, LogicalDrive*, ListNode**, LostRestore*);
template int RestoreLostPlaces<Fat32Width>(AppRecord*, LogicalDrive*, ListNode**, LostRestore*);
