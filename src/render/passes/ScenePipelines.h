#pragma once

#include <vector>

#include "render/passes/FrustumCulling.h"
#include "render/passes/SceneDraw.h"
#include "scene/SceneGraph.h"

class Camera;
struct Hardware;
class Level;
struct PolyMesh;

// What the scene draw's pipelines share: the draw files of render/passes/ include it, no
// other code.

bool sceneGraphOn();
void resetTextureUnitsForShadedDraw(ShadedDrawState& shaded);
void markNodes(const std::vector<PolyMesh*>& meshes);
void markInstances(const Level& level);
// The marked nodes' polymeshes (and instances' linked ones) drawn as a scene-graph walk
// visits them.
SceneNode::Callback drawMarkedMeshShaded(ShadedDrawState& shaded, Level& level);
SceneNode::Callback drawMarkedMeshBuffered(SceneDrawState& state, Level& level);

// The display lists ("list", "modern", and what "vbo" keeps in lists).
void compileMeshLists(MeshDrawState& state, Level& level, PolyMesh& mesh);
void refreshMeshLists(MeshDrawState& state, Level& level, PolyMesh& mesh, bool stale, bool whole = false);

// The frustum culling of the opaque pass ("modern" and "vbo").
void boundingSphere(const PolyMesh& mesh, Vector3& centre, float& radius);
void cullingPlanes(SceneDrawState& state, const Camera& camera, FrustumPlane planes[6]);
void markVisibleNodes(Level& level, const FrustumPlane planes[6]);

// Whether the GL gives the buffer objects "vbo" draws from.
bool buffersUsable(const Hardware& hardware);
