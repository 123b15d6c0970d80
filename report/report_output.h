// The report printed: plain text, one line per finding as file-system
// checkers print them, or JSON for programs.
#pragma once
#include <string>

#include "report/report_record.h"

std::string ReportText(const Report& report);
std::string ReportJson(const Report& report);
