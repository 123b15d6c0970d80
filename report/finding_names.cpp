// Words for the findings bits, one line each, as the report prints them.
#include "report/finding_names.h"

#include "bootsector/boot_validate.h"
#include "fat/fat_findings.h"
#include "partition/partition_validate.h"

namespace {

// Each row pairs one bit of the partition status word with the words for it. NameFindings compares
// a row's mask for equality with a single bit, so a row whose mask held two bits would never
// match. The order of the rows does not matter for the output, which follows the bit numbers. The
// last row takes its words from the header's kNoTableWords, so that code elsewhere can use the
// very same text; change the wording there, not here.
constexpr FindingName kPartition[] = {
    {PartUnreadable, "the partition sector could not be read"},
    {PartStartSectorNotOne, "a partition does not start at sector 1 of a track"},
    {PartStartSectorZero, "a partition's start sector is 0"},
    {PartStartSectorPastTrack, "a partition's start sector lies past the end of its track"},
    {PartStartHeadPastHeads, "a partition's start head lies past the disk's heads"},
    {PartStartCylinderPastDisk, "a partition's start cylinder lies past the end of the disk"},
    {PartEndHeadPastHeads, "a partition's end head lies past the disk's heads"},
    {PartEndSectorZero, "a partition's end sector is 0"},
    {PartEndSectorPastTrack, "a partition's end sector lies past the end of its track"},
    {PartEndCylinderPastDisk, "a partition's end cylinder lies past the end of the disk"},
    {PartEndNotTrackEnd, "a partition does not end at the end of a track"},
    {PartUnknownSystemId, "a partition's system id is not one of 01h, 04h, 05h, 06h, 0Bh, 0Ch, 0Eh, 0Fh, 12h"},
    {PartRelativeMismatch, "a partition's relative-sectors field differs from its start as cylinder, head and sector"},
    {PartTotalMismatch, "a partition's total-sectors field differs from its size as cylinder, head and sector"},
    {PartEntriesOverlap, "two partitions of the table share sectors"},
    {PartPrimaryEntryEmpty, "the primary DOS partition's entry is empty, its FAT volume still lies before the other partitions"},
    {PartRebuiltWithoutVolume, "the rebuilt table places the DOS partition where no FAT boot sector was found"},
    {PartVolumeInside, "no volume at the partition's start, but a FAT volume begins inside it: the drive is left as it is"},
    {PartEndsPastReach, "the DOS partition ends in a last cylinder the BIOS does not report: its last sectors cannot be read"},
    {PartChainLoops, "the chain of extended partition sectors loops back to a sector already read: its link is cut"},
    {PartLogicalEntryExtendedId, "a logical drive's entry carries the id of an extended partition: it gets its volume's id back"},
    {PartUnreachedVolume, "the chain ends early: a FAT volume lies where the next logical drive would, and no entry reaches it"},
    {PartFoundBySearch, "the search found a logical drive no entry reached: the table is mended to reach it"},
    {PartLayoutsOverlap, "the search found two FAT volumes that overlap: the table is mended only when the operator says so"},
    {PartLeftAlone, "the table is listed but left as it is (GPT, other systems, or a drive tov cannot place)"},
    {PartNoTable, kNoTableWords},
};

// The same scheme for the boot word. The three tables hold 26, 27 and 28 rows, far more than the
// 32 bits of a mask, so one bit value stands for different findings in different tables. A status
// word must therefore be named with its own table: the wrong one gives no error, just words that
// belong to another finding.
constexpr FindingName kBoot[] = {
    {BootUnreadable, "the boot area could not be read"},
    {BootBadJump, "the jump instruction at the start of the boot sector is wrong"},
    {BootBadBytesPerSector, "bytes per sector is not 512"},
    {BootBadReserved, "the reserved sector count is not the one of this file system (1, or 32 for FAT32)"},
    {BootClusterSizeForVolume, "sectors per cluster is not the value for a volume of this size"},
    {BootClusterSizeValue, "sectors per cluster is not one of 1, 8, 16, 32, 64"},
    {BootBadFatCount, "the number of FATs is not 2"},
    {BootBadMedia, "the media descriptor is not F8h (fixed disk)"},
    {BootBadSectorsPerTrack, "sectors per track differs from the disk's"},
    {BootBadHeads, "the number of heads differs from the disk's"},
    {BootLayoutOutOfBounds, "the layout does not fit the partition (reserved sectors, FATs, root or total past its end)"},
    {BootBadDriveNumber, "the BIOS drive number is below 80h"},
    {BootBadExtSignature, "the extended boot signature is not 29h"},
    {BootBadFsLabel, "the file-system label is none of FAT12, FAT16, FAT32"},
    {BootBadTrailer, "the sector trailer 00 00 55 AA is missing"},
    {BootNoIoSys, "the system file name IO.SYS is missing from the boot code"},
    {BootNoMsdosSys, "the system file name MSDOS.SYS is missing from the boot code"},
    {BootBadMarker, "the boot-code marker is wrong"},
    {BootFat16SizeNotZero, "the 16-bit sectors per FAT of a FAT32 boot sector is not 0"},
    {BootFsInfoNotOne, "the FSInfo sector number is not 1"},
    {BootBackupNotSix, "the backup boot sector number is not 6"},
    {BootBadFsInfoLead, "the FSInfo lead signature RRaA is missing"},
    {BootBadFsInfoStruct, "the FSInfo structure signature rrAa is missing"},
    {BootBackupDisagrees, "the backup boot sector disagrees with the boot sector"},
    {BootFatTooSmall, "the FAT is too small for FAT32"},
    {BootOtherSectorSize, "not examined: a volume of sectors other than 512 bytes"},
    {BootFamilyAgainstFat, "the FAT's head entries contradict the file system chosen: the drive is left as it is"},
};

// The 28 rows here equal the number of bits NameFindings looks at. With one bit to a row the FAT
// word has no findings bit left over, so a further finding cannot simply be added as a new row.
// Findings that exist for both FAT copies have a row, and so a bit, for each copy; the JSON's
// ChainKinds folds such pairs together again.
constexpr FindingName kFat[] = {
    {FatReadFailed, "the FAT could not be read into memory"},
    {PrimaryEntry0Bad, "entry 0 of FAT 1 is not the media mark"},
    {SecondaryEntry0Bad, "entry 0 of FAT 2 is not the media mark"},
    {PrimaryEntry1Bad, "entry 1 of FAT 1 is not the end mark"},
    {SecondaryEntry1Bad, "entry 1 of FAT 2 is not the end mark"},
    {PrimaryMediaBad, "the first byte of FAT 1 is not F8h"},
    {SecondaryMediaBad, "the first byte of FAT 2 is not F8h"},
    {MediaMismatch, "the first bytes of the two FATs differ"},
    {FatSizeBad, "FAT 2 does not begin where sectors per FAT says"},
    {MirrorMismatch, "the two FAT copies differ"},
    {PrimaryCrossLink, "FAT 1: a chain runs into a cluster of another chain (cross-link)"},
    {SecondaryCrossLink, "FAT 2: a chain runs into a cluster of another chain (cross-link)"},
    {PrimaryChainShort, "FAT 1: a file's chain ends before its size is covered"},
    {SecondaryChainShort, "FAT 2: a file's chain ends before its size is covered"},
    {PrimaryChainLong, "FAT 1: a file's chain goes on past its size"},
    {SecondaryChainLong, "FAT 2: a file's chain goes on past its size"},
    {FatNotExamined, "not examined: the FAT does not fit the extended memory"},
    {FatExaminedInPart, "examined in part: a check was skipped or cut short, so the drive is not called clean"},
    {FatPartMemory, "a table, the claim map or a buffer of the checks did not fit the memory"},
    {FatPartUnreadable, "a sector of the FAT or of a directory could not be read: what lies behind it is unchecked"},
    {FatPartPastReach, "the volume runs past cylinder 1023, the last the BIOS can address: nothing there is read"},
    {FatPartBound, "a directory walk stopped at one of its bounds: the directories below are unchecked"},
    {FatHiddenEntries, "entries in use lie behind a directory's end mark: DOS does not see those files"},
    {FatFolderNames, "two entries of a folder bear one name, or long-name slots belong to no entry"},
    {FatFolderEntries, "a folder's entry has a size, or its \".\" or \"..\" entry is missing or names another cluster"},
    {FatLostChains, "clusters in use that no file or folder reaches (lost chains): deleted or cut-off data"},
    {FatLostFolders, "folders that no entry reaches: a folder whose entry is lost, or a cut-off part of one"},
    {FatDeletedInUse, "deleted files whose clusters are still in use: a delete that was never finished"},
};

}  // namespace

// The tables are private to this file and are reached through these three functions. The span is
// only a view, but of a constant array with static storage, so a caller may keep it for as long as
// the program runs.
std::span<const FindingName> PartitionFindingNames() { return kPartition; }
std::span<const FindingName> BootFindingNames() { return kBoot; }
std::span<const FindingName> FatFindingNames() { return kFat; }

// Walks the bits from the lowest up and searches the table for each one that is set, which is why
// the words come out in bit order and not in table order. A word of 5 (binary 101) gives two
// lines, those of bit 0 and bit 2; a word without findings bits gives an empty list.
std::vector<std::string> NameFindings(std::span<const FindingName> table, StatusWord word) {
    std::vector<std::string> words;
    // Bits 28 to 31 are no findings and are passed over, even when set. With a higher bound they
    // would turn up in the report as "finding bit 28" and so on.
    for (int bit = 0; bit < 28; ++bit) {
        const uint32_t mask = 1u << bit;
        if (!(word & mask)) continue;
        // Starts as null again for every bit; a pointer kept from the bit before would give an
        // unnamed bit the words of its predecessor.
        const char* name = nullptr;
        // The search runs to the end of the table without stopping at a match, so if two rows had
        // the same mask the later one would win. With tables this short the extra steps cost
        // nothing that matters.
        for (const FindingName& f : table)
            if (f.mask == mask) name = f.words;
        // The plus binds tighter than the question mark, so the number is joined to the fallback
        // text alone: a set bit 5 without a row becomes "finding bit 5". A bit that gets no words
        // is thus still reported and never silently dropped. The text is copied into the list,
        // which does not depend on the table afterwards.
        words.push_back(name ? name : "finding bit " + std::to_string(bit));
    }
    return words;
}
