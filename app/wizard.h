// The step wizard: the main loop and the step dispatcher.
#pragma once
#include <cstdint>

struct AppRecord;
struct LogicalDrive;

void RunWizard();
int RunStep(AppRecord* app, int step);
int StartStep(AppRecord* app);
LogicalDrive* FirstDriveNeedingRepair(AppRecord* app);
[[noreturn]] void Restart();
