// The drive's whole plan: the runs STEPs 3, 4 and 5 write, each from what
// START repaired, the STEP 2 rebuild changed or a restore put back. The
// report lists it and the tests hold the writers to it.
#pragma once

struct LogicalDrive;
struct WritePlan;

// Adds every run of the drive's steps to `plan`, in the order the steps
// write them: a step's area restored from the rescue file gives its saved
// sectors, any other its working data (whether or not a repair is pending;
// the caller asks the status words).
void PlanDriveWrites(LogicalDrive* drive, WritePlan& plan);
