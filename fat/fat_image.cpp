// The regions of a drive's FAT image, its moves with copy 2 shared with
// copy 1 where they agree, single-entry moves and its release.
#include "fat/fat_image.h"

#include <algorithm>

#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "fat/fat_entries.h"
#include "memory/ext_arena.h"

namespace {

// The map is read and written in 16-bit words, one bit per sector, so a word covers 16 sectors of
// a region.
constexpr uint32_t kSectorsPerMapWord = 16;

// Byte offset of the word that holds a sector's bit. Sector 35 lies in word 2, so at byte 4, and
// its bit there is 35 % 16 = 3.
uint32_t MapWordAt(uint32_t sector) { return sector / kSectorsPerMapWord * 2; }
uint16_t MapBit(uint32_t sector) { return static_cast<uint16_t>(1u << (sector % kSectorsPerMapWord)); }

// Whether copy 2's sector is copy 1's: 1 yes, 0 no, -1 when the map did not read.
int Shared(AppRecord* app, const LogicalDrive* d, uint32_t sector) {
    uint8_t word[2] = {};
    // A failed move must stay apart from "not shared": a caller that took it for 0 would read copy
    // 2's region where it may hold only zeros.
    if (MoveExt(app, word, d->FatMirrorMap, 2, MapWordAt(sector), FromExt) != 0) return -1;
    return (Get16(word, 0) & MapBit(sector)) != 0 ? 1 : 0;
}

// Reads the word, changes one bit and writes it back, so the marks of the 15 neighbouring sectors
// survive. 0, or -1 when either move fails.
int SetShared(AppRecord* app, const LogicalDrive* d, uint32_t sector, bool shared) {
    uint8_t word[2] = {};
    if (MoveExt(app, word, d->FatMirrorMap, 2, MapWordAt(sector), FromExt) != 0) return -1;
    const uint16_t bits = Get16(word, 0);
    Put16(word, 0, static_cast<uint16_t>(shared ? bits | MapBit(sector) : bits & ~MapBit(sector)));
    return MoveExt(app, word, d->FatMirrorMap, 2, MapWordAt(sector), ToExt);
}

// Gives copy 2 its own copy of a sector it shared with copy 1, before one of
// them changes.
int Unshare(AppRecord* app, const LogicalDrive* d, uint32_t sector) {
    const int shared = Shared(app, d, sector);
    // A sector already held apart (0) needs nothing, and a map that did not read (-1) goes back as
    // the failure.
    if (shared <= 0) return shared;
    uint8_t bytes[kBsSectorBytes];
    const uint32_t at = sector * kBsSectorBytes;
    const uint32_t region = d->FatRegionSectors * kBsSectorBytes;
    // The bytes are copied before the bit is cleared. If a move fails here the bit stays set, and
    // copy 2 still reads as copy 1's unchanged sector.
    if (MoveExt(app, bytes, d->FatImageHandle, kBsSectorBytes, at, FromExt) != 0 ||
        MoveExt(app, bytes, d->FatImageHandle, kBsSectorBytes, region + at, ToExt) != 0)
        return -1;
    return SetShared(app, d, sector, false);
}

}  // namespace

// The added kilobyte covers the rounding down and leaves room for a whole last word: 8 sectors
// need one byte, yet the map moves two. 8192 sectors fill 1024 bytes and get 2 KB.
uint32_t FatMirrorMapKb(uint32_t fatSectors) { return (fatSectors + 7) / 8 / 1024 + 1; }

int MoveFatImage(AppRecord* app, const LogicalDrive* drive, void* buffer, uint32_t length, uint32_t offset,
                 uint16_t direction) {
    if (!drive) return -1;
    const uint16_t handle = drive->FatImageHandle;
    // Without a map both copies are held whole, so offsets go to the block unchanged.
    if (drive->FatMirrorMap == 0 || drive->FatRegionSectors == 0)
        return MoveExt(app, buffer, handle, length, offset, direction);
    const uint64_t region = uint64_t(drive->FatRegionSectors) * kBsSectorBytes;
    const bool write = (direction & ToExt) != 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    uint64_t pos = offset;
    uint64_t left = length;
    // At most one piece per sector of the two copies, then the rest at once;
    // a read takes copy 1 in one piece, and copy 2 in runs of sectors that
    // share, or do not share, copy 1's.
    while (left > 0) {
        // The work copy has no bits in the map, so whatever is left from here on moves in one
        // piece.
        if (pos >= 2 * region)
            return MoveExt(app, bytes, handle, static_cast<uint32_t>(left), static_cast<uint32_t>(pos), direction);
        if (!write) {
            uint64_t piece = 0, from = pos;
            if (pos < region) {
                piece = std::min(left, region - pos);
            } else {
                // With regions of 2 sectors (1024 bytes), position 1300 is byte 276 of copy 2, in
                // its sector 0. The first piece is 512 - 276 = 236 bytes and ends on a sector
                // boundary, so the pieces joined after it start on one.
                const uint32_t first = static_cast<uint32_t>((pos - region) / kBsSectorBytes);
                const int shared = Shared(app, drive, first);
                if (shared < 0) return -1;
                piece = std::min<uint64_t>(left, kBsSectorBytes - pos % kBsSectorBytes);
                // Further whole sectors of the same kind join the piece.
                for (uint32_t next = first + 1; piece < left && pos + piece < 2 * region; ++next) {
                    const int same = Shared(app, drive, next);
                    if (same < 0) return -1;
                    if (same != shared) break;
                    piece += std::min<uint64_t>(left - piece, kBsSectorBytes);
                }
                if (shared == 1) from = pos - region;  // copy 1's sectors in their place
            }
            if (MoveExt(app, bytes, handle, static_cast<uint32_t>(piece), static_cast<uint32_t>(from), direction) != 0)
                return -1;
            bytes += piece;
            pos += piece;
            left -= piece;
            continue;
        }
        // Writes go sector by sector, since each sector may have to be parted first. The remainder
        // by region gives the same sector number in either copy, which is its number in the map.
        const uint32_t sector = static_cast<uint32_t>((pos % region) / kBsSectorBytes);
        const uint32_t piece =
            static_cast<uint32_t>(std::min<uint64_t>(left, kBsSectorBytes - pos % kBsSectorBytes));
        uint64_t at = pos;
        if (pos < region) {
            // Copy 2 must keep the old bytes, so it gets them before copy 1 is overwritten.
            if (write && Unshare(app, drive, sector) < 0) return -1;
        } else {
            // A write to copy 2 parts the sector too: a piece shorter than a sector then lands on
            // copy 1's bytes rather than on a region never filled.
            const int shared = write ? Unshare(app, drive, sector) : Shared(app, drive, sector);
            if (shared < 0) return -1;
            if (shared == 1) at = pos - region;  // read copy 1's sector in its place
        }
        if (MoveExt(app, bytes, handle, piece, static_cast<uint32_t>(at), direction) != 0) return -1;
        bytes += piece;
        pos += piece;
        left -= piece;
    }
    return 0;
}

// Writes through MoveExt and not MoveFatImage, which would first save copy 1's old sector for copy
// 2, although copy 2 is to get the new bytes as well.
int PutFatSectorInBothCopies(AppRecord* app, const LogicalDrive* drive, uint32_t fatSectors, uint32_t sector,
                             const uint8_t* data) {
    if (!drive) return -1;
    auto* bytes = const_cast<uint8_t*>(data);
    const uint16_t handle = drive->FatImageHandle;
    const uint32_t at = sector * kBsSectorBytes;
    if (MoveExt(app, bytes, handle, kBsSectorBytes, FatCopyOffset(fatSectors, PrimaryFat) + at, ToExt) != 0) return -1;
    // The map's bits count sectors of regions FatRegionSectors long. For any other length copy 2
    // is written out in full.
    if (drive->FatMirrorMap == 0 || drive->FatRegionSectors != fatSectors)
        return MoveExt(app, bytes, handle, kBsSectorBytes, FatCopyOffset(fatSectors, SecondaryFat) + at, ToExt);
    // Marked only once copy 1 holds the data, because from then on copy 2 is read from there.
    return SetShared(app, drive, sector, true);
}

// The caller must know that the two sectors agree: nothing is compared here, and copy 2's own
// bytes are no longer read once the bit is set.
int ShareFatSector(AppRecord* app, const LogicalDrive* drive, uint32_t sector) {
    if (!drive || drive->FatMirrorMap == 0) return -1;
    return SetShared(app, drive, sector, true);
}

uint32_t FatCopyOffset(uint32_t fatSectors, uint16_t copy) {
    const uint32_t region = fatSectors * kBsSectorBytes;
    if (copy == SecondaryFat) return region;
    if (copy == WorkFat) return 2 * region;
    return 0;
}

int ReleaseFatImage(AppRecord* app, LogicalDrive* drive) {
    if (!drive) return 0;
    // The map lies above the image: released first, nothing moves.
    if (drive->FatMirrorMap != 0) ReleaseExtBlock(app, &drive->FatMirrorMap);
    if (drive->FatImageHandle != 0) ReleaseExtBlock(app, &drive->FatImageHandle);
    // With no map and no region length, MoveFatImage no longer looks for shared sectors.
    drive->FatRegionSectors = 0;
    return 0;
}

int MoveFatEntry(AppRecord* app, const LogicalDrive* drive, uint32_t fatSectors, unsigned entryBytes,
                 uint32_t cluster, uint16_t copy, uint32_t& value, bool write) {
    uint8_t raw[4] = {};
    // FAT16 cluster 5 in copy 2 of 256 sectors lies at 5 * 2 + 131072 = 131082. The cluster must
    // lie inside the FAT, or the offset runs into the next region.
    const uint32_t at = cluster * entryBytes + FatCopyOffset(fatSectors, copy);
    if (write) {
        if (entryBytes == 2)
            Put16(raw, 0, static_cast<uint16_t>(value));
        else
            Put32(raw, 0, value);
        return MoveFatImage(app, drive, raw, entryBytes, at, ToExt) == 0 ? 0 : -1;
    }
    // On a failed read `value` keeps what the caller had in it.
    if (MoveFatImage(app, drive, raw, entryBytes, at, FromExt) != 0) return -1;
    value = entryBytes == 2 ? Get16(raw, 0) : Get32(raw, 0);
    return 0;
}
