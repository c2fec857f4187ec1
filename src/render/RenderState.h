#pragma once

#include "render/device/ShaderManager.h"
#include "render/effects/Effects.h"
#include "render/effects/Reflection.h"
#include "render/effects/Water.h"
#include "render/passes/SceneDraw.h"

// The renderer's module state, one record per part. The application owns the one record of
// the run and hands it down to the passes that use it; a test makes its own.
struct RenderState {
    // Still the process-wide manager: a video panel's shader method and the progressive
    // load's 2D draw have no render state to be handed this one through.
    ShaderManager& shaders = shaderManager;
    EffectsState effects;
    WaterState water;
    ReflectionState reflection;
    SceneDrawState scene{shaders};
};
