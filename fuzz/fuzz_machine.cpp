// The fuzz harnesses' machine: set up once, reset around every input.
#include "fuzz/fuzz_machine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bootsector/boot_rebuild.h"
#include "bootsector/boot_validate.h"
#include "bootsector/boot_verdict.h"
#include "bootsector/fs_type.h"
#include "core/app_record.h"
#include "core/byte_order.h"
#include "discovery/discovery.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "memory/list.h"
#include "messages/message.h"
#include "platform/host_exit.h"
#include "platform/host_files.h"
#include "platform/host_input.h"
#include "platform/host_memory.h"
#include "platform/host_video.h"
#include "ui/input.h"
#include "ui/screen.h"

namespace fuzz {
namespace {

constexpr uint32_t kSector = 512;

// One anonymous memory file serves the whole process: InitMachine opens it, and AttachSectors
// empties and refills it for each disk.
int diskFd = -1;
std::string diskPath;
std::string scratchDir;
uint32_t answers = 0;
// Counts the questions asked since BeginRun and so picks the bit of answers that the next one
// gets.
unsigned questions = 0;
size_t lowInUseAtStart = 0;
size_t lowFree = 0;  // conventional memory free at the start of every run
bool programEnded = false;

// Becomes the exit hook as the last act of InitMachine, so it takes effect only once the machine
// is set up. RunGuarded catches what it throws.
[[noreturn]] void ThrowProgramExit(int status) { throw ProgramExit{status}; }

// Enough keys for every fatal error report one input can cause.
const char* const kFatalKeys = "key Enter\nkey Enter\nkey Enter\nkey Enter\n";

// Runs from atexit, where an exception would terminate the process, hence the overload that
// reports through an error code.
void RemoveScratchDir() {
    std::error_code ignored;
    if (!scratchDir.empty()) std::filesystem::remove_all(scratchDir, ignored);
}

void MakeScratchDir() {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/tov-fuzz.XXXXXX";
    // mkdtemp writes the final name over the X's in place, so the string must be modifiable.
    // scratchDir is set only on success, which keeps the unfilled pattern away from the removal at
    // exit.
    if (!mkdtemp(pattern.data())) {
        std::perror("tov-fuzz: mkdtemp");
        std::abort();
    }
    scratchDir = pattern;
    std::atexit(RemoveScratchDir);
}

}  // namespace

// Harnesses call this for every input; the static flag makes all calls after the first return at
// once.
void InitMachine() {
    static bool done = false;
    if (done) return;
    done = true;
    // Memory's reports and the rebuild's stop go where the program's entry
    // sends them.
    InstallStartUpHooks();
    MakeScratchDir();
    host::SetDataDir(scratchDir);
    host::SetFloppyDir(scratchDir);
    host::ConfigureDisplay(host::DisplayKind::Headless, 1);
    host::SetNoMouse(false);
    host::ResetInput();
    if (DetectVga() != 0) std::abort();
    SetVideoMode(0x12);
    SetPaletteRegisters();
    SetColorRegisters();
    ClearScreen(kLightGrey);

    SetMessageObserver([](int16_t, uint32_t flags, const HotSpot*, std::span<const MsgArg>) -> int16_t {
        // A message that asks nothing returns 0 and uses up no answer bit.
        if (!(flags & MsgAsk)) return 0;
        // With answers = 5 (binary 101), questions 0 and 2 get 0 for yes and question 1 gets -1.
        // Question 32 starts again at bit 0.
        const bool yes = (answers >> (questions++ % 32)) & 1;
        return yes ? 0 : -1;
    });
    SetMessageMismatchReporter([](const std::string& line) {
        std::fprintf(stderr, "tov-fuzz: message mismatch: %s\n", line.c_str());
        std::abort();
    });

    diskFd = memfd_create("tov-fuzz-disk", MFD_CLOEXEC);
    if (diskFd < 0) {
        std::perror("tov-fuzz: memfd_create");
        std::abort();
    }
    // The memory file has no name in any folder, so this path lets AttachDisk open it like an
    // ordinary image.
    diskPath = "/proc/self/fd/" + std::to_string(diskFd);
    lowFree = host::LowMemoryBudget() - host::LowMemoryInUse();
    host::SetExitHook(ThrowProgramExit);
}

// Makes EndRun skip its memory balance, since an exception has cut the run short.
void NoteProgramExit() { programEnded = true; }

void BeginRun(uint32_t runAnswers) {
    answers = runAnswers;
    questions = 0;
    programEnded = false;
    if (host::VideoMode() != 0x12) SetVideoMode(0x12);
    lowInUseAtStart = host::LowMemoryInUse();
    // The budget moves up with whatever earlier ended runs left behind, so every input has the
    // same room. If 100 KB of 600 were in use at set-up, lowFree is 500; with 120 KB in use now,
    // the budget becomes 620.
    host::SetLowMemoryBudget(lowInUseAtStart + lowFree);
    gApp = StaticAppRecord();
    *gApp = AppRecord{};
    // These buffers are allocated after lowInUseAtStart was taken, so EndRun has to free all three
    // for its balance to come out even.
    if (AllocGroup({Slot(gApp->eventQueue, 1024)}) != 0 || AllocGroup({Slot(gApp->moveDescriptors, 64)}) != 0 ||
        AllocGroup({Slot(gApp->extHandleTable, 1024)}) != 0)
        std::abort();
    gApp->eventQueue[0] = 0xFFFF;
    gApp->wizardStep = 0;
    gApp->step2Verdict = kStep2Bad;
    gApp->freeExtKb = std::min<uint32_t>(ExtendedMemoryKb(), kMaxExtKb);
    SetExtSizeAtStartKb(gApp->freeExtKb);
    InitMouse(gApp);
    host::ResetInput();
    std::string ignored;
    host::LoadScriptText(kFatalKeys, ignored);
}

void EndRun() {
    RemoveKeptBox(gApp);
    ListFree(gApp->graphicsList);
    FreeGroup({gApp->moveDescriptors, gApp->messageIndex, gApp->eventQueue});
    // The drives with what the repairs hung on them (pending directory
    // sectors, restored data), as the program's own shutdown releases them.
    ReleaseDriveData(gApp);
    ListFree(gApp->extBlocks);
    FreeGroup({gApp->extHandleTable});
    *gApp = AppRecord{};
    host::ClearDiskFaults();
    host::DetachAllDisks();
    host::ResetInput();
    // A program that ended inside the run left its frames' buffers behind,
    // as the process would have ended with them.
    if (!programEnded && host::LowMemoryInUse() != lowInUseAtStart) {
        std::fprintf(stderr, "tov-fuzz: %zu bytes of conventional memory not given back\n",
                     host::LowMemoryInUse() - lowInUseAtStart);
        std::abort();
    }
}

void AttachSectors(const host::Geometry& g, std::span<const SectorPatch> patches) {
    const uint64_t total = uint64_t(g.cylinders) * g.heads * g.sectors;
    // Cutting the file to nothing before growing it drops the previous input's sectors; the
    // regrown file reads as zeros wherever no patch lands.
    if (total == 0 || ftruncate(diskFd, 0) != 0 || ftruncate(diskFd, off_t(total * kSector)) != 0) std::abort();
    for (const SectorPatch& patch : patches) {
        // A patch of 700 bytes fills one sector and puts 188 bytes plus 324 zeros in the next.
        // Patches are written in order, so a later one wins on a shared sector.
        for (size_t done = 0; done < patch.size; done += kSector) {
            uint8_t sector[kSector] = {};
            std::copy_n(patch.data + done, std::min<size_t>(kSector, patch.size - done), sector);
            // On a disk of 1000 sectors, a two-sector patch at 999 writes sectors 999 and 0.
            const uint64_t lba = (patch.lba + done / kSector) % total;
            if (pwrite(diskFd, sector, kSector, off_t(lba * kSector)) != ssize_t(kSector)) std::abort();
        }
    }
    std::string error;
    if (!host::AttachDisk({diskPath, g.cylinders, g.heads, g.sectors}, false, error)) {
        std::fprintf(stderr, "tov-fuzz: %s\n", error.c_str());
        std::abort();
    }
}

bool AttachInputDisk(const uint8_t* data, size_t size, DiskInput& disk) {
    if (size < kDiskHeaderSize) return false;
    const uint32_t heads = data[2] ? data[2] : 1;
    const uint32_t sectors = (data[3] & 0x3F) ? (data[3] & 0x3F) : 1;
    const uint64_t perCylinder = uint64_t(heads) * sectors;
    // With 255 heads and 63 sectors a cylinder has 16065 sectors, so at most 32 cylinders fit
    // under kMaxDiskSectors. Small cylinders are held to 1024 instead.
    const uint64_t maxCylinders = std::clamp<uint64_t>(kMaxDiskSectors / perCylinder, 1, 1024);
    const uint32_t cylinders = uint32_t(std::clamp<uint64_t>(Get16(data, 0), 1, maxCylinders));
    disk.geometry = {cylinders, heads, sectors};
    disk.answers = Get32(data, 4);
    const uint64_t total = uint64_t(cylinders) * perCylinder;

    std::vector<SectorPatch> patches;
    // A record needs at least one byte after its LBA; a tail of four bytes or fewer is dropped.
    // The patches point into the input itself, which AttachSectors copies from before it returns.
    for (size_t at = kDiskHeaderSize; at + 4 < size; at += kRecordSize)
        patches.push_back({Get32(data, unsigned(at)) % total, data + at + 4, std::min<size_t>(kSector, size - at - 4)});
    AttachSectors(disk.geometry, patches);
    return true;
}

const char* ScratchDir() { return scratchDir.c_str(); }

// Replaces the file an earlier input left under that name. With size 0 the file is created empty
// and data is not read.
void WriteScratchFile(const char* name, const uint8_t* data, size_t size) {
    const std::string path = scratchDir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

void RemoveScratchFile(const char* name) { std::remove((scratchDir + "/" + name).c_str()); }


// Call it between BeginRun and EndRun with the disk already attached: it reads that disk and
// appends to the list of the current record.
LogicalDrive* AddDriveOfMasterRecord(const host::Geometry& g) {
    LogicalDrive* d = nullptr;
    if (AllocGroup({Slot(d, sizeof(LogicalDrive))}) != 0) std::abort();
    d->LetterIndex = 2;
    // The last number of the geometry is the highest cylinder, not the count: 128 cylinders give
    // 127, and anything from 1024 up gives 1023.
    d->Physical = PhysicalDrive{0xF8, 0, 0, 0, 0x80, uint16_t(g.heads), uint16_t(g.sectors),
                                uint16_t(std::min<uint32_t>(g.cylinders, 1024) - 1), g.heads * g.sectors};
    StatusWord status = 0;
    ReadPartitionSector(&d->Physical, d->PartitionSector, &status, 0);
    // Taken straight after the read, so this copy keeps the sector as it was before later steps
    // can alter PartitionSector.
    std::memcpy(d->PartitionSectorAsFound, d->PartitionSector, kSectorSize);
    if (ListAppend(&gApp->logicalDrives, d) != 0) std::abort();
    return d;
}

void CheckBootOfDrive(LogicalDrive* d) {
    d->FileSystemType = DetectFileSystemType(d);
    d->BootStatus = ValidateBootSector(d);
    JudgeBootArea(d);
    // The status is read again from the drive after JudgeBootArea, so a change made there to
    // BootStatus also decides whether the rebuild runs.
    if (d->BootStatus & StatusDamaged) RebuildBootArea(d);
}

}  // namespace fuzz
