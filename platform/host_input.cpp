// The BIOS keyboard buffer and the mouse driver, fed by the SDL window or by
// an event script. Script commands run only when the program waits for
// input, so every shot sees a stable frame.
#include "platform/host_input.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <vector>

#include "platform/host_exit.h"
#include "platform/host_script.h"
#include "platform/host_sdl_window.h"
#include "platform/host_trace.h"
#include "platform/host_video.h"

namespace host {
namespace {

constexpr int kExitScriptEnded = 3;
constexpr size_t kKeyBufferSize = 64;  // keys typed ahead beyond this are dropped
constexpr int kWaitTimeoutMs = 500;    // a wait wakes at least this often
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

void AddKey(uint16_t code) {
    if (keys.size() < kKeyBufferSize) keys.push_back(code);
}

void TakeWindowEvent(const sdl::Event& e) {
    if (e.kind == sdl::Event::Kind::Key) {
        AddKey(e.code);
        return;
    }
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
        if (cmd.moves) {
            mouse.x = cmd.x;
            mouse.y = cmd.y;
        }
        mouse.click = cmd.buttons;
        return true;
    case ScriptCommand::Kind::Press:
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
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored)) {
            error = "is a folder, not a script file";
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = "cannot be read";
            return false;
        }
        std::ostringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    return LoadScriptText(text, error);
}

bool LoadScriptText(const std::string& text, std::string& error) {
    std::vector<ScriptCommand> parsed;
    if (!ParseScript(text, parsed, error)) return false;
    script = std::move(parsed);
    scriptNext = 0;
    haveScript = true;
    return true;
}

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
}

void MouseHide() { --mouse.showCounter; }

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

void WaitForInput() {
    // The machine stops at a wait, where no step is half done.
    if (TraceFailed()) Exit(kExitMachineError);
    PresentFrame();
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
        while (scriptNext < script.size())
            if (Apply(script[scriptNext++])) return;
        EndOfInput("the event script has run out while the program waits for input");
    }
    if (WindowOpen()) {
        sdl::Pump(kWaitTimeoutMs, TakeWindowEvent);
        return;
    }
    EndOfInput("no input: without a window there is no keyboard or mouse; give the input with --script FILE");
}

bool TakeScriptKey(uint16_t& code) {
    if (!haveScript) return false;
    while (scriptNext < script.size() && script[scriptNext].kind == ScriptCommand::Kind::Shot)
        Apply(script[scriptNext++]);
    if (scriptNext >= script.size() || script[scriptNext].kind != ScriptCommand::Kind::Key) return false;
    code = script[scriptNext++].key;
    return true;
}

void InjectKey(uint16_t code) { AddKey(code); }

void InjectMouse(int buttons, int x, int y) { injectedMouse.push_back({buttons, x, y}); }

void ResetInput() {
    keys.clear();
    mouse = Mouse{};
    injectedMouse.clear();
    script.clear();
    scriptNext = 0;
    haveScript = false;
}

}  // namespace host
