#pragma once

#include "render/device/ShaderManager.h"
#include "render/effects/Effects.h"
#include "render/effects/Reflection.h"
#include "render/effects/Water.h"
#include "render/passes/SceneDraw.h"

// The renderer's module state, one record per part. The application owns the one record of
// the run and hands it down to the passes that use it; a test makes its own.
struct RenderState {
    // Still the process-wide manager: the material passes, the video panel and the shader
    // table reach it directly until they too are handed this one.
    ShaderManager& shaders = shaderManager;
    EffectsState effects;
    WaterState water;
    ReflectionState reflection;
    SceneDrawState scene{shaders};
};
