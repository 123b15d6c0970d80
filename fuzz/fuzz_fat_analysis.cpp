// The FAT16 and FAT32 analyses of START over a fuzzed volume: the drive of
// the master record's first entry, its boot checks, then the analysis of
// its family (head entries, both copies, the directory tree and every chain).
#include "core/app_record.h"
#include "fat16/fat_analysis16.h"
#include "fat32/fat_analysis32.h"
#include "fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InitMachine();
    fuzz::DiskInput disk;
    if (!fuzz::AttachInputDisk(data, size, disk)) return 0;
    fuzz::BeginRun(disk.answers);
    LogicalDrive* d = fuzz::AddDriveOfMasterRecord(disk.geometry);
    fuzz::RunGuarded([d] {
        fuzz::CheckBootOfDrive(d);
        d->FatStatus = d->FileSystemType == FsFat32 ? AnalyseFat32(d) : AnalyseFat16(d);
    });
    fuzz::EndRun();
    return 0;
}
