#pragma once

#include <cstdint>
#include <vector>

#include "core/Vector3.h"

struct Hardware;
class Level;
struct MeshDrawState;
struct PolyMesh;
struct ShaderConditions;
class ShaderManager;

// What a pass of shaded draws knows of the GL state the draws before left.
struct ShadedDrawState {
    explicit ShadedDrawState(ShaderManager& shaders) : shaders(shaders) {}
    // Where the program branches bind their programs.
    ShaderManager& shaders;
    // The key of the state list that set the state now in effect, or null when it is unknown;
    // the lightmap a split list's draw bound on unit 1, when known.
    const std::vector<std::uint32_t>* stateInEffect = nullptr;
    bool lightmapKnown = false;
    unsigned int lightmapInEffect = 0;
    // The material and lightmap presence whose state a buffered draw set last, when nothing
    // has changed it since; the texture unit that state left active.
    bool bufferedStateKnown = false;
    int bufferedMaterial = 0;
    bool bufferedLightmapped = false;
    int bufferedUnit = 0;
    // A pass of many polymeshes hands its work to the GL in parts, every `flushEvery` draws
    // (0: never), so that the rasterizer starts on the first part while the rest is issued.
    int flushEvery = 0;
    int drawsSinceFlush = 0;
};

// One polymesh from its per-object display list ("list" and "modern" pipelines), with the
// per-frame state around the call: the lights' positions under the current modelview, then
// programs or the transform, the reflection map, the fitted clip planes.
// A split list's state list is skipped when the one called last in the pass set the same
// state and nothing has changed it since.
void drawPolyMeshShaded(ShadedDrawState& state, Level& level, PolyMesh& mesh);
// Whether the "vbo" pipeline draws the polymesh from its vertex buffer: a polymesh whose
// display list would split (no programs, reflection map or batches), outside wireframe.
bool drawsFromBuffer(const Hardware& hardware, const Level& level, const PolyMesh& mesh);
// One polymesh from its vertex buffer with the state its split list sets, placed as
// drawPolyMeshShaded places it; one without a buffer falls back to its display lists when
// compiled. The state is set again only when the material or the lightmap's presence differs
// from the buffered draw before it.
void drawPolyMeshBuffered(ShadedDrawState& state, MeshDrawState& meshDraw, Level& level, PolyMesh& mesh);
// Starts a pass of shaded draws: the state in effect is no longer known.
void forgetShadedState(ShadedDrawState& state);
// The polymesh's display lists as one: every piece of state they set is sent. The lights are
// placed by the caller, before the polymesh's transform.
void callMeshLists(ShadedDrawState& state, PolyMesh& mesh);
// Whether the polymesh's lists split and the state list called last in the pass set the
// same state as its own, with nothing changing it since.
bool stateListInEffect(const ShadedDrawState& state, const PolyMesh& mesh);
// callMeshLists, but a split list's state list only when stateListInEffect is false; the
// state then counts as in effect for the next polymesh.
void callMeshListsKeepingState(ShadedDrawState& state, PolyMesh& mesh);

// The program branches of the shaded draw: binds the programs the conditions ask for and
// uploads the matrices; false when no program branch applies, so the plain transform is used.
bool bindShadedPrograms(ShaderManager& shaders, Level& level, PolyMesh& mesh, const ShaderConditions& conditions);
// Undoes what the chosen program branch set for the list call alone.
void restoreShadedPrograms(const Level& level, PolyMesh& mesh, const ShaderConditions& conditions);

// Direction functions of the "local" rotation mode; angles in degrees.
Vector3 rotateAboutX(const Vector3& v, float angle);
Vector3 rotateAboutY(const Vector3& v, float angle);
