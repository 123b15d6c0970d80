// Marks of the write steps beside the rescue file: STEPs 3 to 5 record,
// on the floppy, that they began and that they ended, so that a repair cut
// short (a power cut, a killed process) is found at the next START and the
// operator can give the disk back from the rescue file.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;

// Before the first write of step k (3 to 5) and after its last one: the
// mark beside the rescue file of this run (saved for, or restored to, the
// selected drive) is written and synced. Without such a file nothing is
// marked; a mark that cannot be written does not stop the step.
void MarkStepBegun(AppRecord* app, int step);
void MarkStepEnded(AppRecord* app, int step);

// An interrupted repair that the floppy records: the drive whose step began
// and did not end, with the rescue file it belongs to still on the floppy.
struct InterruptedRepair {
    LogicalDrive* drive;  // null when there is none
    int step;
};
InterruptedRepair FindInterruptedRepair(AppRecord* app);

// START's part: when the floppy records an interrupted repair of one of
// the drives found, says so and offers to give the drive back from the
// rescue file. True when the operator took the offer: that drive is then
// `selectedDrive`, restored when the file checks (the restore says how it
// went).
bool OfferInterruptedRepairRestore(AppRecord* app);
