/*
 * Feeds one event pump from two sources: the queue of posted messages and SDL's own events, which
 * translate turns into the engine's window messages. peekEvent first posts what the signals asked
 * for, then takes the oldest posted message, and polls SDL only when none is queued; waitEvent
 * repeats this until it has an event. A taken event reaches the window procedure once the caller
 * hands it to dispatchEvent, while sendMessage calls the procedure at once. sleepUnlessQuit looks
 * through the same sources without taking anything from them.
 */
#include "platform/Events.h"

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/Clock.h"
#include "platform/KeyCodes.h"
#include "platform/Signals.h"
#include "platform/Window.h"

namespace platform {

namespace {

std::deque<WindowEvent> posted;
WindowProcedure procedure = nullptr;

void takeSignals() {
    if (takeToggleRequest()) postMessage(activeWindow(), MessageToggleFullScreen);
    if (takeQuitRequest()) {
        // With a window the request becomes its close message, so the window procedure handles it
        // like a close by the user; without one the quit message is posted directly.
        if (NativeWindow* window = activeWindow()) postMessage(window, MessageClose);
        else postQuitMessage();
    }
}

WindowEvent windowMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    WindowEvent event;
    event.window = window;
    event.message = message;
    event.wParam = wParam;
    event.lParam = lParam;
    return event;
}

// One system event in engine terms; false for events the engine has no message for.
bool translate(const SDL_Event& e, WindowEvent& out) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        NativeWindow* window = windowFromId(e.key.windowID);
        int code = virtualKeyFromScancode(e.key.keysym.scancode);
        if (code < 0) return false;
        // A key whose window id matches no window goes to the active window, so its key-up is not
        // lost.
        out = translateKey(window ? window : activeWindow(), code, e.type == SDL_KEYDOWN,
                           e.key.repeat != 0, (e.key.keysym.mod & KMOD_ALT) != 0);
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // SDL also makes mouse events out of touches and marks them with this id; they give no
        // button message here.
        if (e.button.which == SDL_TOUCH_MOUSEID) return false;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        uint32_t message;
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: message = down ? MessageLButtonDown : MessageLButtonUp; break;
        case SDL_BUTTON_RIGHT: message = down ? MessageRButtonDown : MessageRButtonUp; break;
        case SDL_BUTTON_MIDDLE: message = down ? MessageMButtonDown : MessageMButtonUp; break;
        default: return false;
        }
        out = windowMessage(windowFromId(e.button.windowID), message, 0,
                            packWords(e.button.x, e.button.y));
        return true;
    }
    case SDL_MOUSEWHEEL: {
        int steps = e.wheel.y;
        // A flipped wheel reports its turns with the opposite sign, so -1 becomes 1 and the
        // direction is the same for both kinds.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        // A purely sideways turn has y at 0 and gives no message.
        if (steps == 0) return false;
        out = translateWheel(windowFromId(e.wheel.windowID), steps);
        return true;
    }
    case SDL_WINDOWEVENT: {
        NativeWindow* window = windowFromId(e.window.windowID);
        if (!window) return false;
        int w = 0, h = 0;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_MOVED:
            // Positions may be negative, and each keeps its low 16 bits: (-5, 30) travels as
            // 0x001EFFFB, and signedLowWord reads the -5 back.
            out = windowMessage(window, MessageMove, 0, packWords(e.window.data1, e.window.data2));
            return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out = windowMessage(window, MessageSize, SizeRestored,
                                packSize(e.window.data1, e.window.data2));
            return true;
        case SDL_WINDOWEVENT_MINIMIZED:
            out = windowMessage(window, MessageSize, SizeMinimized, 0);
            return true;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            // These two events carry no size of their own, so the window is asked for it.
            windowClientSize(window, w, h);
            out = windowMessage(window, MessageSize,
                                e.window.event == SDL_WINDOWEVENT_MAXIMIZED ? SizeMaximized : SizeRestored,
                                packSize(w, h));
            return true;
        case SDL_WINDOWEVENT_CLOSE:
            out = windowMessage(window, MessageClose, 0, 0);
            return true;
        default:
            return false;
        }
    }
    default:
        // The library's own quit event follows the close of the last window, which the
        // window procedure already turns into the quit request.
        return false;
    }
}

// A quit request that the pump has not taken yet; system events are only looked at.
bool quitWaiting() {
    if (quitRequested()) return true;
    for (const WindowEvent& event : posted)
        if (event.message == MessageQuit || event.message == MessageClose) return true;
    if (!videoReady()) return false;
    // SDL_PeepEvents sees only what is already in SDL's queue, so new system events are gathered
    // first. Peeking leaves them there for peekEvent.
    SDL_PumpEvents();
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    // Without a buffer the call only counts the window events; the second call copies that many,
    // and the loop trusts the number it returned.
    const int count = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    if (count <= 0) return false;
    std::vector<SDL_Event> events(static_cast<size_t>(count));
    const int seen = SDL_PeepEvents(events.data(), count, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < seen; ++i)
        if (events[static_cast<size_t>(i)].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    return false;
}

bool takePosted(WindowEvent& event) {
    if (posted.empty()) return false;
    event = posted.front();
    posted.pop_front();
    return true;
}

}  // namespace

// The state travels in lParam beside the repeat count of 1: a first press gives 0x1, a held key's
// repeat 0x40000001 and a release 0xC0000001.
WindowEvent translateKey(NativeWindow* window, int code, bool down, bool repeat, bool altHeld) {
    WindowEvent event;
    event.window = window;
    event.wParam = static_cast<uint64_t>(code);
    event.lParam = 1;  // repeat count
    if (down) {
        bool system = altHeld || code == KeyAlt || code == KeyF10;
        event.message = system ? MessageSysKeyDown : MessageKeyDown;
        if (repeat) event.lParam |= KeyWasDownBit;
    } else {
        event.message = MessageKeyUp;
        event.lParam |= KeyWasDownBit | KeyTransitionBit;
    }
    return event;
}

WindowEvent translateWheel(NativeWindow* window, int steps) {
    // The delta must fit a signed 16-bit word: 274 notches would be 32880 and read back as -32656,
    // so it stops at 32767. One notch back is -120, or 0xFF88 in the high word.
    int delta = std::clamp(steps * WheelNotch, -32768, 32767);
    WindowEvent event;
    event.window = window;
    event.message = MessageMouseWheel;
    event.wParam = static_cast<uint64_t>(packWords(0, delta));
    return event;
}

bool peekEvent(WindowEvent& event) {
    takeSignals();
    if (takePosted(event)) return true;
    if (!videoReady()) return false;
    SDL_Event e;
    // Events without an engine message are dropped here, so false means SDL's queue ran empty, not
    // that one such event was met.
    while (SDL_PollEvent(&e)) {
        if (translate(e, event)) return true;
    }
    return false;
}

void waitEvent(WindowEvent& event) {
    for (;;) {
        if (peekEvent(event)) return;
        if (videoReady()) {
            // A bounded wait, so that signal requests are seen promptly.
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 50) && translate(e, event)) return;
        } else {
            // Before video is ready there are no SDL events to wait for; the loop then only looks
            // for signals and posted messages between pauses.
            SDL_Delay(50);
        }
    }
}

bool sleepUnlessQuit(uint64_t milliseconds) {
    // Slices short enough that a request ends the sleep at once, whichever thread the
    // signal interrupted.
    constexpr uint64_t slice = 5;
    // The cap keeps the sum from wrapping: a huge duration would otherwise give an end already
    // past and no sleep.
    const uint64_t end = tickCount() + std::min<uint64_t>(milliseconds, UINT64_MAX / 2);
    for (;;) {
        // Tested before the time, so even a sleep of 0 reports a waiting quit.
        if (quitWaiting()) return false;
        const uint64_t now = tickCount();
        if (now >= end) return true;
        // The last slice shrinks to the time left: 12 ms is slept as about 5, 5 and 2.
        sleepMs(static_cast<unsigned>(std::min(end - now, slice)));
    }
}

void postMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    posted.push_back(windowMessage(window, message, wParam, lParam));
}

void postQuitMessage() { postMessage(nullptr, MessageQuit); }

// Removes only messages posted to this window. Those without a window, such as the one from
// postQuitMessage, stay queued even when the argument is null, and SDL's own queue is not touched.
void discardPostedMessages(NativeWindow* window) {
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [&](const WindowEvent& e) { return e.window == window && e.window; }),
                 posted.end());
}

void setWindowProcedure(WindowProcedure p) { procedure = p; }
WindowProcedure windowProcedure() { return procedure; }

int64_t dispatchEvent(const WindowEvent& event) {
    return sendMessage(event.window, event.message, event.wParam, event.lParam);
}

// Runs the procedure before returning, so a sent message overtakes those still queued.
int64_t sendMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) {
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

}  // namespace platform
