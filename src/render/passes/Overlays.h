#pragma once

class GlRecord;
class Level;

// The bars outside the letterboxed picture when the setting widescreenOn is true: hard-edged
// with feather 0, fading out over `feather` pixels towards the picture otherwise.
void drawWidescreenBars(GlRecord& gl, float feather);
// The software mouse cursor; the last drawing of every frame that is not paused.
void drawCursor(GlRecord& gl);

// Debug draws at the end of the scene: vertex frames, polymesh boxes, and the objects
// without geometry of their own (nulls, curves, skeleton chains).
void drawNormals(const Level& level);
void drawBoundingBoxes(const Level& level);
void drawImplicitObjects(GlRecord& gl, Level& level);
// The common state of the debug draws: plain white material, no textures, depth or blending.
void debugDrawState();

// A screen-space rectangle, y from 0 at the top down to minus the window height.
struct BarRect {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};
// The two bars of a width x height window at the ratio; false when the picture fills the
// window's width (pillarbox bars are left and right, letterbox bars top and bottom).
struct WidescreenBars {
    BarRect first;
    BarRect second;
    bool pillarbox = false;
};
WidescreenBars widescreenBars(int width, int height, float ratio);
