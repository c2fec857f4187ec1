#include "input/Mouse.h"

#include <cmath>

#include "core/EngineSettings.h"
#include "core/GLWindow.h"
#include "core/Profiler.h"
#include "core/System.h"
#include "platform/Window.h"

Mouse mouse;

Mouse::Mouse() = default;

void Mouse::showSystemCursor() { platform::showCursor(true); }
void Mouse::hideSystemCursor() { platform::showCursor(false); }

namespace {

// Button edges: a press and release between two frames ends with both edges and not held.
void takeButton(unsigned char& downEvent, unsigned char& upEvent, bool& held, bool& wentDown,
                bool& wentUp) {
    wentDown = downEvent != 0;
    if (downEvent) held = true;
    wentUp = upEvent != 0;
    if (upEvent) held = false;
    downEvent = 0;
    upEvent = 0;
}

}  // namespace

void Mouse::takeCursorAsStart() {
    Mouse kept = *this;
    update();
    kept.cursorPoint = cursorPoint;
    kept.systemCursorHidden = systemCursorHidden;
    // In full screen the movement is summed from the centre, where update() put the cursor.
    const bool windowed = engineSettings ? engineSettings->windowed : true;
    if (windowed || !virtualMode) {
        kept.pos = pos;
        kept.posPercent = posPercent;
    }
    *this = kept;
}

void Mouse::update() {
    const float w = engineSettings ? static_cast<float>(engineSettings->width) : 1024.0f;
    const float h = engineSettings ? static_cast<float>(engineSettings->height) : 768.0f;
    const int halfWidth = engineSettings ? engineSettings->halfWidth : 512;
    const int halfHeight = engineSettings ? engineSettings->halfHeight : 384;
    const bool windowed = engineSettings ? engineSettings->windowed : true;
    // A cursor at rest beyond the window's edge, with `pos` held at the edge, moves nothing:
    // measured from the edge, its distance came back as movement every frame (a fly camera
    // turned on by itself). A `pos` a script wrote since is taken as it is.
    const bool fromBeyond = heldLast && pos.x == heldAtEdge.x && pos.y == heldAtEdge.y;
    const float ox = fromBeyond ? beyondEdge.x : pos.x, oy = fromBeyond ? beyondEdge.y : pos.y;

    if (virtualMode != systemCursorHidden) {
        if (virtualMode) hideSystemCursor();
        else showSystemCursor();
        systemCursorHidden = virtualMode;
    }
    if (lDouble) {
        lDouble = false;
        clickFrames = 0;
        clickPending = false;
    }
    wheelUp = wheelUpEvent != 0;
    wheelDown = wheelDownEvent != 0;
    wheelUpEvent = 0;
    wheelDownEvent = 0;
    takeButton(lDownEvent, lUpEvent, l, lDown, lUp);
    takeButton(mDownEvent, mUpEvent, m, mDown, mUp);
    takeButton(rDownEvent, rUpEvent, r, rDown, rUp);

    int x = cursorPoint.x, y = cursorPoint.y;
    if (platform::cursorScreenPosition(x, y) && virtualMode)
        platform::screenToClient(glWindow.hWnd, x, y);
    cursorPoint.x = x;
    cursorPoint.y = y;

    if (!windowed) platform::setCursorScreenPosition(halfWidth, halfHeight);

    if (!virtualMode) {
        const DisplayInfo& display = *System::get().display;
        pos = Vector2(static_cast<float>(cursorPoint.x - display.windowX),
                      static_cast<float>(display.windowY - cursorPoint.y));
        change = Vector2(pos.x - ox, pos.y - oy);
    } else if (windowed) {
        // Taken from the cursor itself rather than summed onto the old position, so that
        // whatever a script wrote into pos is gone after one update.
        pos = Vector2(static_cast<float>(cursorPoint.x), -static_cast<float>(cursorPoint.y));
        change = Vector2(pos.x - ox, pos.y - oy);
    } else {
        change = Vector2(static_cast<float>(cursorPoint.x - halfWidth),
                         static_cast<float>(halfHeight - cursorPoint.y));
        pos = Vector2(ox + change.x, oy + change.y);
    }

    changePercent = Vector2(change.x / w, change.y / h);
    posPercent = Vector2(pos.x / w, pos.y / h);

    if (lUp) {
        if (!clickPending) {
            clickPending = true;
            clickFrames = 0;
        } else {
            const float limit = doubleClickLimit / profiler.timeFactor;
            // |trunc(d)| < 5 is |d| < 5; compared as floats, a huge movement cannot
            // overflow an int.
            const bool still = std::fabs(pos.x - ox) < 5.0f && std::fabs(pos.y - oy) < 5.0f;
            if (static_cast<float>(clickFrames) < limit && still) {
                lDouble = true;
                clickFrames = 0;
            }
            clickPending = false;
        }
    }
    ++clickFrames;

    const Vector2 unclamped = pos;
    if (pos.x < 0) pos.x = 0;
    if (pos.x > w) pos.x = w;
    if (pos.y > 0) pos.y = 0;
    if (pos.y < -h) pos.y = -h;
    // Full screen keeps summing onto the held position: there the cursor goes back to the
    // centre each frame and the movement is read from it.
    heldLast = (windowed || !virtualMode) && (pos.x != unclamped.x || pos.y != unclamped.y);
    beyondEdge = unclamped;
    heldAtEdge = pos;
}
