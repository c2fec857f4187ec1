#pragma once

#include <cstdint>

class ShaderManager;

// The buffers and programs of the full-window effects; buffer sides 0 and textures 0 until
// made, programs -1 until loaded.
struct EffectsState {
    int blurBufferSize = 0;
    uint32_t blurSceneTexture = 0;
    uint32_t blurTexture = 0;
    int fullBlurShader = -1;
    int simpleBlendShader = -1;
    int glowBufferSize = 0;
    uint32_t glowSceneTexture = 0;
    int glowBlurBufferSize = 0;
    uint32_t glowBlurTexture = 0;
    int fastBlurShader = -1;
    int exposureShader = -1;
};

// Engine start-up steps (glow before blur).
void initGlow(EffectsState& state, ShaderManager& shaders);
void initBlur(EffectsState& state, ShaderManager& shaders);
// Full-window effects on the picture drawn so far.
void renderBlur(EffectsState& state, ShaderManager& shaders);
void renderGlow(EffectsState& state, ShaderManager& shaders);

// The blur buffer side after a frame at a W x H window: 4096, 2048 or 1024, changed only
// when the window outgrows the current side or fits a 1024 one again.
int nextBlurBufferSize(int current, int width, int height);
// The smallest power-of-two side from 256 to 4096 that holds a w x h picture; 0 when none
// does (the buffer then keeps its side).
int glowBufferSizeFor(float width, float height);

