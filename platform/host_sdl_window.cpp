// The SDL window of the display and its keyboard and mouse events.
#include "platform/host_sdl_window.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/host_keys.h"
#include "platform/host_video.h"

namespace host::sdl {
namespace {

// SDL is loaded when a display is first wanted: a headless run does not
// pay for loading it and the many libraries it brings.
#define TOV_SDL_FUNCTIONS(X)                                                                                \
    X(CreateRenderer) X(CreateTexture) X(CreateWindow) X(DestroyRenderer) X(DestroyTexture) X(DestroyWindow) \
    X(GetCurrentVideoDriver) X(GetError) X(GetRendererOutputSize) X(InitSubSystem) X(PollEvent) X(Quit)     \
    X(RenderClear) X(RenderCopy) X(RenderPresent) X(RenderReadPixels) X(SetHint) X(UpdateTexture)           \
    X(WaitEvent) X(WaitEventTimeout)

// The table has one function pointer per listed name, typed by decltype from the SDL header.
// Nothing here calls SDL by its linked name, so the program can start without the library.
struct SdlApi {
#define TOV_SDL_POINTER(name) decltype(&::SDL_##name) name = nullptr;
    TOV_SDL_FUNCTIONS(TOV_SDL_POINTER)
#undef TOV_SDL_POINTER
};
// The pointers stay null until LoadSdl succeeds, so calls go through here only after
// VideoReachable has loaded the library or behind a check that a window, renderer or texture
// exists.
SdlApi api;
void* sdlLibrary = nullptr;

// Loads the library once and keeps it for the life of the process; Close shuts down video but
// leaves the library and table in place for a later Open.
bool LoadSdl(std::string& why) {
    if (sdlLibrary) return true;
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        why = std::string("the SDL library cannot be loaded: ") + (error ? error : "unknown error");
        return false;
    }
    // The names are resolved into a local table and copied to `api` only when all were found, so a
    // missing function never leaves `api` half filled.
    SdlApi loaded;
#define TOV_SDL_LOAD(name)                                                                     \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(library, "SDL_" #name));       \
    if (!loaded.name) {                                                                        \
        why = "the SDL library has no SDL_" #name;                                             \
        dlclose(library);                                                                      \
        return false;                                                                          \
    }
    TOV_SDL_FUNCTIONS(TOV_SDL_LOAD)
#undef TOV_SDL_LOAD
    api = loaded;
    sdlLibrary = library;
    return true;
}

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
// Window pixels per screen pixel, at least 1 because ToScreen divides by it.
int windowScale = 1;
bool videoUp = false;
// The buttons now held, in the bit layout of Event::buttons. It is kept between events because a
// button event names only the button that changed.
int buttonState = 0;
// Set by Translate and cleared by TakeExposed; several exposures between two calls count as one.
bool exposed = false;

// A variable set to an empty string counts as not set.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Turns a key press into a BIOS code, with 0 for a key that has none. The Ctrl+C test must come
// before the letter range, which would otherwise take it as a plain c.
uint16_t KeyCode(const SDL_Keysym& key) {
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool caps = (key.mod & KMOD_CAPS) != 0;
    const SDL_Keycode sym = key.sym;
    // Ctrl+C in the window is what it is in a terminal program: leave, as Esc.
    if (sym == SDLK_c && (key.mod & KMOD_CTRL)) return BiosCodeForName("Esc");
    if (sym >= SDLK_a && sym <= SDLK_z) {
        const char lower = char('a' + (sym - SDLK_a));
        // Shift and Caps Lock cancel each other: either one alone gives the capital, both together
        // the small letter. Caps Lock is not applied to the other characters below.
        return BiosCodeForKey(lower, shift != caps);
    }
    // Enter, Esc, Backspace and Tab have keycodes below 32, Delete is 127 and the arrows lie far
    // above, so this range leaves them to the switch.
    if (sym >= 32 && sym < 127) return BiosCodeForKey(char(sym), shift);
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return BiosCodeForName("Enter");
    case SDLK_ESCAPE: return BiosCodeForName("Esc");
    case SDLK_BACKSPACE: return BiosCodeForName("Backspace");
    case SDLK_TAB: return BiosCodeForName("Tab");
    case SDLK_UP: return BiosCodeForName("Up");
    case SDLK_DOWN: return BiosCodeForName("Down");
    case SDLK_LEFT: return BiosCodeForName("Left");
    case SDLK_RIGHT: return BiosCodeForName("Right");
    case SDLK_HOME: return BiosCodeForName("Home");
    case SDLK_END: return BiosCodeForName("End");
    case SDLK_PAGEUP: return BiosCodeForName("PgUp");
    case SDLK_PAGEDOWN: return BiosCodeForName("PgDn");
    case SDLK_INSERT: return BiosCodeForName("Insert");
    case SDLK_DELETE: return BiosCodeForName("Delete");
    default: break;
    }
    // The BIOS code of a function key is its scan code in the high byte with a zero low byte: F1
    // gives 0x3B00, F10 gives 0x44 << 8 = 0x4400.
    if (sym >= SDLK_F1 && sym <= SDLK_F10) return uint16_t((0x3B + (sym - SDLK_F1)) << 8);
    return 0;
}

int Buttons(uint32_t sdlState) {
    int b = 0;
    if (sdlState & SDL_BUTTON_LMASK) b |= 1;
    if (sdlState & SDL_BUTTON_RMASK) b |= 2;
    if (sdlState & SDL_BUTTON_MMASK) b |= 4;
    return b;
}

int ButtonBit(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

// Scales a window coordinate down and clamps it to the screen. At scale 2, x = 1279 gives 639, and
// 1300 gives 650, clamped to 639.
int ToScreen(int v, int limit) { return std::clamp(v / windowScale, 0, limit - 1); }

// Fills `out` and returns true only for events the program should see. An exposure is merely noted
// in `exposed` and returns false.
bool Translate(const SDL_Event& e, Event& out) {
    switch (e.type) {
    case SDL_QUIT:
        out = {Event::Kind::Key, BiosCodeForName("Esc"), 0, 0, 0};
        return true;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) exposed = true;
        if (e.window.event != SDL_WINDOWEVENT_CLOSE) return false;
        out = {Event::Kind::Key, BiosCodeForName("Esc"), 0, 0, 0};
        return true;
    case SDL_KEYDOWN: {
        const uint16_t code = KeyCode(e.key.keysym);
        if (!code) return false;
        out = {Event::Kind::Key, code, 0, 0, 0};
        return true;
    }
    case SDL_MOUSEMOTION:
        // A motion event carries the state of all buttons, so it replaces the tracked state and
        // corrects any press or release that was missed.
        buttonState = Buttons(e.motion.state);
        out = {Event::Kind::Mouse, 0, buttonState, ToScreen(e.motion.x, kScreenWidth),
               ToScreen(e.motion.y, kScreenHeight)};
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.type == SDL_MOUSEBUTTONDOWN)
            buttonState |= ButtonBit(e.button.button);
        else
            buttonState &= ~ButtonBit(e.button.button);
        out = {Event::Kind::Mouse, 0, buttonState, ToScreen(e.button.x, kScreenWidth),
               ToScreen(e.button.y, kScreenHeight)};
        return true;
    default: return false;
    }
}

}  // namespace

// Success leaves SDL's video running, so later calls return at once and Open can build on it;
// Close ends it. The environment is checked first, so a run without a display never loads the
// library.
bool VideoReachable(std::string& why) {
    if (videoUp) return true;
    if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) {
        why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    if (!LoadSdl(why)) return false;
    // SIGINT and SIGTERM stay the program's own (host_signals.h): SDL would
    // turn them into a close of the window.
    api.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (api.InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = std::string("SDL could not start its video: ") + api.GetError();
        return false;
    }
    // The driver is known only after initialisation. A rejected one is shut down here, because
    // `videoUp` is still false and Close would skip it.
    const char* driver = api.GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
        why = std::string("SDL's video driver is '") + (driver ? driver : "none") + "', not a real display";
        api.Quit();
        return false;
    }
    videoUp = true;
    return true;
}

// When a window is already open this succeeds and ignores `scale`; a new size needs Close first.
bool Open(int scale, std::string& error) {
    if (window) return true;
    if (!VideoReachable(error)) return false;
    windowScale = std::max(scale, 1);
    // Selects nearest-pixel scaling, which keeps the enlarged pixels sharp. SDL reads the hint
    // when a texture is created, so it must be set before that.
    api.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    window = api.CreateWindow("tov", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kScreenWidth * windowScale,
                              kScreenHeight * windowScale, SDL_WINDOW_SHOWN);
    if (window) renderer = api.CreateRenderer(window, -1, 0);
    // Falls back to software drawing when no default renderer can be made.
    if (window && !renderer) renderer = api.CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer)
        texture = api.CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                    kScreenHeight);
    // Each step runs only if the one before succeeded, so a missing texture covers a failure of
    // any of them. The error text is copied before Close makes further SDL calls.
    if (!texture) {
        error = std::string("the window could not be opened: ") + api.GetError();
        Close();
        return false;
    }
    buttonState = 0;
    return true;
}

// Works on a partly opened window and when called twice, since handles are tested and then
// cleared. The texture goes first because destroying the renderer would free it too.
void Close() {
    if (texture) api.DestroyTexture(texture);
    if (renderer) api.DestroyRenderer(renderer);
    if (window) api.DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    if (videoUp) api.Quit();  // video is the only part of SDL in use
    videoUp = false;
}

bool IsOpen() { return window != nullptr; }

bool TakeExposed() {
    const bool was = exposed;
    exposed = false;
    return was;
}

void Show(const uint8_t* rgb) {
    if (!texture) return;
    // The pitch is 640 * 3 = 1920 bytes, rows without padding. The texture keeps the frame, which
    // lets Capture draw it again.
    api.UpdateTexture(texture, nullptr, rgb, kScreenWidth * 3);
    api.RenderClear(renderer);
    api.RenderCopy(renderer, texture, nullptr, nullptr);
    api.RenderPresent(renderer);
}

bool Capture(std::vector<uint8_t>& rgb, int& width, int& height, std::string& error) {
    if (!renderer) {
        error = "no window is open";
        return false;
    }
    // The back buffer is undefined after a present: draw the frame again
    // and read it before presenting.
    api.RenderClear(renderer);
    api.RenderCopy(renderer, texture, nullptr, nullptr);
    if (api.GetRendererOutputSize(renderer, &width, &height) != 0) {
        error = std::string("the window size could not be read: ") + api.GetError();
        return false;
    }
    // The size comes from the renderer, not from `windowScale`. An output of 1280 x 960 takes
    // 3,686,400 bytes.
    rgb.assign(size_t(width) * size_t(height) * 3, 0);
    const int status = api.RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), width * 3);
    api.RenderPresent(renderer);
    if (status != 0) {
        error = std::string("the window pixels could not be read: ") + api.GetError();
        return false;
    }
    return true;
}

// Returns true only if `sink` was called. An event that Translate drops, such as a key release,
// still ends the wait, so false can come back before the timeout, or with a negative one.
bool Pump(int timeoutMs, const std::function<void(const Event&)>& sink) {
    if (!window) return false;
    bool any = false;
    SDL_Event e;
    if (timeoutMs != 0) {
        if (!(timeoutMs < 0 ? api.WaitEvent(&e) : api.WaitEventTimeout(&e, timeoutMs))) return false;
        Event out{};
        if (Translate(e, out)) {
            sink(out);
            any = true;
        }
    }
    // What is already pending, bounded so that a flood of events cannot
    // keep the program from running.
    for (int i = 0; i < 256 && api.PollEvent(&e); ++i) {
        Event out{};
        if (Translate(e, out)) {
            sink(out);
            any = true;
        }
    }
    return any;
}

}  // namespace host::sdl
