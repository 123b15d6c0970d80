// Event scripts: one command a line, `#` starts a comment.
//   key NAME | click X Y | rclick [X Y] | press X Y BUTTONS | release | shot FILE.png
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ScriptCommand {
    enum class Kind { Key, Click, Press, Release, Shot } kind;
    uint16_t key = 0;     // Key
    int buttons = 0;      // Click (1 left, 2 right), Press
    bool moves = true;    // Click, Press: x and y given
    int x = 0, y = 0;
    std::string file;     // Shot: a plain file name inside the shots folder
    int line = 0;
};

// Parses a whole script; false with "line N: reason" on the first bad line.
bool ParseScript(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error);

// Parses line `number` of a script: true with `hasCommand` false for a blank
// or comment line; false with "line N: reason" for a bad one.
bool ParseScriptLine(const std::string& line, int number, ScriptCommand& command, bool& hasCommand,
                     std::string& error);

}  // namespace host
