#pragma once

// A Level's fog; its colour is also the background colour (the renderer applies it:
// render/passes/LevelDraw.h).
struct Fog {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float near = 100.0f;
    float far = 500.0f;
    bool on = true;
};
