// The event script language: a script file is parsed once when it is
// loaded, so a mistake is reported before the program starts; a script on a
// pipe is parsed line by line as it is read.
#include "platform/host_script.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/host_keys.h"
#include "platform/host_video.h"

namespace host {
namespace {

// Turns script text into ScriptCommand records, checking command names, argument counts and value
// ranges on the way. ParseScript cuts the text into lines and gives each to ParseScriptLine, which
// drops the comment, splits the words and lets ParseLine fill the command. ParseLine reports a
// bare reason and ParseScriptLine puts the line number in front of it. Nothing is remembered
// between calls, so lines can also be parsed singly as they arrive.
constexpr size_t kMaxLines = 1000000;

// Accepts digits only, so a sign is refused. The limit of six characters keeps atoi within int (at
// most 999999). `value` is overwritten even when the number turns out to be out of range.
bool ParseInt(const std::string& word, int low, int high, int& value) {
    if (word.empty() || word.size() > 6) return false;
    for (char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = std::atoi(word.c_str());
    return value >= low && value <= high;
}

bool EndsWithPng(const std::string& name) {
    // At least one character must stand before the extension: "a.png" passes, ".png" does not.
    if (name.size() < 5) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

// One line's words; false with the reason.
bool ParseLine(const std::vector<std::string>& w, ScriptCommand& cmd, std::string& why) {
    // Needs at least one word; ParseScriptLine returns before the call when the line has none.
    const std::string& name = w[0];
    const size_t args = w.size() - 1;
    // Reads w[at] and w[at + 1] unchecked, so each command tests its argument count before calling
    // this.
    auto position = [&](size_t at) {
        if (!ParseInt(w[at], 0, kScreenWidth - 1, cmd.x)) {
            why = "X must be 0 to 639, not '" + w[at] + "'";
            return false;
        }
        if (!ParseInt(w[at + 1], 0, kScreenHeight - 1, cmd.y)) {
            why = "Y must be 0 to 479, not '" + w[at + 1] + "'";
            return false;
        }
        return true;
    };
    if (name == "key") {
        cmd.kind = ScriptCommand::Kind::Key;
        if (args != 1) {
            why = "key takes one key name";
            return false;
        }
        if (!ParseKey(w[1], cmd.key)) {
            why = "unknown key '" + w[1] + "'";
            return false;
        }
        return true;
    }
    if (name == "click" || name == "rclick") {
        cmd.kind = ScriptCommand::Kind::Click;
        cmd.buttons = name == "click" ? 1 : 2;
        // A bare rclick carries no position: x and y stay 0, and moves = false tells the reader of
        // the command to ignore them.
        if (args == 0 && name == "rclick") {
            cmd.moves = false;
            return true;
        }
        if (args != 2) {
            why = name + " takes X Y";
            return false;
        }
        return position(1);
    }
    if (name == "press") {
        cmd.kind = ScriptCommand::Kind::Press;
        if (args != 3) {
            why = "press takes X Y BUTTONS";
            return false;
        }
        if (!position(1)) return false;
        if (!ParseInt(w[3], 0, 7, cmd.buttons)) {
            why = "BUTTONS must be 0 to 7 (1 left, 2 right, 4 middle), not '" + w[3] + "'";
            return false;
        }
        return true;
    }
    if (name == "release") {
        cmd.kind = ScriptCommand::Kind::Release;
        if (args != 0) {
            why = "release takes nothing";
            return false;
        }
        return true;
    }
    if (name == "shot") {
        cmd.kind = ScriptCommand::Kind::Shot;
        if (args != 1) {
            why = "shot takes one file name";
            return false;
        }
        const std::string& file = w[1];
        // Both kinds of separator are refused, and so is ".." anywhere in the name, which also
        // rules out "a..png".
        if (file.find('/') != std::string::npos || file.find('\\') != std::string::npos ||
            file.find("..") != std::string::npos) {
            why = "shot file '" + file + "' must be a plain name: it is written inside the shots folder";
            return false;
        }
        if (!EndsWithPng(file)) {
            why = "shot file '" + file + "' must end in .png";
            return false;
        }
        cmd.file = file;
        return true;
    }
    why = "unknown command '" + name + "'";
    return false;
}

}  // namespace

bool ParseScriptLine(const std::string& text, int number, ScriptCommand& command, bool& hasCommand,
                     std::string& error) {
    hasCommand = false;
    std::string line = text;
    // A # starts a comment even inside a word: "shot a#1.png" is read as "shot a" and fails the
    // .png test.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    // Splitting at white space also swallows the carriage return of a line that ends in CR LF.
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) return true;
    // Clears what an earlier line left in the caller's command, so the number has to be stored
    // after this.
    command = ScriptCommand{};
    command.line = number;
    std::string why;
    if (!ParseLine(w, command, why)) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    }
    hasCommand = true;
    return true;
}

bool ParseScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error) {
    commands.clear();
    std::istringstream in(text);
    std::string line;
    for (size_t number = 1; number <= kMaxLines && std::getline(in, line); ++number) {
        ScriptCommand cmd{};
        bool has = false;
        // Stops at the first bad line; the commands parsed before it stay in the vector.
        if (!ParseScriptLine(line, int(number), cmd, has, error)) return false;
        if (has) commands.push_back(cmd);
    }
    return true;
}

}  // namespace host
