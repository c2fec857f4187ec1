#pragma once

#include <cstdint>

#include "core/Vector2.h"

struct MouseColor {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;
};

// Mouse state. The window procedure sets the event bytes between frames; `update` turns
// them, and the cursor position, into per-frame state once per frame. Positions are
// window pixels with the origin top-left and y growing upward (0 to minus the height).
class Mouse {
public:
    Mouse();

    void update();
    // Reads the cursor and keeps only its position, so that the first frame's change is
    // the movement since this call rather than the distance from the window's corner;
    // buttons, wheel and clicks wait for the first frame.
    void takeCursorAsStart();

    bool leftButton() const { return l; }
    bool rightButton() const { return r; }
    static void showSystemCursor();
    static void hideSystemCursor();

    struct { int32_t x = 0, y = 0; } cursorPoint;
    uint32_t clickFrames = 0;
    float doubleClickLimit = 10.0f;  // frames at 60 frames per second
    bool systemCursorHidden = true;
    bool virtualMode = true;  // script name "virtual"
    bool l = false, r = false, m = false;
    unsigned char lDownEvent = 0, lUpEvent = 0, rDownEvent = 0, rUpEvent = 0;
    unsigned char mDownEvent = 0, mUpEvent = 0, wheelUpEvent = 0, wheelDownEvent = 0;
    bool visible = true;
    Vector2 pos;
    Vector2 posPercent;
    Vector2 change;
    Vector2 changePercent;
    bool lDown = false, lUp = false, rDown = false, rUp = false, mDown = false, mUp = false;
    bool lDouble = false;
    bool wheelUp = false, wheelDown = false;
    int cursorTexture = -1;
    Vector2 cursorSize{32.0f, 32.0f};
    MouseColor color;
    bool clickPending = false;
    // Where the last update found the cursor when it held `pos` at a window edge, and that
    // edge: the next update measures the movement from the cursor, not from the edge.
    Vector2 beyondEdge;
    Vector2 heldAtEdge;
    bool heldLast = false;
};

extern Mouse mouse;
