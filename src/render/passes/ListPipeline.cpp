#include "render/passes/ScenePipelines.h"

#include <cstddef>
#include <vector>

#include "core/EngineSettings.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/ShaderManager.h"
#include "render/passes/MaterialState.h"
#include "render/passes/MeshDraw.h"
#include "render/passes/SceneGraphDraw.h"
#include "render/passes/ShadedDraw.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

// The "list" pipeline: the static polymeshes in one display list, each other polymesh in its
// own lists, recorded again when it changes. "modern" and "vbo" keep their lists here too.

namespace {

void dropList(unsigned int& id) {
    if (id != 0) glDeleteLists(id, 1);
    id = 0;
}

// Compiles a new display list into id (deleting the one it held) from one polymesh.
void compileMeshList(MeshDrawState& state, Level& level, unsigned int& id, PolyMesh* mesh) {
    dropList(id);
    id = glGenLists(1);
    const std::vector<PolyMesh*> one{mesh};
    glNewList(id, GL_COMPILE);
    drawObjectList(state, level, &one, false);
    glEndList();
}

// The polymesh's display list, as a state list and a geometry list where it splits.
void recordMeshLists(MeshDrawState& state, Level& level, PolyMesh& mesh) {
    dropList(mesh.stateList);
    mesh.listState.clear();
    if (!listStateSplits(state.material.shaders.hardware, level, mesh)) {
        compileMeshList(state, level, mesh.displayList, &mesh);
        return;
    }
    // Taken first: recording the state changes what it is taken from.
    mesh.listState = listStateKey(state, level, mesh);
    mesh.stateList = glGenLists(1);
    glNewList(mesh.stateList, GL_COMPILE);
    disableAllTextureUnits();
    mesh.listUnit = recordMeshState(state, level, mesh);
    glEndList();
    mesh.listLightmapped = levelLightmap(level, mesh.lightmapIndex, mesh.listLightmap);
    dropList(mesh.displayList);
    mesh.displayList = glGenLists(1);
    glNewList(mesh.displayList, GL_COMPILE);
    recordMeshGeometry(state, level, mesh);
    glEndList();
}

}  // namespace

bool wireframeOn() { return engineSettings && engineSettings->wireframe; }

bool meshFogOff(const Level& level, const PolyMesh& mesh) { return mesh.noFog && level.fog.on; }

bool listsRecordedAsNow(const Level& level, const PolyMesh& mesh) {
    return mesh.listWireframe == wireframeOn() && mesh.listFogOff == meshFogOff(level, mesh);
}

// The polymesh's lists recorded anew. The weld buffers of the lists before are let go; the
// stream buffer is kept when the corners are streamed again.
void compileMeshLists(MeshDrawState& state, Level& level, PolyMesh& mesh) {
    dropWeldBuffers(mesh);
    mesh.streamCorners = 0;
    mesh.listWireframe = wireframeOn();
    mesh.listFogOff = meshFogOff(level, mesh);
    recordMeshLists(state, level, mesh);
    if (mesh.streamCorners == 0) dropStreamBuffer(mesh);
}

namespace {

void compileMesh(MeshDrawState& state, Level& level, PolyMesh* mesh) {
    if (mesh->batchCount < 2) {
        compileMeshLists(state, level, *mesh);
    } else {
        dropWeldBuffers(*mesh);
        dropStreamBuffer(*mesh);
        mesh->listWireframe = wireframeOn();
        mesh->listFogOff = meshFogOff(level, *mesh);
        mesh->batchDisplayLists.resize(static_cast<std::size_t>(mesh->batchCount), 0u);
        for (int j = 0; j < mesh->batchCount; ++j) {
            mesh->currentBatch = j;
            compileMeshList(state, level, mesh->batchDisplayLists[static_cast<std::size_t>(j)], mesh);
        }
    }
    mesh->compiled = true;
}

// Frames a streamed polymesh keeps its stream after its vertices last moved; then its lists
// take its corners again and it draws as a polymesh that does not change.
constexpr int streamKeepFrames = 30;

}  // namespace

// Brings the polymesh's lists and buffers up to this frame: `stale` (no lists yet, or the
// polymesh changed) records them anew, and so does a change of engine.wireframe or of the fog
// a no-fog polymesh turns off, which welded and streamed corners would otherwise miss. Positions setVertex moved
// are written into a streamed polymesh's buffer; any other polymesh whose vertices moved
// records its lists again, streaming its corners once they have moved in consecutive frames. `whole` records one
// list where compileMesh would record the skin batches' lists.
void refreshMeshLists(MeshDrawState& state, Level& level, PolyMesh& mesh, bool stale, bool whole) {
    const bool streamed = mesh.streamCorners > 0;
    if (!stale && listsRecordedAsNow(level, mesh)) {
        if (streamed && mesh.moved()) {
            if (streamMovedPositions(mesh)) return;
            // The corners of a vertex moved apart: they are welded anew as they are now.
        } else if (!mesh.moved() && !(streamed && mesh.stillFrames >= streamKeepFrames)) {
            return;
        }
    }
    state.stream = streamed ? mesh.stillFrames < streamKeepFrames : mesh.movingFrames >= 2;
    if (whole) {
        compileMeshLists(state, level, mesh);
        mesh.compiled = true;
    } else {
        compileMesh(state, level, &mesh);
    }
    state.stream = false;
    mesh.clearMoved();
}

void buildStaticList(SceneDrawState& state, Level& level) {
    if (level.staticList != 0) glDeleteLists(level.staticList, 1);
    level.staticList = glGenLists(1);
    state.staticListWireframe = wireframeOn();
    state.staticListFog = level.fog.on;
    state.staticListLights = placedLightPositions(level);
    state.staticListReloads = state.shaders.reloads;
    glNewList(level.staticList, GL_COMPILE);
    drawObjectList(state.mesh, level, &level.staticMeshes, true);
    glEndList();
}

void drawStaticList(const Level& level) {
    if (!level.polyMeshes.empty()) glCallList(level.staticList);
}

void dropStaticList(Level& level) {
    dropList(level.staticList);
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
    visitSceneChildren(level, false, &level.sceneGraph.root, drawMarkedMeshShaded(state.shaded, level));
}
