// The verdict on a drive's boot area: a layout or a boot program that
// departs from the DOS rules is damage only where the disk does not bear
// it out.
#include "bootsector/boot_verdict.h"

#include "bootsector/boot_validate.h"
#include "bootsector/damage_score.h"
#include "bootsector/layout_evidence.h"
#include "core/boot_sector_layout.h"
#include "core/byte_order.h"

namespace {

constexpr StatusWord kBootProgramFindings = BootBadTrailer | BootNoIoSys | BootNoMsdosSys | BootBadMarker;
// Read only by a boot program that addresses the disk by cylinder, head
// and sector; another system's loader brings its own view of them.
constexpr StatusWord kGeometryFindings = BootBadSectorsPerTrack | BootBadHeads;

bool IsDamage(StatusWord findings) {
    ScoreDamage(DamageGroups, BootScoreGroups, &findings);
    return (findings & StatusDamaged) != 0;
}

// The program and geometry findings among `findings` when the sector's
// own bytes fit another system's boot sector (signature, sound jump) and
// nothing else in `findings` is damage; the disk is not read.
uint32_t ProgramFindings(const LogicalDrive* drive, uint32_t findings) {
    const uint32_t program = findings & kBootProgramFindings;
    if (!drive || program == 0 || (findings & BootBadJump)) return 0;
    if (Get16(drive->BootAreaAsFound, kBsSignature) != kBsSignatureWord) return 0;
    const uint32_t geometry = findings & kGeometryFindings;
    return IsDamage(findings & ~program & ~geometry) ? 0 : program | geometry;
}

}  // namespace

uint32_t BootProgramOfAnotherSystem(LogicalDrive* drive, uint32_t findings) {
    const uint32_t program = ProgramFindings(drive, findings);
    return program != 0 && DiskHoldsOwnLayout(drive) ? program : 0;
}

void JudgeBootArea(LogicalDrive* drive) {
    const StatusWord found = drive->BootStatus;
    const StatusWord layout = found & kLayoutRuleFindings;
    const StatusWord program = ProgramFindings(drive, found & ~layout);
    // The disk is read once, and only when something may be set aside.
    const StatusWord setAside = (layout | program) != 0 && DiskHoldsOwnLayout(drive) ? layout | program : 0;
    drive->BootStatus &= ~setAside;
    ScoreDamage(DamageGroups, BootScoreGroups, &drive->BootStatus);
    drive->BootStatus |= setAside;
}
