/*
 * Draws the opaque part of a level by one of two routes after bringing its lists up to date. With
 * the scene graph on, nodes are marked against the culling planes and a walk from the root draws
 * the marked meshes. Otherwise each mesh is tested by its bounding sphere, and the survivors are
 * sorted by distance and drawn in that order. The SceneDrawState carries the list flags from one
 * call to the next.
 */
#include "render/passes/ScenePipelines.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/Profiler.h"
#include "core/SortIds.h"
#include "render/device/ShaderManager.h"
#include "render/passes/SceneGraphDraw.h"
#include "render/passes/ShadedDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

// The "modern" pipeline: each polymesh in its own lists, culled by the frustum and drawn near
// to far.

void drawModernPipeline(SceneDrawState& state, Level& level) {
    if (!level.camera) return;
    // The flag alone is not enough: after a change of level it would still be true for the old
    // one.
    if (!state.modernListsBuilt || &level != state.lastBuiltLevel) {
        compileStaticMeshLists(state, level, true);
        state.modernListsBuilt = true;
        state.lastBuiltLevel = &level;
    } else {
        compileStaticMeshLists(state, level, false);
    }
    compileObjectLists(state, level);

    profiler.start("sort");
    resetTextureUnitsForShadedDraw(state.shaded);
    const Camera& camera = *level.camera;
    FrustumPlane planes[6];
    cullingPlanes(state, camera, planes);
    // A Level of many polymeshes goes to the GL in four parts or so, none under 256 draws.
    state.shaded.flushEvery = state.submitInParts ? std::max(256, static_cast<int>(level.polyMeshes.size() / 4)) : 0;
    state.shaded.drawsSinceFlush = 0;
    // The destructor resets flushEvery on every way out, including the early return of the scene
    // graph route, so the splitting ends with this pass.
    struct EndParts {
        ShadedDrawState& shaded;
        ~EndParts() { shaded.flushEvery = 0; }
    } endParts{state.shaded};

    Vector3 centre;
    float radius = 0.0f;
    if (sceneGraphOn()) {
        markVisibleNodes(level, planes);
        visitSceneChildren(state.shaders.gl, level, false, &level.sceneGraph.root, drawMarkedMeshShaded(state.shaded, level));
        return;
    }

    const Vector3 eye = Vector3::fromVector3d(camera.pos);
    std::vector<SortPair> pairs;
    pairs.reserve(level.polyMeshes.size());
    for (std::size_t i = 0; i < level.polyMeshes.size(); ++i) {
        const PolyMesh& mesh = *level.polyMeshes[i];
        if ((mesh.flags & PolyMesh::flagTransparent) || !mesh.visible || !mesh.compiled) continue;
        boundingSphere(mesh, centre, radius);
        if (sphereOutside(planes, centre, radius)) continue;
        const Vector3 offset = centre - eye;
        // The squared distance sorts the same as the distance and saves a square root.
        pairs.push_back({static_cast<float>(i), offset.dot(offset)});
    }
    const std::vector<int> order = sortIdsByKey(pairs, true);
    profiler.stop("sort", false);
    for (int i : order) drawPolyMeshShaded(state.shaded, level, *level.polyMeshes[static_cast<std::size_t>(i)]);
}
