// The one BIOS fixed-disk call and the BIOS cylinder/sector register word.
#include "disk/bios_disk.h"

#include "core/byte_order.h"
#include "core/disk_packet_layout.h"
#include "platform/host_disk.h"
#include "platform/host_trace.h"

namespace {

// Turns a DiskRequest into INT 13h calls. BiosDiskCall passes requests by number to ExtendedCall,
// which sends them in pieces through a packet, and loads the others into the CHS registers. On
// both paths a write is verified and traced, and failure comes back as -1. The remaining functions
// convert the cylinder/sector word and ask for a disk's size.
constexpr uint8_t kExtCheck = 0x41;
constexpr uint8_t kExtRead = 0x42;
constexpr uint8_t kExtWrite = 0x43;
constexpr uint8_t kExtParameters = 0x48;
constexpr uint8_t kExtWriteVerify = 0x02;  // AL of the extended write

// The trace names a write by cylinder, head and sector, past cylinder 1023
// as the disk's geometry counts them.
void TraceWriteByNumber(uint8_t drive, uint64_t lba, unsigned count, bool ok) {
    const host::Geometry g = host::DiskGeometry(int(drive) - 0x80);
    const uint64_t perCylinder = uint64_t(g.heads) * g.sectors;
    // An empty geometry would divide by zero below, so the write is traced with zeros for its
    // place.
    if (perCylinder == 0) return host::TraceWrite(drive, 0, 0, 0, count, ok);
    // With 255 heads and 63 sectors, sector 16128 is cylinder 1, head 1, sector 1.
    host::TraceWrite(drive, unsigned(lba / perCylinder), unsigned(lba % perCylinder / g.sectors),
                     unsigned(lba % g.sectors + 1), count, ok);
}

// Functions 42h and 43h (with verify) for a request by number, in calls of
// at most the sectors one extended call moves.
int ExtendedCall(uint16_t function, const DiskRequest* request, void* buffer) {
    if (function != kBiosRead && function != kBiosWrite) return -1;
    const auto count = static_cast<uint8_t>(request->count);
    const auto drive = static_cast<uint8_t>(request->drive | 0x80);
    auto* bytes = static_cast<uint8_t*>(buffer);
    // A count whose low byte is 0, such as 256, fails without a disk call.
    bool failed = count == 0;
    uint8_t status = 0;
    for (unsigned done = 0; !failed && done < count;) {
        const auto n = static_cast<uint16_t>(count - done < kDapMostSectors ? count - done : kDapMostSectors);
        uint8_t packet[kDapBytes] = {};
        Put8(packet, kDapSize, kDapBytes);
        Put16(packet, kDapCount, n);
        Put64(packet, kDapLba, request->lba + done);
        host::DiskRegs regs;
        regs.ah = function == kBiosWrite ? kExtWrite : kExtRead;
        regs.al = function == kBiosWrite ? kExtWriteVerify : 0;
        regs.dl = drive;
        regs.buffer = bytes + size_t(done) * 512;
        regs.packet = packet;
        host::Int13(regs);
        // The BIOS puts the number of sectors moved back into the packet, so a short transfer
        // fails even with the carry clear. Pieces written before a failure stay on the disk.
        failed = regs.carry || Get16(packet, kDapCount) != n;
        status = regs.ah;
        if (function == kBiosWrite) TraceWriteByNumber(drive, request->lba + done, n, !failed);
        done += n;
    }
    return failed ? -1 : status;
}

}  // namespace

int BiosDiskCall(uint16_t function, const DiskRequest* request, void* buffer) {
    if (!request) return -1;
    if (request->byNumber) return ExtendedCall(function, request, buffer);
    host::DiskRegs regs;
    regs.al = static_cast<uint8_t>(request->count);
    regs.ch = static_cast<uint8_t>(request->cylinder);
    // Cylinder bits 8 and 9 travel in the top bits of CL: cylinder 2A5h, sector 5 gives CH A5h and
    // CL 85h.
    regs.cl = static_cast<uint8_t>(request->sector | ((request->cylinder >> 2) & 0xC0));
    regs.dh = static_cast<uint8_t>(request->head);
    regs.dl = static_cast<uint8_t>(request->drive | 0x80);
    regs.buffer = buffer;

    // Int13 returns its results in the structure it is given, so the call works on a copy and the
    // verify starts from the original registers.
    host::DiskRegs call = regs;
    call.ah = static_cast<uint8_t>(function);
    host::Int13(call);
    bool failed = call.carry;
    uint8_t status = call.ah;

    if (function == kBiosWrite) {
        // Every write is checked at once against what it wrote.
        host::DiskRegs verify = regs;
        verify.ah = static_cast<uint8_t>(kBiosVerify);
        host::Int13(verify);
        failed = failed || verify.carry;
        if (!failed) status = verify.ah;
        host::TraceWrite(regs.dl, request->cylinder & 0x3FF, regs.dh, regs.cl & 0x3F, regs.al, !failed);
    }
    return failed ? -1 : status;
}

// A585h gives cylinder 2A5h and sector 5.
CylSec SplitCylSec(uint16_t word) {
    return {static_cast<uint16_t>(((word << 2) & 0x300) | (word >> 8)), static_cast<uint16_t>(word & 0x3F)};
}

// The sector must stay within 63, as higher bits would run into the cylinder's; cylinder bits
// above 9 are lost.
uint16_t PackCylSec(uint16_t cylinder, uint16_t sector) {
    return static_cast<uint16_t>((cylinder << 8) | ((cylinder & 0x300) >> 2) | (sector & 0xFF));
}

uint64_t ExtendedDiskSectors(uint8_t drive) {
    host::DiskRegs check;
    check.ah = kExtCheck;
    check.bx = kEddCheckIn;
    check.dl = static_cast<uint8_t>(drive | 0x80);
    host::Int13(check);
    const uint16_t cx = static_cast<uint16_t>((check.ch << 8) | check.cl);
    if (check.carry || check.bx != kEddCheckOut || !(cx & kEddDiskAccess)) return 0;
    uint8_t info[kEdpBytes] = {};
    // The BIOS reads the buffer size first to learn how much it may fill in.
    Put16(info, kEdpBufferSize, kEdpBytes);
    host::DiskRegs regs;
    regs.ah = kExtParameters;
    regs.dl = check.dl;
    regs.packet = info;
    host::Int13(regs);
    return regs.carry ? 0 : Get64(info, kEdpTotalSectors);
}
