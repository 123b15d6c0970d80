// Builds the standard font table from its glyph source:
//   make-font SOURCE OUTPUT
// SOURCE is the readable glyph file (data/font/standard.txt, its header says
// the format); OUTPUT is the C++ source that defines StandardFont() with the
// table in the layout ui/text.h describes. Any fault in SOURCE is named with
// its line and nothing is written.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kMaxWidth = 8;  // one byte per glyph row
constexpr int kMaxRows = 32;

struct Fault {
    int line;  // 0 when the fault belongs to the file as a whole
    std::string why;
};

struct Metrics {
    int width = 0, rows = 0, baseline = 0, first = -1, last = -1;
};

// Reads "KEYWORD N" or "KEYWORD N SEP M" exactly, nothing before or after.
bool ReadNumbers(const std::string& text, const char* keyword, const char* sep, int* a, int* b) {
    std::istringstream in(text);
    std::string word, between, rest;
    if (!(in >> word) || word != keyword || !(in >> *a)) return false;
    if (sep && (!(in >> between) || between != sep || !(in >> *b))) return false;
    return !(in >> rest);
}

class FontSource {
public:
    // Reads and checks the whole source; false with the first fault.
    bool Read(std::istream& in, Fault& fault) {
        std::string text;
        int lineNo = 0;
        int glyphLine = 0;  // the "==" line of the glyph being read, 0 between glyphs
        int code = -1;
        while (std::getline(in, text)) {
            ++lineNo;
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (text.rfind("==", 0) == 0) {
                if (glyphLine && !EndGlyph(code, glyphLine, fault)) return false;
                if (!header_) {
                    if (!HeaderComplete(lineNo, fault)) return false;
                    header_ = true;
                    seen_.assign(size_t(m_.last - m_.first + 1), 0);
                }
                if (!BeginGlyph(text, lineNo, code, fault)) return false;
                glyphLine = lineNo;
            } else if (!header_) {
                if (!HeaderLine(text, lineNo, fault)) return false;
            } else if (text.empty()) {
                if (glyphLine && !EndGlyph(code, glyphLine, fault)) return false;
                glyphLine = 0;
            } else if (!glyphLine) {
                return Stop(fault, lineNo, "a row outside a glyph (a glyph ends at a blank line)");
            } else if (!Row(text, lineNo, code, fault)) {
                return false;
            }
        }
        if (!header_) return Stop(fault, lineNo, "no glyphs: each begins with a line \"== CODE\"");
        if (glyphLine && !EndGlyph(code, glyphLine, fault)) return false;
        for (int c = m_.first; c <= m_.last; ++c)
            if (!seen_[size_t(c - m_.first)]) return Stop(fault, 0, "code " + std::to_string(c) + " has no glyph");
        return true;
    }

    // The table: a 6-byte header, then per code a width byte and its rows.
    std::vector<uint8_t> Table() const {
        std::vector<uint8_t> t = {1, uint8_t(m_.rows), uint8_t(m_.baseline), uint8_t(m_.width),
                                  uint8_t(m_.first), uint8_t(m_.last)};
        for (const std::vector<uint8_t>& g : glyphs_) {
            t.push_back(uint8_t(m_.width));
            t.insert(t.end(), g.begin(), g.end());
        }
        return t;
    }

private:
    bool Stop(Fault& fault, int line, const std::string& why) {
        fault = {line, why};
        return false;
    }

    bool HeaderLine(const std::string& text, int lineNo, Fault& fault) {
        if (text.empty() || text[0] == '#') return true;
        int a = 0, b = 0;
        if (ReadNumbers(text, "cell", "x", &a, &b)) {
            if (m_.width) return Stop(fault, lineNo, "the cell is given twice");
            if (a < 1 || a > kMaxWidth || b < 1 || b > kMaxRows)
                return Stop(fault, lineNo, "a cell is 1 to 8 pixels wide and 1 to 32 rows high");
            m_.width = a;
            m_.rows = b;
        } else if (ReadNumbers(text, "baseline", nullptr, &a, nullptr)) {
            if (m_.baseline) return Stop(fault, lineNo, "the baseline is given twice");
            if (a < 1) return Stop(fault, lineNo, "the baseline is a row count from the top, at least 1");
            m_.baseline = a;
        } else if (ReadNumbers(text, "codes", "to", &a, &b)) {
            if (m_.first >= 0) return Stop(fault, lineNo, "the codes are given twice");
            if (a < 0 || b > 255 || a > b) return Stop(fault, lineNo, "the codes are FIRST to LAST within 0 to 255");
            m_.first = a;
            m_.last = b;
        } else {
            return Stop(fault, lineNo,
                        "expected \"cell WIDTH x ROWS\", \"baseline ROW\", \"codes FIRST to LAST\" or a comment");
        }
        return true;
    }

    bool HeaderComplete(int lineNo, Fault& fault) {
        if (!m_.width || !m_.baseline || m_.first < 0)
            return Stop(fault, lineNo, "the cell, the baseline and the codes must come before the first glyph");
        if (m_.baseline > m_.rows) return Stop(fault, lineNo, "the baseline lies below the cell");
        return true;
    }

    bool BeginGlyph(const std::string& text, int lineNo, int& code, Fault& fault) {
        std::istringstream in(text.substr(2));
        if (!(in >> code)) return Stop(fault, lineNo, "a glyph line is \"== CODE\" with the code as a number");
        if (code < m_.first || code > m_.last)
            return Stop(fault, lineNo,
                        "code " + std::to_string(code) + " lies outside the codes " + std::to_string(m_.first) +
                            " to " + std::to_string(m_.last));
        int& seen = seen_[size_t(code - m_.first)];
        if (seen)
            return Stop(fault, lineNo, "code " + std::to_string(code) + " given twice (first on line " +
                                           std::to_string(seen) + ")");
        seen = lineNo;
        if (code != m_.first + int(glyphs_.size()))
            return Stop(fault, lineNo,
                        "code " + std::to_string(code) + " out of order: " +
                            std::to_string(m_.first + int(glyphs_.size())) + " comes next");
        glyphs_.emplace_back();
        return true;
    }

    bool Row(const std::string& text, int lineNo, int code, Fault& fault) {
        std::vector<uint8_t>& g = glyphs_.back();
        if (int(g.size()) == m_.rows)
            return Stop(fault, lineNo,
                        "code " + std::to_string(code) + " has more than " + std::to_string(m_.rows) + " rows");
        if (int(text.size()) != m_.width)
            return Stop(fault, lineNo,
                        "a row is " + std::to_string(m_.width) + " pixels wide, this one " +
                            std::to_string(text.size()));
        uint8_t bits = 0;
        for (int i = 0; i < m_.width; ++i) {
            if (text[size_t(i)] == '#')
                bits = uint8_t(bits | (0x80 >> i));
            else if (text[size_t(i)] != '.')
                return Stop(fault, lineNo,
                            "column " + std::to_string(i + 1) + " is '" + text[size_t(i)] +
                                "': a pixel is '#' (set) or '.' (clear)");
        }
        g.push_back(bits);
        return true;
    }

    bool EndGlyph(int code, int glyphLine, Fault& fault) {
        const int rows = int(glyphs_.back().size());
        if (rows != m_.rows)
            return Stop(fault, glyphLine,
                        "code " + std::to_string(code) + " has " + std::to_string(rows) + " of the cell's " +
                            std::to_string(m_.rows) + " rows");
        return true;
    }

    Metrics m_;
    bool header_ = false;
    std::vector<int> seen_;  // per code, the line of its glyph, 0 when not yet seen
    std::vector<std::vector<uint8_t>> glyphs_;
};

std::string TableSource(const std::string& sourceName, const std::vector<uint8_t>& table) {
    std::ostringstream out;
    out << "// Generated from the glyph source " << sourceName << " by make-font; do not edit.\n"
        << "#include <cstdint>\n\n#include \"ui/text.h\"\n\nnamespace {\n\n"
        << "constexpr uint8_t kStandardFont[" << table.size() << "] = {";
    // The header on a line of its own, then one line per glyph: width, rows.
    const size_t glyphBytes = 1 + size_t(table[1]);
    char hex[8];
    for (size_t i = 0; i < table.size(); ++i) {
        const bool lineStart = i == 0 || (i >= 6 && (i - 6) % glyphBytes == 0);
        std::snprintf(hex, sizeof hex, "0x%02x,", table[i]);
        out << (lineStart ? "\n    " : " ") << hex;
        if (i >= 6 && (i - 6) % glyphBytes == glyphBytes - 1) out << "  // " << table[4] + (i - 6) / glyphBytes;
    }
    out << "\n};\n\n}  // namespace\n\nconst BitmapFont* StandardFont() { return kStandardFont; }\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-font SOURCE OUTPUT\n");
        return 1;
    }
    const std::string source = argv[1], output = argv[2];
    std::ifstream in(source);
    if (!in) {
        std::fprintf(stderr, "make-font: cannot read %s\n", source.c_str());
        return 1;
    }
    FontSource font;
    Fault fault;
    if (!font.Read(in, fault)) {
        if (fault.line)
            std::fprintf(stderr, "%s:%d: %s\n", source.c_str(), fault.line, fault.why.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", source.c_str(), fault.why.c_str());
        return 1;
    }
    const std::string text = TableSource(source.substr(source.find_last_of('/') + 1), font.Table());
    const std::string partial = output + ".part";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!(out << text) || !out.flush() || (out.close(), std::rename(partial.c_str(), output.c_str()) != 0)) {
        std::fprintf(stderr, "make-font: cannot write %s\n", output.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
