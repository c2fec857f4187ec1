#pragma once

#include "core/BoundingBox.h"
#include "core/Matrix4.h"

struct PolyMesh;
class Camera;

// Whether the polymesh whose lights were set up last has no lightmap.
extern bool lightmapMissing;

// Emits one polymesh in immediate mode: lights and lightmap, material, transform and every
// vertex. immediate true draws it now in its own transform (skipped when invisible); false
// records geometry and state for a display list whose caller applies the transform.
void drawPolyMesh(PolyMesh& mesh, bool immediate);
// Binds the polymesh's lightmap on unit 1 (left active) and switches the Level's lights.
void setupObjectLights(const PolyMesh& mesh);
// The polymesh's own transform, T(position) · Rz · Ry · Rx · S(scale), angles in degrees.
Matrix4 meshMatrix(const PolyMesh& mesh);
// Multiplies the current GL matrix by meshMatrix, as one matrix.
void applyMeshTransform(const PolyMesh& mesh);
// Length of the box's diagonal.
float boxDiagonal(const BoundingBox& box);
// Pushes a projection whose clip planes are fitted around the polymesh (near, far), then
// selects the modelview matrix; the camera keeps its own planes. Pop with popFittedProjection.
void pushFittedProjection(Camera& camera, float near, float far);
void popFittedProjection();
// Distance from the camera position to the polymesh position.
float cameraDistance(const Camera& camera, const PolyMesh& mesh);
