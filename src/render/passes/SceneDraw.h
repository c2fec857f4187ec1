#pragma once

#include <map>
#include <utility>
#include <vector>

#include "core/Matrix4.h"
#include "render/passes/FrustumCulling.h"
#include "render/passes/MeshDraw.h"
#include "render/passes/ShadedDraw.h"

class GlRecord;
class Level;
class ShaderManager;
struct PolyMesh;

// GL_MAX_LIGHTS of the window's context, stored by the engine start-up.
extern int maxLights;

// What the pipelines keep from frame to frame: which Level their lists and groups were built
// for, the frustum freeze and the latest transparent pass.
struct SceneDrawState {
    explicit SceneDrawState(ShaderManager& shaders) : shaders(shaders), shaded(shaders), mesh(shaders) {}
    // The programs the passes bind; its reloads date the static list.
    ShaderManager& shaders;
    // Whether the modern pass hands a Level of many polymeshes to the GL in parts: a frame
    // that is shown waits for the rasterizer at the swap, and the parts let it start early.
    // Off for draws that are not shown each frame (a draw of many frames between waits
    // keeps the rasterizer busy already, and the parts only add to its work).
    bool submitInParts = false;
    bool staticListValid = false;
    // The light positions the static list holds: its polymeshes are recorded as the
    // immediate draw sends them, lights placed included.
    std::vector<float> staticListLights;
    // The program reloads the static list was recorded after, engine.wireframe and the
    // Level's fog then.
    int staticListReloads = 0;
    bool staticListWireframe = false;
    bool staticListFog = false;
    bool modernListsBuilt = false;
    const Level* lastBuiltLevel = nullptr;
    // The "vbo" pipeline: the Level its material groups and lists were made for, and the
    // polymeshes and material indices the groups were made from.
    bool vboBuilt = false;
    const Level* vboLevel = nullptr;
    std::vector<std::pair<const PolyMesh*, int>> vboGroupedFrom;
    // The modern pipeline's frustum freeze: whether a frozen clip matrix is held, and the matrix.
    bool frustumFrozen = false;
    Matrix4 frozenFrustumMatrix;
    // The chosen transparent polymeshes of the latest transparent pass, in choice order.
    std::vector<PolyMesh*> transparentMeshes;
    ShadedDrawState shaded;
    MeshDrawState mesh;
};

// The Level's 3D scene through the pipeline the setting optimize names.
void drawScene(SceneDrawState& state, Level& level);
// The Level's transparent polymeshes, back to front. With a water polymesh, pass 0
// draws those below waterHeight and pass 1 those at or above it; noWater ignores both.
void drawTransparent(SceneDrawState& state, Level& level, float waterHeight, int pass, bool noWater);
// Drops the Level's static display list (a static polymesh left it) and marks its opaque
// polymeshes changed; the "list" pipeline records the list again when it next draws the Level.
void dropStaticList(Level& level);
// 3D mouse picking of the Level's polymeshes.
void pickObjects3d(const Level& level);

// Reflection passes draw the scene again inside such a scope. Without a water polymesh the
// transparent polymeshes are then drawn by drawScene itself; in the main picture only the
// frame's own transparent pass draws them, so each is blended once.
struct ReflectionPassScope {
    ReflectionPassScope() { ++depth; }
    ~ReflectionPassScope() { --depth; }
    ReflectionPassScope(const ReflectionPassScope&) = delete;
    ReflectionPassScope& operator=(const ReflectionPassScope&) = delete;
    static inline int depth = 0;
};

// Draws the polymeshes of a list (null: a script message), each immediately in its own
// transform, or for a display list only its geometry and material.
void drawObjectList(MeshDrawState& state, Level& level, const std::vector<PolyMesh*>* list, bool immediate);
// Texture units 0 to 8 off (2D, and cube maps on 0 and 2), as every polymesh list starts.
void disableAllTextureUnits();
void buildStaticList(SceneDrawState& state, Level& level);
void drawStaticList(GlRecord& gl, const Level& level);
// Per-object display lists of the opaque (recompiled when changed) and static polymeshes.
void compileObjectLists(SceneDrawState& state, Level& level);
// The static polymeshes' lists: `all`, or those not recorded as they would be now
// (listsRecordedAsNow).
void compileStaticMeshLists(SceneDrawState& state, Level& level, bool all);
void compileTransparentLists(SceneDrawState& state, Level& level);
void drawListPipeline(SceneDrawState& state, Level& level);
void drawModernPipeline(SceneDrawState& state, Level& level);
// The "vbo" pipeline: groups the Level's polymeshes by material (again when one is
// added, deleted or given another material) and fills the vertex buffers of those drawn from
// buffers when their vertices changed; the others' display lists are compiled as "modern"
// compiles them. Then the opaque pass, group by group (or through the scene graph), each
// polymesh in its current transform.
void buildVboPipeline(SceneDrawState& state, Level& level);
void drawVboPipeline(SceneDrawState& state, Level& level);
// The polymesh lists of the material-group map in key order.
std::vector<std::vector<PolyMesh*>*> collectMaterialGroups(std::map<int, std::vector<PolyMesh*>>& groups);
