// STEP 2's dialog: rebuild the FAT, read the sample listing of the root
// directory, and give the verdict GOOD or BAD.
#pragma once
#include <cstdint>

struct AppRecord;

// The listing's line buffers: all are cleared before each listing, only the
// first kListingShown are filled and drawn.
constexpr int kListingLines = 20;
constexpr int kListingLineSize = 80;
constexpr int kListingShown = 8;
using ListingLine = char[kListingLineSize];

// The dialog's buttons, also the actions of Step2Action.
constexpr int kStep2Rebuild = 0;
constexpr int kStep2Verdict = 1;
constexpr int kStep2Close = 2;

// Runs the dialog on `selectedDrive` until it is closed (without its button
// spots, for want of memory, it is not shown).
void Step2Dialog(AppRecord* app);
void Step2Action(AppRecord* app, int action);
// Fills and draws the listing for `selectedDrive`.
void DrawSampleListing(AppRecord* app);

// Fill the next lines (of kListingLines) with the first files of the root
// directory of `selectedDrive`: FAT32 follows the root's cluster chain in
// the primary FAT, the others read the fixed root area. 0, or -1 when a
// buffer cannot be had or a read fails.
int ListRootDirectory32(AppRecord* app, ListingLine* lines);
int ListRootDirectory16(AppRecord* app, ListingLine* lines);
// One listing line from a 32-byte entry: name and extension as stored, the
// size, the write date (month-day-year) and time.
void FormatListingLine(const uint8_t* entry, char* line);
