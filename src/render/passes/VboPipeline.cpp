#include "render/passes/ScenePipelines.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "core/Profiler.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/passes/MeshDrawCache.h"
#include "render/passes/MeshTriangles.h"
#include "render/passes/SceneGraphDraw.h"
#include "render/passes/ShadedDraw.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

// The "vbo" pipeline: polymeshes grouped by material, drawn from vertex buffers.

std::vector<std::vector<PolyMesh*>*> collectMaterialGroups(std::map<int, std::vector<PolyMesh*>>& groups) {
    std::vector<std::vector<PolyMesh*>*> lists;
    lists.reserve(groups.size());
    for (auto& [key, list] : groups) {
        (void)key;
        lists.push_back(&list);
    }
    return lists;
}

bool buffersUsable(const Hardware& hardware) {
    return hardware.vbo && glGenBuffersARB && glBindBufferARB && glBufferDataARB && glBufferSubDataARB;
}

namespace {

// Fills the polymesh's vertex buffer again when its vertices changed since it was filled:
// the triangles' indices first, then the distinct vertices.
// vboTriangles is scratch space shared by the polymeshes of one build.
void refreshVertexBuffer(PolyMesh& mesh, MeshTriangles& vboTriangles) {
    MeshDrawCache& cache = drawCache(mesh);
    if (cache.vertexBuffer != 0 && cache.vertexBufferEdits == mesh.vertexEdits &&
        cache.vertexBufferSource == mesh.vertexCount)
        return;
    meshTriangles(mesh, vboTriangles);
    if (cache.vertexBuffer == 0) glGenBuffersARB(1, &cache.vertexBuffer);
    const auto indexBytes = static_cast<GLsizeiptrARB>(vboTriangles.indices.size() * sizeof(std::uint32_t));
    const auto vertexBytes = static_cast<GLsizeiptrARB>(vboTriangles.vertices.size() * sizeof(float));
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, cache.vertexBuffer);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, indexBytes + vertexBytes, nullptr, GL_STATIC_DRAW_ARB);
    glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, indexBytes, vboTriangles.indices.data());
    glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, indexBytes, vertexBytes, vboTriangles.vertices.data());
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    cache.vertexBufferCount = static_cast<int>(vboTriangles.indices.size());
    cache.vertexBufferSource = mesh.vertexCount;
    cache.vertexBufferEdits = mesh.vertexEdits;
}

}  // namespace

void buildVboPipeline(SceneDrawState& state, Level& level) {
    if (!buffersUsable(state.shaders.hardware)) return;
    const bool levelSwitched = &level != state.vboLevel;
    std::size_t grouped = 0;
    for (const auto& [key, list] : level.materialDrawLists) {
        (void)key;
        grouped += list.size();
    }
    auto& groupedFrom = state.vboGroupedFrom;
    bool regroup = !state.vboBuilt || levelSwitched || grouped != level.polyMeshes.size() ||
                   groupedFrom.size() != level.polyMeshes.size();
    for (std::size_t i = 0; !regroup && i < level.polyMeshes.size(); ++i) {
        const PolyMesh* mesh = level.polyMeshes[i];
        regroup = groupedFrom[i].first != mesh || groupedFrom[i].second != mesh->materialIndex;
    }
    if (regroup) {
        level.materialDrawLists.clear();
        groupedFrom.clear();
        for (PolyMesh* mesh : level.polyMeshes) {
            level.materialDrawLists[mesh->materialIndex].push_back(mesh);
            groupedFrom.emplace_back(mesh, mesh->materialIndex);
        }
        state.vboBuilt = true;
        state.vboLevel = &level;
    }

    // Polymeshes drawn with programs, a reflection map or batches keep their display lists,
    // compiled when "modern" compiles them.
    // So do those whose vertices move frame after frame, streamed as "modern" streams them:
    // the vertex buffer would be assembled anew every frame.
    for (PolyMesh* mesh : level.opaqueMeshes) {
        if (!drawsFromBuffer(state.shaders.hardware, level, *mesh) || movesFrameAfterFrame(*mesh)) {
            refreshMeshLists(state.mesh, level, *mesh, !mesh->compiled || mesh->changed);
        } else if (mesh->changed) {
            // "modern" compiles a changed polymesh in the frame of the change.
            mesh->compiled = false;
        }
    }
    for (PolyMesh* mesh : level.staticMeshes) {
        if (drawsFromBuffer(state.shaders.hardware, level, *mesh) ||
            (mesh->compiled && !levelSwitched && listsRecordedAsNow(level, *mesh)))
            continue;
        compileMeshLists(state.mesh, level, *mesh);
        mesh->compiled = true;
    }
    MeshTriangles triangles;
    for (std::vector<PolyMesh*>* group : collectMaterialGroups(level.materialDrawLists))
        for (PolyMesh* mesh : *group)
            if (!(mesh->flags & PolyMesh::flagTransparent) && drawCache(*mesh).streamCorners == 0 &&
                drawsFromBuffer(state.shaders.hardware, level, *mesh))
                refreshVertexBuffer(*mesh, triangles);
}

void drawVboPipeline(SceneDrawState& state, Level& level) {
    if (!state.vboBuilt || &level != state.vboLevel || !level.camera) return;
    profiler.start("sort");
    resetTextureUnitsForShadedDraw(state.shaded);
    FrustumPlane planes[6];
    cullingPlanes(state, *level.camera, planes);
    if (sceneGraphOn()) {
        markVisibleNodes(level, planes);
        visitSceneChildren(state.shaders.gl, level, false, &level.sceneGraph.root, drawMarkedMeshBuffered(state, level));
    } else {
        profiler.stop("sort", false);
        // Group by group, so that the material's state is set once for its polymeshes.
        Vector3 centre;
        float radius = 0.0f;
        for (std::vector<PolyMesh*>* group : collectMaterialGroups(level.materialDrawLists)) {
            for (PolyMesh* mesh : *group) {
                if ((mesh->flags & PolyMesh::flagTransparent) || !mesh->visible) continue;
                boundingSphere(*mesh, centre, radius);
                if (sphereOutside(planes, centre, radius)) continue;
                drawPolyMeshBuffered(state.shaded, state.mesh, level, *mesh);
            }
        }
    }
    forgetShadedState(state.shaded);
}
