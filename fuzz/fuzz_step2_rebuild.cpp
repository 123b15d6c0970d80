// The STEP 2 rebuild over a fuzzed volume: the drive of the master record's
// first entry after its boot checks, its FAT image loaded and selected, a
// new FAT built from its directory tree (and, on FAT32, lost directory
// clusters attached on the disk in memory).
#include "core/app_record.h"
#include "directory/fat_rebuild.h"
#include "fat16/fat_image16.h"
#include "fat32/fat_image32.h"
#include "fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InitMachine();
    fuzz::DiskInput disk;
    if (!fuzz::AttachInputDisk(data, size, disk)) return 0;
    fuzz::BeginRun(disk.answers);
    LogicalDrive* d = fuzz::AddDriveOfMasterRecord(disk.geometry);
    fuzz::RunGuarded([d] {
        fuzz::CheckBootOfDrive(d);
        gApp->selectedDrive = d;
        if (d->FileSystemType == FsFat32) {
            if (LoadFatImage32(gApp, d) == 0) RebuildFat32(gApp, d);
        } else {
            if (LoadFatImage16(gApp, d) == 0) RebuildFat16(gApp, d);
        }
    });
    fuzz::EndRun();
    return 0;
}
