#pragma once

#include "core/Vector3.h"

// Ray-triangle intersection (Moeller-Trumbore): hit when u >= 0, v >= 0 and u + v <= 1.
// Neither the determinant nor t is tested, so both faces and points behind the origin count.
struct RayHit {
    bool hit = false;
    float t = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
};
RayHit intersectRayTriangle(const Vector3& origin, const Vector3& direction, const Vector3& a, const Vector3& b,
                            const Vector3& c);
