/*
 * Turns window messages into state that other code reads: key and mouse event flags, the window's
 * position and size, and the two flags that steer the window loop. Registration comes before
 * window creation, since it starts the video system and installs windowProc; the create message
 * then stores the GLWindow that later messages look up. A close clears keepRunning and posts the
 * quit message, while a full-screen toggle posts the same message but leaves keepRunning as it is.
 */
#include "app/WindowProc.h"

#include "core/System.h"
#include "input/Keyboard.h"
#include "input/Mouse.h"
#include "platform/Events.h"
#include "platform/MessageBox.h"

bool keepRunning = false;
bool createFullScreen = false;

namespace {

// A button message: its event flag, and the mouse captured while a button is down.
int64_t buttonMessage(platform::NativeWindow* hWnd, unsigned char& event, bool down) {
    event = 1;
    // Capture from press to release lets a release outside the window still arrive here.
    platform::captureMouse(hWnd, down);
    return 0;
}

}  // namespace

bool registerWindowClass(WindowClassRecord&) {
    if (!platform::initVideo()) {
        platform::showWarningBox("Error", "RegisterClassEx Failed! " + platform::videoFailureReason());
        return false;
    }
    platform::setWindowProcedure(windowProc);
    return true;
}

void unregisterWindowClass(WindowClassRecord&) {
    // A start that ends before its window opens leaves the probe's window behind.
    releaseProbeWindow();
    platform::setWindowProcedure(nullptr);
}

void requestQuit(GLWindow&) {
    platform::postQuitMessage();
    keepRunning = false;
}

int64_t windowProc(platform::NativeWindow* hWnd, uint32_t message, uint64_t wParam, int64_t lParam) {
    using namespace platform;
    // Null until the create message has stored the pointer, so the cases below test it or fall
    // back to glWindow.
    auto* window = static_cast<GLWindow*>(windowUserData(hWnd));
    switch (message) {
    case MessageCreate:
        setWindowUserData(hWnd, reinterpret_cast<void*>(lParam));
        return 0;
    case MessageMove:
        // Signed words keep positions left of or above the origin: a low word of 0xFFF6 is -10,
        // not 65526.
        System::get().display->windowX = signedLowWord(lParam);
        System::get().display->windowY = signedHighWord(lParam);
        return 0;
    case MessageSize:
        if (wParam == SizeRestored || wParam == SizeMaximized) {
            if (window) window->visible = true;
            // Overwrites the requested size too, so a size the user drags to also becomes the
            // requested one. Minimising skips this and keeps the last size.
            setResolution(sizeWidth(lParam), sizeHeight(lParam));
            return 0;
        }
        if (wParam == SizeMinimized) {
            if (window) window->visible = false;
            return 0;
        }
        return 0;
    case MessageClose:
        requestQuit(window ? *window : glWindow);
        return 0;
    case MessageKeyDown:
        if (wParam > 255) return 0;
        // Auto-repeat sends further key-down messages with this bit set; only the first press is
        // recorded.
        if (!(lParam & KeyWasDownBit)) keyboard.pressed[wParam] = 1;
        return 0;
    case MessageKeyUp:
        if (wParam > 255) return 0;
        keyboard.released[wParam] = 1;
        return 0;
    case MessageSysCommand:
        // Screen saver (0xF140) and monitor power-down (0xF170) are swallowed; there is no
        // default processing for the other commands either.
        return 0;
    case MessageLButtonDown: return buttonMessage(hWnd, mouse.lDownEvent, true);
    case MessageLButtonUp: return buttonMessage(hWnd, mouse.lUpEvent, false);
    case MessageRButtonDown: return buttonMessage(hWnd, mouse.rDownEvent, true);
    case MessageRButtonUp: return buttonMessage(hWnd, mouse.rUpEvent, false);
    case MessageMButtonDown: return buttonMessage(hWnd, mouse.mDownEvent, true);
    case MessageMButtonUp: return buttonMessage(hWnd, mouse.mUpEvent, false);
    case MessageMouseWheel: {
        int delta = signedHighWord(static_cast<int64_t>(wParam));
        if (delta > 0) mouse.wheelUpEvent = 1;
        else if (delta < 0) mouse.wheelDownEvent = 1;
        return 0;
    }
    case MessageToggleFullScreen:
        createFullScreen = !createFullScreen;
        postQuitMessage();
        return 0;
    default:
        return 0;
    }
}
