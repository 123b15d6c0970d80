// The fatal error report: a blue box in the middle of the screen naming the
// error number, the failing routine and the caller's explanation. It needs
// no message base and waits for one key; mouse buttons are not read.
#include "messages/fatal_error.h"

#include <cstdio>
#include <string>

#include "memory/alloc.h"
#include "messages/message.h"
#include "messages/message_numbers.h"
#include "platform/host_exit.h"
#include "platform/host_input.h"
#include "platform/host_trace.h"
#include "ui/input.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/widget.h"

namespace {

constexpr int kBufferBytes = 180;
constexpr int16_t kBoxTop = 175;
constexpr int16_t kBoxBottom = 250;
constexpr int16_t kSaveBottom = 254;  // the box's bottom edge, its shadow and the save's extra row
constexpr int kBoxMargin = 14;
constexpr int kScreenWidth = 640;

// Notched frame and shadow, bright blue, lit light cyan and shaded blue; its
// left and right edges are set for each report.
Widget fatalBox{nullptr, nullptr, nullptr, 0, WidgetNotchedFrame | WidgetShadow, 0, kBoxTop, 0, kBoxBottom,
                kBrightBlue, kBrightBlue, kLightCyan, kBlue, 0, nullptr, nullptr, WidgetDoNothing};

std::string lastReport;

void WaitForOneKey() {
    while (!host::KeyWaiting()) host::WaitForInput();
    host::ReadKey();
}

}  // namespace

const char* LastFatalErrorText() { return lastReport.c_str(); }

void ReportFatalError(const char* functionName, int16_t errorNumber, const char* format, MsgArgs args) {
    char* expanded = nullptr;
    char* boxText = nullptr;
    if (AllocGroup({Slot(expanded, kBufferBytes), Slot(boxText, kBufferBytes)}) != 0) {
        FreeGroup({expanded});
        return;
    }
    const char* name = functionName ? functionName : "";
    FormatText(expanded, kBufferBytes, format, args, "ds");
    std::snprintf(boxText, kBufferBytes, "ERROR -->> %d\nFUNCTION ID %s\n%s\n", int(errorNumber), name, expanded);
    lastReport = std::string(name) + ": " + expanded;

    const int width = TextWidth(boxText, StandardFont()) + kBoxMargin;
    fatalBox.x1 = int16_t((kScreenWidth - width) / 2);
    fatalBox.x2 = int16_t(fatalBox.x1 + width);

    HidePointer();
    uint8_t* saved = SaveScreenArea(fatalBox.x1, kBoxTop, int16_t(fatalBox.x2 + 5), kSaveBottom);
    if (!saved) {
        ProcessGeneralMessages(kMsgOutOfLowMemory, MsgWait, nullptr, {ArgStr("OUT OF LOW MEMORY")});
        std::fprintf(stderr, "tov: %s; no memory left to show it\n", lastReport.c_str());
        host::Exit(host::kExitCannotRun);
    }
    DrawWidget(&fatalBox);
    DrawTextInRect(&fatalBox, boxText, TextCenterX | TextStack, kBlack, StandardFont());
    ShowPointer();

    WaitForOneKey();

    HidePointer();
    RestoreScreenArea(fatalBox.x1, kBoxTop, saved);
    host::TraceFatal(errorNumber, name, expanded);
    FreeGroup({expanded, boxText});
    ShowPointer();
}
