// BIOS fixed-disk service (INT 13h) over disk image files and block devices.
// The program reaches the disks only through HostInt13 with BIOS registers;
// the rest of this header is the machine's set-up and the tests' controls.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// The registers INT 13h reads and writes. `buffer` stands for ES:BX.
struct DiskRegs {
    uint8_t ah = 0, al = 0;  // function, sector count
    uint8_t ch = 0, cl = 0;  // cylinder low bits; sector | cylinder bits 8-9
    uint8_t dh = 0, dl = 0;  // head; drive (0x80 and up)
    uint16_t bx = 0;         // the installation check's signature
    void* buffer = nullptr;
    uint8_t* packet = nullptr;  // DS:SI of the extensions: the address packet or the parameter buffer
    bool carry = false;      // set on return when the call failed
};

// Functions 02h read, 03h write, 04h verify (compares the disk with the
// buffer the write used), 08h drive parameters; and the extensions: 41h
// installation check, 42h read and 43h write (AL = 2: with verify) by sector
// number, 48h drive parameters with the disk's sector count
// (core/disk_packet_layout.h). One call, no retry.
void Int13(DiskRegs& regs);

// One hard disk as the machine options describe it.
struct DiskPlan {
    std::string path;
    // 0 = infer from the image (master boot record, else size).
    uint32_t cylinders = 0, heads = 0, sectors = 0;
};

struct Geometry {
    uint32_t cylinders = 0, heads = 0, sectors = 0;
};

// The bytes of a disk sector, and the cylinders the BIOS can address.
constexpr uint32_t kSector = 512;
constexpr uint32_t kMaxBiosCylinders = 1024;

// Opens, locks and sizes the image; on failure fills `error` with one line
// naming the file and the reason and returns false.
bool AttachDisk(const DiskPlan& plan, bool readOnly, std::string& error);
void DetachAllDisks();
int DiskCount();
Geometry DiskGeometry(int index);
// The image file or device given for disk `index`, empty when there is none.
std::string DiskPath(int index);

// Reads the sector at an LBA of the image into 512 bytes; false when it cannot.
using SectorReader = std::function<bool(uint64_t lba, uint8_t* sector)>;

// Geometry of an image given without C/H/S (exposed for tests): the one under
// which every CHS field of the table within the CHS reach names the sector
// its LBA fields name (the extended partition sectors `read` gives deciding
// among several), else the one a BIOS gives a disk of its size.
Geometry InferGeometry(const uint8_t* mbr, uint64_t imageBytes, const SectorReader& read = {});

// Puts every write made so far on stable storage.
void FlushDisks();

// Drops what the disk service read ahead and learnt of the images' layout.
// Done at every wait for input (whatever happened meanwhile, the next step
// reads the disks afresh), and by tests that write an attached image behind
// the disk service's back.
void DropReadAhead();

// Fault injection for tests: a sector (absolute LBA on disk `index`) that
// fails to read, to write, or both; and a write budget after which every
// write fails.
enum class Fault { Read = 1, Write = 2, ReadWrite = 3, Verify = 4 };
void AddBadSector(int index, uint64_t lba, Fault fault);
void SetWriteBudget(long writesLeft);  // -1: unlimited
// A BIOS without the INT 13h extensions (functions 41h-48h fail), as before
// 1995: only the CHS reach can be read.
void SetDiskExtensions(bool present);
void ClearDiskFaults();

}  // namespace host
