/*
 * Decides which scene nodes stay in view by testing bounding spheres against six planes taken from
 * the camera's projection times view matrix. cullingPlanes fills the planes from the live or the
 * frozen matrix, and markVisibleNodes then marks the listed nodes and unmarks those whose sphere
 * is outside. That matrix starts from world space, so the planes are compared with world bounds
 * directly.
 */
#include "render/passes/FrustumCulling.h"

#include <cmath>

#include "core/EngineSettings.h"
#include "core/Profiler.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/ShaderManager.h"
#include "render/passes/CameraView.h"
#include "render/passes/MeshDraw.h"
#include "render/passes/Overlays.h"
#include "render/passes/ScenePipelines.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

namespace {

// P × V of the camera, worked out on the CPU.
Matrix4 clipMatrix(const Camera& camera) { return Matrix4::multiply(cameraProjectionMatrix(camera), camera.viewMatrix()); }

// A unit direction lying in the plane. The axis-reciprocal direction is not finite when a
// normal component is zero; any perpendicular then serves.
Vector3 inPlaneDirection(const Vector3& n) {
    // The dot product with n is 2 - 1 - 1 = 0, which puts the direction in the plane.
    if (n.x != 0.0f && n.y != 0.0f && n.z != 0.0f) return Vector3(2.0f / n.x, -1.0f / n.y, -1.0f / n.z).normalized();
    // The axis must not be nearly parallel to n, or the cross product would shrink towards zero: n
    // = (1, 0, 0) takes the y axis and gives (0, 0, 1).
    const Vector3 axis = std::fabs(n.x) < 0.9f ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 1.0f, 0.0f);
    return n.cross(axis).normalized();
}

void drawFrustumPlanes(GlRecord& gl, const FrustumPlane planes[6]) {
    debugDrawState();
    glEnable(GL_DEPTH_TEST);
    gl.cullFaces(false);
    glPointSize(10.0f);
    for (int k = 0; k < 6; ++k) {
        const FrustumPlane& p = planes[k];
        glColor4f(static_cast<float>(k % 7) / 9.0f, static_cast<float>(k + 1) / 9.0f, static_cast<float>(k + 2) / 9.0f,
                  1.0f);
        const Vector3 n(p.a, p.b, p.c);
        const Vector3 p0 = n * -p.d;
        const Vector3 u = inPlaneDirection(n) * 10.0f;
        const Vector3 w = (inPlaneDirection(n).cross(n)) * 10.0f;
        // Four triangles round p0 form a square with corners 10 units away. Their windings differ,
        // so face culling has to be off while they are drawn.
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
    gl.cullFaces(true);
}

}  // namespace

void frustumPlanes(const Matrix4& clip, FrustumPlane planes[6]) {
    // The matrix is stored by columns, so row i is each fourth element starting at i.
    const auto row = [&](int i) { return Vector4(clip.m[i], clip.m[4 + i], clip.m[8 + i], clip.m[12 + i]); };
    const Vector4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const auto minus = [](const Vector4& a, const Vector4& b) { return a + b * -1.0f; };
    // A point is inside while -w < x < w in clip space, and likewise for y and z; w - x > 0 gives
    // row 3 minus row 0, the right plane.
    const Vector4 rows[6] = {minus(r3, r0), r3 + r0, r3 + r1, minus(r3, r1), minus(r3, r2), r3 + r2};
    for (int k = 0; k < 6; ++k) {
        const Vector4& r = rows[k];
        // Scaling d along with the normal makes the plane sum a distance in world units, which
        // sphereOutside can compare with a radius.
        const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
        planes[k] = {r.x / length, r.y / length, r.z / length, r.w / length};
    }
}

bool sphereOutside(const FrustumPlane planes[6], const Vector3& c, float radius) {
    for (int k = 0; k < 6; ++k) {
        const FrustumPlane& p = planes[k];
        // At distance -3 a sphere of radius 2 is outside and one of radius 4 is not.
        if (p.a * c.x + p.b * c.y + p.c * c.z + p.d <= -radius) return true;
    }
    return false;
}

void boundingSphere(const PolyMesh& mesh, Vector3& centre, float& radius) {
    const BoundingBox& b = mesh.worldBounds;
    centre = Vector3((b.minX + b.maxX) * 0.5f, (b.minY + b.maxY) * 0.5f, (b.minZ + b.maxZ) * 0.5f);
    radius = boxDiagonal(b) * 0.5f;
}

// The planes the opaque pass culls by: the camera's, or the frozen ones.
void cullingPlanes(SceneDrawState& state, const Camera& camera, FrustumPlane planes[6]) {
    Matrix4 clip = clipMatrix(camera);
    if (camera.freezeFrustum) {
        // The matrix is captured once, on the first call with freezing on, and held until freezing
        // is turned off.
        if (!state.frustumFrozen) {
            state.frozenFrustumMatrix = clip;
            state.frustumFrozen = true;
        }
        clip = state.frozenFrustumMatrix;
    } else {
        state.frustumFrozen = false;
    }
    frustumPlanes(clip, planes);
    if (engineSettings && engineSettings->frustumDebug) drawFrustumPlanes(state.shaders.gl, planes);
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
