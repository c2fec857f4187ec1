/*
 * Moves an ellipsoid through triangle meshes and lets it slide along what it hits.
 * collideWithMeshes divides position and motion by the radii, so that the ellipsoid becomes a unit
 * sphere, and scales the result back. Each collideStep resets the hit fields of the camera's
 * packet, has collideMesh and collideTriangle record the nearest contact there, then calls itself
 * with the rest of the motion turned along the surface. The packet's lastPosition is not reset, as
 * it is the place to fall back to when the sphere is embedded.
 */
#include "scene/Collision.h"

#include <algorithm>
#include <cmath>

#include "core/Intersection.h"
#include "scene/Camera.h"
#include "scene/PolyMesh.h"

// The direction must have length 1, as v is used as a distance along it. A sphere of radius 1
// centred 5 ahead gives 5 - 1 = 4; a miss gives -1, and an origin inside the sphere also gives a
// negative result.
double intersectRaySphere(const Vector3& o, const Vector3& d, const Vector3& c, double r) {
    const Vector3 q = c - o;
    const double v = q.dot(d);
    const double len = q.length();
    const double disc = r * r - (len * len - v * v);
    if (disc < 0.0) return -1.0;
    return v - std::sqrt(disc);
}

Vector3 closestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p) {
    const Vector3 ab = b - a;
    const float length = ab.length();
    // A segment of no length has only one point.
    if (length == 0.0f) return a;
    // With a unit direction t is a length: from (0,0,0) to (4,0,0), the point (6,1,0) gives t = 6,
    // past the end, so b is returned.
    const Vector3 u = ab / length;
    const float t = (p - a).dot(u);
    if (t < 0.0f) return a;
    if (t > length) return b;
    return a + u * t;
}

// Looks at the edges alone, so a point over the inside of the triangle would also be moved to an
// edge; collideTriangle calls it just for points that fail pointInTriangle.
Vector3 closestPointOnTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& p) {
    const Vector3 rab = closestPointOnSegment(a, b, p);
    const Vector3 rbc = closestPointOnSegment(b, c, p);
    const Vector3 rca = closestPointOnSegment(c, a, p);
    Vector3 best = rab;
    float bestDistance = (p - rab).length();
    const float dbc = (p - rbc).length();
    if (dbc < bestDistance) {
        best = rbc;
        bestDistance = dbc;
    }
    if ((p - rca).length() < bestDistance) best = rca;
    return best;
}

bool isPointInSphere(const Vector3& point, const Vector3& centre, double radius) {
    return (point - centre).length() <= radius;
}

int classifyPoint(const Vector3& point, const Vector3& planePoint, const Vector3& normal) {
    // Positive when the point lies on the side the normal points away from; within 0.001 of the
    // plane it counts as on it.
    const float d = (planePoint - point).dot(normal);
    if (d > 0.001f) return PlaneSide::Behind;
    if (d < -0.001f) return PlaneSide::InFront;
    return PlaneSide::OnPlane;
}

void collideTriangle(const Vector3& p1, const Vector3& p2, const Vector3& p3, PolyMesh* mesh,
                     CollisionPacket& packet) {
    const Vector3 e1 = p2 - p1;
    const Vector3 e2 = p3 - p1;
    const Vector3 zero;
    if (e1 == zero || e2 == zero) return;
    const Vector3 cross = e1.cross(e2);
    // A triangle of zero area (corners on one line) has no plane to touch.
    if (cross == zero) return;
    const Vector3 n = cross.normalized();
    const Vector3 velocity = packet.velocity;
    const float vlen = velocity.length();
    // collideStep lets no motion shorter than collisionMargin through, so vlen is not zero here.
    const Vector3 nv = velocity / vlen;
    // The point of the unit sphere that meets the plane first when approached from the front. For
    // a centre 3 above a floor and motion straight down, S is 2 above it and t becomes 2.
    const Vector3 S = packet.basePoint - n;
    double t;
    Vector3 P;
    // The sphere already reaches through the plane, so S is brought back along the normal instead
    // of along the motion.
    if (classifyPoint(S, p1, n) == PlaneSide::Behind) {
        t = intersectRayPlane(S, n, p1, n);
        P = S + n.scaleByDouble(t);
    } else {
        t = intersectRayPlane(S, nv, p1, n);
        P = S + nv.scaleByDouble(t);
    }
    Vector3 C = P;
    if (!pointInTriangle(P, p1, p2, p3)) {
        C = closestPointOnTriangle(p1, p2, p3, P);
        // The plane is met outside the triangle, so the nearest edge point is cast back against
        // the motion to find how far the sphere travels before touching it.
        t = intersectRaySphere(C, -nv, packet.basePoint, 1.0);
    }
    if (isPointInSphere(C, packet.basePoint, 1.0)) packet.embedded = true;
    // Contacts behind or beyond this motion do not count; on equal distances the earlier triangle
    // stays.
    if (t > 0.0 && t <= vlen && (!packet.foundCollision || t < packet.nearestDistance)) {
        packet.nearestDistance = t;
        packet.intersectionPoint = C;
        packet.foundCollision = true;
        packet.hitMesh = mesh;
    }
}

void collideMesh(PolyMesh& mesh, CollisionPacket& packet) {
    const Vector3 r = packet.radii;
    // One or two vertices left over after the last whole triangle make no triangle.
    const int count = std::min(mesh.vertexCount, static_cast<int>(mesh.vertices.size()));
    // A mesh with no whole triangle leaves its transformed cache as it is.
    if (count < 3) return;
    const Vector3* corners = mesh.transformedPositionData();
    for (int i = 0; i + 2 < count; i += 3) {
        // Corners must be in the same scaled space as the packet: with radii (1, 8, 1) a corner at
        // y = -16 becomes -2.
        const Vector3 p1 = corners[i].divide(r);
        const Vector3 p2 = corners[i + 1].divide(r);
        const Vector3 p3 = corners[i + 2].divide(r);
        collideTriangle(p1, p2, p3, &mesh, packet);
    }
}

Vector3 collideStep(Camera& camera, const std::vector<PolyMesh*>& meshes, const Vector3& P, const Vector3& V,
                    int depth) {
    const float L = V.length();
    // Written as a negation so that a NaN length also ends the step.
    if (!(L >= collisionMargin)) return P;
    const Vector3 D = P + V;
    CollisionPacket& packet = camera.collision;
    ++packet.steps;
    packet.nearestDistance = -1.0;
    packet.velocity = V;
    packet.basePoint = P;
    packet.radii = camera.scale;
    packet.embedded = false;
    packet.foundCollision = false;
    for (PolyMesh* mesh : meshes) collideMesh(*mesh, packet);
    if (!packet.foundCollision) {
        packet.lastPosition = P;
        return P + V * ((L - collisionMargin) / L);
    }
    camera.collided = true;
    // Read after foundCollision, so an overlap without a recorded hit does not stop the motion.
    if (packet.embedded) return packet.lastPosition;
    Vector3 B = P;
    if (packet.nearestDistance >= collisionMargin) {
        Vector3 toContact = V;
        // Stops short of the contact: a distance of 2 moves the sphere 1.95.
        toContact.setLength(static_cast<float>(packet.nearestDistance) - collisionMargin);
        B = P + toContact;
    }
    // The slide plane passes through the contact and faces the sphere's centre, which also works
    // on edges and corners. From (0,3,0) by (3,-4,0) onto a floor at y = 0, contact is at
    // (1.5,0,0) and about 1.47 of slide remains.
    const Vector3 N = B - packet.intersectionPoint;
    const Vector3 projected = D + N.scaleByDouble(intersectRayPlane(D, N, packet.intersectionPoint, N));
    Vector3 slide = projected - packet.intersectionPoint;
    // Must be set before the recursion, which returns it if the next step finds the sphere
    // embedded.
    packet.lastPosition = P;
    // A friction outside [0, 1] would make the slide grow or turn back.
    const float friction = packet.hitMesh ? std::clamp(packet.hitMesh->friction, 0.0f, 1.0f) : 0.0f;
    slide = slide * (1.0f - friction);
    // The recursion has no end of its own when a slide keeps meeting new surfaces.
    if (depth + 1 >= maxSlideSteps) return B;
    return collideStep(camera, meshes, B, slide, depth + 1);
}

Vector3 collideWithMeshes(Camera& camera, const std::vector<PolyMesh*>& meshes, const Vector3& position,
                          const Vector3& motion) {
    // Cleared here and not in collideStep, so a hit in an early step survives the later ones.
    camera.collided = false;
    camera.collision.steps = 0;
    const Vector3 radii = camera.scale;
    // Space cannot be scaled by a radius that is not positive: such an ellipsoid stays put.
    for (float r : {radii.x, radii.y, radii.z})
        if (!(r > 0.0f) || !std::isfinite(r)) return position;
    const Vector3 end = collideStep(camera, meshes, position.divide(radii), motion.divide(radii));
    return end.multiply(radii);
}
