/*
 * Wraps the window library's windows, full-screen modes, GL contexts and mouse cursor for the
 * engine. Many calls open the display on demand through initVideo, which remembers both success
 * and failure. Windows live in one owning list, and the public calls that take a window check it
 * against that list before using it. Creating, showing or placing a window sends its procedure the
 * size and position that changed, and the procedure may destroy the window while it handles a
 * message. A selected display mode is stored and reaches a pop-up window of that size when it is
 * created or placed, or at once a window already in full screen.
 */
#include "platform/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Events.h"
#include "platform/PointerQuery.h"
#include "platform/Signals.h"

namespace {

// The GL surface attributes a pixel format asks the window library for.
struct SurfaceBits {
    // Compared as a whole by reuseWindow: a window's surface is settled when it is created, so a
    // window with other bits cannot be handed on.
    int red = 0, green = 0, blue = 0, depth = 0;
    bool doubleBuffer = false;
    bool operator==(const SurfaceBits&) const = default;
};

SurfaceBits surfaceBitsOf(const platform::PixelFormat& format) {
    // Maps a total colour depth to bits per channel: 32 and 24 give 8-8-8, 16 gives 5-6-5 (green
    // takes the odd bit), 15 gives 5-5-5, and anything lower asks for at least 1 each.
    const int channel = format.colourBits >= 24 ? 8 : (format.colourBits >= 15 ? 5 : 1);
    return {channel, format.colourBits == 16 ? 6 : channel, channel, format.depthBits, format.doubleBuffer};
}

}  // namespace

// The engine's record of one library window, owned by the `windows` list. The sent values hold the
// geometry last reported to the window procedure; they start at values no real window has, so the
// first sendGeometry reports both size and position.
struct platform::NativeWindow {
    SDL_Window* sdl = nullptr;
    uint32_t id = 0;
    void* userData = nullptr;
    WindowStyle style = WindowStyle::Overlapped;
    bool topmost = false;
    SurfaceBits surface;
    int sentWidth = -1, sentHeight = -1, sentX = INT32_MIN, sentY = INT32_MIN;
};

namespace platform {

namespace {

bool videoStarted = false;
// Set by the first failed start and never cleared, so later calls to initVideo fail at once
// instead of trying the display again.
bool videoFailed = false;
std::string videoFailure;
// Owns each window in order of creation. Being in this list is what windowAlive tests, so a window
// must be added before any message is sent for it.
std::vector<std::unique_ptr<NativeWindow>> windows;
// selectedMode holds a usable mode only while this is true.
bool modeSelected = false;
SDL_DisplayMode selectedMode{};
int cursorCount = 0;

int bitsOf(uint32_t format) {
    // Formats with 8 bits per channel and an unused byte report 24 here but take 32 bits of
    // storage; callers ask for them as 32.
    int bits = SDL_BITSPERPIXEL(format);
    return bits == 24 ? 32 : bits;
}

DisplayModeInfo infoOf(const SDL_DisplayMode& mode) {
    return {mode.w, mode.h, bitsOf(mode.format), mode.refresh_rate};
}

void leaveFullScreen(NativeWindow* window) {
    if (window->sdl && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN))
        SDL_SetWindowFullscreen(window->sdl, 0);
}

// Runs at every ending of the process, os.exit included.
void restoreAtExit() {
    // The exit handler must not call into a library that was never started.
    if (!videoStarted) return;
    restoreDisplayMode();
    SDL_PumpEvents();
}

// Tells the window procedure about size and position changes, as the system does while it
// creates, shows or places a window.
void sendGeometry(NativeWindow* window) {
    int w = 0, h = 0, x = 0, y = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    SDL_GetWindowPosition(window->sdl, &x, &y);
    // The new size is recorded before the message goes out, so a procedure that resizes or places
    // the window while handling it does not get the same size a second time. The position below
    // works alike.
    if (w != window->sentWidth || h != window->sentHeight) {
        window->sentWidth = w;
        window->sentHeight = h;
        uint32_t flags = SDL_GetWindowFlags(window->sdl);
        uint64_t kind = (flags & SDL_WINDOW_MAXIMIZED) ? SizeMaximized : SizeRestored;
        sendMessage(window, MessageSize, kind, packSize(w, h));
    }
    if (x != window->sentX || y != window->sentY) {
        window->sentX = x;
        window->sentY = y;
        sendMessage(window, MessageMove, 0, packWords(x, y));
    }
}

void applyStyle(NativeWindow* window, WindowStyle style, bool topmost) {
    // The style must be stored before wantsFullScreen is asked, since that reads it from the
    // window.
    window->style = style;
    window->topmost = topmost;
    SDL_SetWindowBordered(window->sdl, style == WindowStyle::Overlapped ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window->sdl, style == WindowStyle::Overlapped ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window->sdl, topmost ? SDL_TRUE : SDL_FALSE);
}

// A pop-up window covers the display in the selected mode, when there is one of its size.
bool wantsFullScreen(const NativeWindow* window, int width, int height) {
    // An exact match is needed: with 800x600 selected, an 800x600 pop-up goes full screen and a
    // 640x480 one stays an ordinary borderless window.
    return window->style == WindowStyle::Popup && modeSelected && selectedMode.w == width &&
           selectedMode.h == height;
}

void enterFullScreen(NativeWindow* window) {
    // The mode is set first, because the switch to full screen uses the mode the window holds at
    // that moment. Calling this on a window already in full screen moves it to a newly selected
    // mode.
    SDL_SetWindowDisplayMode(window->sdl, &selectedMode);
    SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN);
}

// What creating a window at `width` x `height` does after the library made it: the client
// shrunk by the frame for an outer size, full screen where the mode is selected, then the
// creation message and the geometry to the window procedure.
NativeWindow* finishCreation(NativeWindow* window, int width, int height, bool sizeIsOuter, void* createParam) {
    // An outer size of 800x600 with borders of 4 left, 4 right, 24 top and 4 bottom leaves a
    // client of 792x572. Each side stays at least 1. When the library cannot tell the borders, the
    // requested size stands as the client size. Pop-ups have no frame to take off.
    if (sizeIsOuter && window->style == WindowStyle::Overlapped) {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) == 0) {
            int w = std::max(1, width - left - right), h = std::max(1, height - top - bottom);
            SDL_SetWindowSize(window->sdl, w, h);
        }
    }
    if (wantsFullScreen(window, width, height)) enterFullScreen(window);

    sendMessage(window, MessageCreate, 0, reinterpret_cast<int64_t>(createParam));
    // The creation message may have made the procedure destroy the window, so it is looked up
    // again before each further use; the caller gets null if it is gone.
    if (windowAlive(window)) sendGeometry(window);
    return windowAlive(window) ? window : nullptr;
}

}  // namespace

bool initVideo() {
    if (videoStarted) return true;
    if (videoFailed) return false;
    // Hints have to be in place before the video subsystem starts, which reads them while it
    // starts.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    // A full-screen window stays up when another window takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A click that gives the window the focus is still a click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        videoFailed = true;
        const char* display = std::getenv("DISPLAY");
        // The library's error text is copied now, before a later library call can replace it. An
        // empty DISPLAY is reported like an unset one.
        videoFailure = std::string("No display could be opened: ") +
                       (display && *display ? "the display '" + std::string(display) + "'" : std::string("DISPLAY is not set")) +
                       ": " + SDL_GetError();
        return false;
    }
    videoStarted = true;
    // Text events are switched off, so they never enter the event queue.
    SDL_EventState(SDL_TEXTINPUT, SDL_DISABLE);
    SDL_EventState(SDL_TEXTEDITING, SDL_DISABLE);
    installSignalHandlers();
    std::atexit(restoreAtExit);
    return true;
}

bool videoReady() { return videoStarted; }

std::string videoFailureReason() { return videoFailure; }

bool currentDisplayMode(DisplayModeInfo& mode) {
    SDL_DisplayMode m;
    if (!initVideo() || SDL_GetCurrentDisplayMode(0, &m) != 0) return false;
    mode = infoOf(m);
    return true;
}

std::vector<DisplayModeInfo> displayModes() {
    std::vector<DisplayModeInfo> modes;
    if (!initVideo()) return modes;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) == 0) modes.push_back(infoOf(m));
    }
    return modes;
}

bool changeDisplayMode(int width, int height, int bitsPerPixel) {
    if (!initVideo()) return false;
    int count = SDL_GetNumDisplayModes(0);
    // A negative count, the library's error result, skips the loop and gives an empty list.
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        // The depth is compared after bitsOf, so a request for 1024x768 at 32 finds a mode whose
        // format reports 24. The first match wins; the refresh rate plays no part.
        if (m.w == width && m.h == height && bitsOf(m.format) == bitsPerPixel) {
            selectedMode = m;
            modeSelected = true;
            for (auto& window : windows)
                if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN) enterFullScreen(window.get());
            return true;
        }
    }
    return false;
}

void restoreDisplayMode() {
    if (!videoStarted) return;
    // Cleared even when no window is in full screen, so that pop-ups placed later stay windowed.
    modeSelected = false;
    for (auto& window : windows) leaveFullScreen(window.get());
}

bool displayModeChanged() { return modeSelected; }

NativeWindow* createWindow(const char* title, int x, int y, int width, int height,
                           WindowStyle style, bool topmost, bool sizeIsOuter,
                           const PixelFormat& format, void* createParam) {
    if (!initVideo() || width <= 0 || height <= 0) return nullptr;
    // Attributes are global to the library and outlast a window, so they go back to defaults
    // first. They must all be set before SDL_CreateWindow, which picks the window's pixel format
    // from them.
    SDL_GL_ResetAttributes();
    const SurfaceBits surface = surfaceBitsOf(format);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, surface.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, surface.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, surface.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, surface.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, surface.doubleBuffer ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);

    // Hidden at first, so that size, frame and full screen can be settled before showWindow puts
    // it on the screen.
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style == WindowStyle::Overlapped) flags |= SDL_WINDOW_RESIZABLE;
    else flags |= SDL_WINDOW_BORDERLESS;
    if (topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
    if (!sdl) return nullptr;

    auto window = std::make_unique<NativeWindow>();
    window->sdl = sdl;
    window->id = SDL_GetWindowID(sdl);
    window->style = style;
    window->topmost = topmost;
    window->surface = surface;
    NativeWindow* result = window.get();
    // The list takes ownership before finishCreation runs, because the messages sent there need
    // windowAlive to find the window. `result` stays valid as the list grows, since only the
    // owning pointers move.
    windows.push_back(std::move(window));
    return finishCreation(result, width, height, sizeIsOuter, createParam);
}

bool reuseWindow(NativeWindow* window, const char* title, int x, int y, int width, int height, bool sizeIsOuter,
                 const PixelFormat& format, void* createParam) {
    // Everything is checked before the first change, and windowAlive comes first because the later
    // tests read through the pointer.
    if (!windowAlive(window) || width <= 0 || height <= 0 || windowIsShown(window) ||
        window->style != WindowStyle::Overlapped || window->topmost || !(surfaceBitsOf(format) == window->surface))
        return false;
    SDL_SetWindowTitle(window->sdl, title ? title : "");
    SDL_SetWindowSize(window->sdl, width, height);
    SDL_SetWindowPosition(window->sdl, x, y);
    // What the window went through before reaches no one: a new window has no past.
    SDL_PumpEvents();
    // The pump above brings waiting events into the queue; the filter then drops those whose
    // result is 0, here the window events with this id. Other windows' events and key or mouse
    // input stay.
    SDL_FilterEvents(
        [](void* id, SDL_Event* e) -> int {
            return !(e->type == SDL_WINDOWEVENT && e->window.windowID == *static_cast<const uint32_t*>(id));
        },
        &window->id);
    discardPostedMessages(window);
    window->userData = nullptr;
    // Reset so that the new owner is told size and position even if they equal those of the
    // previous use.
    window->sentWidth = window->sentHeight = -1;
    window->sentX = window->sentY = INT32_MIN;
    // Also false when the new owner's procedure destroyed the window during the creation message.
    return finishCreation(window, width, height, sizeIsOuter, createParam) != nullptr;
}

void destroyWindow(NativeWindow* window) {
    auto it = std::find_if(windows.begin(), windows.end(),
                           [&](const auto& w) { return w.get() == window; });
    // A null or already destroyed window is ignored. Posted messages go before the erase, which
    // frees the record they point to.
    if (it == windows.end()) return;
    discardPostedMessages(window);
    SDL_DestroyWindow(window->sdl);
    windows.erase(it);
}

bool windowAlive(const NativeWindow* window) {
    if (!window) return false;
    // Compares addresses without reading through the pointer, so it can be asked about a window
    // already destroyed.
    return std::any_of(windows.begin(), windows.end(),
                       [&](const auto& w) { return w.get() == window; });
}

NativeWindow* windowFromId(uint32_t id) {
    for (auto& window : windows)
        if (window->id == id) return window.get();
    return nullptr;
}

// The window created last, whether or not it is shown or has the focus.
NativeWindow* activeWindow() { return windows.empty() ? nullptr : windows.back().get(); }

void setWindowUserData(NativeWindow* window, void* data) {
    if (windowAlive(window)) window->userData = data;
}

void* windowUserData(const NativeWindow* window) {
    return windowAlive(window) ? window->userData : nullptr;
}

void showWindow(NativeWindow* window) {
    if (!windowAlive(window)) return;
    SDL_ShowWindow(window->sdl);
    if (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window->sdl);
    sendGeometry(window);
}

void hideWindow(NativeWindow* window) {
    if (windowAlive(window)) SDL_HideWindow(window->sdl);
}

void placeWindow(NativeWindow* window, WindowStyle style, bool topmost, int x, int y, int width,
                 int height) {
    if (!windowAlive(window) || width <= 0 || height <= 0) return;
    // The library does not change the frame of a full-screen window, so a window about to get one
    // leaves full screen before the style is applied.
    if (style == WindowStyle::Overlapped) leaveFullScreen(window);
    applyStyle(window, style, topmost);
    if (wantsFullScreen(window, width, height)) {
        SDL_SetWindowPosition(window->sdl, x, y);
        enterFullScreen(window);
    } else {
        leaveFullScreen(window);
        SDL_SetWindowSize(window->sdl, width, height);
        SDL_SetWindowPosition(window->sdl, x, y);
    }
    sendGeometry(window);
}

bool windowClientSize(const NativeWindow* window, int& width, int& height) {
    if (!windowAlive(window)) return false;
    SDL_GetWindowSize(window->sdl, &width, &height);
    return true;
}

bool windowClientOrigin(const NativeWindow* window, int& x, int& y) {
    if (!windowAlive(window)) return false;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    return true;
}

WindowStyle windowStyle(const NativeWindow* window) {
    return windowAlive(window) ? window->style : WindowStyle::Overlapped;
}

bool windowIsFullScreen(const NativeWindow* window) {
    return windowAlive(window) && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_FULLSCREEN);
}

bool windowIsShown(const NativeWindow* window) {
    return windowAlive(window) && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN);
}

bool windowIsTopmost(const NativeWindow* window) { return windowAlive(window) && window->topmost; }

void* windowDeviceContext(NativeWindow* window) {
    return windowAlive(window) ? static_cast<void*>(window->sdl) : nullptr;
}

GLContextHandle createGLContext(NativeWindow* window) {
    if (!windowAlive(window)) return nullptr;
    return SDL_GL_CreateContext(window->sdl);
}

bool makeContextCurrent(NativeWindow* window, GLContextHandle context) {
    if (!windowAlive(window) || !context) return false;
    return SDL_GL_MakeCurrent(window->sdl, context) == 0;
}

void makeNoContextCurrent() {
    // Asking whether a context is current first makes this a no-op when there is nothing to
    // release.
    if (videoStarted && SDL_GL_GetCurrentContext()) SDL_GL_MakeCurrent(nullptr, nullptr);
}

void deleteGLContext(GLContextHandle context) {
    if (context) SDL_GL_DeleteContext(context);
}

GLContextHandle currentGLContext() { return videoStarted ? SDL_GL_GetCurrentContext() : nullptr; }

bool maxViewportSize(int& width, int& height) {
    if (!currentGLContext()) return false;
    // Fetched through the context's loader, so that only the renderer links the GL library.
    constexpr unsigned int maxViewportDims = 0x0D3A;  // GL_MAX_VIEWPORT_DIMS
    using GetIntegerv = void (*)(unsigned int, int*);
    const auto getIntegerv = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
    if (!getIntegerv) return false;
    int dims[2] = {0, 0};
    getIntegerv(maxViewportDims, dims);
    width = dims[0];
    height = dims[1];
    return true;
}

bool currentContextMatches(const PixelFormat& format) {
    if (!currentGLContext()) return false;
    int r = 0, g = 0, b = 0, depth = 0, doubleBuffer = 0;
    SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
    SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
    SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
    SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
    // 32-bit colour counts 8 bits that are not red, green or blue, so the demand is capped at 24:
    // an 8-8-8 context then satisfies 32. Extra bits, or a double buffer nobody asked for, still
    // match.
    int wantedColour = std::min(format.colourBits, 24);
    return r + g + b >= wantedColour && depth >= format.depthBits &&
           (!format.doubleBuffer || doubleBuffer != 0);
}

void swapBuffers(NativeWindow* window) {
    if (!windowAlive(window) || !SDL_GL_GetCurrentContext()) return;
    // The current context must be bound to this very window; otherwise the swap is skipped.
    if (SDL_GL_GetCurrentWindow() != window->sdl) return;
    SDL_GL_SwapWindow(window->sdl);
}

void* glProcAddress(const char* name) {
    if (!initVideo() || !name) return nullptr;
    return SDL_GL_GetProcAddress(name);
}

int showCursor(bool show) {
    // Calls nest: two hides bring the count from 0 to -2, one show to -1 (still hidden), and a
    // second show to 0 (visible). The count moves even if no display can be opened.
    cursorCount += show ? 1 : -1;
    if (initVideo()) SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCount;
}

int cursorDisplayCount() { return cursorCount; }

bool cursorShown() {
    if (!videoStarted) return cursorCount >= 0;
    return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

bool cursorScreenPosition(int& x, int& y) {
    if (!initVideo()) return false;
    // The library's global mouse state is a cache that a pointer warped by another client
    // leaves stale until the next button event: the display server is asked itself.
    NativeWindow* window = activeWindow();
    // Without a window, or when the query fails, the library's cached position is the fallback.
    if (window && queryPointer(window->sdl, x, y)) return true;
    SDL_GetGlobalMouseState(&x, &y);
    return true;
}

void setCursorScreenPosition(int x, int y) {
    if (initVideo()) SDL_WarpMouseGlobal(x, y);
}

bool screenToClient(const NativeWindow* window, int& x, int& y) {
    int ox = 0, oy = 0;
    // With the client origin at 100,50, screen point 130,70 becomes 30,20. For a dead window the
    // point is left as it was.
    if (!windowClientOrigin(window, ox, oy)) return false;
    x -= ox;
    y -= oy;
    return true;
}

void captureMouse(NativeWindow* window, bool capture) {
    if (!windowAlive(window)) return;
    // Capture is one global switch in the library; the window serves here only as a check that it
    // still exists.
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

}  // namespace platform
