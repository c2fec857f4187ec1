#include "platform/PointerQuery.h"

#include <SDL.h>
#include <SDL_syswm.h>

// Kept apart from the rest of the layer: Xlib's header defines macros (None, Bool, Status)
// that no other file should see.

namespace platform {

bool queryPointer(SDL_Window* window, int& x, int& y) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int buttons = 0;
    // False only while the pointer is on another X screen; the coordinates are then those
    // of that screen's root, which are not ours.
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX,
                       &windowY, &buttons))
        return false;
    x = rootX;
    y = rootY;
    return true;
#else
    (void)window;
    (void)x;
    (void)y;
    return false;
#endif
}

}  // namespace platform
