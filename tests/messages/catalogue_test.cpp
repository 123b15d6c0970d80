// Every call of the message routine against the catalogue: the check at run
// time (every number with their sample arguments, and the mismatches it
// must catch), and a scan of the program's sources for the calls they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "messages/catalogue.h"
#include "support/message_recorder.h"

namespace fs = std::filesystem;

namespace {

// Holds message calls and catalogue rows against each other in two ways. At run time, SampleArgs
// builds arguments from a row and Call hands them to ProcessGeneralMessages, while a
// MessageRecorder observes the calls and the mismatch count or a MismatchCapture shows what the
// check complained about. From the sources, FindCalls strips comments, cuts each call into its
// arguments and resolves number, flags and argument kinds, which ProgramCallsMatchTheirRows
// compares with the rows. What the scan cannot read it marks with -1, 0 or ArgKind::None instead
// of guessing.
std::vector<MsgArg> SampleArgs(const MessageRow& row) {
    std::vector<MsgArg> args;
    for (int i = 0; i < row.argCount; ++i) {
        switch (row.args[i]) {
        // The widest text the row allows for is used where there is one, so the sample is the
        // longest case and not a convenient one.
        case ArgKind::String: args.push_back(ArgStr(row.widest[i] ? row.widest[i] : "TEXT")); break;
        case ArgKind::Char: args.push_back(ArgChar('A')); break;
        case ArgKind::Int16: args.push_back(ArgInt(1234)); break;
        // 54321 does not fit a signed 16-bit value, and the 70000 below does not fit 16 bits at
        // all, so each sample needs the kind it is given as.
        case ArgKind::UInt16: args.push_back(ArgUInt(54321)); break;
        case ArgKind::Int32: args.push_back(ArgLong(70000)); break;
        // A kind without a case still adds a placeholder, which keeps the number of arguments
        // equal to argCount and the later ones at their index.
        default: args.push_back(MsgArg{}); break;
        }
    }
    return args;
}

// The arguments go in as a braced list, whose length is fixed when the code is compiled, so a
// vector needs one case for each count. An empty vector calls without a list at all, and six is
// the most that is passed on.
int16_t Call(int16_t n, uint32_t flags, const HotSpot* spots, const std::vector<MsgArg>& a) {
    switch (a.size()) {
    case 0: return ProcessGeneralMessages(n, flags, spots);
    case 1: return ProcessGeneralMessages(n, flags, spots, {a[0]});
    case 2: return ProcessGeneralMessages(n, flags, spots, {a[0], a[1]});
    case 3: return ProcessGeneralMessages(n, flags, spots, {a[0], a[1], a[2]});
    case 4: return ProcessGeneralMessages(n, flags, spots, {a[0], a[1], a[2], a[3]});
    case 5: return ProcessGeneralMessages(n, flags, spots, {a[0], a[1], a[2], a[3], a[4]});
    default: return ProcessGeneralMessages(n, flags, spots, {a[0], a[1], a[2], a[3], a[4], a[5]});
    }
}

// Collects the mismatch lines of one test instead of failing on them.
class MismatchCapture {
public:
    MismatchCapture() {
        // The reporter keeps a pointer to this object, so the object must stay where it is until
        // the destructor has put the previous reporter back. Captures in nested scopes undo
        // themselves in reverse order.
        previous = SetMessageMismatchReporter([this](const std::string& l) { lines.push_back(l); });
    }
    ~MismatchCapture() { SetMessageMismatchReporter(previous); }
    std::vector<std::string> lines;

private:
    MismatchReporter previous;
};

TEST(Catalogue, ShapeOfTheRows) {
    int questions = 0;
    for (int n = 0; n < kMessageCount; ++n) {
        const MessageRow& row = kMessageCatalogue[n];
        // Numbers from 48 on are this program's own additions, filled as needed.
        const bool never = n == 4 || n == 7 || n == 8 || n == 43;
        if (n < 48) EXPECT_EQ(row.kind == MsgKind::Never, never) << n;
        if (row.kind == MsgKind::Ask && n < 48) ++questions;
        // 34 is the one question without a yes spot of its own; for every other row, asking and
        // having a spot go together.
        EXPECT_EQ(row.hasSpot, row.kind == MsgKind::Ask && n != 34) << n;
        if (row.hasSpot) {
            EXPECT_LT(row.spot.x1, row.spot.x2);
            EXPECT_LT(row.spot.y1, row.spot.y2);
            // The list must be the row's own spot followed by the end marker. That marker is what
            // stops a reader of the list, so it is checked as well.
            const HotSpot* list = YesSpotList(n);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list[0].code, kYesCode);
            EXPECT_EQ(list[0].x1, row.spot.x1);
            EXPECT_EQ(list[0].y2, row.spot.y2);
            EXPECT_EQ(list[1].code, kHotSpotEnd);
        } else {
            EXPECT_EQ(YesSpotList(n), nullptr) << n;
        }
        for (int i = 0; i < kMaxMessageArgs; ++i) {
            // Holds in both directions: no gap among the first argCount kinds, and nothing left
            // over behind them.
            EXPECT_EQ(row.args[i] == ArgKind::None, i >= row.argCount) << n;
            if (row.args[i] == ArgKind::String) EXPECT_NE(row.widest[i], nullptr) << n;
        }
    }
    // Counts the questions below 48, number 34 included. A row there that changes its kind has to
    // change this figure too.
    EXPECT_EQ(questions, 10);
    EXPECT_EQ(kMessageCatalogue[36].argCount, 4);
    EXPECT_EQ(CatalogueRow(96), nullptr);
    EXPECT_EQ(CatalogueRow(-1), nullptr);
}

TEST(Catalogue, EveryShownMessageWithItsSampleArgumentsPassesTheCheck) {
    MessageRecorder recorder;
    // The mismatch count runs on across tests, so only the difference from here means anything.
    const int before = MessageMismatchCount();
    size_t shown = 0;
    for (int n = 0; n < kMessageCount; ++n) {
        const MessageRow& row = kMessageCatalogue[n];
        if (row.kind == MsgKind::Never) continue;
        Call(int16_t(n), KindFlag(row.kind), YesSpotList(n), SampleArgs(row));
        ++shown;
    }
    EXPECT_EQ(MessageMismatchCount(), before);
    EXPECT_EQ(recorder.calls.size(), shown);
    // 48 numbers less the four that are never shown make 44; additions from 48 on can only raise
    // the count.
    EXPECT_GE(shown, 44u) << "every message the program has is shown";
}

TEST(Catalogue, MismatchedCallsAreReportedAndStillObserved) {
    MessageRecorder recorder;
    // Differs from the row of message 0 only in y2, 255 in place of 254: a spot that is off by one
    // line must be caught. The list below has the right place but a code other than kYesCode.
    const HotSpot wrongSpot[] = {{nullptr, 300, 244, 342, 255, kYesCode}, {nullptr, 0, 0, 0, 0, kHotSpotEnd}};
    const HotSpot noYes[] = {{nullptr, 300, 244, 342, 254, 0x4E}, {nullptr, 0, 0, 0, 0, kHotSpotEnd}};
    struct Case {
        int16_t number;
        uint32_t flags;
        const HotSpot* spots;
        std::vector<MsgArg> args;
        const char* complaint;
    };
    // Each call is wrong in a single way, since exactly one complaint is expected for it. In the
    // case of message 33 the text and the last number are right and only the first argument has
    // the wrong kind.
    const std::vector<Case> cases = {
        {12, MsgAsk, YesSpotList(12), {ArgInt(3)}, "message 12: argument 1 is %d, it should be %s"},
        {13, MsgWait, nullptr, {ArgStr("A:\\QUILLET.NRM")}, "message 13: 1 arguments given, it takes 2"},
        {33, MsgWait, nullptr, {ArgInt(1), ArgStr("TO XMS"), ArgInt(2)}, "argument 1 is %d, it should be %ld"},
        {9, MsgWait, nullptr, {ArgInt(1)}, "message 9: 1 arguments given, it takes 0"},
        {9, MsgAsk, nullptr, {}, "message 9: flags 0x1, the message is a wait box"},
        {10, MsgWait, nullptr, {ArgInt(1)}, "message 10: flags 0x2, the message is a keep box"},
        {19, MsgWait | MsgKeep, nullptr, {}, "flags 0x6"},
        {4, MsgWait, nullptr, {}, "message 4: this message is never shown"},
        {96, MsgWait, nullptr, {}, "message 96: there is no such message number"},
        {0, MsgAsk, nullptr, {}, "message 0: a question without its hot-spot list"},
        {0, MsgAsk, wrongSpot, {}, "message 0: the yes spot (300, 244)-(342, 255)"},
        {0, MsgAsk, noYes, {}, "message 0: the hot-spot list has no yes spot"},
        {45, MsgWait, YesSpotList(44), {}, "message 45: a hot-spot list given to a box that asks nothing"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so its lines start empty, and the previous reporter is back
        // before the next case begins.
        MismatchCapture capture;
        const int before = MessageMismatchCount();
        recorder.calls.clear();
        Call(c.number, c.flags, c.spots, c.args);
        ASSERT_EQ(capture.lines.size(), 1u) << c.complaint;
        EXPECT_EQ(MessageMismatchCount(), before + 1);
        EXPECT_NE(capture.lines[0].find(c.complaint), std::string::npos)
            << "wanted: " << c.complaint << "\ngot: " << capture.lines[0];
        EXPECT_EQ(recorder.calls.size(), 1u) << "the observer sees every call";
    }
}

// --- The program's own calls, read from its sources ---

std::string StripComments(const std::string& src) {
    std::string out;
    for (size_t i = 0; i < src.size(); ++i) {
        if (src[i] == '"' || src[i] == '\'') {  // keep literals whole
            char q = src[i];
            out += src[i++];
            while (i < src.size() && src[i] != q) {
                // A backslash is copied together with the character after it, so an escaped quote
                // does not end the literal.
                if (src[i] == '\\' && i + 1 < src.size()) out += src[i++];
                out += src[i++];
            }
            if (i < src.size()) out += src[i];
        } else if (src.compare(i, 2, "//") == 0) {
            while (i < src.size() && src[i] != '\n') ++i;
            // The line break that ends the comment is kept: it separates the code on both sides,
            // and FindCalls counts line breaks to say where a call stands.
            out += '\n';
        } else if (src.compare(i, 2, "/*") == 0) {
            size_t end = src.find("*/", i + 2);
            // Stops on the closing slash, which the loop's own step then passes. A comment that is
            // never closed runs to the end of the text.
            i = end == std::string::npos ? src.size() : end + 1;
        } else {
            out += src[i];
        }
    }
    return out;
}

// Splits the text between an opening bracket at `open` and its partner at
// top level by commas; `end` receives the partner's offset.
std::vector<std::string> SplitArgs(const std::string& s, size_t open, size_t& end) {
    std::vector<std::string> parts(1);
    int depth = 0;
    for (size_t i = open + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"' || c == '\'') {
            size_t j = i + 1;
            while (j < s.size() && s[j] != c) j += s[j] == '\\' ? 2 : 1;
            parts.back() += s.substr(i, j - i + 1);
            i = j;
            continue;
        }
        if (c == '(' || c == '{' || c == '[') ++depth;
        if (c == ')' || c == '}' || c == ']') {
            // At depth 0 a closing bracket can only be the partner of the one at open; deeper ones
            // just close an inner level.
            if (depth == 0) {
                end = i;
                return parts;
            }
            --depth;
        }
        if (c == ',' && depth == 0) {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    // The partner was not found: what has been collected is returned and end points past the text.
    end = s.size();
    return parts;
}

std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\n\r");
    size_t b = s.find_last_not_of(" \t\n\r");
    // A text of blanks alone has no first character to keep, so it is answered before the
    // subtraction, which would have no meaning for it.
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

struct SourceCall {
    std::string where;
    std::string name;  // the number as the call writes it
    // -1 stands for a number the scan could not read.
    int number = -1;
    uint32_t flags = 0;
    std::string spots;
    std::vector<ArgKind> args;  // None: not a helper we know
};

// The headers that name the message numbers.
const std::string& NamedNumbers() {
    // Read once, at the first use, and shared by all later lookups. Comments are stripped so that
    // a definition mentioned in one does not count.
    static const std::string text = [] {
        std::string all;
        for (const char* header : {"messages/message_numbers.h", "memory/memory_report.h"}) {
            std::ifstream in(fs::path(TOV_SOURCE_DIR) / header);
            std::stringstream buf;
            buf << in.rdbuf();
            all += StripComments(buf.str());
        }
        return all;
    }();
    return text;
}

// The value of a number written as a literal, as a constant of the file or
// as one of the named message numbers.
int ResolveNumber(const std::string& expr, const std::string& file) {
    std::smatch m;
    // The whole expression must fit, so both 36 and int16_t(36) are read, while 36 + n is not.
    if (std::regex_match(expr, m, std::regex(R"((?:int16_t\()?\s*(\d+)\s*\)?)"))) return std::stoi(m[1]);
    // Only a plain name gets further, so it can be put into the pattern below as it is, with
    // nothing to escape.
    if (!std::regex_match(expr, std::regex(R"([A-Za-z_]\w*)"))) return -1;
    std::regex def("\\b" + expr + R"(\s*=\s*(\d+)\b)");
    // The file's own constants come first, so a local definition wins over a shared one of the
    // same name.
    if (std::regex_search(file, m, def)) return std::stoi(m[1]);
    if (std::regex_search(NamedNumbers(), m, def)) return std::stoi(m[1]);
    return -1;
}

uint32_t ResolveFlags(const std::string& expr) {
    uint32_t flags = 0;
    std::smatch m;
    std::string rest = expr;
    std::regex name(R"(\bMsg(Ask|Wait|Keep|Left)\b)");
    while (std::regex_search(rest, m, name)) {
        if (m[1] == "Ask") flags |= MsgAsk;
        if (m[1] == "Wait") flags |= MsgWait;
        if (m[1] == "Keep") flags |= MsgKeep;
        if (m[1] == "Left") flags |= MsgLeft;
        // Goes on behind the match, so MsgWait | MsgLeft collects both bits; names outside the
        // four are ignored.
        rest = m.suffix();
    }
    // Both branches of a choice would otherwise be added up: from ask ? MsgAsk : MsgWait the loop
    // collects a pair no call ever passes. 0 makes the caller leave the flags out.
    if (expr.find('?') != std::string::npos) return 0;  // chosen at run time
    return flags;
}

// Looks only at the name the argument starts with: ArgLong(f(a, b)) gives Int32 whatever stands
// inside. Anything else gives None, which the comparison does not judge.
ArgKind HelperKind(const std::string& arg) {
    static const std::map<std::string, ArgKind> helpers = {
        {"ArgStr", ArgKind::String}, {"ArgChar", ArgKind::Char},   {"ArgInt", ArgKind::Int16},
        {"ArgUInt", ArgKind::UInt16}, {"ArgLong", ArgKind::Int32}, {"ArgDouble", ArgKind::Double}};
    std::smatch m;
    std::string t = Trim(arg);
    if (std::regex_search(t, m, std::regex(R"(^(Arg\w+)\s*\()")) && helpers.count(m[1]))
        return helpers.at(m[1]);
    return ArgKind::None;
}

std::vector<SourceCall> FindCalls() {
    std::vector<SourceCall> calls;
    // Each folder is read on its own, without those below it, so a new folder of sources has to be
    // added here to be scanned. One that does not exist is passed over.
    const char* folders[] = {"app", "memory", "disk", "partition", "bootsector", "fat16", "fat32",
                             "directory", "rescue", "ui", "messages", "platform"};
    for (const char* folder : folders) {
        fs::path dir = fs::path(TOV_SOURCE_DIR) / folder;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            std::string name = entry.path().filename().string();
            if (folder == std::string("messages") && (name == "message.h" || name == "message.cpp")) continue;
            std::ifstream in(entry.path());
            std::stringstream buf;
            buf << in.rdbuf();
            std::string src = StripComments(buf.str());
            const std::string key = "ProcessGeneralMessages(";
            for (size_t at = src.find(key); at != std::string::npos; at = src.find(key, at + 1)) {
                size_t end = 0;
                // The key ends in its bracket, so at + key.size() - 1 is where the argument list
                // opens.
                std::vector<std::string> parts = SplitArgs(src, at + key.size() - 1, end);
                if (parts.size() < 3) continue;  // a declaration or a pointer to it
                SourceCall c;
                c.where = std::string(folder) + "/" + name + ":" +
                          std::to_string(std::count(src.begin(), src.begin() + at, '\n') + 1);
                c.name = Trim(parts[0]);
                c.number = ResolveNumber(c.name, src);
                c.flags = ResolveFlags(parts[1]);
                c.spots = Trim(parts[2]);
                if (parts.size() > 3) {
                    std::string list = Trim(parts[3]);
                    if (!list.empty() && list[0] == '{') {
                        size_t listEnd = 0;
                        // An empty {} comes back from SplitArgs as one blank part, which must not
                        // count as an argument.
                        for (const std::string& a : SplitArgs(list, 0, listEnd))
                            if (!Trim(a).empty()) c.args.push_back(HelperKind(a));
                    } else {
                        // A list that is not written out in braces counts as one argument of
                        // unknown kind.
                        c.args.push_back(ArgKind::None);
                    }
                }
                calls.push_back(c);
            }
        }
    }
    return calls;
}

TEST(Catalogue, ProgramCallsMatchTheirRows) {
    std::vector<SourceCall> calls = FindCalls();
    // Without this, a wrong source path would leave nothing to compare and the test would pass.
    EXPECT_FALSE(calls.empty()) << "the scan found no call at all";
    for (const SourceCall& c : calls) {
        // rfind with position 0 matches only at the start, so npos means the text does not begin
        // with kMsg.
        if (c.number < 0) {
            // A number computed at run time is held by the run-time check; a
            // name must be one the scan can read.
            EXPECT_EQ(c.name.rfind("kMsg", 0), std::string::npos) << c.where << ": " << c.name << " is not named";
            continue;
        }
        const MessageRow* row = CatalogueRow(c.number);
        if (!row) {
            ADD_FAILURE() << c.where << ": there is no message " << c.number;
            continue;
        }
        EXPECT_NE(row->kind, MsgKind::Never) << c.where << ": message " << c.number << " is never shown";
        // MsgLeft is masked out because a row's kind does not speak of it. Flags of 0 were chosen
        // at run time or not recognized, and are not compared.
        if (c.flags) EXPECT_EQ(c.flags & ~MsgLeft, KindFlag(row->kind)) << c.where << ": message " << c.number;
        if (row->hasSpot) EXPECT_NE(c.spots, "nullptr") << c.where << ": message " << c.number << " needs its spot";
        else EXPECT_TRUE(c.spots == "nullptr" || c.spots == "NULL" || c.spots == "0") << c.where << ": " << c.spots;
        // The kinds are compared only when the counts agree; otherwise the loop would pair
        // arguments with the wrong places in the row. The failure does not end the test, so one
        // run lists every bad call.
        if (c.args.size() != row->argCount) {
            ADD_FAILURE() << c.where << ": message " << c.number << " takes " << int(row->argCount) << " arguments, "
                          << c.args.size() << " given";
            continue;
        }
        for (size_t i = 0; i < c.args.size(); ++i)
            if (c.args[i] != ArgKind::None)
                EXPECT_EQ(c.args[i], row->args[i]) << c.where << ": message " << c.number << " argument " << i + 1;
    }
}

TEST(Catalogue, SourceScanReadsACallItsWay) {
    // The sample packs in what could mislead the scan: a call inside a comment, a comma inside a
    // text and a comma inside a nested call. Each would change the number of calls or parts found.
    std::string src = StripComments(R"(
        constexpr int16_t kMsgPastEnd = 36;  // ProcessGeneralMessages(1, MsgWait, nullptr)
        ProcessGeneralMessages(kMsgPastEnd, MsgWait, nullptr,
                               {ArgStr(toExt ? "TO XMS" : "TO, ABSOLUTE"), ArgLong(f(a, b)),
                                ArgLong(int64_t(start)), ArgLong(length)});)");
    size_t at = src.find("ProcessGeneralMessages(");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(src.find("ProcessGeneralMessages(", at + 1), std::string::npos) << "comments are skipped";
    size_t end = 0;
    // The routine's name is 22 characters long, so this is the offset of its opening bracket.
    std::vector<std::string> parts = SplitArgs(src, at + 22, end);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(ResolveNumber(Trim(parts[0]), src), 36);
    // Names the file does not define are the shared ones.
    EXPECT_EQ(ResolveNumber("kMsgLeaveNow", src), 0);
    EXPECT_EQ(ResolveNumber("kMsgLowMemoryKb", src), 67);
    // A name defined nowhere must give -1 and not some neighbouring number.
    EXPECT_EQ(ResolveNumber("kMsgNoSuchText", src), -1);
    EXPECT_EQ(ResolveFlags(parts[1]), MsgWait);
    size_t listEnd = 0;
    // After trimming, the fourth part begins with its brace, so the list opens at offset 0, just
    // as FindCalls relies on.
    std::vector<std::string> args = SplitArgs(Trim(parts[3]), 0, listEnd);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(HelperKind(args[0]), ArgKind::String);
    EXPECT_EQ(HelperKind(args[1]), ArgKind::Int32);
}

}  // namespace
