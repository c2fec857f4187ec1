#pragma once

#include <cstdint>

#include "core/Vector2.h"

class GlRecord;
class Level;
class ShaderManager;
struct PolyMesh;
struct SceneDrawState;

// The water surface's settings, programs, mirror texture and scroll start.
struct WaterState {
    // Bound to the table water.
    Vector2 direction{1.0f, 3.0f};
    float zBias = 1.0f;
    float fresnel = 2.0f;
    float distort = 2.0f;

    int fragmentShader = -1;
    int vertexShader = -1;
    int noBiasFragmentShader = -1;
    int noBiasVertexShader = -1;
    uint32_t texture = 0;
    // True until the first programmed (fixed) draw, which leaves the coordinates unscrolled.
    bool animationPending = true;
    bool fixedAnimationPending = true;
};

// The water script table, bound to `state`, which must outlive the script.
void registerWaterTable(WaterState& state);
// Engine start-up step.
void initWater(WaterState& state, ShaderManager& shaders);
// The scene mirrored about the water surface, into a texture.
void renderWaterReflection(const WaterState& state, SceneDrawState& scene, Level& level);
// The water surface with the water programs, or without programs.
void renderWater(WaterState& state, ShaderManager& shaders, Level& level);
void renderWaterFixed(GlRecord& gl, WaterState& state, Level& level);
// Texture unit 0 selected, with the eye-linear generation of the mirrors.
void setupWaterTexGen();

// How far the texture coordinates of a pair run per unit of the polymesh's stored x and z
// extent: (u range / x range, v range / z range), from its untransformed bounds; 0 along an
// axis where the polymesh has no extent. `pair` is 1 to 7 (the base pair and the six
// further ones).
Vector2 waterScrollRatios(PolyMesh& mesh, int pair);
// 100 / (camera height - water height), the mirror's height offset; 0 when water.zBias is
// 0 or the camera sits at the water height.
float waterMirrorOffset(const WaterState& state, double cameraHeight, float waterHeight);
// 0.08 * water.zBias / (camera height - water height), the depth offset of the water
// program; 0 with the camera at the water height.
float waterDepthOffset(const WaterState& state, double cameraHeight, float waterHeight);
