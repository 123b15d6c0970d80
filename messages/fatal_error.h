// The fatal error report: a blue box naming the failing routine, shown
// without the message base; returns after a key press.
#pragma once
#include <cstdint>

#include "messages/message_args.h"

// Format placeholders: %d (Int16) and %s (String).
void ReportFatalError(const char* functionName, int16_t errorNumber, const char* format,
                      MsgArgs args = {});

// "FUNCTION: TEXT" of the last report, empty before the first; start-up
// names it on standard error when it cannot go on.
const char* LastFatalErrorText();
