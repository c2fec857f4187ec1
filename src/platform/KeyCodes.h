#pragma once

namespace platform {

// Virtual-key codes the engine uses by name.
enum VirtualKey : int {
    KeyBackspace = 8, KeyTab = 9, KeyEnter = 13, KeyShift = 16, KeyControl = 17, KeyAlt = 18,
    KeyPause = 19, KeyCapsLock = 20, KeyEscape = 27, KeySpace = 32, KeyPageUp = 33,
    KeyPageDown = 34, KeyEnd = 35, KeyHome = 36, KeyLeft = 37, KeyUp = 38, KeyRight = 39,
    KeyDown = 40, KeyPrintScreen = 44, KeyInsert = 45, KeyDelete = 46,
    KeyNumpad0 = 96, KeyMultiply = 106, KeyAdd = 107, KeySubtract = 109, KeyDecimal = 110,
    KeyDivide = 111, KeyF1 = 112, KeyF10 = 121, KeyF13 = 124, KeyNumLock = 144,
    KeyScrollLock = 145, KeySemicolon = 186, KeyEquals = 187, KeyComma = 188, KeyMinus = 189,
    KeyPeriod = 190, KeySlash = 191, KeyGrave = 192, KeyLeftBracket = 219, KeyBackslash = 220,
    KeyRightBracket = 221, KeyQuote = 222,
};

// The virtual-key code of a physical key, given as its USB HID keyboard usage (which is
// also the scancode numbering of the window library), with US-layout meaning; -1 for keys
// without a code.
int virtualKeyFromScancode(int scancode);

}  // namespace platform
