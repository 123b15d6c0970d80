// The BIOS keyboard buffer and the mouse driver, fed by the SDL window or by
// an event script. Script commands run only when the program waits for
// input, so every shot sees a stable frame.
#include "platform/host_input.h"

#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/host_disk.h"
#include "platform/host_exit.h"
#include "platform/host_script.h"
#include "platform/host_sdl_window.h"
#include "platform/host_signals.h"
#include "platform/host_trace.h"
#include "platform/host_video.h"

namespace host {
namespace {

constexpr size_t kKeyBufferSize = 64;  // keys typed ahead beyond this are dropped
constexpr int kScriptPaceMs = 100;     // a replay in a window is seen to move
constexpr int kMouseButtons = 2;
constexpr int kDriverVersion = 0x0800;
constexpr int kDriverTypePs2 = 4;
constexpr int kDriverIrq = 12;

struct Mouse {
    int held = 0;         // buttons held (window, press, injected)
    int click = 0;        // buttons of a script click, reported by one poll
    int x = kScreenWidth / 2, y = kScreenHeight / 2;
    int showCounter = -1;  // 0 visible, below 0 hidden
};

struct MouseState {
    int buttons, x, y;
};

std::deque<uint16_t> keys;
Mouse mouse;
std::deque<MouseState> injectedMouse;
bool noMouse = false;
std::string shotsDir = ".";
std::vector<ScriptCommand> script;
size_t scriptNext = 0;
bool haveScript = false;

// A script on a pipe (standard input or a FIFO) is read line by line as the
// program asks for input, so a driver can answer what the trace shows.
struct ScriptStream {
    std::FILE* file = nullptr;
    bool owned = false;  // opened here (a FIFO), closed at its end
    std::string name;
    int line = 0;
};
ScriptStream stream;
constexpr size_t kMaxLineBytes = 4096;

void CloseStream() {
    if (stream.file && stream.owned) std::fclose(stream.file);
    stream = ScriptStream{};
}

// One line of the stream without its line break; false at the end of input.
bool ReadStreamLine(std::string& line) {
    line.clear();
    for (int c; (c = std::fgetc(stream.file)) != EOF;) {
        if (c == '\n') return true;
        if (line.size() < kMaxLineBytes) line += char(c);
    }
    return !line.empty();
}

// True when a command is ready at scriptNext, reading the stream for it when
// there is one. A bad line on the stream ends the run as a bad option does.
bool NextCommandReady() {
    while (scriptNext >= script.size() && stream.file) {
        if (scriptNext > 0) {
            script.clear();
            scriptNext = 0;
        }
        std::string text, error;
        if (!ReadStreamLine(text)) {
            CloseStream();
            break;
        }
        ScriptCommand cmd{};
        bool has = false;
        if (!ParseScriptLine(text, ++stream.line, cmd, has, error)) {
            std::fprintf(stderr, "tov: --script %s: %s\n", stream.name.c_str(), error.c_str());
            Exit(kExitCannotRun);
        }
        if (has) script.push_back(cmd);
    }
    return scriptNext < script.size();
}
bool unattended = false;
long unattendedAnswers = 0;
constexpr long kMaxUnattendedAnswers = 10000;
constexpr uint16_t kEnterKey = 0x1C0D;

void AddKey(uint16_t code) {
    if (keys.size() < kKeyBufferSize) keys.push_back(code);
}

void TakeWindowEvent(const sdl::Event& e) {
    if (e.kind == sdl::Event::Kind::Key) {
        AddKey(e.code);
        return;
    }
    // The pointer is drawn over the shown frame: a move changes the picture.
    if (e.x != mouse.x || e.y != mouse.y) DisplayTouched();
    // A press is latched for the next poll, so a quick click between two
    // polls is not lost.
    mouse.click |= e.buttons & ~mouse.held;
    mouse.held = e.buttons;
    mouse.x = e.x;
    mouse.y = e.y;
}

void WriteShot(const ScriptCommand& cmd) {
    const std::string path = shotsDir + "/" + cmd.file;
    std::string error;
    if (!WriteScreenshot(path, error))
        std::fprintf(stderr, "tov: script line %d: shot %s: %s\n", cmd.line, cmd.file.c_str(), error.c_str());
}

// Runs one input command; a shot is written and reports false.
bool Apply(const ScriptCommand& cmd) {
    switch (cmd.kind) {
    case ScriptCommand::Kind::Shot: WriteShot(cmd); return false;
    case ScriptCommand::Kind::Key: AddKey(cmd.key); return true;
    case ScriptCommand::Kind::Click:
        if (cmd.moves && (cmd.x != mouse.x || cmd.y != mouse.y)) DisplayTouched();
        if (cmd.moves) {
            mouse.x = cmd.x;
            mouse.y = cmd.y;
        }
        mouse.click = cmd.buttons;
        return true;
    case ScriptCommand::Kind::Press:
        if (cmd.x != mouse.x || cmd.y != mouse.y) DisplayTouched();
        mouse.x = cmd.x;
        mouse.y = cmd.y;
        mouse.held = cmd.buttons;
        return true;
    case ScriptCommand::Kind::Release: mouse.held = 0; return true;
    }
    return false;
}

[[noreturn]] void EndOfInput(const char* why) {
    std::fprintf(stderr, "tov: %s\n", why);
    Exit(kExitScriptEnded);
}

}  // namespace

bool LoadScript(const std::string& path, std::string& error) {
    // A pipe (standard input, a FIFO, a character device) is read as the
    // program asks for input; a file is read and checked whole first.
    struct stat st {};
    if (path != "-" && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "is a folder, not a script file";
        return false;
    }
    const bool pipe = path == "-" || (stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)));
    if (pipe) {
        ResetInput();
        stream.file = path == "-" ? stdin : std::fopen(path.c_str(), "r");
        if (!stream.file) {
            error = "cannot be read";
            return false;
        }
        stream.owned = path != "-";
        stream.name = path;
        haveScript = true;
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return LoadScriptText(text.str(), error);
}

bool LoadScriptText(const std::string& text, std::string& error) {
    std::vector<ScriptCommand> parsed;
    if (!ParseScript(text, parsed, error)) return false;
    CloseStream();
    script = std::move(parsed);
    scriptNext = 0;
    haveScript = true;
    return true;
}

void SetUnattended(bool on) {
    unattended = on;
    unattendedAnswers = 0;
}

bool Unattended() { return unattended; }

void SetShotsDir(const std::string& dir) { shotsDir = dir.empty() ? "." : dir; }
void SetNoMouse(bool on) { noMouse = on; }

void PumpWindowEvents() { sdl::Pump(0, TakeWindowEvent); }

bool KeyWaiting() {
    PumpWindowEvents();
    return !keys.empty();
}

uint16_t ReadKey() {
    while (!KeyWaiting()) WaitForInput();
    const uint16_t code = keys.front();
    keys.pop_front();
    return code;
}

int MouseReset(int& buttons) {
    buttons = 0;
    if (noMouse) return 0;
    mouse.showCounter = -1;
    mouse.x = kScreenWidth / 2;
    mouse.y = kScreenHeight / 2;
    buttons = kMouseButtons;
    return -1;
}

void MouseShow() {
    if (mouse.showCounter < 0) ++mouse.showCounter;
    if (mouse.showCounter == 0) DisplayTouched();
}

void MouseHide() {
    if (mouse.showCounter == 0) DisplayTouched();
    --mouse.showCounter;
}

int MouseShowCounter() { return mouse.showCounter; }

void MousePoll(int& buttons, int& x, int& y) {
    PumpWindowEvents();
    buttons = mouse.held | mouse.click;
    mouse.click = 0;
    x = mouse.x;
    y = mouse.y;
}

void MouseInfo(int& version, int& type, int& irq) {
    version = kDriverVersion;
    type = kDriverTypePs2;
    irq = kDriverIrq;
}

bool PointerShown(int& x, int& y) {
    if (noMouse || mouse.showCounter < 0) return false;
    x = mouse.x;
    y = mouse.y;
    return true;
}

namespace {

// One wait: an answer given for an absent operator, the next injected
// state, the next script command, or the next window event (sleeping until
// one comes).
void WaitOnce() {
    if (unattended) {
        if (++unattendedAnswers > kMaxUnattendedAnswers) {
            std::fprintf(stderr, "tov: the program keeps waiting for an operator, and there is none\n");
            Exit(kExitCannotRun);
        }
        AddKey(kEnterKey);
        return;
    }
    if (!injectedMouse.empty()) {
        const MouseState next = injectedMouse.front();
        injectedMouse.pop_front();
        mouse.held = next.buttons;
        mouse.x = next.x;
        mouse.y = next.y;
        return;
    }
    if (haveScript) {
        // A click the program did not poll before waiting again is over.
        mouse.click = 0;
        if (WindowOpen()) sdl::Pump(kScriptPaceMs, TakeWindowEvent);
        while (NextCommandReady())
            if (Apply(script[scriptNext++])) return;
        EndOfInput("the event script has run out while the program waits for input");
    }
    if (WindowOpen()) {
        sdl::Pump(-1, TakeWindowEvent);
        return;
    }
    EndOfInput("no input: without a window there is no keyboard or mouse; give the input with --script FILE");
}

}  // namespace

void WaitForInput() {
    // The machine stops at a wait, where no step is half done.
    if (TraceFailed()) Exit(kExitCannotRun);
    DropReadAhead();
    PresentBeforeWait();
    LogFrameEvent("wait");
    SetWaitingForInput(true);
    WaitOnce();
    SetWaitingForInput(false);
    LogFrameEvent("wake");
}

bool TakeScriptKey(uint16_t& code) {
    if (!haveScript) return false;
    while (NextCommandReady() && script[scriptNext].kind == ScriptCommand::Kind::Shot) Apply(script[scriptNext++]);
    if (!NextCommandReady() || script[scriptNext].kind != ScriptCommand::Kind::Key) return false;
    code = script[scriptNext++].key;
    return true;
}

void InjectKey(uint16_t code) { AddKey(code); }

void InjectMouse(int buttons, int x, int y) { injectedMouse.push_back({buttons, x, y}); }

void ResetInput() {
    CloseStream();
    keys.clear();
    mouse = Mouse{};
    injectedMouse.clear();
    script.clear();
    scriptNext = 0;
    haveScript = false;
}

}  // namespace host
