#pragma once

#include "core/Matrix4.h"
#include "core/Vector3.h"

// A plane a·x + b·y + c·z + d; a point is inside when the sum is positive.
struct FrustumPlane {
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
};
// The six planes (right, left, bottom, top, far, near) of a clip matrix, each with a unit normal.
void frustumPlanes(const Matrix4& clip, FrustumPlane planes[6]);
// Whether a sphere lies entirely outside one of the planes (touching from outside counts).
bool sphereOutside(const FrustumPlane planes[6], const Vector3& centre, float radius);
