#pragma once

#include <string>

// Held, went-down-this-frame and went-up-this-frame of one key or key group.
struct KeyFlags {
    bool held = false;
    bool down = false;
    bool up = false;
};

// Key state by virtual-key code (0 to 255). The window procedure fills `pressed` and
// `released` between frames; `update` turns them into per-frame state once per frame.
class Keyboard {
public:
    Keyboard();

    void update();

    unsigned char pressed[256] = {};
    unsigned char released[256] = {};
    unsigned char held[256] = {};
    unsigned char down[256] = {};
    unsigned char up[256] = {};

    KeyFlags shift, tab, ctrl, backspace, enter, escape, space;
    KeyFlags pageUp, pageDown, endKey, home, arrowLeft, arrowUp, arrowRight, arrowDown;
    KeyFlags letters[26];  // a to z
    KeyFlags digits[9];    // one to nine: main row or keypad
    bool comma = false;    // held without shift
    bool period = false;   // the period key or the keypad's decimal key held

    std::string keyDown;          // the character typed in this frame
    std::string keyDownExtended;  // the character, or the name of the key

private:
    void updateTexts();
};

extern Keyboard keyboard;

// The global script table "keyboard".
void registerKeyboardTable();
