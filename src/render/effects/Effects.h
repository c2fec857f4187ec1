#pragma once

#include <cstdint>

// Engine start-up steps (glow before blur); each true.
bool initGlow();
bool initBlur();
// Full-window effects on the picture drawn so far.
void renderBlur();
void renderGlow();

// The blur buffer side after a frame at a W x H window: 4096, 2048 or 1024, changed only
// when the window outgrows the current side or fits a 1024 one again.
int nextBlurBufferSize(int current, int width, int height);
// The smallest power-of-two side from 256 to 4096 that holds a w x h picture; 0 when none
// does (the buffer then keeps its side).
int glowBufferSizeFor(float width, float height);

// Process-wide state of the effects.
extern int blurBufferSize;
extern uint32_t blurSceneTexture;
extern uint32_t blurTexture;
extern int fullBlurShader;
extern int simpleBlendShader;
extern int glowBufferSize;
extern uint32_t glowSceneTexture;
extern int glowBlurBufferSize;
extern uint32_t glowBlurTexture;
extern int fastBlurShader;
extern int exposureShader;
