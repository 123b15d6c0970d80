// The one application record and the program settings.
#include "core/app_record.h"

namespace {
AppRecord theAppRecord{};
}

AppRecord* gApp = nullptr;
int32_t diagPartitionMb = 0;

AppRecord* StaticAppRecord() { return &theAppRecord; }
