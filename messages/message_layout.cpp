// Geometry of a message box and of its lines.
#include "messages/message_layout.h"

// The views point into the caller's text, which must outlive them. "ONE\nTWO\n\nTHREE" gives ONE
// and TWO: the empty line ends the list.
std::vector<std::string_view> ShownLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t end = text.find('\0');
    if (end != std::string_view::npos) text = text.substr(0, end);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t stop = nl == std::string_view::npos ? text.size() : nl;
        if (stop == pos) break;  // an empty line ends the text
        lines.push_back(text.substr(pos, stop - pos));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return lines;
}

// Two lines, the widest 20 characters, give a 174 by 44 box from (233, 218) to (407, 262). At the
// limits of 77 characters and 32 lines it is 630 by 464, still inside the screen; ShowMessageBox
// trims the text to them first, as nothing is clamped here.
MessageBoxLayout LayoutMessageBox(std::string_view text) {
    std::vector<std::string_view> lines = ShownLines(text);
    int widest = 0;
    for (std::string_view l : lines)
        if (static_cast<int>(l.size()) > widest) widest = static_cast<int>(l.size());
    int16_t width = static_cast<int16_t>(widest * kMsgAdvance + 14);
    int16_t height = static_cast<int16_t>(static_cast<int>(lines.size()) * kMsgLineHeight + 16);
    MessageBoxLayout box{};
    box.x1 = static_cast<int16_t>((640 - width) / 2);
    box.x2 = static_cast<int16_t>(box.x1 + width);
    box.y1 = static_cast<int16_t>((480 - height) / 2);
    box.y2 = static_cast<int16_t>(box.y1 + height);
    box.lines = static_cast<int>(lines.size());
    box.widest = widest;
    return box;
}

int16_t LineBaseline(const MessageBoxLayout& box, int line) {
    return static_cast<int16_t>(box.y1 + kMsgFirstBaseline + kMsgLineHeight * line);
}

// In that 174-pixel box a centred line of 10 characters starts at 233 + (174 - 80) / 2 = 280.
int16_t LineStartX(const MessageBoxLayout& box, int chars, bool left) {
    if (left) return static_cast<int16_t>(box.x1 + 10);
    return static_cast<int16_t>(box.x1 + (box.x2 - box.x1 - chars * kMsgAdvance) / 2);
}
