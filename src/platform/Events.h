#pragma once

#include <cstdint>

namespace platform {

struct NativeWindow;

// The engine's window messages. The codes follow the classic window-message numbering
// so that the window procedure reads them (and their packed parameters) as it always has.
enum WindowMessage : uint32_t {
    MessageCreate = 0x0001,      // lParam: the creation parameter
    MessageMove = 0x0003,        // lParam: client origin, x low word, y high word (signed)
    MessageSize = 0x0005,        // wParam: SizeKind; lParam: packSize(client width, height)
    MessageClose = 0x0010,
    MessageQuit = 0x0012,
    MessageKeyDown = 0x0100,     // wParam: virtual-key code; lParam bit 30: was already down
    MessageKeyUp = 0x0101,
    MessageSysKeyDown = 0x0104,  // Alt combinations and F10: not key input for the engine
    MessageSysKeyUp = 0x0105,
    MessageSysCommand = 0x0112,
    MessageLButtonDown = 0x0201,
    MessageLButtonUp = 0x0202,
    MessageRButtonDown = 0x0204,
    MessageRButtonUp = 0x0205,
    MessageMButtonDown = 0x0207,
    MessageMButtonUp = 0x0208,
    MessageMouseWheel = 0x020A,  // wParam high word: signed wheel delta, 120 per notch
    MessageToggleFullScreen = 0x0401,
};

enum SizeKind : uint32_t { SizeRestored = 0, SizeMinimized = 1, SizeMaximized = 2 };

constexpr int64_t KeyWasDownBit = int64_t(1) << 30;
constexpr int64_t KeyTransitionBit = int64_t(1) << 31;
constexpr int WheelNotch = 120;

struct WindowEvent {
    NativeWindow* window = nullptr;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

// Packs two 16-bit values the way the message parameters carry them.
constexpr int64_t packWords(int low, int high) {
    return int64_t((uint32_t(low) & 0xFFFFu) | ((uint32_t(high) & 0xFFFFu) << 16));
}
constexpr int lowWord(int64_t value) { return int(uint32_t(value) & 0xFFFFu); }
constexpr int highWord(int64_t value) { return int((uint32_t(value) >> 16) & 0xFFFFu); }
constexpr int signedLowWord(int64_t value) { return int(int16_t(uint16_t(value & 0xFFFF))); }
constexpr int signedHighWord(int64_t value) { return int(int16_t(uint16_t((value >> 16) & 0xFFFF))); }

// A client size travels in two 32-bit halves: 16-bit words would wrap any size above 65535.
constexpr int64_t packSize(int width, int height) {
    return int64_t(uint64_t(uint32_t(width)) | (uint64_t(uint32_t(height)) << 32));
}
constexpr int sizeWidth(int64_t value) { return int(uint32_t(uint64_t(value))); }
constexpr int sizeHeight(int64_t value) { return int(uint32_t(uint64_t(value) >> 32)); }

// A key event in engine terms. `code` is a virtual-key code. Alt combinations, Alt itself
// and F10 become system keys on the way down; key-ups always arrive as plain key-ups so
// that no key stays held.
WindowEvent translateKey(NativeWindow* window, int code, bool down, bool repeat, bool altHeld);

// A wheel turn of `steps` notches (positive away from the user).
WindowEvent translateWheel(NativeWindow* window, int steps);

// Takes one waiting event without blocking; false when none waits.
bool peekEvent(WindowEvent& event);
// Blocks until an event arrives and takes it.
void waitEvent(WindowEvent& event);
// Queues a message for the pump (taken before any system event).
void postMessage(NativeWindow* window, uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
void postQuitMessage();
// Sleeps `milliseconds`, or less when a quit request arrives first (a quit signal, a
// close of a window by the user, a quit or close message already posted): false then.
// The request stays queued for the pump.
bool sleepUnlessQuit(uint64_t milliseconds);

// Drops every queued message (used when the window goes away).
void discardPostedMessages(NativeWindow* window);

// The procedure that receives messages the layer sends synchronously (creation, size and
// move while a window is being made, shown or placed) and those dispatched by the pump.
using WindowProcedure = int64_t (*)(NativeWindow* window, uint32_t message, uint64_t wParam,
                                    int64_t lParam);
void setWindowProcedure(WindowProcedure procedure);
WindowProcedure windowProcedure();
// Hands an event to the window procedure; 0 when none is set.
int64_t dispatchEvent(const WindowEvent& event);
int64_t sendMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam);

}  // namespace platform
