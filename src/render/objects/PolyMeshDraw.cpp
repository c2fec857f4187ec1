// The debug draws of one polymesh; the record's state is only read here.
#include "render/objects/ObjectDraw.h"

#include <GL/gl.h>

#include "core/EngineSettings.h"
#include "render/objects/DrawState.h"
#include "scene/PolyMesh.h"

namespace {

// Opens its own batch, so it must be called outside glBegin and glEnd.
void line(const Vector3& from, const Vector3& direction) {
    glBegin(GL_LINES);
    glVertex3f(from.x, from.y, from.z);
    glVertex3f(from.x + direction.x, from.y + direction.y, from.z + direction.z);
    glEnd();
}

}  // namespace

void drawPolyMeshNormals(const PolyMesh& mesh) {
    // An empty normalsSolo, or no settings at all, lets every mesh through; otherwise only the
    // mesh of that name is drawn.
    if (engineSettings && !engineSettings->normalsSolo.empty() && engineSettings->normalsSolo != mesh.name) return;
    // The mesh's scale also applies to the vectors: at a uniform scale of 2, a unit normal is
    // drawn 2 units long.
    drawstate::pushObjectTransform(mesh.pos, mesh.rot, mesh.scale);
    for (const Vertex& v : mesh.vertices) {
        glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
        line(v.pos, v.normal);
        glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
        line(v.pos, v.tangent);
        glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
        line(v.pos, v.binormal);
    }
    glPopMatrix();
}

// The bounds are already in world space, so no object transform is pushed; doing so would apply it
// twice.
void drawPolyMeshBounds(const PolyMesh& mesh) {
    const BoundingBox& b = mesh.worldBounds;
    const float xs[2] = {b.minX, b.maxX};
    const float ys[2] = {b.minY, b.maxY};
    const float zs[2] = {b.minZ, b.maxZ};
    glColor4f(1.0f, 1.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    // Four edges along each axis.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // With i = 0 and j = 1 the edges lie at (minY, maxZ), (minX, maxZ) and (minX, maxY);
            // the four passes give all 12.
            glVertex3f(b.minX, ys[i], zs[j]);
            glVertex3f(b.maxX, ys[i], zs[j]);
            glVertex3f(xs[i], b.minY, zs[j]);
            glVertex3f(xs[i], b.maxY, zs[j]);
            glVertex3f(xs[i], ys[j], b.minZ);
            glVertex3f(xs[i], ys[j], b.maxZ);
        }
    glEnd();
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    glPointSize(10.0f);
    glBegin(GL_POINTS);
    glVertex3f((b.minX + b.maxX) * 0.5f, (b.minY + b.maxY) * 0.5f, (b.minZ + b.maxZ) * 0.5f);
    glEnd();
    glPointSize(1.0f);
}
