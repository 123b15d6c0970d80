// The message box: the text is fetched from the message block, expanded,
// laid out in the middle of the screen in a notched frame with a shadow, and
// then asks, waits, or is left standing.
#include "messages/message_box.h"

#include <vector>

#include "core/app_record.h"
#include "core/byte_order.h"
#include "memory/alloc.h"
#include "memory/ext_arena.h"
#include "messages/message_base.h"
#include "messages/message_layout.h"
#include "messages/placeholders.h"
#include "platform/host_console.h"
#include "platform/host_exit.h"
#include "platform/host_trace.h"
#include "ui/input.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "ui/widget.h"

namespace {

// Boxes shown from inside a box (a failing copy reports through a box of its
// own); deeper than this, a message goes to standard output instead.
constexpr int kMaxNesting = 4;
int gNesting = 0;
// Set while the routine takes its own memory: a message from inside that
// means memory is gone, and the text-mode line is all that can be shown.
bool gTakingMemory = false;

[[noreturn]] void LowMemoryExit() {
    host::ConsoleWrite("Low Memory Allocation Error: FuncID ProcessGeneralMessages()\n");
    host::ConsoleReadKey();
    host::ConsoleWriteError("tov: out of conventional memory: a message could not be shown (see --low-kb)\n");
    host::Exit(host::kExitCannotRun);
}

// Keeps at most kMsgMaxLines lines of at most kMsgMaxLineChars characters,
// so that the box and its shadow stay on the screen whatever the arguments.
void LimitShownText(char* text) {
    size_t read = 0, write = 0;
    int lines = 0, col = 0;
    for (; text[read]; ++read) {
        char c = text[read];
        if (c == '\n') {
            if (++lines >= kMsgMaxLines) break;
            col = 0;
            text[write++] = c;
            continue;
        }
        if (col++ < kMsgMaxLineChars) text[write++] = c;
    }
    text[write] = 0;
}

// The keys of a question, drawn over its answer line: the first letters of
// "No" and "Yes" underlined (the keys n and y), and a frame around "No", the
// answer Enter, Esc and every key but y give.
void DrawAnswerMarks(const char* text, const MessageBoxLayout& layout, bool left) {
    const AnswerLine answer = FindAnswerLine(text);
    if (answer.line < 0) return;
    const std::vector<std::string_view> lines = ShownLines(text);
    const int chars = static_cast<int>(lines[size_t(answer.line)].size());
    const int16_t start = LineStartX(layout, chars, left);
    const int16_t base = LineBaseline(layout, answer.line);
    const int16_t no = static_cast<int16_t>(start + answer.noColumn * kMsgAdvance);
    const int16_t yes = static_cast<int16_t>(start + answer.yesColumn * kMsgAdvance);
    const int16_t under = static_cast<int16_t>(base + 1);
    DrawLine(no, under, static_cast<int16_t>(no + kMsgAdvance - 2), under, kBlack);
    DrawLine(yes, under, static_cast<int16_t>(yes + kMsgAdvance - 2), under, kBlack);
    // Inside the gap between the lines: from the row above the glyphs to
    // two rows below the baseline.
    const int16_t x1 = static_cast<int16_t>(no - 3), x2 = static_cast<int16_t>(no + 2 * kMsgAdvance + 1);
    const int16_t y1 = static_cast<int16_t>(base - kMsgGlyphAbove - 2), y2 = static_cast<int16_t>(base + 3);
    DrawLine(x1, y1, x2, y1, kBlack);
    DrawLine(x1, y2, x2, y2, kBlack);
    DrawLine(x1, y1, x1, y2, kBlack);
    DrawLine(x2, y1, x2, y2, kBlack);
}

int16_t AnswerQuestion(AppRecord* app, const HotSpot* hotSpots) {
    WaitButtonsReleased(app);
    uint16_t event = NextEvent(app);
    int answer;
    if (event == EventLeftButton) {
        answer = HitTest(app, hotSpots);
        WaitButtonsReleased(app);
    } else if (event == EventRightButton || event == KeyEsc) {
        WaitButtonsReleased(app);
        answer = 0;
    } else {
        answer = event & 0xFF;
        if (answer >= 'a' && answer <= 'z') answer -= 'a' - 'A';
    }
    return answer == 'Y' ? int16_t(0) : int16_t(-1);
}

}  // namespace

void PrintMessageLine(int16_t number, std::span<const MsgArg> args) {
    std::string line = "Message " + std::to_string(number);
    for (const MsgArg& a : args) line += " " + FormatArg(a);
    line += "\n";
    host::ConsoleWrite(line.c_str());
}

std::string MessageText(AppRecord* app, int16_t number, std::span<const MsgArg> args) {
    if (!app || !app->messageIndex || number < 0 || number >= kMessageCount) return {};
    const uint8_t* record = app->messageIndex + number * kMessageIndexRecord;
    const uint32_t length = Get16(record, kMiLength);
    const uint32_t offset = Get32(record, kMiOffset);
    char* out = nullptr;
    char* raw = nullptr;
    if (AllocGroup({Slot(out, length + 100), Slot(raw, length + 5)}) != 0) {
        FreeGroup({out, raw});  // what the group had taken before it failed
        return {};
    }
    if (length > 0 && MoveExt(app, raw, app->messageBlock, length, offset, FromExt) != 0) raw[0] = 0;
    raw[length] = 0;
    ExpandText(raw, args, out, length + 100, nullptr);
    std::string text(out);
    FreeGroup({out, raw});
    return text;
}

int16_t ShowMessageBox(AppRecord* app, int16_t number, uint32_t flags, const HotSpot* hotSpots,
                       std::span<const MsgArg> args) {
    if (gTakingMemory) LowMemoryExit();
    if (gNesting >= kMaxNesting) {
        PrintMessageLine(number, args);
        return (flags & MsgAsk) ? int16_t(-1) : int16_t(0);
    }
    struct Nest {
        Nest() { ++gNesting; }
        ~Nest() { --gNesting; }
    } nest;

    const uint8_t* record = app->messageIndex + number * kMessageIndexRecord;
    const uint32_t length = Get16(record, kMiLength);  // even once loaded
    const uint32_t offset = Get32(record, kMiOffset);

    char* out = nullptr;
    Widget* box = nullptr;
    char* raw = nullptr;
    gTakingMemory = true;
    int got = AllocGroup({Slot(out, length + 100), Slot(box, sizeof(Widget)), Slot(raw, length + 5)});
    gTakingMemory = false;
    if (got != 0) LowMemoryExit();

    if (length > 0 && MoveExt(app, raw, app->messageBlock, length, offset, FromExt) != 0)
        raw[0] = 0;  // the copy has reported itself; the box shows no text
    raw[length] = 0;

    std::vector<std::string> problems;
    ExpandText(raw, args, out, length + 100, &problems);
    for (const std::string& p : problems) ReportMessageMismatch(number, p);
    LimitShownText(out);

    const MessageBoxLayout layout = LayoutMessageBox(out);
    InitMessageBoxWidget(box);
    box->x1 = layout.x1;
    box->y1 = layout.y1;
    box->x2 = layout.x2;
    box->y2 = layout.y2;

    HidePointer();
    gTakingMemory = true;
    uint8_t* save = SaveScreenArea(layout.x1, layout.y1, static_cast<int16_t>(layout.x2 + 5),
                                   static_cast<int16_t>(layout.y2 + 4));
    gTakingMemory = false;
    if (!save) LowMemoryExit();
    DrawWidget(box);
    const uint32_t textFlags = (flags & MsgLeft) ? (TextLeft | TextStack) : (TextCenterX | TextStack);
    DrawTextInRect(box, out, textFlags, kBlack, StandardFont());
    if (flags & MsgAsk) DrawAnswerMarks(out, layout, (flags & MsgLeft) != 0);
    ShowPointer();
    // The box is on the screen: a driver reading the trace can answer it.
    host::TraceMessage(number, "open", "-", out);

    int16_t result = 0;
    if (flags & MsgAsk) {
        result = AnswerQuestion(app, hotSpots);
        host::TraceMessage(number, "ask", result == 0 ? "yes" : "no", out);
    } else if (flags & MsgWait) {
        WaitButtonsReleased(app);
        NextEvent(app);
        host::TraceMessage(number, "wait", "-", out);
    } else if (flags & MsgKeep) {
        WaitButtonsReleased(app);
        host::TraceMessage(number, "keep", "-", out);
        FreeGroup({out, box, raw});
        app->keptBoxX = layout.x1;
        app->keptBoxY = layout.y1;
        app->keptBoxSave = save;
        return 0;
    }
    RestoreScreenArea(layout.x1, layout.y1, save);
    FreeGroup({out, box, raw});
    return result;
}

void RemoveKeptBox(AppRecord* app) {
    if (app && app->keptBoxSave) {
        RestoreScreenArea(app->keptBoxX, app->keptBoxY, app->keptBoxSave);
        app->keptBoxSave = nullptr;
    }
}
