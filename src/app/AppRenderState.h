#pragma once

#include "render/RenderState.h"
#include "ui/Layer2dState.h"

// The application's render state: the renderer's records and the 2D pass's, whose room lies
// above the renderer's.
struct AppRenderState : RenderState {
    explicit AppRenderState(Hardware& hardware) : RenderState(hardware) {}

    Layer2dState layer2d{shaders};
};
