#pragma once

#include <cstdint>

#include "core/Vector2.h"

struct PolyMesh;

// The water script table; true.
bool registerWaterTable();
// Engine start-up step; true.
bool initWater();
// The scene mirrored about the water surface, into a texture.
void renderWaterReflection();
// The water surface with the water programs, or without programs.
void renderWater();
void renderWaterFixed();
// Texture unit 0 selected, with the eye-linear generation of the mirrors.
void setupWaterTexGen();

// Settings bound to the table water.
extern Vector2 waterDirection;
extern float waterZBias;
extern float waterFresnel;
extern float waterDistort;

extern int waterFragmentShader;
extern int waterVertexShader;
extern int waterNoBiasFragmentShader;
extern int waterNoBiasVertexShader;
extern uint32_t waterTexture;
extern bool waterAnimationPending;
extern bool fixedWaterAnimationPending;

// How far the texture coordinates of a pair run per unit of the polymesh's stored x and z
// extent: (u range / x range, v range / z range), from its untransformed bounds; 0 along an
// axis where the polymesh has no extent. `pair` is 1 to 7 (the base pair and the six
// further ones).
Vector2 waterScrollRatios(PolyMesh& mesh, int pair);
// 100 / (camera height - water height), the mirror's height offset; 0 when water.zBias is
// 0 or the camera sits at the water height.
float waterMirrorOffset(double cameraHeight, float waterHeight);
// 0.08 * water.zBias / (camera height - water height), the depth offset of the water
// program; 0 with the camera at the water height.
float waterDepthOffset(double cameraHeight, float waterHeight);
