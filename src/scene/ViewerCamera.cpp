#include "scene/ViewerCamera.h"

#include <algorithm>
#include <cmath>

#include "core/EngineSettings.h"
#include "core/Matrix4.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

namespace {

constexpr double radiansPerDegree = 3.14159265358979 / 180.0;
// Seen from this far above the centre's level, in degrees.
constexpr double elevation = 20.0;

void extend(BoundingBox& box, bool& any, const Vector4& p) {
    if (!any) {
        box = {p.x, p.x, p.y, p.y, p.z, p.z};
        any = true;
        return;
    }
    box.minX = std::min(box.minX, p.x);
    box.maxX = std::max(box.maxX, p.x);
    box.minY = std::min(box.minY, p.y);
    box.maxY = std::max(box.maxY, p.y);
    box.minZ = std::min(box.minZ, p.z);
    box.maxZ = std::max(box.maxZ, p.z);
}

Matrix4 drawingMatrix(Level& level, const PolyMesh& mesh) {
    if (engineSettings && engineSettings->sceneGraph && mesh.node)
        return SceneGraph::chainMatrix(&level.sceneGraph.root, mesh.node);
    Matrix4 m;
    m.identity();
    m.translate(mesh.pos.x, mesh.pos.y, mesh.pos.z);
    m.rotateZ(mesh.rot.z);
    m.rotateY(mesh.rot.y);
    m.rotateX(mesh.rot.x);
    m.scale(mesh.scale.x, mesh.scale.y, mesh.scale.z);
    return m;
}

}  // namespace

bool visibleMeshBounds(Level& level, BoundingBox& box) {
    bool any = false;
    for (const PolyMesh* mesh : level.polyMeshes) {
        const std::size_t n = std::min(mesh->vertices.size(), std::size_t(std::max(mesh->vertexCount, 0)));
        if (!mesh->visible || n == 0) continue;
        const Matrix4 m = drawingMatrix(level, *mesh);
        for (std::size_t i = 0; i < n; ++i) {
            const Vector3& p = mesh->vertices[i].pos;
            extend(box, any, m.transform(Vector4(p.x, p.y, p.z, 1.0f)));
        }
    }
    return any;
}

void frameBounds(Camera& camera, const BoundingBox& box, float aspect) {
    const double cx = (double(box.minX) + box.maxX) / 2, cy = (double(box.minY) + box.maxY) / 2,
                 cz = (double(box.minZ) + box.maxZ) / 2;
    const double e = elevation * radiansPerDegree;
    // The view's axes: right, up, and back (from the centre towards the camera).
    const double upY = std::cos(e), upZ = -std::sin(e), backY = std::sin(e), backZ = std::cos(e);
    // A margin round the box: it fills nine tenths of the view at most.
    const double tanHeight = std::tan(camera.fov / 2 * radiansPerDegree) * 0.9;
    const double tanWidth = tanHeight * (aspect > 0 ? aspect : 1.0);

    // Back from the centre until every corner lies within the view and beyond the near
    // clip plane; a corner's depth is the distance less its offset towards the camera.
    double distance = 0;
    double deepest = 0;
    const float xs[2] = {box.minX, box.maxX}, ys[2] = {box.minY, box.maxY}, zs[2] = {box.minZ, box.maxZ};
    for (int corner = 0; corner < 8; ++corner) {
        const double x = xs[corner & 1] - cx, y = ys[(corner >> 1) & 1] - cy, z = zs[(corner >> 2) & 1] - cz;
        const double up = y * upY + z * upZ, back = y * backY + z * backZ;
        const double depth = std::max({std::fabs(x) / tanWidth, std::fabs(up) / tanHeight, 2.0 * camera.near});
        distance = std::max(distance, back + depth);
        deepest = std::max(deepest, -back);
    }

    camera.pos = Vector3d(cx, cy + distance * backY, cz + distance * backZ);
    camera.rot = Vector3d(-elevation, 0.0, 0.0);
    camera.far = float(std::max(double(camera.far), (distance + deepest) * 1.01));
}

void startViewerCamera(Level& level, float aspect) {
    Camera* camera = level.camera;
    if (camera == nullptr) return;
    camera->fly = true;
    if (!level.cameras.empty()) return;
    BoundingBox box;
    if (visibleMeshBounds(level, box)) frameBounds(*camera, box, aspect);
}
