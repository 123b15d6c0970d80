// Volumes of 1,024-, 2,048- and 4,096-byte sectors: the BPB judged in its
// own units against the space it lies in, and START's word for such a drive.
#include "bootsector/sector_size.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "bootsector/boot_validate.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/drive_letter.h"
#include "disk/volume_place.h"
#include "messages/message.h"
#include "messages/message_numbers.h"

namespace {

constexpr uint32_t kMaxFatCopies = 4;
constexpr uint32_t kDirEntryBytes = 32;
constexpr uint32_t kFirstCluster = 2;
constexpr uint64_t kFat12Clusters = 4085;   // fewer data clusters is FAT12
constexpr uint64_t kFat16Clusters = 65525;  // FAT16 holds fewer than this
constexpr uint8_t kLowestFixedMedia = 0xF8;
constexpr uint8_t kRemovableMedia = 0xF0;

bool IsMediaByte(uint8_t media) { return media == kRemovableMedia || media >= kLowestFixedMedia; }

// The bytes a FAT of `clusters` data clusters needs, its two head entries
// included.
uint64_t FatBytesFor(uint64_t clusters, bool fat32) {
    const uint64_t entries = clusters + kFirstCluster;
    if (fat32) return entries * 4;
    return clusters < kFat12Clusters ? (entries * 3 + 1) / 2 : entries * 2;
}

}  // namespace

uint32_t OtherSectorSize(const uint8_t* bs, uint64_t spaceBytes) {
    const uint32_t bytes = Get16(bs, kBsBytesPerSector);
    if (std::find(std::begin(kOtherSectorSizes), std::end(kOtherSectorSizes), bytes) == std::end(kOtherSectorSizes))
        return 0;
    const uint32_t perCluster = Get8(bs, kBsSectorsPerCluster);
    const uint32_t reserved = Get16(bs, kBsReservedSectors);
    const uint32_t fats = Get8(bs, kBsFatCount);
    if (perCluster == 0 || (perCluster & (perCluster - 1)) != 0 || reserved == 0 || fats == 0 ||
        fats > kMaxFatCopies || !IsMediaByte(Get8(bs, kBsMedia)))
        return 0;
    const uint64_t total = BpbTotalSectors(bs);
    if (total == 0 || total * bytes > spaceBytes) return 0;

    // FAT32 gives its FAT size in the 32-bit field and has no root area.
    const bool fat32 = Get16(bs, kBsFatLength16) == 0;
    const uint64_t fatSectors = fat32 ? Get32(bs, kBs32FatLength) : Get16(bs, kBsFatLength16);
    const uint64_t rootEntries = Get16(bs, kBsRootEntries);
    if (fatSectors == 0 || fat32 != (rootEntries == 0)) return 0;
    const uint64_t dataStart = reserved + fats * fatSectors + (rootEntries * kDirEntryBytes + bytes - 1) / bytes;
    if (dataStart >= total) return 0;
    const uint64_t clusters = (total - dataStart) / perCluster;
    if (clusters == 0 || (!fat32 && clusters >= kFat16Clusters)) return 0;
    // Formatters round a FAT up so that the clusters start on a cluster
    // boundary: up to one cluster's sectors more than the clusters need.
    const uint64_t needed = (FatBytesFor(clusters, fat32) + bytes - 1) / bytes;
    if (fatSectors < needed || fatSectors > needed + needed / 4 + perCluster) return 0;
    if (fat32) {
        const uint64_t root = Get32(bs, kBs32RootCluster);
        if (root < kFirstCluster || root >= clusters + kFirstCluster) return 0;
    }
    return bytes;
}

bool HoldsVolumeOfOtherSectorSize(LogicalDrive* drive) {
    const VolumePlace place = DriveVolumePlace(drive);
    if (!place.valid || place.sectors == 0) return false;
    if (ReadBootSectors(drive, 0, drive->BootArea) != 0) return false;
    if (OtherSectorSize(drive->BootArea, uint64_t(place.sectors) * kSectorSize) == 0) return false;
    std::memcpy(drive->BootAreaAsFound, drive->BootArea, kBootAreaSize);
    return true;
}

void LeaveVolumeOfOtherSectorSizeAlone(LogicalDrive* drive) {
    drive->FileSystemType = 0;
    drive->BootStatus = BootOtherSectorSize;
    drive->FatStatus = 0;
    ProcessGeneralMessages(kMsgOtherSectorSize, MsgWait, nullptr,
                           {ArgChar(DriveLetter(drive)),
                            ArgInt(Get16(drive->BootArea, kBsBytesPerSector))});
}
