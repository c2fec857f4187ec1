#pragma once

#include <cstdint>
#include <vector>

#include "core/BoundingBox.h"
#include "core/Matrix4.h"
#include "render/passes/MaterialState.h"

class GlRecord;
struct Hardware;
struct MeshDrawCache;
struct PolyMesh;
class Level;
class Camera;
class ShaderManager;

// The mesh draw's settings and what its material set-ups left in GL.
struct MeshDrawState {
    explicit MeshDrawState(ShaderManager& shaders) : material(shaders) {}
    MaterialDrawState material;
    // Polymeshes of at least this many corners that are plain triangle lists have their
    // corners welded into buffer objects when a list is compiled, instead of recorded one by
    // one into it: equal corners are sent and lit once. Smaller ones keep their corners in the
    // list, where a draw's own calls would cost more than the vertices they save.
    int weldMinimumCorners = 3000;
    // Polymeshes of at least this many corners whose vertices move in consecutive frames
    // stream their corners: a frame's moved positions are written into a buffer object
    // instead of the list being recorded again. Smaller ones are recorded again.
    int streamMinimumCorners = 256;
    // Welded polymeshes of at least this many triangles keep them on the CPU where the GL
    // rasterizes on the CPU: each draw then sends only those that may cover a pixel.
    int coverMinimumTriangles = 16384;
};

// Emits one polymesh in immediate mode: lights and lightmap, material, transform and every
// vertex. immediate true draws it now in its own transform (skipped when invisible), the
// lights placed before that transform; false records geometry and state for a display list
// whose caller places the lights (placeObjectLights) and then applies the transform: the
// list switches the lights and sets their colours but holds no position.
void drawPolyMesh(MeshDrawState& state, const Level& level, PolyMesh& mesh, bool immediate);
// Binds the polymesh's lightmap on unit 1 (left active) and switches the Level's lights;
// false when the polymesh has no lightmap.
bool setupObjectLights(GlRecord& gl, const Level& level, const PolyMesh& mesh);
// The two halves of setupObjectLights: the lightmap (bound or only switched) and the lights'
// switches and colours, then the lights' positions, which GL takes under the current
// modelview matrix.
bool switchObjectLights(const Level& level, const PolyMesh& mesh, bool bindLightmap);
void placeObjectLights(GlRecord& gl, const Level& level);
// The positions placeObjectLights gives GL now, x, y, z a light.
std::vector<float> placedLightPositions(const Level& level);

// A polymesh's display list in two: a state list (texture units, lights, material) and a
// list of its geometry; called in that order, with the polymesh's lightmap bound between them,
// they do what the whole list does. Only polymeshes whose shaded draw
// sets no state of its own around the list are split: no programs, no reflection map, no
// batches.
bool listStateSplits(const Hardware& hardware, const Level& level, const PolyMesh& mesh);
// The values the state list of the polymesh is recorded from, taken before it is recorded:
// two state lists with equal keys set the same state.
std::vector<std::uint32_t> listStateKey(const MeshDrawState& state, const Level& level, const PolyMesh& mesh);
// The halves as drawPolyMesh records them, without the lightmap's binding; the state half
// expects the texture units switched off first, as drawObjectList does, and returns the
// texture unit it leaves active.
int recordMeshState(MeshDrawState& state, const Level& level, PolyMesh& mesh);
void recordMeshGeometry(const MeshDrawState& state, const Level& level, PolyMesh& mesh);
// The welded or streamed geometry of the polymesh, drawn after its geometry list (nothing
// when it has none); the attributes left current are those the corner by corner draw leaves.
// Where the polymesh keeps its welded triangles, only those that may cover a pixel under the
// view the manager's record holds are drawn.
void drawWeldedGeometry(const ShaderManager& shaders, PolyMesh& mesh);
// Deletes the polymesh's weld buffers and forgets them with what they were made from.
void dropWeldBuffers(MeshDrawCache& cache);
// Writes the positions setVertex moved into the polymesh's stream buffer and empties its
// moved range; false when the corners of a welded vertex moved apart, and the corners are to
// be streamed anew.
bool streamMovedPositions(PolyMesh& mesh);
// Deletes the polymesh's stream buffers and forgets them.
void dropStreamBuffer(MeshDrawCache& cache);
// The polymesh's own transform, T(position) · Rz · Ry · Rx · S(scale), angles in degrees.
Matrix4 meshMatrix(const PolyMesh& mesh);
// Multiplies the current GL matrix by meshMatrix, as one matrix.
void applyMeshTransform(GlRecord& gl, const PolyMesh& mesh);
// Length of the box's diagonal.
float boxDiagonal(const BoundingBox& box);
// Pushes a projection whose clip planes are fitted around the polymesh (near, far), then
// selects the modelview matrix; the camera keeps its own planes. Pop with popFittedProjection.
void pushFittedProjection(GlRecord& gl, Camera& camera, float near, float far);
void popFittedProjection(GlRecord& gl);
// Distance from the camera position to the polymesh position.
float cameraDistance(const Camera& camera, const PolyMesh& mesh);
