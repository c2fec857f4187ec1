/*
 * Draws a given list of polymeshes directly, without sorting or culling them here. drawObjectList
 * is the way in: it turns the texture units off, then either loops over the list or, with the
 * scene graph on and immediate drawing asked for, marks the nodes of the list and draws during a
 * walk from the root.
 */
#include "render/passes/ScenePipelines.h"

#include <vector>

#include "core/ScriptMessages.h"
#include "render/passes/MaterialState.h"
#include "render/passes/MeshDraw.h"
#include "render/device/ShaderManager.h"
#include "render/passes/SceneGraphDraw.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

// The "none" pipeline: every polymesh drawn immediately, each frame.

namespace {

void drawMeshList(MeshDrawState& state, const Level& level, const std::vector<PolyMesh*>& list, bool immediate) {
    for (PolyMesh* mesh : list) drawPolyMesh(state, level, *mesh, immediate);
}

void drawMeshListThroughSceneGraph(MeshDrawState& state, Level& level, const std::vector<PolyMesh*>& list,
                                   bool immediate) {
    // Clearing comes first, so that marks of an earlier list do not add to this one.
    SceneNode::clearMarks(&level.sceneGraph.root);
    markNodes(list);
    visitSceneChildren(state.material.shaders.gl, level, false, &level.sceneGraph.root, [&state, &level, immediate](int kind, void* object) {
        if (kind == ObjectKind::PolyMesh && object) drawPolyMesh(state, level, *static_cast<PolyMesh*>(object), immediate);
    });
}

}  // namespace

void disableAllTextureUnits() {
    disableTextureUnits(0, 0, true);
    disableTextureUnits(1, 1, false);
    disableTextureUnits(2, 2, true);
    disableTextureUnits(3, 8, false);
}

void drawObjectList(MeshDrawState& state, Level& level, const std::vector<PolyMesh*>* list, bool immediate) {
    // A null list is reported and leaves the GL state alone; an empty one still turns the texture
    // units off.
    if (!list) {
        ScriptMessages::instance().add("drawarray NULL call");
        return;
    }
    disableAllTextureUnits();
    if (sceneGraphOn() && immediate) {
        drawMeshListThroughSceneGraph(state, level, *list, immediate);
    } else {
        drawMeshList(state, level, *list, immediate);
    }
}
