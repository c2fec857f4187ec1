#pragma once

// The viewpoint of a Level.
class Camera {
public:
    // Viewport and projection of the frame; leaves the modelview matrix selected and identity.
    void applyProjection();
    // Per-frame navigation, then the view transform into the modelview matrix.
    void update();
};
