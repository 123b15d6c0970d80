// The one BIOS fixed-disk call and the BIOS cylinder/sector register word.
#include "disk/bios_disk.h"

#include "platform/host_disk.h"
#include "platform/host_trace.h"

// Turns a request into INT 13h registers and runs it, following a write with a verify whose status
// then replaces the write's. Cylinder bits 8 and 9 travel in the top bits of CL above the 6-bit
// sector, so callers must keep cylinders within 1023: higher bits are dropped. The two word
// helpers below convert between that packed form and plain numbers.
int BiosDiskCall(uint16_t function, const DiskRequest* request, void* buffer) {
    if (!request) return -1;
    host::DiskRegs regs;
    regs.al = static_cast<uint8_t>(request->count);
    regs.ch = static_cast<uint8_t>(request->cylinder);
    regs.cl = static_cast<uint8_t>(request->sector | ((request->cylinder >> 2) & 0xC0));
    regs.dh = static_cast<uint8_t>(request->head);
    regs.dl = static_cast<uint8_t>(request->drive | 0x80);
    regs.buffer = buffer;

    // Int13 returns its results in the same structure, so `regs` stays untouched for the verify
    // and the trace.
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

CylSec SplitCylSec(uint16_t word) {
    return {static_cast<uint16_t>(((word << 2) & 0x300) | (word >> 8)), static_cast<uint16_t>(word & 0x3F)};
}

// Cylinder 0x2A5, sector 1 packs to 0xA581; a sector above 63 would spill into the cylinder bits.
uint16_t PackCylSec(uint16_t cylinder, uint16_t sector) {
    return static_cast<uint16_t>((cylinder << 8) | ((cylinder & 0x300) >> 2) | (sector & 0xFF));
}
