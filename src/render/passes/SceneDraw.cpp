#include "render/passes/SceneDraw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "core/Angles.h"
#include "core/EngineSettings.h"
#include "core/Profiler.h"
#include "core/ScriptMessages.h"
#include "core/SortIds.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/images/Textures.h"
#include "render/passes/CameraView.h"
#include "render/passes/LevelDraw.h"
#include "render/objects/ObjectDraw.h"
#include "render/passes/MaterialState.h"
#include "render/passes/MeshDraw.h"
#include "render/passes/MeshTriangles.h"
#include "render/passes/Overlays.h"
#include "render/passes/SceneGraphDraw.h"
#include "render/passes/ShadedDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Box.h"
#include "scene/objects/Hair.h"
#include "scene/objects/Instance.h"
#include "scene/objects/Line.h"
#include "scene/objects/Particle.h"
#include "scene/objects/Point.h"
#include "scene/objects/Sphere.h"

int maxLights = 0;

namespace {

const std::string& optimize() {
    static const std::string none;
    return engineSettings ? engineSettings->optimize : none;
}

bool sceneGraphOn() { return engineSettings && engineSettings->sceneGraph; }

// Texture matrix identity, cube maps and coordinate generation off on units 0 and 2,
// then the modelview matrix (unit 2 stays active).
void resetTextureUnitsForShadedDraw(ShadedDrawState& shaded) {
    forgetShadedState(shaded);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    for (int unit : {0, 2}) {
        if (!activeTextureUnit(unit)) continue;
        glDisable(GL_TEXTURE_CUBE_MAP);
        disableTexGen(true);
    }
    glMatrixMode(GL_MODELVIEW);
}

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
    if (!listStateSplits(level, mesh)) {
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

// The polymesh's lists recorded anew. The weld buffers of the lists before are let go; the
// stream buffer is kept when the corners are streamed again.
void compileMeshLists(MeshDrawState& state, Level& level, PolyMesh& mesh) {
    dropWeldBuffers(mesh);
    mesh.streamCorners = 0;
    recordMeshLists(state, level, mesh);
    if (mesh.streamCorners == 0) dropStreamBuffer(mesh);
}

void compileMesh(MeshDrawState& state, Level& level, PolyMesh* mesh) {
    if (mesh->batchCount < 2) {
        compileMeshLists(state, level, *mesh);
    } else {
        dropWeldBuffers(*mesh);
        dropStreamBuffer(*mesh);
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

// Brings the polymesh's lists and buffers up to this frame: `stale` (no lists yet, or the
// polymesh changed) records them anew. Positions setVertex moved are written into a streamed
// polymesh's buffer; any other polymesh whose vertices moved records its lists again,
// streaming its corners once they have moved in consecutive frames. `whole` records one
// list where compileMesh would record the skin batches' lists.
void refreshMeshLists(MeshDrawState& state, Level& level, PolyMesh& mesh, bool stale, bool whole = false) {
    const bool streamed = mesh.streamCorners > 0;
    if (!stale) {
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

template <typename DrawMesh>
void drawMarkedMeshWith(ShadedDrawState& shaded, int kind, void* object, DrawMesh drawMesh) {
    if (!object) return;
    if (kind == ObjectKind::Instance) {
        auto* instance = static_cast<Instance*>(object);
        const ObjectRef* link = instance->linked.get();
        if (!link || link->kind != ObjectKind::PolyMesh || !link->object) return;
        instance->applyOverrides();
        // An override may change what the state of the linked polymesh is made from.
        forgetShadedState(shaded);
        drawMesh(*static_cast<PolyMesh*>(link->object));
        forgetShadedState(shaded);
        instance->restoreOverrides();
    } else if (kind == ObjectKind::PolyMesh) {
        drawMesh(*static_cast<PolyMesh*>(object));
    }
}

SceneNode::Callback drawMarkedMeshShaded(ShadedDrawState& shaded, Level& level) {
    return [&shaded, &level](int kind, void* object) {
        drawMarkedMeshWith(shaded, kind, object,
                           [&shaded, &level](PolyMesh& mesh) { drawPolyMeshShaded(shaded, level, mesh); });
    };
}
SceneNode::Callback drawMarkedMeshBuffered(SceneDrawState& state, Level& level) {
    return [&state, &level](int kind, void* object) {
        drawMarkedMeshWith(state.shaded, kind, object, [&state, &level](PolyMesh& mesh) {
            drawPolyMeshBuffered(state.shaded, state.mesh, level, mesh);
        });
    };
}

void markNodes(const std::vector<PolyMesh*>& meshes) {
    for (PolyMesh* mesh : meshes)
        if (mesh->node) mesh->node->mark = true;
}

void markInstances(const Level& level) {
    for (Instance* instance : level.instances)
        if (instance->node) instance->node->mark = true;
}

void drawMeshList(MeshDrawState& state, const Level& level, const std::vector<PolyMesh*>& list, bool immediate) {
    for (PolyMesh* mesh : list) drawPolyMesh(state, level, *mesh, immediate);
}

void drawMeshListThroughSceneGraph(MeshDrawState& state, Level& level, const std::vector<PolyMesh*>& list,
                                   bool immediate) {
    SceneNode::clearMarks(&level.sceneGraph.root);
    markNodes(list);
    visitSceneChildren(level, false, &level.sceneGraph.root, [&state, &level, immediate](int kind, void* object) {
        if (kind == ObjectKind::PolyMesh && object) drawPolyMesh(state, level, *static_cast<PolyMesh*>(object), immediate);
    });
}

void boundingSphere(const PolyMesh& mesh, Vector3& centre, float& radius) {
    const BoundingBox& b = mesh.worldBounds;
    centre = Vector3((b.minX + b.maxX) * 0.5f, (b.minY + b.maxY) * 0.5f, (b.minZ + b.maxZ) * 0.5f);
    radius = boxDiagonal(b) * 0.5f;
}

// P × V of the camera, read back from GL.
Matrix4 clipMatrix(const Camera& camera) {
    Matrix4 projection;
    Matrix4 view;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    multCameraProjection(camera);
    glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    applyCameraView(camera);
    glGetFloatv(GL_MODELVIEW_MATRIX, view.m);
    glPopMatrix();
    return Matrix4::multiply(projection, view);
}

// A unit direction lying in the plane. The axis-reciprocal direction is not finite when a
// normal component is zero; any perpendicular then serves.
Vector3 inPlaneDirection(const Vector3& n) {
    if (n.x != 0.0f && n.y != 0.0f && n.z != 0.0f) return Vector3(2.0f / n.x, -1.0f / n.y, -1.0f / n.z).normalized();
    const Vector3 axis = std::fabs(n.x) < 0.9f ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 1.0f, 0.0f);
    return n.cross(axis).normalized();
}

void drawFrustumPlanes(const FrustumPlane planes[6]) {
    debugDrawState();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glPointSize(10.0f);
    for (int k = 0; k < 6; ++k) {
        const FrustumPlane& p = planes[k];
        glColor4f(static_cast<float>(k % 7) / 9.0f, static_cast<float>(k + 1) / 9.0f, static_cast<float>(k + 2) / 9.0f,
                  1.0f);
        const Vector3 n(p.a, p.b, p.c);
        const Vector3 p0 = n * -p.d;
        const Vector3 u = inPlaneDirection(n) * 10.0f;
        const Vector3 w = (inPlaneDirection(n).cross(n)) * 10.0f;
        const Vector3 corners[4][2] = {{u, w}, {-u, -w}, {u, -w}, {-u, w}};
        glBegin(GL_TRIANGLES);
        for (const auto& pair : corners) {
            glVertex3f(p0.x, p0.y, p0.z);
            glVertex3f(p0.x + pair[0].x, p0.y + pair[0].y, p0.z + pair[0].z);
            glVertex3f(p0.x + pair[1].x, p0.y + pair[1].y, p0.z + pair[1].z);
        }
        glEnd();
    }
    glPointSize(1.0f);
    glEnable(GL_CULL_FACE);
}

template <typename T, typename Draw>
void drawVisible(const std::vector<T*>& list, Draw draw) {
    for (T* object : list)
        if (object->visible) draw(*object);
}

// The 3D kinds other than polymeshes, in their fixed order.
void drawOtherKinds(const Level& level) {
    drawVisible(level.hair, drawHair);
    drawVisible(level.points, drawPoint);
    drawVisible(level.lines, drawLine);
    drawVisible(level.disks, drawDisk);
    drawVisible(level.spheres, drawSphere);
    drawVisible(level.boxes, drawBox);
    const Camera* camera = level.camera;
    drawVisible(level.particles, [camera](Particle& emitter) { drawParticle(emitter, camera); });
}

void drawDebugViews(Level& level) {
    if (!engineSettings) return;
    if (engineSettings->normals) drawNormals(level);
    if (engineSettings->drawbb) drawBoundingBoxes(level);
    if (engineSettings->drawImplicit) drawImplicitObjects(level);
}

}  // namespace

void frustumPlanes(const Matrix4& clip, FrustumPlane planes[6]) {
    const auto row = [&](int i) { return Vector4(clip.m[i], clip.m[4 + i], clip.m[8 + i], clip.m[12 + i]); };
    const Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const auto minus = [](const Vector4& a, const Vector4& b) { return a + b * -1.0f; };
    const Vector4 rows[6] = {minus(r3, r0), r3 + r0, r3 + r1, minus(r3, r1), minus(r3, r2), r3 + r2};
    for (int k = 0; k < 6; ++k) {
        const Vector4& r = rows[k];
        const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        planes[k] = {r.x / length, r.y / length, r.z / length, r.w / length};
    }
}

bool sphereOutside(const FrustumPlane planes[6], const Vector3& c, float radius) {
    for (int k = 0; k < 6; ++k) {
        const FrustumPlane& p = planes[k];
        if (p.a * c.x + p.b * c.y + p.c * c.z + p.d <= -radius) return true;
    }
    return false;
}

void disableAllTextureUnits() {
    disableTextureUnits(0, 0, true);
    disableTextureUnits(1, 1, false);
    disableTextureUnits(2, 2, true);
    disableTextureUnits(3, 8, false);
}

void drawObjectList(MeshDrawState& state, Level& level, const std::vector<PolyMesh*>* list, bool immediate) {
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

void buildStaticList(SceneDrawState& state, Level& level) {
    if (level.staticList != 0) glDeleteLists(level.staticList, 1);
    level.staticList = glGenLists(1);
    state.staticListLights = placedLightPositions(level);
    state.staticListReloads = shaderManager.reloads;
    glNewList(level.staticList, GL_COMPILE);
    drawObjectList(state.mesh, level, &level.staticMeshes, true);
    glEndList();
}

void drawStaticList(const Level& level) {
    if (!level.polyMeshes.empty()) glCallList(level.staticList);
}

void rebuildStaticList(SceneDrawState& state, Level& level) {
    buildStaticList(state, level);
    state.staticListValid = true;
    state.lastBuiltLevel = &level;
    for (PolyMesh* mesh : level.opaqueMeshes) mesh->changed = true;
}

void dropStaticList(Level& level) {
    dropList(level.staticList);
    for (PolyMesh* mesh : level.opaqueMeshes) mesh->changed = true;
}

void invalidateStaticList(SceneDrawState& state) { state.staticListValid = false; }

void compileObjectLists(SceneDrawState& state, Level& level) {
    for (PolyMesh* mesh : level.opaqueMeshes) refreshMeshLists(state.mesh, level, *mesh, !mesh->compiled || mesh->changed);
}

void compileStaticMeshLists(SceneDrawState& state, Level& level) {
    // The list a polymesh held for another Level's build is replaced, not left behind.
    for (PolyMesh* mesh : level.staticMeshes) compileMeshLists(state.mesh, level, *mesh);
    for (PolyMesh* mesh : level.staticMeshes) mesh->compiled = true;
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

namespace {

// The planes the opaque pass culls by: the camera's, or the frozen ones.
void cullingPlanes(SceneDrawState& state, const Camera& camera, FrustumPlane planes[6]) {
    Matrix4 clip = clipMatrix(camera);
    if (camera.freezeFrustum) {
        if (!state.frustumFrozen) {
            state.frozenFrustumMatrix = clip;
            state.frustumFrozen = true;
        }
        clip = state.frozenFrustumMatrix;
    } else {
        state.frustumFrozen = false;
    }
    frustumPlanes(clip, planes);
    if (engineSettings && engineSettings->frustumDebug) drawFrustumPlanes(planes);
}

// Marks the nodes of the opaque, static and instance objects in view; the profiler's "sort"
// stops here.
void markVisibleNodes(Level& level, const FrustumPlane planes[6]) {
    Vector3 centre;
    float radius = 0.0f;
    SceneNode::clearMarks(&level.sceneGraph.root);
    markNodes(level.opaqueMeshes);
    markNodes(level.staticMeshes);
    markInstances(level);
    for (PolyMesh* mesh : level.polyMeshes) {
        if (!mesh->node || !mesh->node->mark) continue;
        boundingSphere(*mesh, centre, radius);
        if (sphereOutside(planes, centre, radius)) mesh->node->mark = false;
    }
    profiler.stop("sort", false);
}

}  // namespace

void drawModernPipeline(SceneDrawState& state, Level& level) {
    if (!level.camera) return;
    if (!state.modernListsBuilt || &level != state.lastBuiltLevel) {
        compileStaticMeshLists(state, level);
        state.modernListsBuilt = true;
        state.lastBuiltLevel = &level;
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
    struct EndParts {
        ShadedDrawState& shaded;
        ~EndParts() { shaded.flushEvery = 0; }
    } endParts{state.shaded};

    Vector3 centre;
    float radius = 0.0f;
    if (sceneGraphOn()) {
        markVisibleNodes(level, planes);
        visitSceneChildren(level, false, &level.sceneGraph.root, drawMarkedMeshShaded(state.shaded, level));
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
        pairs.push_back({static_cast<float>(i), offset.dot(offset)});
    }
    const std::vector<int> order = sortIdsByKey(pairs, true);
    profiler.stop("sort", false);
    for (int i : order) drawPolyMeshShaded(state.shaded, level, *level.polyMeshes[static_cast<std::size_t>(i)]);
}

std::vector<std::vector<PolyMesh*>*> collectMaterialGroups(std::map<int, std::vector<PolyMesh*>>& groups) {
    std::vector<std::vector<PolyMesh*>*> lists;
    lists.reserve(groups.size());
    for (auto& [key, list] : groups) {
        (void)key;
        lists.push_back(&list);
    }
    return lists;
}

namespace {

bool buffersUsable() {
    return hardware.vbo && glGenBuffersARB && glBindBufferARB && glBufferDataARB && glBufferSubDataARB;
}

// Fills the polymesh's vertex buffer again when its vertices changed since it was filled:
// the triangles' indices first, then the distinct vertices.
// vboTriangles is scratch space shared by the polymeshes of one build.
void refreshVertexBuffer(PolyMesh& mesh, MeshTriangles& vboTriangles) {
    if (mesh.vertexBuffer != 0 && !mesh.vertexBufferStale && mesh.vertexBufferSource == mesh.vertexCount) return;
    meshTriangles(mesh, vboTriangles);
    if (mesh.vertexBuffer == 0) glGenBuffersARB(1, &mesh.vertexBuffer);
    const auto indexBytes = static_cast<GLsizeiptrARB>(vboTriangles.indices.size() * sizeof(std::uint32_t));
    const auto vertexBytes = static_cast<GLsizeiptrARB>(vboTriangles.vertices.size() * sizeof(float));
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh.vertexBuffer);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, indexBytes + vertexBytes, nullptr, GL_STATIC_DRAW_ARB);
    glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, indexBytes, vboTriangles.indices.data());
    glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, indexBytes, vertexBytes, vboTriangles.vertices.data());
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    mesh.vertexBufferCount = static_cast<int>(vboTriangles.indices.size());
    mesh.vertexBufferSource = mesh.vertexCount;
    mesh.vertexBufferStale = false;
}

}  // namespace

void buildVboPipeline(SceneDrawState& state, Level& level) {
    if (!buffersUsable()) return;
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
        if (!drawsFromBuffer(level, *mesh) || mesh->streamCorners > 0 || (mesh->moved() && mesh->movingFrames >= 2)) {
            refreshMeshLists(state.mesh, level, *mesh, !mesh->compiled || mesh->changed);
        } else if (mesh->changed) {
            // "modern" compiles a changed polymesh in the frame of the change.
            mesh->compiled = false;
        }
    }
    for (PolyMesh* mesh : level.staticMeshes) {
        if (drawsFromBuffer(level, *mesh) || (mesh->compiled && !levelSwitched)) continue;
        compileMeshLists(state.mesh, level, *mesh);
        mesh->compiled = true;
    }
    MeshTriangles triangles;
    for (std::vector<PolyMesh*>* group : collectMaterialGroups(level.materialDrawLists))
        for (PolyMesh* mesh : *group)
            if (!(mesh->flags & PolyMesh::flagTransparent) && mesh->streamCorners == 0 && drawsFromBuffer(level, *mesh))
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
        visitSceneChildren(level, false, &level.sceneGraph.root, drawMarkedMeshBuffered(state, level));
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

void drawScene(SceneDrawState& state, Level& level) {
    // Lightmaps a script set before a GL context existed load before their first draw.
    loadWaitingLightmaps(level);
    glFrontFace(GL_CCW);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glEnable(GL_NORMALIZE);
    applyFog(level.fog);

    const std::string& pipeline = optimize();
    if (pipeline == "none") {
        drawObjectList(state.mesh, level, &level.staticMeshes, true);
        drawObjectList(state.mesh, level, &level.opaqueMeshes, true);
    } else if (pipeline == "list") {
        // A Level that took the address of a deleted one holds no list yet.
        // A light that moved is placed anew in a list rebuilt for it, and so are programs
        // reloaded since the list was recorded.
        if (!state.staticListValid || &level != state.lastBuiltLevel || level.staticList == 0 ||
            state.staticListLights != placedLightPositions(level) || state.staticListReloads != shaderManager.reloads) {
            buildStaticList(state, level);
            state.staticListValid = true;
            state.lastBuiltLevel = &level;
        }
        drawStaticList(level);
        compileObjectLists(state, level);
        drawListPipeline(state, level);
    } else if (pipeline == "modern") {
        drawModernPipeline(state, level);
    } else if (pipeline == "vbo") {
        // Without buffer objects "vbo" draws as "modern" does.
        if (buffersUsable()) {
            buildVboPipeline(state, level);
            drawVboPipeline(state, level);
        } else {
            drawModernPipeline(state, level);
        }
    }

    drawOtherKinds(level);
    drawDebugViews(level);
    if (level.water) {
        drawTransparent(state, level, level.water->pos.y, 0, false);
    } else if (ReflectionPassScope::depth > 0) {
        drawTransparent(state, level, 0.0f, 0, true);
    }
}

void drawTransparent(SceneDrawState& state, Level& level, float waterHeight, int pass, bool noWater) {
    std::vector<PolyMesh*>& transparentMeshes = state.transparentMeshes;
    transparentMeshes.clear();
    if (!level.camera) return;
    const Camera& camera = *level.camera;
    const Vector3 eye = Vector3::fromVector3d(camera.pos);
    const Vector3 view =
        directionFromAngles(static_cast<float>(camera.rot.x), static_cast<float>(camera.rot.y));
    const bool abovePass = pass != 0;

    std::vector<SortPair> pairs;
    for (PolyMesh* mesh : level.transparentMeshes) {
        const Material* material = mesh->material(level);
        if (!mesh->visible || !material || !(material->diffuse.w > 0.0f) || (mesh->flags & PolyMesh::flagWater))
            continue;
        const float key = mesh->worldBounds.nearestCornerDistance(view, eye);
        const bool chosen = noWater     ? true
                            : abovePass ? mesh->pos.y >= waterHeight && key > 0.0f
                                        : mesh->pos.y < waterHeight;
        if (!chosen) continue;
        pairs.push_back({static_cast<float>(transparentMeshes.size()), key});
        transparentMeshes.push_back(mesh);
    }
    if (pairs.empty()) return;
    const std::vector<int> order = sortIdsByKey(pairs, false);

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    shaderManager.unbindAll();

    const std::string& pipeline = optimize();
    if (pipeline == "none") {
        for (int i : order) {
            PolyMesh* mesh = transparentMeshes[static_cast<std::size_t>(i)];
            resetTextureUnitsForShadedDraw(state.shaded);
            const Material* material = mesh->material(level);
            if (material && (material->flags & 0x2)) setupReflectionMap(level, *mesh);
            const std::vector<PolyMesh*> one{mesh};
            drawObjectList(state.mesh, level, &one, true);
        }
    } else if (pipeline == "list" || pipeline == "modern" || pipeline == "vbo") {
        compileTransparentLists(state, level);
        forgetShadedState(state.shaded);
        for (int i : order) {
            PolyMesh* mesh = transparentMeshes[static_cast<std::size_t>(i)];
            // Polymeshes of one material follow each other once sorted: the reset and the
            // state list of the one before still hold. Sent again, they would make the GL
            // take its texture state anew at the next draw, a copy of the whole rasterizer
            // state for each polymesh. Only the texture matrix the reset loads is loaded
            // again: it is the active unit's, which the state list chose.
            if (stateListInEffect(state.shaded, *mesh)) {
                glMatrixMode(GL_TEXTURE);
                glLoadIdentity();
            } else {
                resetTextureUnitsForShadedDraw(state.shaded);
            }
            const Material* material = mesh->material(level);
            if (material && (material->flags & 0x2)) setupReflectionMap(level, *mesh);
            glMatrixMode(GL_MODELVIEW);
            placeObjectLights(level);
            glPushMatrix();
            applyMeshTransform(*mesh);
            const bool fitted = mesh->ownFarPlane;
            if (fitted) {
                const float d = cameraDistance(camera, *mesh);
                const float g = boxDiagonal(mesh->worldBounds);
                pushFittedProjection(*level.camera, std::max(d - g, 1.0f), d + g);
            }
            callMeshListsKeepingState(state.shaded, *mesh);
            if (fitted) popFittedProjection();
            glPopMatrix();
        }
        forgetShadedState(state.shaded);
    }
    glDepthMask(GL_TRUE);
}
