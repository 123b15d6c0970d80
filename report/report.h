// The report (--report): START's examination without the window, printed
// on standard output as text or JSON.
#pragma once

// Runs the program's start-up and START's examination with the disks
// read-only and no questions asked, prints the report and returns the exit
// status: 0 nothing needs repair, 1 something does, 2 the examination
// could not be made or not every drive could be examined.
int ReportMain(int argc, char** argv, bool json);
