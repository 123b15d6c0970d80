/*
 * Interprets picture sources line by line and appends the finished pictures to the caller's
 * vector. Run hands each line either to Tokenize and Command, or, while an art block is open,
 * straight to ArtRow. Begin opens a canvas in cur_, later commands draw on it, and Finish hands it
 * over when the next picture begins or the text ends, so a drawing command needs an image or
 * button before it. A button is drawn as a content layer only; ComposeButton lays that layer over
 * both faces from ButtonFace. The first mistake stops the run with the source name and line.
 */
#include "tools/graphics/picture_source.h"

#include <array>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

namespace pictures {

namespace {

// The position in this table is the colour number: "black" is 0, "grey" 7, "white" 15. Reordering
// the names would recolour sources that use them.
constexpr std::array<std::string_view, 16> kColorNames = {
    "black", "blue",     "green",     "cyan",      "red",      "magenta", "brown",  "grey",
    "darkgrey", "lightblue", "lightgreen", "lightcyan", "lightred", "pink", "yellow", "white"};

// Bound on the magnitude of any number ParseInt accepts, in both directions.
constexpr int kMaxCoordinate = 32767;
constexpr int kMaxPictureSide = 4096;
constexpr size_t kMaxSourceLines = 100000;

// Face colours of every button.
constexpr uint8_t kFace = 7, kLight = 15, kShade = 8, kOutline = 0;
// The pixels of a button that belong to its frame and bevel.
constexpr int kButtonBorder = 3;

// The quoted flag keeps "bold" in quotes apart from the option bold, and stops a quoted "7" from
// passing as a number or colour.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line at white space. A '#' ends the scan even in the middle of a word, but inside
// quotes it is ordinary text. Quotes have no escape, so a string cannot contain one. A blank or
// comment line succeeds with no tokens.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& why) {
    tokens.clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
        if (c == '#') break;
        if (c == '"') {
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos) { why = "unterminated string"; return false; }
            tokens.push_back({line.substr(i + 1, end - i - 1), true});
            i = end + 1;
            continue;
        }
        size_t end = i;
        // A quote met inside a word does not end it: ab"c is one unquoted token.
        while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])) &&
               line[end] != '#')
            ++end;
        tokens.push_back({line.substr(i, end - i), false});
        i = end;
    }
    return true;
}

// Accepts decimal digits with an optional leading '-'; a '+', a lone '-' or a quoted token gives
// no value.
std::optional<int> ParseInt(const Token& t) {
    // Seven characters hold at most 9999999, so the sum below cannot overflow an int before the
    // range check.
    if (t.quoted || t.text.empty() || t.text.size() > 7) return std::nullopt;
    size_t i = (t.text[0] == '-') ? 1 : 0;
    if (i == t.text.size()) return std::nullopt;
    int v = 0;
    for (; i < t.text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(t.text[i]))) return std::nullopt;
        v = v * 10 + (t.text[i] - '0');
    }
    v = t.text[0] == '-' ? -v : v;
    if (v < -kMaxCoordinate || v > kMaxCoordinate) return std::nullopt;
    return v;
}

// Names are tried first and must match in case; then a number from 0 to 15. Both "red" and "4"
// give 4.
std::optional<uint8_t> ParseColor(const Token& t) {
    if (t.quoted) return std::nullopt;
    for (size_t i = 0; i < kColorNames.size(); ++i)
        if (t.text == kColorNames[i]) return static_cast<uint8_t>(i);
    auto v = ParseInt(t);
    if (v && *v >= 0 && *v <= 15) return static_cast<uint8_t>(*v);
    return std::nullopt;
}

// One art character to one pixel: 'b' and 'B' are both 11. '.' yields kClear, the value a button's
// content layer starts with.
std::optional<uint8_t> ArtColor(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    if (c == '.') return kClear;
    return std::nullopt;
}

// One picture (or button pair) being drawn.
struct Current {
    bool active = false;
    bool button = false;
    // For a plain image up holds its number and down stays 0.
    int up = 0, down = 0;
    // The whole picture of an image, but only the content layer of a button.
    Canvas canvas;
    std::string origin;
};

// Holds the state of one run over one source. It keeps references to the name and the output
// vector, so both must outlive it.
class Renderer {
public:
    Renderer(const std::string& name, const BitmapFont* font, std::vector<NumberedPicture>& out)
        : name_(name), font_(font), out_(out) {}

    // Returns false at the first mistake. Pictures finished before it are already in out_ and stay
    // there; the one being drawn is not added.
    bool Run(const std::string& text, std::string& error) {
        std::istringstream in(text);
        std::string line;
        std::vector<Token> tokens;
        while (std::getline(in, line)) {
            // Counted before the line is used, so messages number lines from 1. Art rows and blank
            // lines count too.
            if (++lineNo_ > kMaxSourceLines) return Fail(error, "source too long");
            // Art rows bypass Tokenize, since there '#' is no comment and digits are pixels.
            if (inArt_) {
                if (!ArtRow(line, error)) return false;
                continue;
            }
            std::string why;
            if (!Tokenize(line, tokens, why)) return Fail(error, why);
            if (tokens.empty()) continue;
            if (!Command(tokens, why)) return Fail(error, why);
        }
        // The block swallows the rest of the text when its end is missing, so the error names the
        // last line.
        if (inArt_) return Fail(error, "art block without end");
        Finish();
        return true;
    }

private:
    bool Fail(std::string& error, const std::string& why) {
        error = name_ + ":" + std::to_string(lineNo_) + ": " + why;
        return false;
    }

    // Does nothing when no picture is open, which lets Begin call it before the first picture and
    // Run call it on an empty source.
    void Finish() {
        if (!cur_.active) return;
        if (cur_.button) {
            // Both states come from the same content layer and share one origin, the raised one
            // first.
            out_.push_back({cur_.up, ComposeButton(cur_.canvas, false), cur_.origin});
            out_.push_back({cur_.down, ComposeButton(cur_.canvas, true), cur_.origin});
        } else {
            out_.push_back({cur_.up, cur_.canvas, cur_.origin});
        }
        // Clearing active keeps a finished picture from being added again.
        cur_ = Current{};
    }

    // Paints one row at artY_ and moves down. Leading blanks are dropped, so indentation does not
    // shift pixels: "  .4" leaves column artX_ alone and paints artX_ + 1 red. A blank line paints
    // nothing but still uses up a row.
    bool ArtRow(const std::string& line, std::string& error) {
        size_t first = line.find_first_not_of(" \t");
        // No valid row can begin this way, since 'n' is not a colour character.
        if (first != std::string::npos && line.compare(first, 3, "end") == 0) {
            inArt_ = false;
            return true;
        }
        if (first == std::string::npos) first = line.size();
        std::string row = line.substr(first);
        while (!row.empty() && std::isspace(static_cast<unsigned char>(row.back()))) row.pop_back();
        for (size_t i = 0; i < row.size(); ++i) {
            auto c = ArtColor(row[i]);
            if (!c) return Fail(error, std::string("art: '") + row[i] + "' is not a colour");
            cur_.canvas.Set(artX_ + static_cast<int>(i), artY_, *c);
        }
        ++artY_;
        return true;
    }

    // Integers at tokens [from, from + n).
    bool Ints(const std::vector<Token>& t, size_t from, size_t n, std::vector<int>& v,
              std::string& why) {
        v.clear();
        for (size_t i = from; i < from + n; ++i) {
            auto x = i < t.size() ? ParseInt(t[i]) : std::nullopt;
            // The command word is token 0, so the index is also the argument's position counted
            // from 1.
            if (!x) { why = t[0].text + ": argument " + std::to_string(i) + " is not a number"; return false; }
            v.push_back(*x);
        }
        return true;
    }

    bool Color(const std::vector<Token>& t, size_t i, uint8_t& c, std::string& why) {
        auto x = i < t.size() ? ParseColor(t[i]) : std::nullopt;
        if (!x) { why = t[0].text + ": argument " + std::to_string(i) + " is not a colour"; return false; }
        c = *x;
        return true;
    }

    // Bounds count the arguments without the command word. The subtraction needs at least one
    // token, which Run ensures by skipping empty lines.
    bool Arity(const std::vector<Token>& t, size_t lo, size_t hi, std::string& why) {
        if (t.size() - 1 < lo || t.size() - 1 > hi) {
            why = t[0].text + ": wrong number of arguments";
            return false;
        }
        return true;
    }

    // The previous picture is handed over first, so it is kept even when this command turns out to
    // be faulty. After such a failure cur_ stays inactive.
    bool Begin(const std::vector<Token>& t, std::string& why) {
        Finish();
        std::vector<int> v;
        const bool button = t[0].text == "button";
        if (button) {
            if (!Arity(t, 4, 4, why) || !Ints(t, 1, 4, v, why)) return false;
        } else {
            if (!Arity(t, 3, 4, why) || !Ints(t, 1, 3, v, why)) return false;
            v.push_back(0);
        }
        // A button has two numbers before its size, an image one, so the size sits one place
        // later.
        const int w = v[button ? 2 : 1], h = v[button ? 3 : 2];
        if (v[0] < 0 || v[1] < 0) { why = "picture numbers are not negative"; return false; }
        // Checked before the canvas is made, which bounds its memory.
        if (w < 1 || h < 1 || w > kMaxPictureSide || h > kMaxPictureSide) {
            why = "picture size out of range";
            return false;
        }
        // The smallest button is 7 by 7: three border pixels on each side and one left for
        // content.
        if (button && (w < 2 * kButtonBorder + 1 || h < 2 * kButtonBorder + 1)) {
            why = "button too small";
            return false;
        }
        uint8_t background = kFace;
        if (!button && t.size() == 5 && !Color(t, 4, background, why)) return false;
        cur_.active = true;
        cur_.button = button;
        cur_.up = v[0];
        cur_.down = button ? v[1] : 0;
        // A button's content layer starts unpainted; the face comes later.
        cur_.canvas = Canvas(w, h, button ? kClear : background);
        // Names the line of the image or button command, not the line at which the picture is
        // finished.
        cur_.origin = name_ + ":" + std::to_string(lineNo_);
        return true;
    }

    // Options follow the quoted text in any order, and a repeated one overrides the earlier value.
    bool TextCommand(const std::vector<Token>& t, std::string& why) {
        if (t.size() < 5 || !t[4].quoted) { why = "text: X Y C \"TEXT\" expected"; return false; }
        TextStyle style;
        // scale and advance consume the following token as their value, 1 to 16; as the last word
        // on the line they count as unknown options.
        for (size_t i = 5; i < t.size(); ++i) {
            if (t[i].text == "bold" && !t[i].quoted) {
                style.bold = true;
            } else if ((t[i].text == "scale" || t[i].text == "advance") && i + 1 < t.size()) {
                auto v = ParseInt(t[i + 1]);
                if (!v || *v < 1 || *v > 16) { why = "text: bad " + t[i].text; return false; }
                (t[i].text == "scale" ? style.scale : style.advance) = *v;
                ++i;
            } else {
                why = "text: unknown option " + t[i].text;
                return false;
            }
        }
        std::vector<int> y;
        uint8_t c;
        if (!Ints(t, 2, 1, y, why) || !Color(t, 3, c, why)) return false;
        int x;
        if (t[1].text == "center" && !t[1].quoted) {
            TextInk ink = MeasureText(font_, t[4].text, style);
            // Centres the ink rather than the character cells. On a canvas 100 wide with ink from
            // 1 to 40, x = (100 - 40) / 2 - 1 = 29, and the ink starts at column 30.
            x = (cur_.canvas.Width() - (ink.right - ink.left + 1)) / 2 - ink.left;
        } else {
            std::vector<int> xv;
            if (!Ints(t, 1, 1, xv, why)) return false;
            x = xv[0];
        }
        cur_.canvas.Text(font_, x, y[0], c, t[4].text, style);
        return true;
    }

    // The label of a button: bold when it fits, centred, its ink ending
    // six pixels above the bottom edge. An '&' marks the letter of the key
    // that presses the button: that letter is underlined.
    bool Caption(const std::vector<Token>& t, std::string& why) {
        if (!cur_.button) { why = "caption: only buttons have one"; return false; }
        if (t.size() != 2 || !t[1].quoted) { why = "caption: \"TEXT\" expected"; return false; }
        std::string text = t[1].text;
        const size_t mark = text.find('&');
        if (mark != std::string::npos) {
            // Once the '&' is gone, mark is the index of the marked letter: "E&xit" becomes "Exit"
            // with mark 1. A trailing '&' leaves mark at the end of the text and is refused, as is
            // a second '&'.
            text.erase(mark, 1);
            if (mark >= text.size() || text.find('&') != std::string::npos) {
                why = "caption: one '&' before the key's letter";
                return false;
            }
        }
        // Two spare pixels are kept at each side inside the border: a button 60 wide has room for
        // 50.
        const int room = cur_.canvas.Width() - 2 * kButtonBorder - 4;
        TextStyle style;
        // Tried from best to tightest: bold at the font's own advance, bold at 7, plain at 7. The
        // first that fits wins; if none does, the last stays and the check below refuses it.
        for (const TextStyle& s : {TextStyle{1, true, 0}, TextStyle{1, true, 7}, TextStyle{1, false, 7}}) {
            style = s;
            TextInk ink = MeasureText(font_, text, s);
            if (ink.right - ink.left + 1 <= room) break;
        }
        TextInk ink = MeasureText(font_, text, style);
        if (ink.empty) return true;  // a font without ink for these characters
        if (ink.right - ink.left + 1 > room) { why = "caption: too wide for the button"; return false; }
        const int x = (cur_.canvas.Width() - (ink.right - ink.left + 1)) / 2 - ink.left;
        // The underline takes the second row below the ink.
        const int lift = mark != std::string::npos ? 2 : 0;
        // With height 40 and ink.bottom 10, y is 23 and the ink ends at row 33, six above row 39.
        // With a marked letter y is 21, the ink ends at 31 and the underline takes row 33.
        const int y = cur_.canvas.Height() - kButtonBorder - 4 - ink.bottom - lift;
        cur_.canvas.Text(font_, x, y, kOutline, text, style);
        if (mark != std::string::npos) {
            // The marked letter's own ink, after the letters before it.
            const TextInk letter = MeasureText(font_, text.substr(mark, 1), style);
            if (!letter.empty) {
                // An advance of 0 means the font's own, read from byte 3 of its table, the cell
                // width. With advance 7 and mark 1 the letter's cell starts 7 pixels right of x.
                const int advance = (style.advance > 0 ? style.advance : font_[3]) * style.scale;
                const int left = x + int(mark) * advance + letter.left;
                cur_.canvas.Rect(left, y + ink.bottom + 2, x + int(mark) * advance + letter.right,
                                 y + ink.bottom + 2, kOutline);
            }
        }
        return true;
    }

    // Each branch checks the argument count before it parses, and parses fully before it draws, so
    // a faulty command leaves the canvas as it was.
    bool Command(const std::vector<Token>& t, std::string& why) {
        const std::string& op = t[0].text;
        if (t[0].quoted) { why = "command expected"; return false; }
        if (op == "image" || op == "button") return Begin(t, why);
        if (!cur_.active) { why = op + ": no picture begun (image or button first)"; return false; }
        Canvas& cv = cur_.canvas;
        std::vector<int> v;
        uint8_t c;
        if (op == "fill") {
            if (!Arity(t, 1, 1, why) || !Color(t, 1, c, why)) return false;
            cv.Fill(c);
        } else if (op == "rect" || op == "frame") {
            if (!Arity(t, 5, 5, why) || !Ints(t, 1, 4, v, why) || !Color(t, 5, c, why)) return false;
            if (op == "rect") cv.Rect(v[0], v[1], v[2], v[3], c);
            else cv.Frame(v[0], v[1], v[2], v[3], c);
        } else if (op == "line") {
            if (!Arity(t, 5, 6, why) || !Ints(t, 1, 4, v, why) || !Color(t, 5, c, why)) return false;
            // Thickness is 1 unless a seventh token gives it.
            std::vector<int> thick{1};
            if (t.size() == 7 && !Ints(t, 6, 1, thick, why)) return false;
            cv.Line(v[0], v[1], v[2], v[3], c, thick[0]);
        } else if (op == "disc") {
            if (!Arity(t, 4, 4, why) || !Ints(t, 1, 3, v, why) || !Color(t, 4, c, why)) return false;
            cv.Disc(v[0], v[1], v[2], c);
        } else if (op == "ring") {
            if (!Arity(t, 5, 5, why) || !Ints(t, 1, 4, v, why) || !Color(t, 5, c, why)) return false;
            cv.Ring(v[0], v[1], v[2], v[3], c);
        } else if (op == "pie") {
            if (!Arity(t, 6, 6, why) || !Ints(t, 1, 5, v, why) || !Color(t, 6, c, why)) return false;
            cv.Pie(v[0], v[1], v[2], v[3], v[4], c);
        } else if (op == "arc") {
            if (!Arity(t, 7, 7, why) || !Ints(t, 1, 6, v, why) || !Color(t, 7, c, why)) return false;
            cv.Arc(v[0], v[1], v[2], v[3], v[4], v[5], c);
        } else if (op == "poly") {
            // A triangle is the least: command, colour and six coordinates make 8 tokens. The
            // coordinates must also pair up, so their number is even.
            if (t.size() < 8 || (t.size() - 2) % 2 != 0) { why = "poly: C and three or more points"; return false; }
            if (!Color(t, 1, c, why) || !Ints(t, 2, t.size() - 2, v, why)) return false;
            cv.Polygon(v, c);
        } else if (op == "bevel") {
            if (!Arity(t, 6, 6, why) || !Ints(t, 1, 4, v, why)) return false;
            std::vector<int> d;
            if (!Ints(t, 6, 1, d, why)) return false;
            if (t[5].text != "raised" && t[5].text != "sunken") { why = "bevel: raised or sunken"; return false; }
            cv.Bevel(v[0], v[1], v[2], v[3], t[5].text == "raised", d[0], kLight, kShade);
        } else if (op == "text") {
            return TextCommand(t, why);
        } else if (op == "caption") {
            return Caption(t, why);
        } else if (op == "art") {
            if (!Arity(t, 2, 2, why) || !Ints(t, 1, 2, v, why)) return false;
            // From the next line on, Run sends lines to ArtRow until "end".
            inArt_ = true;
            artX_ = v[0], artY_ = v[1];
        } else {
            why = "unknown command " + op;
            return false;
        }
        return true;
    }

    const std::string& name_;
    const BitmapFont* font_;
    std::vector<NumberedPicture>& out_;
    size_t lineNo_ = 0;
    Current cur_;
    bool inArt_ = false;
    int artX_ = 0, artY_ = 0;
};

}  // namespace

// Layers matter here: the fill first, then the outline, then the bevel inside it, and for a
// pressed button the dark edge over the bevel's outer row and column.
Canvas ButtonFace(int width, int height, bool pressed) {
    Canvas face(width, height, kFace);
    face.Frame(0, 0, width - 1, height - 1, kOutline);
    face.Bevel(1, 1, width - 2, height - 2, !pressed, 2, kLight, kShade);
    if (pressed) {
        // Pushed in: a dark inner edge along the top and left.
        face.Rect(1, 1, width - 3, 1, kOutline);
        face.Rect(1, 1, 1, height - 3, kOutline);
    }
    return face;
}

// Builds a fresh face and leaves content unchanged, so one layer serves both states.
Canvas ComposeButton(const Canvas& content, bool pressed) {
    const int w = content.Width(), h = content.Height();
    Canvas button = ButtonFace(w, h, pressed);
    const int shift = pressed ? 1 : 0;
    // The clip limits stay put while the content moves, so a pressed button's content cannot run
    // over its bevel.
    button.Overlay(content, shift, shift, kButtonBorder, kButtonBorder, w - 1 - kButtonBorder,
                   h - 1 - kButtonBorder);
    return button;
}

bool RenderPictureSource(const std::string& text, const std::string& name, const BitmapFont* font,
                         std::vector<NumberedPicture>& out, std::string& error) {
    Renderer renderer(name, font, out);
    return renderer.Run(text, error);
}

// Reads the whole file, then renders it under its bare file name, which is what messages and
// origins show. An empty file succeeds and adds no picture.
bool RenderPictureFile(const std::string& path, const BitmapFont* font,
                       std::vector<NumberedPicture>& out, std::string& error) {
    // Binary mode may leave a '\r' at line ends; Tokenize treats it as white space and ArtRow
    // trims it.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open picture source " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string name = path;
    if (size_t slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    return RenderPictureSource(text.str(), name, font, out, error);
}

}  // namespace pictures
