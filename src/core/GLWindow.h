#pragma once

#include <cstdint>
#include <vector>

#include "platform/Window.h"

struct DisplayMode;

// The window class: instance handle and class name ("OpenGL").
struct WindowClassRecord {
    void* instance = nullptr;
    const char* className = "OpenGL";
};

// The one application window with its GL context.
struct GLWindow {
    platform::NativeWindow* hWnd = nullptr;
    void* hDC = nullptr;  // the window's GL drawable
    platform::GLContextHandle hRC = nullptr;
    WindowClassRecord* classRecord = nullptr;
    const char* title = nullptr;  // not owned
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    bool fullScreen = false;  // wanted, and after creation in force
    bool visible = false;     // false while minimised
    bool created = false;     // a creation request for an existing window switches its mode
};

struct ScreenMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
};

extern GLWindow glWindow;
// The start-up probe's hidden window with its context, kept when the probe passed: the
// first createGLWindow takes both rather than making a second window, where the surface
// and style it asks for are the probe's; otherwise they are released then.
extern GLWindow probeWindow;
// Destroys the probe's window and context if they are still kept.
void releaseProbeWindow();
// The display mode at start, and the one the program last set.
extern ScreenMode desktopMode;
extern ScreenMode currentMode;

// Reads the display mode in force into desktopMode and currentMode; false without a display.
bool readDesktopMode();

// The largest client size a window can take: what the screen can show (its largest mode)
// and, with a GL context current, the GL viewport limit. {0, 0} in either field: no limit known.
ScreenMode largestWindowSize();
bool windowSizeFits(int width, int height);
// Opens the window; a size beyond largestWindowSize shows the mode-failure box and opens at
// the size that fits.
bool createGLWindow(GLWindow& window);
bool switchWindowMode(GLWindow& window);
bool destroyGLWindow(GLWindow& window);
bool changeDisplayMode(int width, int height, int bitsPerPixel);
void setResolution(int width, int height);
// False, with the mode-failure box and the open window left as it was, for a size that is
// not positive or beyond largestWindowSize.
bool applyWindowSettings(int width, int height, int bitsPerPixel, bool fullScreen);

// Lowers the system cursor's display count by one (hidden while it is negative).
bool hideCursor();
// The display modes of the primary display in its order; frequency 0 where it reports none.
std::vector<DisplayMode> listDisplayModes();

// The offered display mode nearest to the request: nearest width first, then height among
// the modes of that width, then depth among those; a tie goes to the smaller value.
ScreenMode chooseScreenMode(const std::vector<DisplayMode>& modes, int width, int height,
                            int bitDepth);
// chooseScreenMode over listDisplayModes.
ScreenMode validateScreenMode(int width, int height, int bitDepth);
