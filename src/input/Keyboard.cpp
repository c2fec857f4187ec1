/*
 * Turns the key events collected in pressed and released into a state that holds steady until the
 * next update. update first rebuilds the raw arrays, then copies them into the named keys, letters
 * and digits, and last calls updateTexts, which relies on shift being current. down and up last
 * for one update, while held stays set from press to release.
 */
#include "input/Keyboard.h"

#include <cstring>

#include "platform/KeyCodes.h"

Keyboard keyboard;

Keyboard::Keyboard() = default;

namespace {

void copyFlags(const Keyboard& k, int code, KeyFlags& flags) {
    flags.held = k.held[code] != 0;
    flags.down = k.down[code] != 0;
    flags.up = k.up[code] != 0;
}

}  // namespace

void Keyboard::update() {
    std::memset(down, 0, sizeof down);
    std::memset(up, 0, sizeof up);
    for (int k = 0; k < 256; ++k) {
        // The press is handled before the release, so a key tapped between two updates shows both
        // down and up but ends as not held. The other order would leave it held.
        if (pressed[k]) {
            down[k] = 1;
            held[k] = 1;
        }
        if (released[k]) {
            up[k] = 1;
            held[k] = 0;
        }
    }
    // Each event is consumed once; left set, it would count as a new press or release at every
    // update.
    std::memset(pressed, 0, sizeof pressed);
    std::memset(released, 0, sizeof released);

    using namespace platform;
    copyFlags(*this, KeyShift, shift);
    copyFlags(*this, KeyTab, tab);
    copyFlags(*this, KeyControl, ctrl);
    copyFlags(*this, KeyBackspace, backspace);
    copyFlags(*this, KeyEnter, enter);
    copyFlags(*this, KeyEscape, escape);
    copyFlags(*this, KeySpace, space);
    copyFlags(*this, KeyPageUp, pageUp);
    copyFlags(*this, KeyPageDown, pageDown);
    copyFlags(*this, KeyEnd, endKey);
    copyFlags(*this, KeyHome, home);
    copyFlags(*this, KeyLeft, arrowLeft);
    copyFlags(*this, KeyUp, arrowUp);
    copyFlags(*this, KeyRight, arrowRight);
    copyFlags(*this, KeyDown, arrowDown);
    for (int i = 0; i < 26; ++i) copyFlags(*this, 'A' + i, letters[i]);
    for (int i = 0; i < 9; ++i) {
        // digits[0] stands for 1 and digits[8] for 9, each joining the top-row key with its
        // number-pad key. Zero has no entry.
        int row = '1' + i, pad = KeyNumpad0 + 1 + i;
        digits[i].held = held[row] || held[pad];
        digits[i].down = down[row] || down[pad];
        digits[i].up = up[row] || up[pad];
    }
    // Uses the shift state copied above. Shift suppresses comma but not period.
    comma = held[KeyComma] && !shift.held;
    period = held[KeyPeriod] || held[KeyDecimal];

    updateTexts();
}

// Picks one text for the keys that went down in this update. The first match returns, so the order
// of the tests is the priority when several keys go down together: space wins over everything
// else.
void Keyboard::updateTexts() {
    using namespace platform;
    const bool s = shift.held;
    auto d = [this](int code) { return down[code] != 0; };
    // GCC 12 reports -Wrestrict for these assignments of string literals: a known false
    // positive of its string inlining (the texts never overlap the strings' buffers).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    // keyDown gets only a character, while keyDownExtended also names keys that have none, such as
    // "arrowLeft". Space has both: " " and "space".
    auto set = [this](const char* text, const char* extended) {
        keyDown = text;
        keyDownExtended = extended;
    };
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    auto same = [&set](const char* text) { set(text, text); };

    if (d(KeySpace)) return set(" ", "space");
    if (d(KeyEscape)) return set("", "escape");
    if (s) {
        if (d(KeyLeftBracket)) return same("{");
        if (d(KeyRightBracket)) return same("}");
        if (d('9')) return same("(");
        if (d('0')) return same(")");
    } else {
        if (d(KeyLeftBracket)) return same("[");
        if (d(KeyRightBracket)) return same("]");
        if (d(KeyPeriod) || d(KeyDecimal)) return same(".");
    }
    if ((d(KeyPeriod) || d(KeyDecimal)) && s) return same(">");
    if (d(KeyComma) && !s) return same(",");
    if (d(KeySlash) && s) return same("?");
    if (d(KeyGrave) && s) return same("~");
    if (d(KeyGrave)) return same("`");
    if (d(KeyComma) && s) return same("<");
    if (d(KeyAdd) || (d(KeyEquals) && s)) return same("+");
    if (d(KeySubtract) || (d(KeyMinus) && !s)) return same("-");
    if (d(KeyEquals) && !s) return same("=");
    if (d(KeyQuote)) return same(s ? "\"" : "'");
    if (d(KeySemicolon) && s) return same(":");
    if (d(KeySemicolon) && !s) return same(";");
    if (d(KeyMultiply) || (d('8') && s)) return same("*");
    if (d(KeyDivide) || (d(KeySlash) && !s)) return same("/");
    if (d(KeyBackslash) && !s) return same("\\");
    if (s) {
        // Covers 2 to 7 on a US layout, so shift with 4 gives "$". The shifted 8, 9 and 0 have
        // already returned above, and 1 follows below.
        static const char* const symbols[] = {"@", "#", "$", "%", "^", "&"};
        for (int i = 0; i < 6; ++i)
            if (d('2' + i)) return same(symbols[i]);
    }
    if (d(KeyBackslash) && s) return same("|");
    if (d('1') && s) return same("!");
    if (d(KeyMinus) && s) return same("_");
    if (d(KeyLeft)) return set("", "arrowLeft");
    if (d(KeyRight)) return set("", "arrowRight");
    if (d(KeyUp)) return set("", "arrowUp");
    if (d(KeyDown)) return set("", "arrowDown");
    if (d(KeyDelete)) return set("", "delete");
    // Runs downwards, so Z wins over A when both go down. Letter codes equal the ASCII capitals:
    // without shift, 'A' becomes 65 - 65 + 97, which is 'a'. Caps Lock plays no part.
    for (int code = 'Z'; code >= 'A'; --code) {
        if (d(code)) {
            char letter[2] = {static_cast<char>(s ? code : code - 'A' + 'a'), '\0'};
            return same(letter);
        }
    }
    // Neither loop stops at a match, so the highest digit wins and the number pad overrides the
    // top row: 3 and 7 give "7", and number-pad 2 pressed with them gives "2".
    int digit = -1;
    for (int i = 0; i < 10; ++i)
        if (d('0' + i)) digit = i;
    for (int i = 0; i < 10; ++i)
        if (d(KeyNumpad0 + i)) digit = i;
    // With no digit either, both texts are emptied below, so a text does not outlive the update in
    // which its key went down.
    if (digit >= 0) {
        char text[2] = {static_cast<char>('0' + digit), '\0'};
        return same(text);
    }
    set("", "");
}
