#include "platform/KeyCodes.h"

#include <array>
#include <cstddef>

namespace platform {

namespace {

// Indexed by HID usage; 0 means "no code".
constexpr std::array<unsigned char, 232> buildTable() {
    std::array<unsigned char, 232> t{};
    for (int i = 0; i < 26; ++i) t[4 + i] = static_cast<unsigned char>('A' + i);
    for (int i = 0; i < 9; ++i) t[30 + i] = static_cast<unsigned char>('1' + i);
    t[39] = '0';
    t[40] = KeyEnter;
    t[41] = KeyEscape;
    t[42] = KeyBackspace;
    t[43] = KeyTab;
    t[44] = KeySpace;
    t[45] = KeyMinus;
    t[46] = KeyEquals;
    t[47] = KeyLeftBracket;
    t[48] = KeyRightBracket;
    t[49] = KeyBackslash;
    t[50] = KeyBackslash;  // the ISO key beside Enter lies where ANSI has the backslash
    t[51] = KeySemicolon;
    t[52] = KeyQuote;
    t[53] = KeyGrave;
    t[54] = KeyComma;
    t[55] = KeyPeriod;
    t[56] = KeySlash;
    t[57] = KeyCapsLock;
    for (int i = 0; i < 12; ++i) t[58 + i] = static_cast<unsigned char>(KeyF1 + i);
    t[70] = KeyPrintScreen;
    t[71] = KeyScrollLock;
    t[72] = KeyPause;
    t[73] = KeyInsert;
    t[74] = KeyHome;
    t[75] = KeyPageUp;
    t[76] = KeyDelete;
    t[77] = KeyEnd;
    t[78] = KeyPageDown;
    t[79] = KeyRight;
    t[80] = KeyLeft;
    t[81] = KeyDown;
    t[82] = KeyUp;
    t[83] = KeyNumLock;
    t[84] = KeyDivide;
    t[85] = KeyMultiply;
    t[86] = KeySubtract;
    t[87] = KeyAdd;
    t[88] = KeyEnter;
    // Keypad digits keep their digit codes whatever the Num Lock state.
    for (int i = 0; i < 9; ++i) t[89 + i] = static_cast<unsigned char>(KeyNumpad0 + 1 + i);
    t[98] = KeyNumpad0;
    t[99] = KeyDecimal;
    t[100] = 226;  // the extra ISO key left of Z
    t[101] = 93;   // application (context menu)
    for (int i = 0; i < 12; ++i) t[104 + i] = static_cast<unsigned char>(KeyF13 + i);
    t[118] = 93;   // menu
    t[224] = KeyControl;
    t[225] = KeyShift;
    t[226] = KeyAlt;
    t[227] = 91;   // left system key
    t[228] = KeyControl;
    t[229] = KeyShift;
    t[230] = KeyAlt;
    t[231] = 92;   // right system key
    return t;
}

constexpr auto table = buildTable();

}  // namespace

int virtualKeyFromScancode(int scancode) {
    if (scancode < 0 || scancode >= static_cast<int>(table.size())) return -1;
    int code = table[static_cast<std::size_t>(scancode)];
    return code == 0 ? -1 : code;
}

}  // namespace platform
