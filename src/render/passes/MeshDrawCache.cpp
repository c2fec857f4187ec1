/*
 * Keeps each polymesh's GL names between draws and picks how its corners are sent. listRefresh
 * decides whether the lists stand, take moved positions or are recorded; for a recording,
 * cornerSending picks the route. Both read the stream fields left in the cache by earlier draws,
 * so one choice affects the next.
 */
#include "render/passes/MeshDrawCache.h"

#include <algorithm>
#include <limits>

#include "core/EngineSettings.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/passes/LevelDraw.h"
#include "render/passes/MaterialState.h"
#include "render/passes/MeshDraw.h"
#include "scene/Level.h"

MeshDrawCache& drawCache(PolyMesh& mesh) {
    if (!mesh.drawCache) mesh.drawCache = std::make_unique<MeshDrawCache>();
    return static_cast<MeshDrawCache&>(*mesh.drawCache);
}

const MeshDrawCache& drawCache(const PolyMesh& mesh) {
    // One empty cache shared by all polymeshes without their own; its default flags match a draw
    // without wireframe or fog override, so listRefresh needs `stale` to learn that no lists
    // exist.
    static const MeshDrawCache none;
    return mesh.drawCache ? static_cast<const MeshDrawCache&>(*mesh.drawCache) : none;
}

void releaseDrawCache(PolyMesh& mesh) {
    if (!mesh.drawCache) return;
    MeshDrawCache& cache = drawCache(mesh);
    deleteList(cache.displayList);
    deleteList(cache.stateList);
    for (unsigned int& list : cache.batchDisplayLists) deleteList(list);
    dropWeldBuffers(cache);
    dropStreamBuffer(cache);
    if (cache.vertexBuffer != 0 && glDeleteBuffersARB) glDeleteBuffersARB(1, &cache.vertexBuffer);
    // Must come last: the cache holds the names the calls above delete.
    mesh.drawCache.reset();
}

bool wireframeOn() { return engineSettings && engineSettings->wireframe; }

bool meshFogOff(const Level& level, const PolyMesh& mesh) { return mesh.noFog && level.fog.on; }

bool listsRecordedAsNow(const Level& level, const PolyMesh& mesh) {
    const MeshDrawCache& cache = drawCache(mesh);
    return cache.listWireframe == wireframeOn() && cache.listFogOff == meshFogOff(level, mesh);
}

// Starting takes two moving frames, stopping streamKeepFrames still ones, so a short pause does
// not switch routes: 29 still frames keep the stream, 30 end it.
bool streamsCorners(const PolyMesh& mesh) {
    // The stream's buffers stay while its lists are recorded again.
    return drawCache(mesh).streamBuffer != 0 ? mesh.stillFrames < streamKeepFrames : mesh.movingFrames >= 2;
}

bool mayDrawFromBuffers(const MeshDrawState& state, const PolyMesh& mesh, const ShaderConditions& c, std::size_t count) {
    if (c.skinned || wireframeOn() || mesh.batchCount >= 2) return false;
    if (!state.material.shaders.hardware.vbo || !glGenBuffersARB || !glBindBufferARB || !glBufferDataARB ||
        !glDeleteBuffersARB)
        return false;
    return isTriangleList(mesh.vertices, count);
}

CornerSending cornerSending(const MeshDrawState& state, const PolyMesh& mesh, const ShaderConditions& c,
                            std::size_t count, bool streamable) {
    // Clamping to 1 keeps a negative minimum from turning into a huge size_t, and no corners never
    // qualify.
    const auto atLeast = [count](int minimum) { return count >= static_cast<std::size_t>(std::max(minimum, 1)); };
    if (!(atLeast(state.streamMinimumCorners) || atLeast(state.weldMinimumCorners)) ||
        !mayDrawFromBuffers(state, mesh, c, count))
        return CornerSending::OneByOne;
    if (streamable && streamsCorners(mesh) && atLeast(state.streamMinimumCorners) && glBufferSubDataARB &&
        count <= static_cast<std::size_t>(std::numeric_limits<GLsizei>::max()))
        return CornerSending::Streamed;
    // Also reached when streaming is refused. With minimums 256 and 3000, 300 moving corners
    // stream, but standing still they go one by one.
    return atLeast(state.weldMinimumCorners) ? CornerSending::Welded : CornerSending::OneByOne;
}

bool keepsCoverTriangles(const MeshDrawState& state, std::size_t triangles) {
    return state.material.shaders.hardware.softwareRasterizer &&
           triangles >= static_cast<std::size_t>(std::max(state.coverMinimumTriangles, 1));
}

ListRefresh listRefresh(const Level& level, const PolyMesh& mesh, bool stale) {
    if (stale || !listsRecordedAsNow(level, mesh)) return ListRefresh::Record;
    const bool streamed = drawCache(mesh).streamCorners > 0;
    if (streamed && mesh.moved()) return ListRefresh::WriteMoved;
    // A stream is recorded once at the same limit where streamsCorners turns false, so that
    // recording leaves the stream.
    if (!mesh.moved() && !(streamed && mesh.stillFrames >= streamKeepFrames)) return ListRefresh::Keep;
    return ListRefresh::Record;
}

bool movesFrameAfterFrame(const PolyMesh& mesh) {
    return drawCache(mesh).streamCorners > 0 || (mesh.moved() && mesh.movingFrames >= 2);
}
