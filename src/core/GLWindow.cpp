#include "core/GLWindow.h"

#include <algorithm>

#include "core/EngineSettings.h"
#include "core/Logger.h"
#include "core/SortIds.h"
#include "core/System.h"
#include "platform/Events.h"
#include "platform/MessageBox.h"

GLWindow glWindow;
GLWindow probeWindow;
ScreenMode desktopMode;
ScreenMode currentMode;

namespace {

constexpr int DepthBits = 16;

void showModeSwitchFailed() {
    platform::showWarningBox("Error", "Mode Switch Failed.\nRunning In Windowed Mode.");
}

// Releases what a failed creation made so far, so no half-made window stays behind.
bool abandonWindow(GLWindow& window, const char* line) {
    Logs::instance().write(line);
    if (window.hRC) {
        platform::makeNoContextCurrent();
        platform::deleteGLContext(window.hRC);
        window.hRC = nullptr;
    }
    window.hDC = nullptr;
    platform::destroyWindow(window.hWnd);
    window.hWnd = nullptr;
    return false;
}

bool isFullScreenStyle(const GLWindow& window) {
    return window.hWnd && platform::windowStyle(window.hWnd) == platform::WindowStyle::Popup;
}

bool sameMode(const ScreenMode& a, const ScreenMode& b) {
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel;
}

// Lowers a limit of 0 (none known yet) or above to `bound`.
void lowerLimit(int32_t& limit, int bound) {
    if (bound > 0 && (limit <= 0 || bound < limit)) limit = bound;
}

}  // namespace

void releaseProbeWindow() {
    if (probeWindow.hRC) {
        if (platform::currentGLContext() == probeWindow.hRC) platform::makeNoContextCurrent();
        platform::deleteGLContext(probeWindow.hRC);
    }
    if (probeWindow.hWnd) {
        platform::discardPostedMessages(probeWindow.hWnd);
        platform::destroyWindow(probeWindow.hWnd);
    }
    probeWindow = GLWindow{};
}

ScreenMode largestWindowSize() {
    // A window is never shown larger than the screen's largest mode; the GL viewport limit
    // (never below the screen on a conforming driver) guards the swap should it be smaller.
    ScreenMode limit{desktopMode.width, desktopMode.height, 0};
    for (const platform::DisplayModeInfo& mode : platform::displayModes()) {
        limit.width = std::max(limit.width, mode.width);
        limit.height = std::max(limit.height, mode.height);
    }
    int viewportWidth = 0, viewportHeight = 0;
    if (platform::maxViewportSize(viewportWidth, viewportHeight)) {
        lowerLimit(limit.width, viewportWidth);
        lowerLimit(limit.height, viewportHeight);
    }
    return limit;
}

bool windowSizeFits(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    const ScreenMode limit = largestWindowSize();
    return (limit.width <= 0 || width <= limit.width) && (limit.height <= 0 || height <= limit.height);
}

bool readDesktopMode() {
    platform::DisplayModeInfo mode;
    if (!platform::currentDisplayMode(mode)) return false;
    desktopMode = {mode.width, mode.height, mode.bitsPerPixel};
    currentMode = desktopMode;
    return true;
}

bool changeDisplayMode(int width, int height, int bitsPerPixel) {
    return platform::changeDisplayMode(width, height, bitsPerPixel);
}

bool createGLWindow(GLWindow& window) {
    if (window.created) return switchWindowMode(window);

    if (window.width > 0 && window.height > 0 && !windowSizeFits(window.width, window.height)) {
        // Larger than the screen can show: the driver would fail in the swap. The window
        // opens at the size that fits, which the window procedure reports back.
        showModeSwitchFailed();
        const ScreenMode limit = largestWindowSize();
        if (limit.width > 0) window.width = std::min(window.width, limit.width);
        if (limit.height > 0) window.height = std::min(window.height, limit.height);
    }

    platform::PixelFormat format;
    format.colourBits = window.bitsPerPixel;
    format.depthBits = DepthBits;
    format.doubleBuffer = true;

    platform::WindowStyle style = platform::WindowStyle::Overlapped;
    bool topmost = false;
    bool sizeIsOuter = false;
    if (window.fullScreen) {
        if (changeDisplayMode(window.width, window.height, window.bitsPerPixel)) {
            currentMode = {window.width, window.height, window.bitsPerPixel};
            hideCursor();
            style = platform::WindowStyle::Popup;
            topmost = true;
            sizeIsOuter = true;
        } else {
            showModeSwitchFailed();
            window.fullScreen = false;
            sizeIsOuter = true;
        }
    }

    // The probe's window and context, when they fit, save making a second window and context.
    const bool reused = probeWindow.hWnd && style == platform::WindowStyle::Overlapped && !topmost &&
                        platform::reuseWindow(probeWindow.hWnd, window.title, 0, 0, window.width, window.height,
                                              sizeIsOuter, format, &window);
    if (reused) {
        window.hWnd = probeWindow.hWnd;
        window.hRC = probeWindow.hRC;
        probeWindow = GLWindow{};
    } else {
        releaseProbeWindow();
        window.hWnd = platform::createWindow(window.title, 0, 0, window.width, window.height, style,
                                             topmost, sizeIsOuter, format, &window);
    }
    if (!window.hWnd) {
        Logs::instance().write("window creation failed");
        return false;
    }
    window.hDC = platform::windowDeviceContext(window.hWnd);
    if (!window.hDC) return abandonWindow(window, "failed getting device context");
    // The surface format is bound to the window when it is made; it is checked once the
    // context is current.
    if (!reused) window.hRC = platform::createGLContext(window.hWnd);
    if (!window.hRC) return abandonWindow(window, "failed getting rendering context");
    if (!platform::makeContextCurrent(window.hWnd, window.hRC))
        return abandonWindow(window, "failed makeing rendering context the current contexgt");
    if (!platform::currentContextMatches(format))
        return abandonWindow(window, "failed chooseing rendering context");

    platform::showWindow(window.hWnd);
    window.visible = true;
    setResolution(window.width, window.height);
    window.created = true;
    Logs::instance().write("window creation success");
    return true;
}

bool switchWindowMode(GLWindow& window) {
    // The cursor is hidden once for as long as the window has the full-screen style, so
    // switching between two full-screen modes or back to windowed keeps the count balanced.
    const bool wasFullScreen = isFullScreenStyle(window);
    platform::hideWindow(window.hWnd);
    if (window.fullScreen) {
        if (changeDisplayMode(window.width, window.height, window.bitsPerPixel)) {
            if (!wasFullScreen) hideCursor();
            platform::placeWindow(window.hWnd, platform::WindowStyle::Popup, true, 0, 0,
                                  window.width, window.height);
            currentMode = {window.width, window.height, window.bitsPerPixel};
        } else {
            showModeSwitchFailed();
            window.fullScreen = false;
            platform::placeWindow(window.hWnd, platform::windowStyle(window.hWnd), true, 0, 0,
                                  window.width, window.height);
        }
    } else {
        if (!sameMode(currentMode, desktopMode)) {
            platform::restoreDisplayMode();
            if (changeDisplayMode(desktopMode.width, desktopMode.height, desktopMode.bitsPerPixel))
                currentMode = desktopMode;
        }
        platform::placeWindow(window.hWnd, platform::WindowStyle::Overlapped, true, 0, 0,
                              window.width, window.height);
        if (wasFullScreen) platform::showCursor(true);
    }
    platform::showWindow(window.hWnd);
    return true;
}

bool destroyGLWindow(GLWindow& window) {
    // A full-screen window whose later mode switch failed keeps its style, the changed
    // display and the hidden cursor, though `fullScreen` is off.
    const bool restore = window.fullScreen || isFullScreenStyle(window);
    if (window.hWnd) {
        if (window.hDC) {
            platform::makeNoContextCurrent();
            if (window.hRC) {
                platform::deleteGLContext(window.hRC);
                window.hRC = nullptr;
            }
            window.hDC = nullptr;
        }
        platform::destroyWindow(window.hWnd);
        window.hWnd = nullptr;
    }
    if (restore) {
        platform::restoreDisplayMode();
        platform::showCursor(true);
    }
    window.created = false;
    return true;
}

void setResolution(int width, int height) {
    if (!engineSettings) return;
    engineSettings->width = width;
    engineSettings->height = height;
    engineSettings->requestedWidth = width;
    engineSettings->requestedHeight = height;
}

bool applyWindowSettings(int width, int height, int bitsPerPixel, bool fullScreen) {
    if (glWindow.created && !windowSizeFits(width, height)) {
        // Beyond the screen or the GL limit the driver fails in the swap (or the size would
        // wrap): nothing is switched, the window keeps its mode and size.
        showModeSwitchFailed();
        return false;
    }
    glWindow.width = width;
    glWindow.height = height;
    glWindow.bitsPerPixel = bitsPerPixel;
    glWindow.fullScreen = fullScreen;
    return createGLWindow(glWindow);
}

bool hideCursor() {
    platform::showCursor(false);
    return true;
}

std::vector<DisplayMode> listDisplayModes() {
    std::vector<DisplayMode> modes;
    // A rate of 0 is one the display does not report (a virtual display): the mode is real and
    // listed like any other.
    for (const platform::DisplayModeInfo& mode : platform::displayModes())
        modes.push_back({mode.width, mode.height, mode.bitsPerPixel, mode.frequency});
    return modes;
}

namespace {

// The walk of the display-mode choice over one property: `values` are the property of the
// candidate modes. Compared as unsigned numbers, so a negative request exceeds every value.
int32_t nearestValue(const std::vector<int32_t>& values, int32_t requested) {
    std::vector<SortPair> pairs;
    pairs.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        pairs.push_back({static_cast<float>(i), static_cast<float>(values[i])});
    const uint32_t want = static_cast<uint32_t>(requested);
    bool haveCandidate = false;
    uint32_t candidate = 0;
    for (int id : sortIdsByKey(pairs, true)) {
        const uint32_t value = static_cast<uint32_t>(values[static_cast<std::size_t>(id)]);
        if (value <= want || !haveCandidate) {
            candidate = value;
            haveCandidate = true;
            continue;
        }
        const auto distance = [want](uint32_t v) {
            return v > want ? int64_t{v} - want : int64_t{want} - v;
        };
        if (distance(value) < distance(candidate)) candidate = value;
        break;
    }
    return static_cast<int32_t>(candidate);
}

}  // namespace

ScreenMode chooseScreenMode(const std::vector<DisplayMode>& modes, int width, int height,
                            int bitDepth) {
    ScreenMode chosen;
    if (modes.empty()) return chosen;
    std::vector<int32_t> values;
    for (const DisplayMode& mode : modes) values.push_back(mode.width);
    chosen.width = nearestValue(values, width);

    values.clear();
    for (const DisplayMode& mode : modes)
        if (mode.width == chosen.width) values.push_back(mode.height);
    chosen.height = nearestValue(values, height);

    values.clear();
    for (const DisplayMode& mode : modes)
        if (mode.width == chosen.width && mode.height == chosen.height)
            values.push_back(mode.bitsPerPixel);
    chosen.bitsPerPixel = nearestValue(values, bitDepth);
    return chosen;
}

ScreenMode validateScreenMode(int width, int height, int bitDepth) {
    return chooseScreenMode(listDisplayModes(), width, height, bitDepth);
}
