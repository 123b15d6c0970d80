// START over a fuzzed disk: the drive list, the partition chain walk with
// every table's validation and rebuild (questions answered from the input),
// the type, boot and FAT checks of every drive found.
#include "app/wizard.h"
#include "core/app_record.h"
#include "fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InitMachine();
    fuzz::DiskInput disk;
    if (!fuzz::AttachInputDisk(data, size, disk)) return 0;
    fuzz::BeginRun(disk.answers);
    fuzz::RunGuarded([] { StartStep(gApp); });
    fuzz::EndRun();
    return 0;
}
