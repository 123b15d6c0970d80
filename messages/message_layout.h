// Where a message box stands and where its lines go: the box is centred on
// the 640 x 480 screen, W + 14 pixels wide for a widest line of W pixels and
// N * 14 + 16 high for N lines, and line i has its baseline at y1 + 21 + 14i.
// Shared by the message routine and the message base builder, so that a
// text's yes answer can be placed in its spot before the program runs.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kMsgAdvance = 8;         // standard font: pixels per character
constexpr int kMsgLineHeight = 14;     // rows of the font + 2
constexpr int kMsgFirstBaseline = 21;  // from the box top
constexpr int kMsgGlyphAbove = 10;     // glyph rows above the baseline
constexpr int kMsgMaxLines = 32;       // so that box and shadow stay on screen
constexpr int kMsgMaxLineChars = 77;

struct MessageBoxLayout {
    int16_t x1, y1, x2, y2;
    int lines;      // N
    int widest;     // characters of the widest line
};

// The lines a box shows: split at line breaks, ending at the first empty line
// (or a text starting with a line break).
std::vector<std::string_view> ShownLines(std::string_view text);

MessageBoxLayout LayoutMessageBox(std::string_view text);

// Baseline of line i.
int16_t LineBaseline(const MessageBoxLayout& box, int line);
// Left edge of a line of `chars` characters, centred, or 10 pixels in from
// the box's left edge.
int16_t LineStartX(const MessageBoxLayout& box, int chars, bool left);

// Column of the first whole word `word` in a line (no letter touching it on
// either side), or -1.
int WordColumn(std::string_view line, std::string_view word);

// A question's answer line: the first line that shows the whole words "No"
// and "Yes", with their columns; line -1 when there is none.
struct AnswerLine {
    int line = -1;
    int noColumn = -1, yesColumn = -1;
};
AnswerLine FindAnswerLine(std::string_view text);
