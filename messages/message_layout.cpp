// Geometry of a message box and of its lines.
#include "messages/message_layout.h"

// Turns a message's text into lines, and those lines into pixel positions. LayoutMessageBox and
// FindAnswerLine both split through ShownLines, so a line index found by one fits the box measured
// by the other. LineBaseline and LineStartX then work from that box. The views returned point into
// the caller's text, which must outlive them.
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
        // After a final line break this equals the text's size, so the loop ends without an extra
        // line.
        pos = nl + 1;
    }
    return lines;
}

MessageBoxLayout LayoutMessageBox(std::string_view text) {
    std::vector<std::string_view> lines = ShownLines(text);
    int widest = 0;
    for (std::string_view l : lines)
        if (static_cast<int>(l.size()) > widest) widest = static_cast<int>(l.size());
    // Three lines, the widest of 20 characters, give 174 by 58 pixels: x runs from 233 to 407, y
    // from 211 to 269.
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

int16_t LineStartX(const MessageBoxLayout& box, int chars, bool left) {
    if (left) return static_cast<int16_t>(box.x1 + 10);
    // In a box from 233 to 407, 5 characters start at 233 + (174 - 40) / 2 = 300.
    return static_cast<int16_t>(box.x1 + (box.x2 - box.x1 - chars * kMsgAdvance) / 2);
}

namespace {
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

int WordColumn(std::string_view line, std::string_view word) {
    if (word.empty()) return -1;
    // A rejected match only moves the search on: in "Note: No" the match at 0 touches a letter, so
    // 6 is returned.
    for (size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
        const bool before = at > 0 && IsLetter(line[at - 1]);
        const bool after = at + word.size() < line.size() && IsLetter(line[at + word.size()]);
        if (!before && !after) return static_cast<int>(at);
    }
    return -1;
}

AnswerLine FindAnswerLine(std::string_view text) {
    const std::vector<std::string_view> lines = ShownLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int no = WordColumn(lines[i], "No"), yes = WordColumn(lines[i], "Yes");
        // Both words must stand on the same line, in exactly this case.
        if (no >= 0 && yes >= 0) return {static_cast<int>(i), no, yes};
    }
    return {};
}
