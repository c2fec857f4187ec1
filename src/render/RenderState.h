#pragma once

#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/effects/Effects.h"
#include "render/effects/Reflection.h"
#include "render/effects/Water.h"
#include "render/images/ImageStore.h"
#include "render/passes/SceneDraw.h"

// The renderer's module state, one record per part. The application owns the one record of
// the run and hands it down to the passes that use it; a test makes its own.
struct RenderState {
    explicit RenderState(Hardware& hardware) : hardware(hardware) {}
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;

    // The driver's capabilities; the application's record, or a test's own.
    Hardware& hardware;
    ShaderManager shaders{hardware};
    ImageStore images{hardware};
    EffectsState effects;
    WaterState water;
    ReflectionState reflection;
    SceneDrawState scene{shaders};
};
