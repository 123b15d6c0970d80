// STEP 2's dialog: rebuild the FAT, read the sample listing of the root
// directory, and give the verdict GOOD or BAD.
#pragma once
#include <cstdint>

struct AppRecord;

int Step2Dialog(AppRecord* app);
void Step2Action(AppRecord* app, int action);
void DrawSampleListing(AppRecord* app);
