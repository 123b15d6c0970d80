// The box of the message routine: fetch, expand, draw, answer, and the
// text-mode fallbacks. Called by ProcessGeneralMessages once the call has
// been checked and no observer has taken it.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "messages/message.h"

struct AppRecord;

int16_t ShowMessageBox(AppRecord* app, int16_t number, uint32_t flags, const HotSpot* hotSpots,
                       std::span<const MsgArg> args);

// The text of message `number` expanded with `args`, as a box would show it
// before its lines are limited; empty when the message base is not loaded or
// the text cannot be had (the failure has been reported).
std::string MessageText(AppRecord* app, int16_t number, std::span<const MsgArg> args);

// Before the message base is loaded: "Message N" and the arguments on
// standard output.
void PrintMessageLine(int16_t number, std::span<const MsgArg> args);

// Reports one mismatch (defined with the routine).
void ReportMessageMismatch(int16_t number, const std::string& what);
