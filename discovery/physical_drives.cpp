// The BIOS hard disks: one PhysicalDrive per disk, with the geometry the
// drive-parameters call reports.
#include "core/app_record.h"
#include "discovery/discovery.h"
#include "disk/bios_disk.h"
#include "memory/alloc.h"
#include "memory/list.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "platform/host_disk.h"

namespace {

// Asks the BIOS for the number of hard disks, then queries them in turn and appends a record for
// each to the application's list. A list that already exists ends the call with a message. When a
// record cannot be allocated or appended, ReleaseDriveData drops what was gathered and the result
// is -1.
constexpr uint8_t kBiosDriveParameters = 0x08;
constexpr uint8_t kFirstHardDisk = 0x80;

// INT 13h function 08h for drive `drive`; false when the carry came back.
bool DriveParameters(uint8_t drive, host::DiskRegs& regs) {
    regs = {};
    regs.ah = kBiosDriveParameters;
    regs.dl = drive;
    host::Int13(regs);
    return !regs.carry;
}

}  // namespace

int EnumeratePhysicalDrives(AppRecord* app) {
    if (app->physicalDrives != nullptr) {
        ProcessGeneralMessages(kMsgDrivesExaminedBefore, MsgWait, nullptr, {ArgStr("PHYSICAL")});
        return 0;
    }

    host::DiskRegs regs;
    // DL returns the number of disks. A carry counts as none: the list stays null and the result
    // is still 0.
    const unsigned count = DriveParameters(kFirstHardDisk, regs) ? regs.dl : 0;

    for (unsigned i = 0; i < count && i < 0x80; ++i) {
        const uint8_t bios = static_cast<uint8_t>(kFirstHardDisk + i);
        // A disk that fails this call keeps its place, with 1 head and 0 sectors per track from
        // the zeroed registers.
        if (!DriveParameters(bios, regs)) regs = {};
        PhysicalDrive* p = nullptr;
        if (AllocGroup({Slot(p, sizeof(PhysicalDrive))}) == -1) {
            ReleaseDriveData(app);
            return -1;
        }
        const uint16_t cx = static_cast<uint16_t>((regs.ch << 8) | regs.cl);
        p->MediaByte = 0xF8;
        p->ExtStartSector = 0;
        p->ChainSector = 0;
        p->DriveIndex = static_cast<uint16_t>(i);
        p->BiosDrive = bios;
        // DH is the highest head number: 254 means 255 heads.
        p->Heads = static_cast<uint16_t>(regs.dh + 1);
        p->SectorsPerTrack = static_cast<uint16_t>(regs.cl & 0x3F);
        p->MaxCylinder = SplitCylSec(cx).cylinder;
        p->SectorsPerCylinder = static_cast<uint32_t>(p->Heads) * p->SectorsPerTrack;
        p->TotalSectors = ExtendedDiskSectors(bios);
        if (ListAppend(&app->physicalDrives, p) == -1) {
            // Not on the list yet, so ReleaseDriveData would not reach it.
            FreeGroup({p});
            ReleaseDriveData(app);
            return -1;
        }
    }

    ProcessGeneralMessages(kMsgDrivesListed, MsgWait, nullptr, {ArgStr("PHYSICAL")});
    return 0;
}
