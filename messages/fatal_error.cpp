// Placeholder definition so the tree links.
#include "messages/fatal_error.h"
void ReportFatalError(const char*, int16_t, const char*, MsgArgs) {}
