// How memory tells the operator what it cannot do: through the message
// routine, which start-up installs here, since memory stands below the
// messages (which allocate through it).
#pragma once
#include <cstdint>

#include "core/message_args.h"

// Shows message `number`; `ask`: a yes-or-no question (0 yes, -1 no),
// otherwise a message that waits for the operator.
using MemoryReportRoutine = int16_t (*)(int16_t number, bool ask, MsgArgs args);

void SetMemoryReport(MemoryReportRoutine routine);

// The installed routine's answer; with none installed nothing is shown and
// a question is answered no.
int16_t MemoryReport(int16_t number, bool ask, MsgArgs args = {});
