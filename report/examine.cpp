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
#include "bootsector/fs_type.h"
#include "bootsector/sector_size.h"
#include "core/app_record.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"
#include "core/chs.h"
#include "core/dir_entry_layout.h"
#include "core/drive_letter.h"
#include "core/partition_layout.h"
#include "directory/fat_rebuild.h"
#include "discovery/discovery.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "fat/chain_notes.h"
#include "fat/fat_findings.h"
#include "fat/fat_image.h"
#include "fat/lost_chains.h"
#include "fat/lost_places.h"
#include "fat/relational_tables.h"
#include "fat/tree_fault_notes.h"
#include "fat/write_plan.h"
#include "fat16/fat_image16.h"
#include "fat32/fat_image32.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "messages/message.h"
#include "messages/message_box.h"
#include "messages/message_numbers.h"
#include "partition/partition_validate.h"
#include "platform/host_disk.h"
#include "platform/host_exit.h"
#include "platform/host_trace.h"
#include "report/finding_names.h"
#include "report/long_names.h"
#include "report/names_utf8.h"
#include "rescue/drive_plan.h"
#include "rescue/step_marks.h"

namespace {

constexpr const char* kReportAnswer = "no";
// Either mark makes a drive count as needing repair. Both lie outside StatusFindingsMask, so a
// word can carry a mark without any finding bit.
constexpr StatusWord kRepairMarks = StatusRepairPending | StatusDamaged;

// Files noted per drive, keyed by their FileTable position.
struct NotedFiles {
    std::map<uint32_t, ReportFile> files;
    uint32_t notListed = 0;
    std::vector<ReportLostChain> lostChains;
    ReportTree places;  // the lost folders, parts and deleted files
    ReportTree faults;  // the folders and entries behind the folder and name findings
};

// A cp437 path with backslashes in UTF-8, part by part.
std::string PathText(const std::string& path) {
    std::string out;
    size_t from = 0;
    for (size_t at = 0; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '\\') continue;
        out += Cp437ToUtf8({reinterpret_cast<const uint8_t*>(path.data()) + from, at - from});
        if (at < path.size()) out += '\\';
        from = at + 1;
    }
    return out;
}

void NotePlace(AppRecord* app, const RelationalTables* tables, const LostPlaces& all, const LostPlace& p,
               ReportTree& tree) {
    std::vector<ReportLostPlace>& list = p.kind == LostKind::Folder       ? tree.lostFolders
                                         : p.kind == LostKind::FolderPart ? tree.folderParts
                                                                          : tree.deletedFiles;
    uint32_t& count = p.kind == LostKind::Folder       ? tree.lostFolderCount
                      : p.kind == LostKind::FolderPart ? tree.folderPartCount
                                                       : tree.deletedFileCount;
    ++count;
    if (list.size() >= kReportMaxLostPlaces) return;
    std::vector<uint16_t> units(p.longName.begin(), p.longName.end());
    list.push_back({PathText(LostPlacePath(app, tables, all, p)), Utf16ToUtf8(units), p.chain.first, p.chain.length,
                    p.files, p.folders, p.size, p.named, p.joinAfter != 0});
}

// The path of the folder whose DirTable record is at byte `folderAt`: the
// names of the open levels of the records before it, then its own ("\" for
// the root).
std::string FolderPath(AppRecord* app, const RelationalTables* tables, uint32_t folderAt) {
    std::vector<ShortName> names;
    uint8_t dir[kEntryRecordSize];
    for (uint32_t at = 0; at <= folderAt && at < tables->dirWritePos; at += kEntryRecordSize) {
        if (LoadRecord64(app, dir, tables->dirTable, at) != 0) return "?";
        const uint16_t level = Get16(dir, EntryRecordLevel);
        if (level > kMaxDirectoryDepth + 1) continue;
        names.resize(level > 0 ? level - 1 : 0);
        if (level == 0) continue;
        ShortName n;
        std::copy(dir + EntryRecordDirEntry, dir + EntryRecordDirEntry + n.size(), n.begin());
        names.push_back(n);
    }
    std::string path;
    for (const ShortName& n : names) path += "\\" + ShortNameText(n.data());
    return path.empty() ? "\\" : path;
}

void NoteTreeFaultPath(AppRecord* app, const RelationalTables* tables, uint32_t folderAt, TreeFault fault,
                       const uint8_t* entry, ReportTree& tree) {
    const bool folder = fault == TreeFault::FolderEntries;
    std::vector<ReportTreeFault>& list = folder ? tree.folderFaultPaths : tree.nameFaultPaths;
    ++(folder ? tree.folderFaultsNoted : tree.nameFaultsNoted);
    if (list.size() >= kReportMaxLostPlaces) return;
    std::string path = FolderPath(app, tables, folderAt);
    if (fault == TreeFault::SameName && entry) path += (path == "\\" ? "" : "\\") + ShortNameText(entry);
    list.push_back({PathText(path), fault == TreeFault::StraySlots});
}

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

// The absolute sector of the drive's logical sector 0, addressed as the
// sector mapping addresses it (by number past the CHS reach).
uint32_t FirstSectorOf(const LogicalDrive* d) {
    return static_cast<uint32_t>(RequestSector(&d->Physical, MapLogicalSector(d, 0, 1)));
}

// A run of the plan as the report lists it, with the disk address of its
// first sector.
ReportWrite Listed(const LogicalDrive* d, const PlanRun& run) {
    ReportWrite w{run.step, run.what, run.lba, run.count, 0, 0, 0};
    const PhysicalDrive& p = d->Physical;
    // The cylinder the geometry counts, past 1023 too, where the write goes by number.
    if (p.SectorsPerTrack != 0 && p.Heads != 0) {
        const ChsAddress at = LbaToChs(run.lba, p.Heads, p.SectorsPerTrack);
        w.cylinder = at.cylinder;
        w.head = at.head;
        w.sector = at.sector;
    }
    return w;
}

// True while the report runs STEP 2's rebuild for the plan: its boxes are
// neither listed nor traced, since the wizard shows them only at STEP 2,
// and what its walk of the tree meets again is not noted twice.
bool planning = false;

// STEP 2 rebuilds the FAT of a drive that needs repair, and a FAT32
// rebuild changes directory sectors beside it: the rebuild runs here in
// memory as STEP 2 runs it. True when STEP 2 would take it as GOOD (the
// whole tree seen), so that STEP 5 writes; the drive's FAT word is then as
// START left it.
bool RebuildForPlan(AppRecord* app, LogicalDrive* d) {
    if (d->FatImageHandle != 0) return (d->FatStatus & kRepairMarks) != 0;
    const StatusWord fat = d->FatStatus;
    const bool fat32 = d->FileSystemType == FsFat32;
    planning = true;
    const bool loaded = (fat32 ? LoadFatImage32(app, d) : LoadFatImage16(app, d)) == 0;
    const bool rebuilt = loaded && (fat32 ? RebuildFat32(app, d) : RebuildFat16(app, d)) == 0 &&
                         !(d->FatStatus & (StatusDamaged | FatExaminedInPart));
    planning = false;
    d->FatStatus = fat;
    return rebuilt;
}

// The runs of every step that finds something to write; a step whose
// area holds the boot sector of another FAT volume is refused whole by its
// writer (message 74), and the report says so in place of its runs.
void ListPlan(AppRecord* app, LogicalDrive* d, ReportDrive& r) {
    const bool fatWritten = RebuildForPlan(app, d);
    WritePlan plan;
    PlanDriveWrites(d, plan);
    if (d->FatImageHandle != 0) ReleaseFatImage(app, d);
    const uint32_t start = DriveVolumePlace(d).firstLba;
    // What STEPs 3, 4 and 5 find to write.
    const bool writes[] = {(d->PartitionStatus & StatusRepairPending) != 0, (d->BootStatus & StatusRepairPending) != 0,
                           fatWritten};
    for (int step = 3; step <= 5; ++step) {
        if (!writes[step - 3]) continue;
        const std::vector<PlanRun> runs = plan.Step(step);
        std::string refusal;
        for (const PlanRun& run : runs) {
            uint32_t volume = 0;
            if (!run.guardVolumes || run.count == 0 || run.lba < start ||
                FatVolumeInArea(d, run.lba - start, run.count, &volume) != 0 || volume == 0)
                continue;
            refusal = "STEP " + std::to_string(step) + " refuses to write the " + run.what +
                      ": its sectors hold the boot sector of the FAT volume at sector " + std::to_string(volume);
            break;
        }
        if (!refusal.empty()) {
            r.repairs.push_back(refusal);
            continue;
        }
        for (const PlanRun& run : runs)
            if (run.count > 0) r.writes.push_back(Listed(d, run));
    }
}

void PlanRepair(AppRecord* app, LogicalDrive* d, ReportDrive& r) {
    if (d->PartitionStatus & StatusRepairPending) r.repairs.push_back("START rebuilt the partition table in memory");
    if (d->BootStatus & StatusRepairPending)
        r.repairs.push_back(d->FileSystemType == FsFat32 ? "START rebuilt the boot area in memory"
                                                         : "START rebuilt the boot sector in memory");
    if (d->FatStatus & kRepairMarks) {
        if (d->FatStatus & (FatLostFolders | FatDeletedInUse))
            r.repairs.push_back("STEP 2 first gives back the lost folders and deleted files whose place the disk "
                                "tells: their deleted entries are restored and cut-off parts of folders linked on "
                                "behind their folders; STEP 5 writes the directory sectors that changes before "
                                "the FAT");
        if (d->FileSystemType == FsFat32)
            r.repairs.push_back("STEP 2 rebuilds the FAT from the directory tree, and links directory clusters "
                                "that no chain reaches back into the root directory; STEP 5 writes the directory "
                                "sectors that changes before the FAT");
        else
            r.repairs.push_back("STEP 2 rebuilds the FAT from the directory tree");
    }
    ListPlan(app, d, r);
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

ReportDrive DescribeDrive(AppRecord* app, LogicalDrive* d, const NotedFiles* noted, const LogicalDrive* selected) {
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
        r.firstSector = FirstSectorOf(d);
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
    if (r.needsRepair) PlanRepair(app, d, r);
    if (noted) {
        for (const auto& [position, file] : noted->files) r.files.push_back(file);
        r.filesNotListed = noted->notListed;
        const std::vector<ReportLostChain> chains = noted->lostChains;
        r.tree = noted->places;
        r.tree.lostChains = chains;
        r.tree.folderFaultPaths = noted->faults.folderFaultPaths;
        r.tree.nameFaultPaths = noted->faults.nameFaultPaths;
        r.tree.folderFaultsNoted = noted->faults.folderFaultsNoted;
        r.tree.nameFaultsNoted = noted->faults.nameFaultsNoted;
    }
    if (d->FatStatus & FatHiddenEntries) r.tree.hiddenEntries = d->HiddenEntries;
    if (d->FatStatus & FatFolderEntries) r.tree.folderFaults = d->FolderFaults;
    if (d->FatStatus & FatFolderNames) r.tree.nameFaults = d->NameFaults;
    if (d->FsInfoChecked && r.fatExamined)
        r.fsInfo = {true, d->FsInfoWrong, d->FsInfoFreeCount, d->FsInfoNextFree, d->CountedFree, d->CountedFirstFree};
    if (d->FatStatus & FatLostChains) {
        r.tree.lostClusters = d->LostClusters;
        const uint32_t listed = static_cast<uint32_t>(r.tree.lostChains.size());
        r.tree.lostChainsNotListed = d->LostChains > listed ? d->LostChains - listed : 0;
        r.tree.chainsNotExamined = d->LostChainsNotPlaced;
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
        if (planning) return (flags & MsgAsk) ? -1 : 0;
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
        if (number == kMsgNoClusterSize) std::fprintf(stderr, "tov: %s\n", text.c_str());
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
        if (!planning) NoteFile(a, d, t, rec, position, copy, findings, noted[d]);
    });
    SetLostPlaceObserver([&](AppRecord* a, const LogicalDrive* d, const RelationalTables* t, const LostPlaces& all,
                             const LostPlace& p) {
        if (!planning) NotePlace(a, t, all, p, noted[d].places);
    });
    SetTreeFaultObserver([&](AppRecord* a, const LogicalDrive* d, const RelationalTables* t, uint32_t folderAt,
                             TreeFault fault, const uint8_t* entry) {
        if (!planning) NoteTreeFaultPath(a, t, folderAt, fault, entry, noted[d].faults);
    });
    SetLostChainObserver([&](const LogicalDrive* d, const LostChain& chain) {
        if (planning) return;  // the rebuild run for the plan walks the tree again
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
                                    p->Heads, p->SectorsPerTrack, {}, p->TotalSectors});
        }
        for (ListNode* n = app->logicalDrives; n; n = n->next) {
            LogicalDrive* d = Payload<LogicalDrive>(n);
            const auto it = noted.find(d);
            report.drives.push_back(DescribeDrive(app, d, it == noted.end() ? nullptr : &it->second, selected));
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
    SetLostPlaceObserver({});
    SetTreeFaultObserver({});
    SetTypeChoiceObserver({});
    SetMessageObserver({});
    if (report.disks.empty()) report.problem = "there is no hard disk to examine (give one with --disk IMAGE)";
    report.status = ReportStatus(report);
}
