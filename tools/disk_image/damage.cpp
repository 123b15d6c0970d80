// The damage operations of the test-disk builder.
#include "tools/disk_image/damage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/boot_sector_layout.h"
#include "core/dir_entry_layout.h"
#include "core/partition_layout.h"
#include "fat/fat16_layout.h"
#include "fat/fat32_layout.h"
#include "tools/disk_image/build_error.h"

namespace diskimage {

// ApplyDamage looks up the requested volume, picks a branch by the kind's name and returns what
// was changed. The branches choose their targets from the volume's layout and from the entries
// noted when it was built, then write through a Damager, which changes the image and notes the
// byte range of each write. Damage goes to the image alone and the noted cluster lists stay as
// built, so a second damage to the same disk still picks its files from the undamaged picture. The
// checks of a branch come before its first write, so a request refused there changes no byte.
const std::vector<DamageKindInfo> kDamageKinds = {
    {"zero-partition-table", "the four partition entries of the drive's partition sector become zero"},
    {"garble-partition-table", "entry 0 of the drive's partition sector gets a nonsense pattern"},
    {"self-referencing-extended-chain", "the last extended partition sector links to itself"},
    {"unreadable-sector", "a sector (mbr, boot, fat1, root or an LBA) is to read as bad"},
    {"boot-field", "one boot-sector field is wrong (argument: the findings bit 1-24)"},
    {"fat32-primary-boot-destroyed", "FAT32 boot sectors 0-2 become zero, the backup stays"},
    {"fat1-zeroed", "the first FAT copy becomes zero"},
    {"fat2-zeroed", "the second FAT copy becomes zero"},
    {"fat-copies-differ-one-entry", "one entry of the second FAT copy differs from the first"},
    {"cross-link", "two files' chains share a cluster"},
    {"chain-short", "a file's chain ends before its size"},
    {"chain-long", "a file's chain goes on after its size"},
    {"chain-loop", "a file's chain loops back to its start"},
    {"directory-points-to-ancestor", "a directory entry points to an ancestor directory"},
    {"fat32-lost-directory-cluster", "further clusters of a FAT32 directory are reached by no chain"},
};

// BootField uses the three flags of a row to refuse a field the volume does not have. The texts
// are for people only: the values written stand in the switch of BootField, so a changed row needs
// its case changed too. Bit 10 has no row and is refused. The dos5 flag only narrows fat16: row 17
// is offered on FAT16 volumes, but not on those with a DOS 5 boot sector.
const std::vector<BootFieldDamage> kBootFieldDamage = {
    {1, "jump instruction EB 00 90", true, true, true, "Windows 95 kind: type detection falls back to the chooser"},
    {2, "bytes per sector 1024", true, true, true, ""},
    {3, "reserved sectors 2 (FAT16) or 31 (FAT32)", true, true, true, ""},
    {4, "sectors per cluster another valid size (FAT32: backup too)", true, true, true,
     "FAT16: type detection falls back to the chooser"},
    {5, "sectors per cluster 4 with a 32-bit total of 262143", true, false, true, ""},
    {6, "number of FATs 1", true, true, true, ""},
    {7, "media descriptor 0xF0", true, true, true, ""},
    {8, "sectors per track one less (or more)", true, true, true, ""},
    {9, "number of heads one less (or more)", true, true, true, ""},
    {11, "BIOS drive number 0x00", true, true, true, ""},
    {12, "extended boot signature 0x28", true, true, true, ""},
    {13, "file-system label FATXX", true, true, true, "FAT16: type detection falls back to the chooser"},
    {14, "last byte of the sector trailer 0x00", true, true, true, ""},
    {15, "first letter of IO.SYS's name 'X'", true, true, true, "DOS 5: type detection falls back to the chooser"},
    {16, "first letter of MSDOS.SYS's name 'X'", true, true, true, ""},
    {17, "boot-code marker 00 00 00", true, true, false, "Windows 95 kind: type detection falls back to the chooser"},
    {18, "16-bit sectors per FAT 1", false, true, false, ""},
    {19, "FSInfo sector number 2", false, true, false, ""},
    {20, "backup boot sector number 0xFFFF", false, true, false, ""},
    {21, "FSInfo lead signature 'XRaA'", false, true, false, ""},
    {22, "FSInfo structure signature 'XrAa'", false, true, false, ""},
    {23, "low byte of the backup's volume serial number inverted", false, true, false, ""},
    {24, "32-bit sectors per FAT 256 (backup too)", false, true, false, ""},
};

namespace {

// Pairs each write to the image with an entry in the result's ranges. A branch that wrote to the
// image directly would change bytes the result does not report. Ranges are added in write order
// and not merged, so two writes to one place give two entries.
class Damager {
public:
    Damager(BuiltDisk& disk, DamageResult& result) : disk_(disk), r_(result) {}

    void SetByte(uint64_t at, uint8_t value) {
        disk_.image.WriteByte(at, value);
        r_.ranges.push_back({at, 1});
    }
    // Notes one range for the whole run, however many bytes it has. Set16 and Set32 come through
    // here, so a field of two or four bytes is one entry in the ranges.
    void SetBytes(uint64_t at, const void* data, size_t n) {
        for (size_t i = 0; i < n; ++i) disk_.image.WriteByte(at + i, static_cast<const uint8_t*>(data)[i]);
        r_.ranges.push_back({at, n});
    }
    void Set16(uint64_t at, uint16_t v) {
        uint8_t b[2];
        Put16(b, 0, v);
        SetBytes(at, b, 2);
    }
    void Set32(uint64_t at, uint32_t v) {
        uint8_t b[4];
        Put32(b, 0, v);
        SetBytes(at, b, 4);
    }
    // Takes sectors but notes bytes, since ranges are byte offsets and lengths throughout.
    void ZeroSectors(uint64_t lba, uint64_t count) {
        disk_.image.Zero(lba, count);
        r_.ranges.push_back({lba * kSectorBytes, count * kSectorBytes});
    }
    uint32_t FatEntry(const BuiltVolume& v, uint32_t cluster, unsigned copy) const {
        uint64_t at = v.FatEntryByte(cluster, copy);
        uint32_t value = 0;
        // FAT entries are stored low byte first: the bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234.
        // The cast to 32 bits comes before the shift, so that the top byte of a FAT32 entry is not
        // shifted into the sign of an int.
        for (unsigned i = 0; i < v.FatEntryBytes(); ++i) value |= uint32_t{disk_.image.ReadByte(at + i)} << (8 * i);
        return value;
    }
    // Copies are counted from 1 here, as in FatEntry. A FAT16 entry must be written as two bytes,
    // because a four-byte write would also overwrite the entry of the next cluster.
    void SetFatEntry(const BuiltVolume& v, uint32_t cluster, uint32_t value, unsigned copy) {
        if (v.layout.fat32) {
            Set32(v.FatEntryByte(cluster, copy), value);
        } else {
            Set16(v.FatEntryByte(cluster, copy), static_cast<uint16_t>(value));
        }
    }
    // Every copy the volume has (one or two).
    void SetFatEntryBoth(const BuiltVolume& v, uint32_t cluster, uint32_t value) {
        for (unsigned copy = 1; copy <= v.layout.fatCount; ++copy) SetFatEntry(v, cluster, value, copy);
    }
    uint32_t FirstFreeCluster(const BuiltVolume& v) const {
        // Cluster numbers start at 2, so a volume of 100 clusters has the numbers 2 to 101.
        for (uint32_t c = 2; c < v.layout.clusterCount + 2; ++c) {
            bool free = true;
            // A cluster counts as free only if its entry is zero in every copy. After fat1-zeroed,
            // the second copy still keeps the clusters of existing files from being handed out.
            // The entries are read from the image, so clusters taken by earlier damage are seen as
            // used.
            for (unsigned copy = 1; copy <= v.layout.fatCount; ++copy) free = free && FatEntry(v, c, copy) == 0;
            if (free) return c;
        }
        throw BuildError("the volume has no free cluster");
    }

private:
    // Both are references, so a Damager must not outlive the disk and the result it was made with.
    BuiltDisk& disk_;
    DamageResult& r_;
};

uint32_t EndOfChain(const BuiltVolume& v) { return v.layout.fat32 ? kFat32Eoc : kFat16Eoc; }

// Files with at least `clusters` clusters, in the order they were written.
std::vector<const WrittenEntry*> FilesWithClusters(const BuiltVolume& v, size_t clusters) {
    std::vector<const WrittenEntry*> files;
    for (const WrittenEntry& e : v.entries) {
        // Directories and deleted entries are left out, so that chain damage lands on a file that
        // can still be found. A file without clusters is left out as soon as one cluster is asked
        // for, which lets callers use front() and back().
        if (!e.directory && !e.deleted && e.clusters.size() >= clusters) files.push_back(&e);
    }
    return files;
}

// The index counts only the files that are long enough, so 0 and 1 give two different files. The
// reference points into v.entries, not into the local list, and stays good after the return.
const WrittenEntry& PickFile(const BuiltVolume& v, size_t clusters, size_t index = 0) {
    auto files = FilesWithClusters(v, clusters);
    if (files.size() <= index) throw BuildError("the volume has too few files of several clusters");
    return *files[index];
}

// Absolute LBA of the partition sector that describes `v`.
uint64_t TableLba(const BuiltVolume& v) { return v.place.tableLba; }

void RequireFat32(const BuiltVolume& v, const std::string& kind) {
    if (!v.layout.fat32) throw BuildError(kind + " needs a FAT32 volume");
}

void BootField(Damager& d, const BuiltVolume& v, unsigned bit) {
    auto row = std::find_if(kBootFieldDamage.begin(), kBootFieldDamage.end(),
                            [bit](const BootFieldDamage& b) { return b.bit == bit; });
    // This check must come before the row is read below, since end() has no row behind it.
    if (row == kBootFieldDamage.end()) throw BuildError("boot-field takes a findings bit 1-9 or 11-24");
    bool fat32 = v.layout.fat32;
    bool dos5 = v.params.kind == VolumeKind::Fat16Dos5;
    if ((fat32 && !row->fat32) || (!fat32 && !row->fat16) || (dos5 && !row->dos5)) {
        throw BuildError("boot-field " + std::to_string(bit) + " does not apply to a " +
                         VolumeKindName(v.params.kind) + " volume");
    }
    uint64_t bs = uint64_t{v.place.startLba} * kSectorBytes;
    // Worked out for every volume but used only for FAT32 ones: the case for bit 4 asks first, and
    // bits 23 and 24 are refused on FAT16 by their rows.
    uint64_t backup = bs + uint64_t{kFat32BackupBootNumber} * kSectorBytes;
    const DiskGeometry& g = v.params.geometry;
    uint8_t spc = v.layout.sectorsPerCluster;
    switch (bit) {
        case 1: d.SetByte(bs + kBsJump + 1, 0x00); break;
        case 2: d.Set16(bs + kBsBytesPerSector, 1024); break;
        case 3: d.Set16(bs + kBsReservedSectors, fat32 ? 31 : 2); break;
        // Doubles the size, except that 1 becomes 8 and 64 becomes 32: 2 gives 4, 32 gives 64. On
        // FAT32 the backup gets the same value, so that the two boot sectors still agree on this
        // field.
        case 4: {
            // Another valid size, so only the size-for-volume check fails.
            uint8_t other = static_cast<uint8_t>(spc == 1 ? 8 : spc == 64 ? 32 : spc * 2);
            d.SetByte(bs + kBsSectorsPerCluster, other);
            if (fat32) d.SetByte(backup + kBsSectorsPerCluster, other);
            break;
        }
        case 5:
            d.SetByte(bs + kBsSectorsPerCluster, 4);
            d.Set32(bs + kBsTotalSectors32, 262143);
            break;
        case 6: d.SetByte(bs + kBsFatCount, 1); break;
        case 7: d.SetByte(bs + kBsMedia, 0xF0); break;
        // One less keeps the value plausible but wrong: 63 becomes 62. A geometry of 1 goes up to
        // 2 instead, because one less would be zero. The heads below follow the same rule.
        case 8: d.Set16(bs + kBsSectorsPerTrack, static_cast<uint16_t>(g.sectorsPerTrack > 1 ? g.sectorsPerTrack - 1 : 2)); break;
        case 9: d.Set16(bs + kBsHeads, static_cast<uint16_t>(g.heads > 1 ? g.heads - 1 : 2)); break;
        case 11: d.SetByte(bs + (fat32 ? kBs32DriveNumber : kBs16DriveNumber), 0x00); break;
        case 12: d.SetByte(bs + (fat32 ? kBs32Signature : kBs16Signature), 0x28); break;
        // Skips the letters FAT and overwrites the two digits, so FAT16 and FAT32 both become
        // FATXX and the padding after them stays.
        case 13: d.SetBytes(bs + (fat32 ? kBs32FsType : kBs16FsType) + 3, "XX", 2); break;
        case 14: d.SetByte(bs + kBsTrailer + 3, 0x00); break;
        case 15: d.SetByte(bs + (dos5 ? kBsDosIoSysName : kBsWinIoSysName), 'X'); break;
        case 16: d.SetByte(bs + (dos5 ? kBsDosMsdosSysName : kBsWinMsdosSysName), 'X'); break;
        // The length is given because the text consists of zero bytes, which would otherwise end
        // it at once.
        case 17: d.SetBytes(bs + kBsBootMarker, "\0\0\0", 3); break;
        case 18: d.Set16(bs + kBsFatLength16, 1); break;
        case 19: d.Set16(bs + kBs32InfoSector, 2); break;
        case 20: d.Set16(bs + kBs32BackupBoot, kFat32NoBackupBoot); break;
        case 21: d.SetByte(bs + kBootAreaFsInfo + kFsiLeadSig, 'X'); break;
        case 22: d.SetByte(bs + kBootAreaFsInfo + kFsiStructSig, 'X'); break;
        // Inverting the byte makes sure it differs from the real one, whatever the serial number
        // is: 0xCD becomes 0x32. Only the backup is changed, so the primary keeps the right
        // number.
        case 23: d.SetByte(backup + kBs32VolumeId, static_cast<uint8_t>(~v.params.serial)); break;
        case 24:
            d.Set32(bs + kBs32FatLength, 256);
            d.Set32(backup + kBs32FatLength, 256);
            break;
        // Reached only if a row is added to the table without a case here.
        default: throw BuildError("boot-field takes a findings bit 1-9 or 11-24");
    }
}

// Gives an absolute LBA for each name, so a volume at 63 with 1 reserved sector has fat1 at 64. An
// empty argument means the boot sector. A number is taken as absolute already and is not moved by
// the volume's start.
uint64_t UnreadableLba(const BuiltVolume& v, const std::string& what) {
    if (what == "mbr") return 0;
    if (what == "boot" || what.empty()) return v.place.startLba;
    if (what == "fat1") return uint64_t{v.place.startLba} + v.layout.reservedSectors;
    if (what == "root") {
        // A FAT32 root directory lies in the data area as a cluster chain, so the first data
        // sector is used. FAT16 has a fixed root area ahead of the data.
        if (v.layout.fat32) return uint64_t{v.place.startLba} + v.layout.dataStart;
        return uint64_t{v.place.startLba} + v.layout.rootStart;
    }
    if (!what.empty() && std::all_of(what.begin(), what.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::stoull(what);
    }
    throw BuildError("unreadable-sector takes mbr, boot, fat1, root or an LBA");
}

}  // namespace

DamageResult ApplyDamage(BuiltDisk& disk, const DamageRequest& request) {
    DamageResult r;
    Damager d(disk, r);
    BuiltVolume& v = disk.Volume(request.drive);
    const std::string& k = request.kind;
    const DiskGeometry& g = disk.geometry;
    uint64_t table = TableLba(v) * kSectorBytes;
    std::string what;

    if (k == "zero-partition-table") {
        uint8_t zero[kPartEntrySize * kPartEntryCount] = {};
        d.SetBytes(table + kPartTableOffset, zero, sizeof zero);
        what = "partition entries of LBA " + std::to_string(TableLba(v)) + " zeroed";
    } else if (k == "garble-partition-table") {
        const uint8_t pattern[16] = {0x00, 0xFE, 0x00, 0x00, 0x0E, 0xFF, 0xC0, 0xFF,
                                     0x78, 0x56, 0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A};
        // The pattern is as long as one partition entry, so the other three entries and the
        // signature stay as they were.
        d.SetBytes(table + kPartTableOffset, pattern, sizeof pattern);
        what = "entry 0 of LBA " + std::to_string(TableLba(v)) + " garbled";
    } else if (k == "self-referencing-extended-chain") {
        // The last partition place is used whatever drive was asked for. With a single place there
        // is no extended partition sector to link.
        if (disk.partitions.places.size() < 2) throw BuildError(k + " needs a logical drive");
        const PartitionPlace& last = disk.partitions.places.back();
        uint32_t extStart = disk.partitions.extendedFirstCylinder * g.SectorsPerCylinder();
        uint8_t entry[kPartEntrySize] = {};
        // Links between extended partition sectors count from the start of the whole extended
        // partition, not from the start of the disk. With that start at 1000 and the last sector
        // at 5000, the link holds 4000 and leads back to 5000.
        FillPartitionEntry(entry, g, kIdExtended, last.tableLba, last.cylinders * g.SectorsPerCylinder(),
                                      last.tableLba - extStart, false);
        // Entry 1 is the link to the next sector. Entry 0, which describes the logical drive
        // itself, is left alone.
        d.SetBytes(uint64_t{last.tableLba} * kSectorBytes + PartEntryOffset(1), entry, sizeof entry);
        what = "extended partition sector at LBA " + std::to_string(last.tableLba) + " links to itself";
    } else if (k == "unreadable-sector") {
        uint64_t lba = UnreadableLba(v, request.argument);
        // Noted twice: in the result for this request, and on the disk, where the bad sectors of
        // several requests add up.
        r.badSectors.push_back(lba);
        disk.badSectors.push_back(lba);
        what = "LBA " + std::to_string(lba) + " is to read as bad: --bad-sector 0:" + std::to_string(lba);
    } else if (k == "boot-field") {
        unsigned bit = 0;
        // Only the conversion is inside the try, so that the more exact errors thrown by BootField
        // reach the caller unchanged.
        try {
            bit = static_cast<unsigned>(std::stoul(request.argument));
        } catch (const std::exception&) {
            throw BuildError("boot-field needs the findings bit as its argument");
        }
        BootField(d, v, bit);
        what = "boot findings bit " + std::to_string(bit);
    } else if (k == "fat32-primary-boot-destroyed") {
        RequireFat32(v, k);
        d.ZeroSectors(v.place.startLba, kBootAreaSectors);
        what = "boot sectors 0-2 zeroed";
    } else if (k == "fat1-zeroed" || k == "fat2-zeroed") {
        // Counted from 0 here, unlike the copies of SetFatEntry, because it multiplies the FAT
        // length: with 32 reserved sectors and 500 per FAT, the second copy starts 532 sectors
        // into the volume.
        unsigned copy = k == "fat1-zeroed" ? 0 : 1;
        if (copy >= v.layout.fatCount) throw BuildError(k + " needs a volume with two FATs");
        d.ZeroSectors(uint64_t{v.place.startLba} + v.layout.reservedSectors + copy * v.layout.fatLength,
                      v.layout.fatLength);
        what = std::string("FAT copy ") + (copy ? "2" : "1") + " zeroed";
    } else if (k == "fat-copies-differ-one-entry") {
        // A free cluster is used so that no file's chain changes: the first copy still says free,
        // the second says end of chain.
        uint32_t c = d.FirstFreeCluster(v);
        d.SetFatEntry(v, c, EndOfChain(v), 2);
        what = "FAT copy 2 entry " + std::to_string(c) + " set to end-of-chain";
    } else if (k == "cross-link") {
        const WrittenEntry& a = PickFile(v, 2, 0);
        const WrittenEntry& b = PickFile(v, 2, 1);
        // With chains 5-6-7 for a and 8-9-10 for b, entry 9 now holds 7, and b reads 8-9-7. Its
        // length still fits its size, so the shared cluster is the damage to be found; cluster 10
        // stays marked as used without a chain leading to it.
        d.SetFatEntryBoth(v, b.clusters[b.clusters.size() - 2], a.clusters.back());
        what = b.path + " runs into the last cluster of " + a.path;
    } else if (k == "chain-short") {
        const WrittenEntry& f = PickFile(v, 2);
        // Two clusters are needed, as a file of one already ends there. The later clusters keep
        // their entries and stay marked as used.
        d.SetFatEntryBoth(v, f.clusters.front(), EndOfChain(v));
        what = f.path + " ends after its first cluster";
    } else if (k == "chain-long") {
        const WrittenEntry& f = PickFile(v, 1);
        // Must be found before the file's last entry is changed. The new cluster is then closed
        // with an end mark, so the chain is one cluster too long but still ends.
        uint32_t extra = d.FirstFreeCluster(v);
        d.SetFatEntryBoth(v, f.clusters.back(), extra);
        d.SetFatEntryBoth(v, extra, EndOfChain(v));
        what = f.path + " goes on into cluster " + std::to_string(extra);
    } else if (k == "chain-loop") {
        const WrittenEntry& f = PickFile(v, 2);
        d.SetFatEntryBoth(v, f.clusters.back(), f.clusters.front());
        what = f.path + " loops back to its first cluster";
    } else if (k == "directory-points-to-ancestor") {
        const WrittenEntry* target = nullptr;
        for (const WrittenEntry& e : v.entries) {
            // Counts the slots in the clusters the directory already has: one cluster of 2048
            // bytes holds 64 entries of 32 bytes. A free slot among them means that the new entry
            // needs no change to the FAT.
            uint32_t capacity = static_cast<uint32_t>(e.clusters.size()) * v.layout.ClusterBytes() / kDirEntrySize;
            if (e.directory && !e.deleted && e.depth >= 2 && e.slotsUsed < capacity) {
                target = &e;
                break;
            }
        }
        if (!target) throw BuildError(k + " needs a directory two levels down with a free slot");
        // The search starts at 1 to pass the leading backslash, so \DOCS\PRIVATE gives \DOCS.
        std::string top = target->path.substr(0, target->path.find('\\', 1));
        const WrittenEntry* ancestor = v.Find(top);
        uint64_t slot = uint64_t{target->slotsUsed} * kDirEntrySize;
        // Finds the cluster holding the slot, then the offset within it. With 70 slots used and
        // clusters of 2048 bytes, the slot is at byte 2240: the directory's second cluster, offset
        // 192. The 2 is taken off because the data area begins with cluster 2.
        uint64_t at = (v.place.startLba + v.layout.dataStart +
                       uint64_t{target->clusters[slot / v.layout.ClusterBytes()] - 2} * v.layout.sectorsPerCluster) *
                          kSectorBytes +
                      slot % v.layout.ClusterBytes();
        uint8_t e[kDirEntrySize] = {};
        // The name field is 8 characters and 3 of extension, padded with blanks and without a dot.
        // Copying exactly 11 keeps the closing zero of the text out of the attribute byte.
        std::memcpy(e, "UPLINK     ", 11);
        e[kDeAttr] = kAttrDirectory;
        Put16(e, kDeTime, PackDirTime(10, 0, 0));
        Put16(e, kDeDate, PackDirDate(1998, 5, 5));
        Put16(e, kDeStart, static_cast<uint16_t>(ancestor->clusters.front()));
        // The cluster number is split in two halves: 0x12345 puts 0x2345 in the low field and 1 in
        // the high one. On FAT16 the high field stays zero.
        if (v.layout.fat32) Put16(e, kDeStartHi, static_cast<uint16_t>(ancestor->clusters.front() >> 16));
        d.SetBytes(at, e, sizeof e);
        what = target->path + "\\UPLINK points to " + ancestor->path;
    } else if (k == "fat32-lost-directory-cluster") {
        RequireFat32(v, k);
        const WrittenEntry* dir = nullptr;
        for (const WrittenEntry& e : v.entries) {
            // The root is passed over, and two clusters are the least that leave something to
            // lose.
            if (e.directory && e.path != "\\" && e.clusters.size() >= 2) {
                dir = &e;
                break;
            }
        }
        if (!dir) throw BuildError(k + " needs a directory of several clusters");
        // For a directory in clusters 10-11-12, only entry 10 changes. Entry 11 still links to 12,
        // so the lost part remains a chain of its own without a beginning.
        d.SetFatEntryBoth(v, dir->clusters.front(), EndOfChain(v));
        what = dir->path + " keeps only its first cluster; " + std::to_string(dir->clusters.size() - 1) +
               " further clusters are lost";
    } else {
        throw BuildError("unknown damage kind \"" + k + "\"");
    }
    r.description = k + " " + std::string(1, request.drive) + ": " + what;
    // Reached only when the damage was applied, so the disk's list holds no refused requests.
    disk.damage.push_back(r.description);
    return r;
}

}  // namespace diskimage
