#pragma once

#include <vector>

#include "core/Vector3.h"

class Camera;
struct CollisionPacket;
struct PolyMesh;

// Side codes of classifyPoint.
namespace PlaneSide {
constexpr int Behind = 1;
constexpr int InFront = 16;
constexpr int OnPlane = 256;
}  // namespace PlaneSide

// Motion shorter than this (in the space scaled by the radii) is dropped, and every step
// stops this far short of what it would touch.
constexpr float collisionMargin = 0.05f;
// Slide steps of one query; each remaining motion is at least the margin long, so a
// query that slides this often is caught in a corner.
constexpr int maxSlideSteps = 32;

// Moves the camera's ellipsoid (radii: its scale) from position by motion against the
// meshes (a Level's collide polymeshes), sliding along what it touches; sets the camera's
// `collided` when any step hit. Returns the position reached.
Vector3 collideWithMeshes(Camera& camera, const std::vector<PolyMesh*>& meshes, const Vector3& position,
                          const Vector3& motion);
// One step in scaled space, with the recursion into the slide.
Vector3 collideStep(Camera& camera, const std::vector<PolyMesh*>& meshes, const Vector3& position,
                    const Vector3& motion, int depth = 0);
// Tests every triangle of one mesh against the packet's unit sphere and motion.
void collideMesh(PolyMesh& mesh, CollisionPacket& packet);
// Tests one triangle (scaled space) and records it when it is the nearest hit so far.
void collideTriangle(const Vector3& p1, const Vector3& p2, const Vector3& p3, PolyMesh* mesh,
                     CollisionPacket& packet);

// Geometry of the collision, in the packet's scaled space.
double intersectRaySphere(const Vector3& origin, const Vector3& direction, const Vector3& centre, double radius);
Vector3 closestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p);
Vector3 closestPointOnTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& p);
bool isPointInSphere(const Vector3& point, const Vector3& centre, double radius);
int classifyPoint(const Vector3& point, const Vector3& planePoint, const Vector3& normal);
