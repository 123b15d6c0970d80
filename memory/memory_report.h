// How memory tells the operator what it cannot do: through the message
// routine, which start-up installs here, since memory stands below the
// messages (which allocate through it).
#pragma once
#include <cstdint>

#include "core/message_args.h"

// The message numbers memory reports with. They belong with the others in
// messages/message_numbers.h, which includes this header; memory stands
// below the messages and names its own here.
inline constexpr int16_t kMsgLowMemoryBytes = 23;       // not enough conventional memory for N bytes
inline constexpr int16_t kMsgHandleTooHigh = 24;        // extended-memory handle above the last one
inline constexpr int16_t kMsgHandleNotPositive = 25;    // extended-memory handle 0 or below
inline constexpr int16_t kMsgHandleNotInUse = 26;       // extended-memory handle not in use
inline constexpr int16_t kMsgHandleWithoutRecord = 27;  // handle in use, its block not recorded
inline constexpr int16_t kMsgNotEnoughExt = 28;         // not enough free extended memory for a block
inline constexpr int16_t kMsgExtNoHandle = 29;          // no handle could be given to a new block
inline constexpr int16_t kMsgAllHandlesInUse = 30;      // every extended-memory handle is in use
inline constexpr int16_t kMsgArenaOutOfOrder = 31;      // the blocks were found out of order
inline constexpr int16_t kMsgClearFailed = 32;          // a block could not be cleared
inline constexpr int16_t kMsgNoBlockAddress = 33;       // no address for an offset of a block
inline constexpr int16_t kMsgOddLength = 34;            // a copy of an odd length: go on?
inline constexpr int16_t kMsgBlockMoveFailed = 35;      // the BIOS block move failed
inline constexpr int16_t kMsgPastEnd = 36;              // the copy would run past the end of a block
inline constexpr int16_t kMsgHandleNotListed = 37;      // a handle is missing from the list
inline constexpr int16_t kMsgLowMemoryKb = 67;          // not enough conventional memory for N KB

// Shows message `number`; `ask`: a yes-or-no question (0 yes, -1 no),
// otherwise a message that waits for the operator.
using MemoryReportRoutine = int16_t (*)(int16_t number, bool ask, MsgArgs args);

void SetMemoryReport(MemoryReportRoutine routine);

// The installed routine's answer; with none installed nothing is shown and
// a question is answered no.
int16_t MemoryReport(int16_t number, bool ask, MsgArgs args = {});
