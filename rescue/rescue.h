// The rescue floppy of STEP 1: its dialog, and the save and restore of the
// rescue file A:\QUILLET.NRM for the selected drive.
#pragma once
#include <cstdint>

struct AppRecord;

// Runs the floppy dialog (save, restore, close) until it is closed.
void RescueDialog(AppRecord* app);

// Writes the rescue file from `selectedDrive`'s data as found.
void SaveRescueFile(AppRecord* app);

// Reads the rescue file back into `selectedDrive`'s working data and FAT
// image; marks all three status words restored.
void RestoreRescueFile(AppRecord* app);

// Compares the geometry, FAT size and drive letter of the file's header with
// the drive's (both kRfHeaderSize bytes; only the fields from the letter on
// are looked at). Each difference asks the operator to go on: 0 when every
// question was answered yes (or nothing differed), -1 at the first no.
int CompareRescueHeader(const uint8_t* fileHeader, const uint8_t* driveHeader);
