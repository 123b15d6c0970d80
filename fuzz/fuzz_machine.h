// The machine the fuzz harnesses run the program on: a headless screen, the
// application record as start-up leaves it, message boxes answered from the
// input, and a hard disk made from the input's sectors in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/host_disk.h"

struct LogicalDrive;

namespace fuzz {

// A fuzz input read as a disk:
//   bytes 0-1 cylinders, 2 heads, 3 sectors per track (clamped to a disk of
//   at most kMaxDiskSectors), bytes 4-7 the answers to the questions (bit i
//   answers question i: 1 yes), then records of a 32-bit LBA (taken modulo
//   the disk's size) and 512 bytes of that sector; a short last record is
//   padded with zeros. Sectors no record names are zero.
constexpr size_t kDiskHeaderSize = 8;
constexpr size_t kRecordSize = 4 + 512;
constexpr uint64_t kMaxDiskSectors = uint64_t(1) << 19;  // 256 MB

struct DiskInput {
    host::Geometry geometry;
    uint32_t answers = 0;
};

// Once per process: the headless screen in mode 12h, the message observer,
// and a reporter that turns a message called against its catalogue row into
// a crash the fuzzer sees.
void InitMachine();

// Before each input: the application record of start-up (start-up buffers,
// extended memory), the answers for the questions, the keys that close
// fatal error reports.
void BeginRun(uint32_t answers);

// After each input: drives, blocks and lists freed as shutdown frees them,
// the disk detached. Aborts when conventional memory was not given back.
void EndRun();

// The end of the program (host::Exit) inside a run: thrown by the exit hook
// so that the harness goes on with the next input.
struct ProgramExit {
    int status;
};

// Marks the run as ended by the program (see RunGuarded).
void NoteProgramExit();

// Runs `body`; returns true when it returned, false when the program ended
// inside it (shutdown has then already freed the record).
template <class Body>
bool RunGuarded(Body&& body) {
    try {
        body();
        return true;
    } catch (const ProgramExit&) {
        NoteProgramExit();
        return false;
    }
}

// Sectors to place on a disk: `size` bytes from `lba` on (zero-padded to
// whole sectors).
struct SectorPatch {
    uint64_t lba;
    const uint8_t* data;
    size_t size;
};

// Attaches a disk of geometry `g` holding the patches as BIOS disk 0x80;
// LBAs wrap at the disk's size.
void AttachSectors(const host::Geometry& g, std::span<const SectorPatch> patches);

// Makes the disk of `data` and attaches it as BIOS disk 0x80. False when the
// input is too short to hold a header.
bool AttachInputDisk(const uint8_t* data, size_t size, DiskInput& disk);

// A folder of this process on a memory file system (removed at exit); it is
// both the data folder and the floppy folder of the machine.
const char* ScratchDir();
// Writes `name` in the scratch folder with `size` bytes of `data`.
void WriteScratchFile(const char* name, const uint8_t* data, size_t size);
void RemoveScratchFile(const char* name);


// The drive record of the first data entry of the disk's master boot
// record as found (no validation, no rebuild), letter C:, on BIOS disk 0x80
// of geometry `g`; owned by the record's drive list.
LogicalDrive* AddDriveOfMasterRecord(const host::Geometry& g);

// The checks START makes of one drive before its FAT: type, boot sector,
// scoring and the rebuild of a damaged boot area.
void CheckBootOfDrive(LogicalDrive* d);

}  // namespace fuzz
