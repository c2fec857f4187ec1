// 3D picking: the polymesh under engine.picker.pos gets its handler called on a press.
#include "render/passes/Picking.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "core/EngineSettings.h"
#include "core/Matrix4.h"
#include "input/Mouse.h"
#include "render/passes/CameraView.h"
#include "render/passes/MeshDraw.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "script/Script.h"

namespace {

struct Candidate {
    // Borrowed from the Level's lists for the length of one pick; nothing here deletes it.
    PolyMesh* mesh;
    // Position in the opaque list followed by the transparent one: with 3 opaque polymeshes, the
    // second transparent one has id 4.
    int id;
};

struct Ray {
    Vector3 origin;
    Vector3 direction;
};

// The window point unprojected at depths 0 and 1 through the matrices.
Ray unprojectRay(double x, double y, const GLdouble modelview[16], const GLdouble projection[16],
                 const GLint viewport[4]) {
    GLdouble a[3] = {};
    GLdouble b[3] = {};
    gluUnProject(x, y, 0.0, modelview, projection, viewport, &a[0], &a[1], &a[2]);
    gluUnProject(x, y, 1.0, modelview, projection, viewport, &b[0], &b[1], &b[2]);
    const Vector3 origin(static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]));
    const Vector3 end(static_cast<float>(b[0]), static_cast<float>(b[1]), static_cast<float>(b[2]));
    return {origin, (end - origin).normalized()};
}

void toDoubles(const Matrix4& m, GLdouble out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = m.m[i];
}

// The resulting w is dropped without a division, so the matrix has to be affine.
Vector3 transformPoint(const Matrix4& m, const Vector3& p) {
    const Vector4 r = m.transform(Vector4(p.x, p.y, p.z, 1.0f));
    return Vector3(r.x, r.y, r.z);
}

// Cheap first pass in world space: only visible polymeshes whose bounds the ray meets are later
// searched triangle by triangle. Ids count the skipped polymeshes too, which keeps them usable as
// list positions.
void collect(std::vector<Candidate>& out, const std::vector<PolyMesh*>& list, int firstId, const Ray& ray) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        PolyMesh* mesh = list[i];
        if (!mesh->visible) continue;
        if (mesh->worldBounds.hitByRay(ray.origin.x, ray.origin.y, ray.origin.z, ray.direction.x, ray.direction.y,
                                       ray.direction.z))
            out.push_back({mesh, firstId + static_cast<int>(i)});
    }
}

}  // namespace

// Solves for the barycentric weights u (of b) and v (of c) and the distance t along the direction.
// With a (0,0,0), b (1,0,0), c (0,1,0), origin (0.25,0.25,1) and direction (0,0,-1), det is 1, u
// and v are 0.25 and t is 1.
RayHit intersectRayTriangle(const Vector3& origin, const Vector3& direction, const Vector3& a, const Vector3& b,
                            const Vector3& c) {
    const Vector3 e1 = b - a;
    const Vector3 e2 = c - a;
    const Vector3 p = direction.cross(e2);
    const float det = e1.dot(p);
    const Vector3 s = origin - a;
    RayHit hit;
    hit.u = s.dot(p) / det;
    const Vector3 q = s.cross(e1);
    hit.v = direction.dot(q) / det;
    hit.t = e2.dot(q) / det;
    // A ray parallel to the triangle has a determinant of 0, which makes u and v infinite or not a
    // number; one of these comparisons then fails, so it counts as a miss.
    hit.hit = hit.u >= 0.0f && hit.v >= 0.0f && hit.u + hit.v <= 1.0f;
    return hit;
}

// Narrows the polymeshes by their world bounds, then tests the triangles of the remaining ones in
// their own space and keeps the id of the nearest accepted hit over all of them.
void pickObjects3d(const Level& level) {
    const EngineSettings* settings = engineSettings;
    if (!settings || !settings->pickerOn || settings->pickerDraw != "nonstatic" || !(mouse.lDown || mouse.lUp))
        return;
    if (!level.camera || level.opaqueMeshes.empty()) return;
    const Camera& camera = *level.camera;

    // The frame's camera matrices and viewport, worked out on the CPU.
    GLdouble projection[16];
    GLdouble view[16];
    toDoubles(cameraProjectionMatrix(camera), projection);
    const Matrix4 viewMatrix = camera.viewMatrix();
    toDoubles(viewMatrix, view);
    const std::array<int, 4> frameViewport = letterboxViewport();
    const GLint viewport[4] = {frameViewport[0], frameViewport[1], frameViewport[2], frameViewport[3]};

    // The 2D layer's y runs from 0 at the top down to minus the height; GL's from the bottom up.
    const double x = settings->pickerPos.x;
    // With a height of 600, a picker y of -150 becomes 450 from the bottom.
    const double y = settings->height + settings->pickerPos.y;
    const Ray world = unprojectRay(x, y, view, projection, viewport);

    std::vector<Candidate> candidates;
    const int opaqueCount = static_cast<int>(level.opaqueMeshes.size());
    collect(candidates, level.opaqueMeshes, 0, world);
    collect(candidates, level.transparentMeshes, opaqueCount, world);

    const Vector3 eye = Vector3::fromVector3d(camera.pos);
    float bestDistance = -1.0f;
    int bestId = -1;
    for (const Candidate& candidate : candidates) {
        const PolyMesh& mesh = *candidate.mesh;
        const Matrix4 model = meshMatrix(mesh);
        // The ray in the polymesh's own space, so its vertices need no transformation.
        GLdouble local[16];
        toDoubles(viewMatrix * model, local);
        const Ray ray = unprojectRay(x, y, local, projection, viewport);
        // A negative vertexCount is raised to 0 before the cast, which would otherwise turn it
        // into a huge unsigned number.
        const std::size_t count = std::min(mesh.vertices.size(), static_cast<std::size_t>(std::max(mesh.vertexCount, 0)));
        // Vertices left over after the last whole triangle are ignored: 7 vertices give 2
        // triangles.
        for (std::size_t i = 0; i + 2 < count; i += 3) {
            const Vertex& a = mesh.vertices[i];
            const Vertex& b = mesh.vertices[i + 1];
            const Vertex& c = mesh.vertices[i + 2];
            const RayHit hit = intersectRayTriangle(ray.origin, ray.direction, a.pos, b.pos, c.pos);
            if (!hit.hit) continue;
            // The weights hold in world space as well, so the hit point is rebuilt there. The
            // ray's own t is in the units of the polymesh and could not be compared between
            // polymeshes of different scale.
            const Vector3 point = transformPoint(model, a.pos) * (1.0f - hit.u - hit.v) +
                                  transformPoint(model, b.pos) * hit.u + transformPoint(model, c.pos) * hit.v;
            const float d = (point - eye).length();
            // A negative bestDistance means no hit so far. On equal distances the earlier
            // candidate stays, and opaque ones come first.
            const bool nearer = bestDistance < 0.0f || d < bestDistance;
            const bool inRange = settings->pickerClipNear < d && d < settings->pickerClipFar;
            // Normal and ray are both in the polymesh's space here; the first corner's normal
            // speaks for the whole triangle.
            const bool facing = a.normal.dot(ray.direction) < 0.0f;
            if (d > 0.0f && nearer && inRange && facing) {
                bestDistance = d;
                bestId = candidate.id;
            }
        }
    }

    if (bestId >= 0 && mouse.lDown) {
        // Undoes the id offset given in collect: with 3 opaque polymeshes, id 4 is
        // transparentMeshes[1].
        const PolyMesh* mesh = bestId < opaqueCount
                                   ? level.opaqueMeshes[static_cast<std::size_t>(bestId)]
                                   : level.transparentMeshes[static_cast<std::size_t>(bestId - opaqueCount)];
        // The name only selects a global function; it is never run as script text.
        if (!mesh->scriptFunction.empty()) Script::instance().callFunction(mesh->scriptFunction, "mouseLDown");
    }
}
