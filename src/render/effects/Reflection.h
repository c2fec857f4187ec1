#pragma once

#include <cstdint>
#include <vector>

class GlRecord;
class Level;
class ShaderManager;
struct PolyMesh;
struct SceneDrawState;

// The mirror textures and programs of the reflective polymeshes.
struct ReflectionState {
    // One GL texture per position of the reflective list, made on first use.
    std::vector<uint32_t> textures;
    int fragmentShader = -1;
    int vertexShader = -1;
};

// Engine start-up step.
void initReflection(ReflectionState& state, ShaderManager& shaders);
// The scene mirrored about each reflective polymesh, into textures.
void renderReflectionTextures(ReflectionState& state, SceneDrawState& scene, Level& level);
// The reflective polymeshes with the reflection programs, or without programs.
void renderReflectiveObjects(ReflectionState& state, ShaderManager& shaders, Level& level);
void renderReflectiveObjectsFixed(GlRecord& gl, Level& level);

// Eye-linear generation of S, T, R and Q on the active unit with the identity rows as
// planes: the generated coordinates are the vertex's own in the current modelview's space.
void setupReflectionTexGen();

// Shared with the water surface.
namespace surface {
// Texture unit 0 .. 8 active.
void unit(int index);
// The Level's texture at a material slot's index; for an empty slot (-1) or an index past
// the list, the stand-in: white for colour maps, or a flat normal (0.5, 0.5, 1) that
// neither ripples nor bends the light.
uint32_t levelTexture(const Level& level, int index, bool flatNormal = false);
uint32_t levelLightmap(const Level& level, int index);
// Vertex-program parameters 0 to 3 the model matrix rows, 4 the camera position, 5 to 7
// the rotation rows.
void uploadSurfaceParameters(ShaderManager& shaders, const PolyMesh& mesh, const Level& level);
// The mirror passes: the modelview pushed and widescreen off (its value returned) for the
// caller's mirror transform; then the mirrored scene drawn, copied into the 512 x 512
// texture, the clip plane off and cleared, widescreen and the camera restored.
bool beginMirror(GlRecord& gl);
void endMirror(SceneDrawState& scene, Level& level, uint32_t texture, bool widescreen);
// The surface draws: the polymesh's transform pushed, counter-clockwise front faces, back
// faces culled; then popped, programs unbound, texture generation off on unit 0 and the
// texture matrix reset (left selected).
void beginSurface(GlRecord& gl, const PolyMesh& mesh);
void endSurface(GlRecord& gl);
// Light 0 as the sun (a directional light), enabled, with lighting on.
void sunLight(GlRecord& gl);
// Texture matrix 0 = bias * camera projection * camera view * the polymesh's transform,
// so that generated object coordinates land where the camera sees them in a mirror image.
void mirrorTextureMatrix(GlRecord& gl, const PolyMesh& mesh, const Level& level);
}  // namespace surface
