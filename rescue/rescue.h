// The rescue floppy of STEP 1: its dialog, and the save and restore of the
// rescue file A:\QUILLET.NRM for the selected drive.
#pragma once
#include <cstdint>

struct AppRecord;

// Runs the floppy dialog (save, restore, close) until it is closed; true
// when a save or a restore succeeded while it was open.
bool RescueDialog(AppRecord* app);

// Writes the rescue file from `selectedDrive`'s data as found, under a
// temporary name that replaces the old file only once it is complete.
// 0, or -1 when nothing was saved.
int SaveRescueFile(AppRecord* app);

// When STEP 2 has recorded directory sectors that STEP 5 will write, brings
// the rescue file saved in this run for `selectedDrive` up to date with them
// as found (the rest of the file as saved, checked first). 0 when there was
// nothing to do or the file now holds them; -1 after message 14.
int RefreshRescueFile(AppRecord* app);

// Reads and checks the whole rescue file, then gives `selectedDrive` its
// sectors as restored data, pending for STEPs 3 to 5 (all three status words
// restored and pending). Any failure leaves the drive exactly as it was.
// 0, or -1 when nothing was restored.
int RestoreRescueFile(AppRecord* app);

// Compares the geometry, FAT size and drive letter of the file's header with
// the drive's (both kRfHeaderSize bytes; only the fields from the letter on
// are looked at). Each difference asks the operator to go on: 0 when every
// question was answered yes (or nothing differed), -1 at the first no.
int CompareRescueHeader(const uint8_t* fileHeader, const uint8_t* driveHeader);

// The letter index a rescue file on the floppy was saved from, or -1 when
// there is no readable rescue file.
int RescueFileLetter();
