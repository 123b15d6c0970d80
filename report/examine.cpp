// The report's run of START: the message routine, the type chooser and the
// chain verification are observed, so no question waits for an operator and
// every file behind a chain finding is known by its path.
#include "report/examine.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "app/wizard.h"
#include "bootsector/boot_rebuild.h"
#include "bootsector/boot_validate.h"
#include "bootsector/boot_writer.h"
#include "bootsector/fs_type.h"
#include "bootsector/sector_size.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/dir_entry_layout.h"
#include "core/drive_letter.h"
#include "core/partition_layout.h"
#include "discovery/discovery.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "fat/chain_notes.h"
#include "fat/fat_findings.h"
#include "fat/lost_chains.h"
#include "fat/relational_tables.h"
#include "fat16/fat_image16.h"
#include "fat16/fat_writer16.h"
#include "fat32/fat_image32.h"
#include "fat32/fat_writer32.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "messages/message.h"
#include "messages/message_box.h"
#include "partition/partition_validate.h"
#include "partition/partition_writer.h"
#include "platform/host_disk.h"
#include "platform/host_exit.h"
#include "platform/host_trace.h"
#include "report/finding_names.h"
#include "report/long_names.h"
#include "rescue/step_marks.h"

namespace {

constexpr int16_t kMsgDrivesListed = 5;  // routine: every examination shows it
constexpr int16_t kMsgEndsProgram = 39;  // the boot rebuild stops: the program ends after it
constexpr const char* kReportAnswer = "no";
constexpr StatusWord kRepairMarks = StatusRepairPending | StatusDamaged;

// Files noted per drive, keyed by their FileTable position.
struct NotedFiles {
    std::map<uint32_t, ReportFile> files;
    uint32_t notListed = 0;
    std::vector<ReportLostChain> lostChains;
};

// The path of the file at FileTable `position`: the directory records are in
// tree order with their levels, so the names of the open levels make it.
// `parts` receives the 8.3 names as stored, directories then the file, when
// the directory is known (empty otherwise).
std::string FilePath(AppRecord* app, const RelationalTables* tables, const uint8_t* record, uint32_t position,
                     std::vector<ShortName>& parts) {
    std::vector<ShortName> names;  // names[k]: the open directory of level k + 1
    bool found = false;
    uint8_t dir[kEntryRecordSize];
    const uint32_t records = tables->dirWritePos / kEntryRecordSize;
    for (uint32_t k = 0; k < records && !found; ++k) {
        if (LoadRecord64(app, dir, tables->dirTable, k * kEntryRecordSize) != 0) break;
        const uint16_t level = Get16(dir, EntryRecordLevel);
        if (level > kMaxDirectoryDepth + 1) continue;
        names.resize(level > 0 ? level - 1 : 0);
        if (level > 0) {
            ShortName n;
            std::copy(dir + EntryRecordDirEntry, dir + EntryRecordDirEntry + n.size(), n.begin());
            names.push_back(n);
        }
        const uint32_t first = Get32(dir, EntryRecordFirstFile);
        const uint32_t count = Get16(dir, EntryRecordFileCount);
        if (position >= first && position < first + count * kEntryRecordSize) found = true;
    }
    parts.clear();
    if (!found) return EntryName(record);  // the directory is not known: the name alone
    std::string path = "\\";
    for (const ShortName& n : names) path += ShortNameText(n.data()) + "\\";
    parts = names;
    ShortName file;
    std::copy(record + EntryRecordDirEntry, record + EntryRecordDirEntry + file.size(), file.begin());
    parts.push_back(file);
    return path + EntryName(record);
}

// The drive's own record (the observers are given it read-only).
LogicalDrive* DriveRecord(AppRecord* app, const LogicalDrive* d) {
    for (ListNode* n = app->logicalDrives; n; n = n->next)
        if (Payload<LogicalDrive>(n) == d) return Payload<LogicalDrive>(n);
    return nullptr;
}

void NoteFile(AppRecord* app, const LogicalDrive* drive, const RelationalTables* tables, const uint8_t* record,
              uint32_t position, uint16_t copy, uint32_t findings, NotedFiles& noted) {
    auto it = noted.files.find(position);
    if (it == noted.files.end()) {
        if (noted.files.size() >= kReportMaxFiles) {
            if (copy == PrimaryFat) ++noted.notListed;
            return;
        }
        ReportFile file{};
        std::vector<ShortName> parts;
        file.path = FilePath(app, tables, record, position, parts);
        // Read while the drive's FAT image is loaded for the verification.
        if (!parts.empty()) file.longPath = LongPath(app, DriveRecord(app, drive), parts);
        file.firstCluster = GetFirstCluster32(record);
        file.size = Get32(record, EntryRecordFileSize);
        it = noted.files.emplace(position, file).first;
    }
    it->second.findings[copy == SecondaryFat ? 1 : 0] |= findings;
}

// Every reason a FAT word gives for an examination in part, in words.
std::string InPartReasons(StatusWord status) {
    std::string words;
    for (const InPartReason& r : kInPartReasons)
        if (status & r.bit) words += (words.empty() ? "" : "; ") + std::string(r.words);
    return words;
}

ReportWord Word(StatusWord status, std::span<const FindingName> names, bool fat) {
    ReportWord w{status, "clean", NameFindings(names, status)};
    // A partition sector judged damaged without a finding bit has no entry.
    if (!fat && (status & kRepairMarks) && (status & StatusFindingsMask) == 0)
        w.findings.push_back("all four partition entries are empty");
    if (fat && (status & FatNotExamined))
        w.verdict = "not examined";
    else if (fat && (status & FatExaminedInPart))
        w.verdict = std::string(status & StatusDamaged ? "damaged, " : "") + "examined in part: " + InPartReasons(status);
    else if (status & StatusRepairPending)
        w.verdict = "damaged, rebuilt in memory by START";
    else if (status & StatusDamaged)
        w.verdict = "damaged";
    else if (!fat && status == PartUnreadable)
        w.verdict = "unreadable";
    else if (!fat && (status & PartNoTable))
        w.verdict = (status & PartLeftAlone) ? "none, the volume is left as it is" : "none";
    return w;
}

const char* FileSystemName(uint16_t type) {
    switch (type) {
    case FsStdDos: return "FAT16, standard DOS boot sector";
    case FsWin95: return "FAT16, Windows 95 boot sector";
    case FsFat32: return "FAT32";
    default: return "unknown";
    }
}

// A write of `count` logical sectors from `sector` on, addressed as the
// writers address it.
ReportWrite LogicalWrite(const LogicalDrive* d, int step, const char* what, uint32_t sector, uint32_t count) {
    const DiskRequest r = MapLogicalSector(d, sector, 1);
    const uint32_t lba = (uint32_t(r.cylinder) * d->Physical.Heads + r.head) * d->Physical.SectorsPerTrack +
                         (r.sector > 0 ? r.sector - 1u : 0u);
    return {step, what, lba, count, r.cylinder, r.head, r.sector};
}

// The write a step plans, unless its area holds the boot sector of another
// FAT volume: the writer then refuses it (message 74), and the plan says so.
bool PlanWriteClearOfVolumes(LogicalDrive* d, ReportDrive& r, int step, const char* what, uint32_t sector,
                             uint32_t count) {
    uint32_t volume = 0;
    if (FatVolumeInArea(d, sector, count, &volume) != 0 || volume == 0) {
        r.writes.push_back(LogicalWrite(d, step, what, sector, count));
        return true;
    }
    r.repairs.push_back("STEP " + std::to_string(step) + " refuses to write the " + what +
                        ": its sectors hold the boot sector of the FAT volume at sector " + std::to_string(volume));
    return false;
}

void PlanRepair(LogicalDrive* d, ReportDrive& r) {
    if (d->PartitionStatus & StatusRepairPending) {
        r.repairs.push_back("START rebuilt the partition table in memory");
        const uint32_t lba = PartitionSectorLba(d);  // where STEP 3 writes it back
        DiskRequest at{};
        AbsoluteRequest(&d->Physical, lba, 1, &at);
        r.writes.push_back({3, "partition sector", lba, 1, at.cylinder, at.head, at.sector});
    }
    if (d->BootStatus & StatusRepairPending) {
        if (d->FileSystemType == FsFat32) {
            r.repairs.push_back("START rebuilt the boot area in memory");
            const BootAreaWrite32 area = BootAreaWriteOf32(d);
            if (PlanWriteClearOfVolumes(d, r, 4, "boot area", 0, area.primarySectors) && area.backup)
                PlanWriteClearOfVolumes(d, r, 4, "backup boot area", kFat32BackupBootNumber, kBootAreaSectors);
        } else {
            r.repairs.push_back("START rebuilt the boot sector in memory");
            r.writes.push_back(LogicalWrite(d, 4, "boot sector", 0, 1));
        }
    }
    if (d->FatStatus & kRepairMarks) {
        if (d->FileSystemType == FsFat32) {
            r.repairs.push_back("STEP 2 rebuilds the FAT from the directory tree, and links directory clusters "
                                "that no chain reaches back into the root directory; STEP 5 writes the directory "
                                "sectors that changes before the FAT");
            if (!PlanWriteClearOfVolumes(d, r, 5, "FAT copies 1 and 2", FatAreaSector32(d), FatAreaSectors32(d)))
                return;
            if (HasFsInfoSector(d))
                r.writes.push_back(LogicalWrite(d, 5, "FSInfo sector (free-cluster figures)", kFat32InfoSectorNumber, 1));
        } else {
            r.repairs.push_back("STEP 2 rebuilds the FAT from the directory tree");
            PlanWriteClearOfVolumes(d, r, 5, "FAT copies 1 and 2", FatAreaSector16(d), FatAreaSectors16(d));
        }
    }
}

// A volume whose sectors are not 512 bytes is left as it is: its family and
// sector size from its boot sector, no verdict called clean.
void DescribeOtherSectorSize(const LogicalDrive* d, ReportDrive& r) {
    const std::string size = std::to_string(Get16(d->BootArea, kBsBytesPerSector));
    const int family = BpbFamily(d->BootArea);
    r.fileSystem = std::string(family == 32 ? "FAT32" : family == 12 ? "FAT12" : "FAT16") + ", " + size +
                   "-byte sectors";
    r.boot.verdict = r.fat.verdict = "not examined";
    // A table the chain walk left unjudged for it is not called clean either.
    if (d->PartitionStatus & PartLeftAlone) r.partition.verdict = "not examined";
    r.boot.findings = {"not examined: a volume of " + size + "-byte sectors"};
    r.fatExamined = false;
}

ReportDrive DescribeDrive(LogicalDrive* d, const NotedFiles* noted, const LogicalDrive* selected) {
    ReportDrive r{};
    r.letter = DriveLetterText(d);
    r.lettered = HasDriveLetter(d);
    r.biosDrive = d->Physical.BiosDrive;
    const int e = FindPartitionEntry(d->PartitionSector, kEntryData);
    r.noTable = (d->PartitionStatus & PartNoTable) != 0;
    if (r.noTable) {
        // The volume from sector 0, as large as its boot sector says.
        r.sectorCount = BpbTotalSectors(d->PartitionSectorAsFound);
    } else if (e >= 0) {
        const uint8_t* entry = PartEntry(d->PartitionSector, unsigned(e));
        r.entry = e + 1;
        r.systemId = Get8(entry, kPeSystemId);
        r.sectorCount = Get32(entry, kPeTotalSectors);
        r.firstSector = LogicalWrite(d, 0, "", 0, 0).lba;
    }
    r.partitionCylinder =
        d->Physical.SectorsPerCylinder ? PartitionSectorLba(d) / d->Physical.SectorsPerCylinder : 0;
    r.fileSystemType = d->FileSystemType;
    r.fileSystem = FileSystemName(d->FileSystemType);
    r.partition = Word(d->PartitionStatus, PartitionFindingNames(), false);
    r.boot = Word(d->BootStatus, BootFindingNames(), false);
    // Findings the disk bears out (another formatter's layout, another
    // system's boot program) leave the sector as it is.
    if ((d->BootStatus & StatusClean) && !r.boot.findings.empty())
        r.boot.verdict = "clean, as another formatter or system wrote it";
    r.fat = Word(d->FatStatus, FatFindingNames(), true);
    // Not examined in a type its FAT contradicts: the boot word names why.
    if (d->BootStatus & BootFamilyAgainstFat) {
        r.boot.verdict = "examined, left as it is";
        r.fat.findings.clear();
    }
    // Not rebuilt: the disk does not show where the root ends and so where
    // the files' clusters begin.
    if (BootAreaLeftInDoubt(d)) {
        r.boot.verdict = "damaged, left as it is: the disk does not show where its root directory ends";
        r.fat.findings.clear();
    }
    // A drive left alone was never looked at: nothing of it is called clean.
    if (d->PartitionStatus & PartLeftAlone) {
        r.partition.verdict = "left as it is";
        r.boot.verdict = r.fat.verdict = "not examined";
    }
    // A FAT12 drive is examined only: its FAT is never judged.
    if (!(d->PartitionStatus & PartLeftAlone) && IsFat12Drive(d)) {
        r.fileSystem = "FAT12";
        r.boot.verdict = "examined, left as it is (FAT12)";
        r.fat.verdict = "not examined: FAT12 drives are left as they are";
    }
    r.fatExamined = !FatNotFullyExamined(d->FatStatus) && !DriveLeftUnexamined(d);
    if (IsVolumeOfOtherSectorSize(d)) DescribeOtherSectorSize(d, r);
    r.needsRepair = ((d->PartitionStatus | d->BootStatus | d->FatStatus) & kRepairMarks) != 0;
    r.selected = d == selected;
    if (r.needsRepair) PlanRepair(d, r);
    if (noted) {
        for (const auto& [position, file] : noted->files) r.files.push_back(file);
        r.filesNotListed = noted->notListed;
        r.tree.lostChains = noted->lostChains;
    }
    if (d->FatStatus & FatHiddenEntries) r.tree.hiddenEntries = d->HiddenEntries;
    if (d->FatStatus & FatFolderEntries) r.tree.folderFaults = d->FolderFaults;
    if (d->FatStatus & FatFolderNames) r.tree.nameFaults = d->NameFaults;
    if (d->FatStatus & FatLostChains) {
        r.tree.lostClusters = d->LostClusters;
        const uint32_t listed = static_cast<uint32_t>(r.tree.lostChains.size());
        r.tree.lostChainsNotListed = d->LostChains > listed ? d->LostChains - listed : 0;
    }
    return r;
}

int ReportStatus(const Report& report) {
    if (report.disks.empty()) return host::kExitCannotRun;
    if (report.interrupted) return host::kExitRepairNeeded;
    for (const ReportDisk& disk : report.disks)
        if (!disk.findings.empty()) return host::kExitRepairNeeded;
    bool unexamined = false;
    for (const ReportDrive& d : report.drives) {
        if (d.needsRepair) return host::kExitRepairNeeded;
        if (!d.fatExamined || d.partition.status == PartUnreadable) unexamined = true;
    }
    return unexamined ? host::kExitCannotRun : host::kExitNormal;
}

}  // namespace

std::string EntryName(const uint8_t* entry) { return ShortNameText(entry); }

void ExamineForReport(AppRecord* app, Report& report) {
    std::map<const LogicalDrive*, NotedFiles> noted;
    SetMessageObserver([&](int16_t number, uint32_t flags, const HotSpot*, std::span<const MsgArg> args) -> int16_t {
        const std::string text = MessageText(app, number, args);
        if (flags & MsgAsk) {
            report.questions.push_back({number, text, kReportAnswer});
            host::TraceMessage(number, "ask", kReportAnswer, text.c_str());
            return -1;
        }
        if (flags & MsgKeep) {
            host::TraceMessage(number, "keep", "-", text.c_str());
            return 0;
        }
        if (number != kMsgDrivesListed) report.notices.push_back({number, text});
        // No report follows this one: its text goes to standard error.
        if (number == kMsgEndsProgram) std::fprintf(stderr, "tov: %s\n", text.c_str());
        host::TraceMessage(number, "wait", "-", text.c_str());
        return 0;
    });
    SetTypeChoiceObserver([&](char letter) -> uint16_t {
        report.questions.push_back(
            {-1,
             std::string("TOV cannot tell the file system of drive ") + letter +
                 ": and would let you choose it:\nFAT16 with the standard DOS boot sector (type 16), FAT16 with "
                 "the Windows 95 boot sector\n(type 32, marked when the chooser opens) or FAT32 (type 48).\n"
                 "The boot sector is then checked, and rebuilt when damaged, as that type.",
             "FAT16 with the Windows 95 boot sector (type 32)"});
        return FsWin95;
    });
    SetFileChainObserver([&](AppRecord* a, const LogicalDrive* d, const RelationalTables* t, const uint8_t* rec,
                             uint32_t position, uint16_t copy, uint32_t findings) {
        NoteFile(a, d, t, rec, position, copy, findings, noted[d]);
    });
    SetLostChainObserver([&](const LogicalDrive* d, const LostChain& chain) {
        std::vector<ReportLostChain>& listed = noted[d].lostChains;
        if (listed.size() < kReportMaxLostChains) listed.push_back({chain.first, chain.length, chain.copiesAgree});
    });

    if (EnumeratePhysicalDrives(app) == 0) {
        DiscoverDrives(app);
        // A repair cut short: START's offer is asked (and answered no), and
        // the disk needs repair whatever the drives show.
        report.interrupted = FindInterruptedRepair(app).drive != nullptr;
        OfferInterruptedRepairRestore(app);
        const LogicalDrive* selected = FirstDriveNeedingRepair(app);
        for (ListNode* n = app->physicalDrives; n; n = n->next) {
            const PhysicalDrive* p = Payload<PhysicalDrive>(n);
            report.disks.push_back({p->BiosDrive, host::DiskPath(p->DriveIndex), uint32_t(p->MaxCylinder) + 1u,
                                    p->Heads, p->SectorsPerTrack});
        }
        for (ListNode* n = app->logicalDrives; n; n = n->next) {
            LogicalDrive* d = Payload<LogicalDrive>(n);
            const auto it = noted.find(d);
            report.drives.push_back(DescribeDrive(d, it == noted.end() ? nullptr : &it->second, selected));
        }
        for (ReportDisk& disk : report.disks) {
            int drives = 0;
            for (const ReportDrive& d : report.drives) drives += d.biosDrive == disk.biosDrive;
            for (const ReportDrive& d : report.drives)
                if (d.biosDrive == disk.biosDrive && (d.partition.status & PartUnreachedVolume))
                    disk.findings.push_back("a FAT volume lies past the end of the chain of extended partition "
                                            "sectors, where no partition entry reaches it");
            if (drives >= kMaxChainSectors)
                disk.findings.push_back("the chain of extended partition sectors was cut after " +
                                        std::to_string(kMaxChainSectors) +
                                        " sectors: it is longer than START follows");
        }
        if (selected) report.selected = DriveLetterText(selected);
    }
    SetFileChainObserver({});
    SetLostChainObserver({});
    SetTypeChoiceObserver({});
    SetMessageObserver({});
    if (report.disks.empty()) report.problem = "there is no hard disk to examine (give one with --disk IMAGE)";
    report.status = ReportStatus(report);
}
