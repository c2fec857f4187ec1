#pragma once

#include "core/Vector3.h"

// Axis-aligned box.
struct BoundingBox {
    float minX = 0.0f;
    float maxX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
    float minZ = 0.0f;
    float maxZ = 0.0f;

    // True when the origin lies strictly inside, or the ray meets one of the twelve face
    // triangles; an origin exactly on a face is not inside.
    bool hitByRay(float ox, float oy, float oz, float dx, float dy, float dz) const;

    // Smallest positive signed distance of the eight corners from the plane; when no
    // corner after the first is in front, the first corner's (max x, max y, min z) distance.
    float nearestCornerDistance(const Vector3& normal, const Vector3& planePoint) const;

    bool operator==(const BoundingBox&) const = default;
};
