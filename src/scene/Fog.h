#pragma once

// A Level's fog; its colour is also the background colour.
struct Fog {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float near = 100.0f;
    float far = 500.0f;
    bool on = true;

    // Sets the GL clear colour and fog state; true.
    bool apply() const;
    // Clears the background in the fog colour (a quad while glow is on).
    void clearBackground() const;
};
