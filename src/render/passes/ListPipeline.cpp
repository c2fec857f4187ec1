#include "render/passes/ScenePipelines.h"

#include <cstddef>
#include <vector>

#include "render/device/GlEntryPoints.h"
#include "render/device/ShaderManager.h"
#include "render/passes/LevelDraw.h"
#include "render/passes/MaterialState.h"
#include "render/passes/MeshDraw.h"
#include "render/passes/MeshDrawCache.h"
#include "render/passes/SceneGraphDraw.h"
#include "render/passes/ShadedDraw.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

// The "list" pipeline: the static polymeshes in one display list, each other polymesh in its
// own lists, recorded again when it changes. "modern" and "vbo" keep their lists here too.

namespace {

// Compiles a new display list into id (deleting the one it held) from one polymesh.
void compileMeshList(MeshDrawState& state, Level& level, unsigned int& id, PolyMesh* mesh) {
    deleteList(id);
    id = glGenLists(1);
    const std::vector<PolyMesh*> one{mesh};
    GlRecord& gl = state.material.shaders.gl;
    gl.newList(id);
    drawObjectList(state, level, &one, false);
    gl.endList();
}

// The polymesh's display list, as a state list and a geometry list where it splits.
void recordMeshLists(MeshDrawState& state, Level& level, PolyMesh& mesh, MeshDrawCache& cache) {
    deleteList(cache.stateList);
    cache.listState.clear();
    if (!listStateSplits(state.material.shaders.hardware, level, mesh)) {
        compileMeshList(state, level, cache.displayList, &mesh);
        return;
    }
    // Taken first: recording the state changes what it is taken from.
    cache.listState = listStateKey(state, level, mesh);
    GlRecord& gl = state.material.shaders.gl;
    cache.stateList = glGenLists(1);
    gl.newList(cache.stateList);
    disableAllTextureUnits();
    cache.listUnit = recordMeshState(state, level, mesh);
    gl.endList();
    cache.listLightmapped = levelLightmap(level, mesh.lightmapIndex, cache.listLightmap);
    deleteList(cache.displayList);
    cache.displayList = glGenLists(1);
    gl.newList(cache.displayList);
    recordMeshGeometry(state, level, mesh);
    gl.endList();
}

}  // namespace

// The polymesh's lists recorded anew. The weld buffers of the lists before are let go; the
// stream buffers are kept when the corners are streamed again.
void compileMeshLists(MeshDrawState& state, Level& level, PolyMesh& mesh) {
    MeshDrawCache& cache = drawCache(mesh);
    dropWeldBuffers(cache);
    cache.streamCorners = 0;
    cache.listWireframe = wireframeOn();
    cache.listFogOff = meshFogOff(level, mesh);
    recordMeshLists(state, level, mesh, cache);
    if (cache.streamCorners == 0) dropStreamBuffer(cache);
}

namespace {

void compileMesh(MeshDrawState& state, Level& level, PolyMesh* mesh) {
    if (mesh->batchCount < 2) {
        compileMeshLists(state, level, *mesh);
    } else {
        MeshDrawCache& cache = drawCache(*mesh);
        dropWeldBuffers(cache);
        dropStreamBuffer(cache);
        cache.listWireframe = wireframeOn();
        cache.listFogOff = meshFogOff(level, *mesh);
        cache.batchDisplayLists.resize(static_cast<std::size_t>(mesh->batchCount), 0u);
        for (int j = 0; j < mesh->batchCount; ++j) {
            mesh->currentBatch = j;
            compileMeshList(state, level, cache.batchDisplayLists[static_cast<std::size_t>(j)], mesh);
        }
    }
    mesh->compiled = true;
}

}  // namespace

// Brings the polymesh's lists and buffers up to this frame as listRefresh says. `whole`
// records one list where compileMesh would record the skin batches' lists.
void refreshMeshLists(MeshDrawState& state, Level& level, PolyMesh& mesh, bool stale, bool whole) {
    const ListRefresh refresh = listRefresh(level, mesh, stale);
    if (refresh == ListRefresh::Keep) return;
    // Else the corners of a vertex moved apart: they are welded anew as they are now.
    if (refresh == ListRefresh::WriteMoved && streamMovedPositions(mesh)) return;
    if (whole) {
        compileMeshLists(state, level, mesh);
        mesh.compiled = true;
    } else {
        compileMesh(state, level, &mesh);
    }
    mesh.clearMoved();
}

void buildStaticList(SceneDrawState& state, Level& level) {
    if (level.staticList != 0) glDeleteLists(level.staticList, 1);
    level.staticList = glGenLists(1);
    state.staticListWireframe = wireframeOn();
    state.staticListFog = level.fog.on;
    state.staticListLights = placedLightPositions(level);
    state.staticListReloads = state.shaders.reloads;
    state.shaders.gl.newList(level.staticList);
    drawObjectList(state.mesh, level, &level.staticMeshes.view(), true);
    state.shaders.gl.endList();
}

void drawStaticList(GlRecord& gl, const Level& level) {
    if (!level.polyMeshes.empty()) gl.callList(level.staticList);
}

void dropStaticList(Level& level) {
    deleteList(level.staticList);
    for (PolyMesh* mesh : level.opaqueMeshes) mesh->changed = true;
}

void compileObjectLists(SceneDrawState& state, Level& level) {
    for (PolyMesh* mesh : level.opaqueMeshes) refreshMeshLists(state.mesh, level, *mesh, !mesh->compiled || mesh->changed);
}

void compileStaticMeshLists(SceneDrawState& state, Level& level, bool all) {
    // The list a polymesh held for another Level's build is replaced, not left behind.
    for (PolyMesh* mesh : level.staticMeshes) {
        if (!all && listsRecordedAsNow(level, *mesh)) continue;
        compileMeshLists(state.mesh, level, *mesh);
        mesh->compiled = true;
    }
}

void compileTransparentLists(SceneDrawState& state, Level& level) {
    for (PolyMesh* mesh : level.transparentMeshes)
        refreshMeshLists(state.mesh, level, *mesh,
                         !mesh->compiled || (!(mesh->flags & PolyMesh::flagStatic) && mesh->changed), true);
}

void drawListPipeline(SceneDrawState& state, Level& level) {
    resetTextureUnitsForShadedDraw(state.shaded);
    if (!sceneGraphOn()) {
        for (PolyMesh* mesh : level.opaqueMeshes) drawPolyMeshShaded(state.shaded, level, *mesh);
        return;
    }
    SceneNode::clearMarks(&level.sceneGraph.root);
    markNodes(level.opaqueMeshes);
    markInstances(level);
    visitSceneChildren(state.shaders.gl, level, false, &level.sceneGraph.root, drawMarkedMeshShaded(state.shaded, level));
}
