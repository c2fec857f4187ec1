#pragma once

// The reference box of percent mode for panels and text panels: the whole window when
// smartCenter is 0, else the largest box of aspect ratio smartCenter (width / height)
// centred in the window. In the 2D layer's coordinates (y from 0 at the top, downward
// negative).
struct PercentBox {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

PercentBox percentBox(float smartCenter, int windowWidth, int windowHeight);

// A scissor rectangle given by its top-left corner (x, y) in the 2D layer's coordinates, in
// pixels or, when `percent` is set, in fractions of `box`, as glScissor takes it: bottom-left
// corner counted from the window's bottom edge, negative sizes raised to 0, every value
// truncated toward zero.
struct ScissorRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

ScissorRect scissorRectFor(const float rect[4], bool percent, const PercentBox& box, int windowHeight);
