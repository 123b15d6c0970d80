// The step marks: a small file beside the rescue file, written under a
// temporary name, synced and renamed over the old one, so that a power cut
// leaves either the old mark or the new one. It names the rescue file it
// belongs to by that file's own checksum.
#include "rescue/step_marks.h"

#include <cstring>
#include <memory>

#include "core/app_record.h"
#include "core/byte_order.h"
#include "core/drive_letter.h"
#include "disk/bios_disk.h"
#include "disk/volume_place.h"
#include "memory/list.h"
#include "messages/catalogue.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "platform/host_files.h"
#include "rescue/rescue.h"
#include "rescue/rescue_checksum.h"
#include "rescue/rescue_file_layout.h"
#include "rescue/rescue_fingerprint.h"
#include "rescue/rescue_io.h"
#include "rescue/rescue_read.h"
#include "rescue/step_mark_layout.h"

namespace {

constexpr const char* kMarkDosPath = "A:\\QUILLET.STP";
constexpr const char* kMarkTempDosPath = "A:\\QUILLET.STT";

// The rescue file on the floppy: the checksum it ends with and its
// extension, once its length and extension check; false for a file
// without an extension.
struct FloppyRescueFile {
    uint32_t checksum = 0;
    uint8_t ext[kRxExtras] = {};
    RescueShape shape{};
};

bool ReadFloppyRescueFile(FloppyRescueFile& f) {
    RescueFile file = OpenRescueFile("rb");
    uint8_t header[kRfHeaderSize];
    uint8_t end[kRxChecksumSize];
    if (!file || !ReadRescueHeader(file.get(), header) || !ReadRescueShape(file.get(), header, f.ext, f.shape) ||
        !f.shape.hasExtension || std::fseek(file.get(), -long(kRxChecksumSize), SEEK_END) != 0 ||
        std::fread(end, 1, sizeof end, file.get()) != sizeof end)
        return false;
    f.checksum = Get32(end, 0);
    return true;
}

bool RescueFileChecksum(uint32_t& crc) {
    FloppyRescueFile f;
    if (!ReadFloppyRescueFile(f)) return false;
    crc = f.checksum;
    return true;
}

// The mark on the floppy, when there is one that checks.
bool ReadMark(uint8_t* mark) {
    RescueFile file = OpenRescueFile("rb", kMarkDosPath);
    uint8_t extra = 0;
    if (!file || std::fread(mark, 1, kSmSize, file.get()) != kSmSize || std::fread(&extra, 1, 1, file.get()) != 0)
        return false;
    return BytesEqual(mark, kSmSignatureAt, kSmSignature, sizeof kSmSignature) &&
           Get16(mark, kSmVersion) == kSmVersionNumber &&
           Get32(mark, kSmChecksum) == CrcFinish(CrcUpdate(kCrcStart, mark, kSmChecksum));
}

bool WriteMark(uint8_t* mark) {
    Put32(mark, kSmChecksum, CrcFinish(CrcUpdate(kCrcStart, mark, kSmChecksum)));
    host::RemoveFloppyFile(kMarkTempDosPath);
    RescueFile file = OpenRescueFile("wb", kMarkTempDosPath);
    const bool ok = file && std::fwrite(mark, 1, kSmSize, file.get()) == kSmSize && host::SyncFloppyFile(file.get());
    file.reset();
    if (ok && host::RenameFloppyFile(kMarkTempDosPath, kMarkDosPath)) return true;
    host::RemoveFloppyFile(kMarkTempDosPath);
    return false;
}

// The mark is for this drive and this rescue file.
bool MarkFor(const uint8_t* mark, const LogicalDrive* d, uint32_t rescueCrc) {
    return Get16(mark, kSmBiosDrive) == d->Physical.BiosDrive &&
           Get32(mark, kSmVolumeLba) == DriveVolumePlace(d).firstLba && Get32(mark, kSmRescueChecksum) == rescueCrc;
}

// Step k began (ended false) or ended, for the selected drive.
void Mark(AppRecord* app, int step, bool ended) {
    LogicalDrive* d = app ? app->selectedDrive : nullptr;
    // Only a rescue file of this run is the selected drive's way back.
    if (!d || (RescueSavedFor() != d && !d->Restored)) return;
    uint32_t rescueCrc = 0;
    if (!RescueFileChecksum(rescueCrc)) return;
    uint8_t mark[kSmSize] = {};
    const bool known = ReadMark(mark) && MarkFor(mark, d, rescueCrc);
    if (ended && (!known || Get8(mark, kSmBegan) != step)) return;
    if (!known) {
        std::memset(mark, 0, kSmSize);
        std::memcpy(mark + kSmSignatureAt, kSmSignature, sizeof kSmSignature);
        Put16(mark, kSmVersion, kSmVersionNumber);
        Put16(mark, kSmBiosDrive, d->Physical.BiosDrive);
        Put8(mark, kSmLetterIndex, d->LetterIndex);
        Put32(mark, kSmRescueChecksum, rescueCrc);
        Put32(mark, kSmVolumeLba, DriveVolumePlace(d).firstLba);
    }
    Put8(mark, ended ? kSmEnded : kSmBegan, static_cast<uint8_t>(step));
    WriteMark(mark);
}

}  // namespace

void MarkStepBegun(AppRecord* app, int step) { Mark(app, step, false); }
void MarkStepEnded(AppRecord* app, int step) { Mark(app, step, true); }

InterruptedRepair FindInterruptedRepair(AppRecord* app) {
    uint8_t mark[kSmSize];
    auto file = std::make_unique<FloppyRescueFile>();
    if (!app || !ReadMark(mark) || Get8(mark, kSmBegan) == Get8(mark, kSmEnded) || !ReadFloppyRescueFile(*file))
        return {nullptr, 0};
    for (ListNode* n = app->logicalDrives; n; n = n->next) {
        LogicalDrive* d = Payload<LogicalDrive>(n);
        if (!MarkFor(mark, d, file->checksum)) continue;
        // Another disk in the same place (the floppy went with the wrong
        // disk) shows the rescue file's fingerprint no more than its mark.
        const PhysicalDrive* disk = &d->Physical;
        const FingerprintCheck fits = CheckRescueFingerprint(file->ext, file->shape, [disk](uint32_t lba, uint8_t* s) {
            return ReadDiskSectors(disk, lba, 1, s) == 0;
        });
        if (fits == FingerprintCheck::Matches || fits == FingerprintCheck::Absent) return {d, Get8(mark, kSmBegan)};
    }
    return {nullptr, 0};
}

bool OfferInterruptedRepairRestore(AppRecord* app) {
    const InterruptedRepair cut = FindInterruptedRepair(app);
    if (!cut.drive) return false;
    const char letter = DriveLetter(cut.drive);
    if (ProcessGeneralMessages(kMsgInterrupted, MsgAsk, YesSpotList(kMsgInterrupted),
                               {ArgChar(letter), ArgInt(cut.step)}) != 0)
        return false;
    app->selectedDrive = cut.drive;
    RestoreRescueFile(app);
    return true;
}
