#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct NativeWindow;
using GLContextHandle = void*;

struct DisplayModeInfo {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // a 24-bit X depth counts as 32
    int frequency = 0;     // hertz; 0 when the display does not say
};

// Connects to the display once: the window library's own signal handlers stay off and the
// engine's are installed, and the display mode is restored at exit. False when no display
// can be opened.
bool initVideo();
bool videoReady();
// Why initVideo found no display: "No display could be opened: ", the display's name (or that
// DISPLAY is not set) and the window library's reason; empty while none failed.
std::string videoFailureReason();

bool currentDisplayMode(DisplayModeInfo& mode);
std::vector<DisplayModeInfo> displayModes();
// Selects that exact mode for full-screen windows (applied at once to a full-screen
// window); false when the display does not offer it.
bool changeDisplayMode(int width, int height, int bitsPerPixel);
// Back to the desktop mode; a full-screen window leaves full screen.
void restoreDisplayMode();
bool displayModeChanged();

enum class WindowStyle {
    Overlapped,  // caption, frame, minimise and maximise boxes
    Popup,       // no frame; covers the display when a display mode was selected
};

struct PixelFormat {
    int colourBits = 32;
    int depthBits = 16;
    bool doubleBuffer = true;
};

// Creates a hidden window with a GL-capable surface of `format`. `width` x `height` is the
// client size, or the outer size when `sizeIsOuter` is set. The window procedure receives
// the creation message (lParam = `createParam`), then the size and the position.
NativeWindow* createWindow(const char* title, int x, int y, int width, int height,
                           WindowStyle style, bool topmost, bool sizeIsOuter,
                           const PixelFormat& format, void* createParam);
// Hands a hidden overlapped window made by createWindow, with its GL surface, to a new
// owner as if createWindow had just made it with these values: retitled, sized and placed,
// then the window procedure receives the creation message (lParam = `createParam`), the
// size and the position. False, with the window left as it was, when it is shown, of
// another style, or its surface is not the one `format` asks for.
bool reuseWindow(NativeWindow* window, const char* title, int x, int y, int width, int height, bool sizeIsOuter,
                 const PixelFormat& format, void* createParam);
void destroyWindow(NativeWindow* window);
bool windowAlive(const NativeWindow* window);
NativeWindow* windowFromId(uint32_t id);
// The window that signals and posted messages without a target go to.
NativeWindow* activeWindow();

void setWindowUserData(NativeWindow* window, void* data);
void* windowUserData(const NativeWindow* window);

void showWindow(NativeWindow* window);
void hideWindow(NativeWindow* window);
// Restyles and moves a window; `width` x `height` is the client size. Size and position
// changes reach the window procedure before this returns.
void placeWindow(NativeWindow* window, WindowStyle style, bool topmost, int x, int y, int width,
                 int height);
bool windowClientSize(const NativeWindow* window, int& width, int& height);
bool windowClientOrigin(const NativeWindow* window, int& x, int& y);
WindowStyle windowStyle(const NativeWindow* window);
bool windowIsFullScreen(const NativeWindow* window);
bool windowIsShown(const NativeWindow* window);
bool windowIsTopmost(const NativeWindow* window);

// The window's drawable for GL; null for a dead window.
void* windowDeviceContext(NativeWindow* window);
GLContextHandle createGLContext(NativeWindow* window);
bool makeContextCurrent(NativeWindow* window, GLContextHandle context);
void makeNoContextCurrent();
void deleteGLContext(GLContextHandle context);
GLContextHandle currentGLContext();
// The current context's largest viewport (GL_MAX_VIEWPORT_DIMS); false without a current
// context.
bool maxViewportSize(int& width, int& height);
// Whether the current context has at least the colour and depth bits and the double
// buffer of `format`.
bool currentContextMatches(const PixelFormat& format);
// Harmless without a window or a current context.
void swapBuffers(NativeWindow* window);
void* glProcAddress(const char* name);

// System cursor, with a display count: shown while the count is 0 or more.
int showCursor(bool show);
int cursorDisplayCount();
bool cursorShown();
bool cursorScreenPosition(int& x, int& y);
void setCursorScreenPosition(int x, int y);
bool screenToClient(const NativeWindow* window, int& x, int& y);
void captureMouse(NativeWindow* window, bool capture);

}  // namespace platform
