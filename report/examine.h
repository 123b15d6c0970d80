// START's examination for the report: the disks and drives examined as the
// START step does, with every question answered in the operator's place and
// every finding collected.
#pragma once
#include "report/report_record.h"

struct AppRecord;

// Fills `report` from the disks of the machine; the program has started up.
void ExamineForReport(AppRecord* app, Report& report);

// The 8.3 name of an entry record as the report prints it ("LETTER.TXT"):
// code-page bytes in UTF-8, control bytes and the backslash as \xNN.
std::string EntryName(const uint8_t* entry);
