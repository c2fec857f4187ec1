/*
 * Fits a box of a given aspect ratio into the window and turns rectangles, optionally scaled by
 * such a box, into glScissor values.
 */
#include "ui/PercentBox.h"

#include <cmath>

#include "core/Numbers.h"

PercentBox percentBox(float smartCenter, int windowWidth, int windowHeight) {
    const float w = static_cast<float>(windowWidth);
    const float h = static_cast<float>(windowHeight);
    const float a = smartCenter;
    if (a == 0) return {0, 0, w, h};
    // A window of 1600 by 900 with a = 1 gives a box 900 wide at x 350.
    if (h < w * (1 / a)) return {(w - h * a) / 2, 0, h * a, h};  // window wider than a
    if (h * a > w) return {0, -(h - w / a) / 2, w, w / a};      // window taller than a
    return {0, 0, w, h};
}

ScissorRect scissorRectFor(const float rect[4], bool percent, const PercentBox& box, int windowHeight) {
    float x = rect[0];
    float top = rect[1];
    float w = rect[2] < 0 ? 0 : rect[2];
    float h = rect[3] < 0 ? 0 : rect[3];
    if (percent) {
        x = box.x + x * box.width;
        top = box.y + top * box.height;
        w *= box.width;
        h *= box.height;
    }
    // In a window 600 high, top -100 and height 50 give 600 - 100 - 50 = 450.
    const float bottom = static_cast<float>(windowHeight) + top - h;
    return {clampedInt(x), clampedInt(bottom), clampedInt(w), clampedInt(h)};
}
