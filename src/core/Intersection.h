#pragma once

#include "core/Vector3.h"

// Distance along the ray o + t*d to the plane through p with normal n; -1 when the
// ray is parallel to the plane (n.d exactly 0).
double intersectRayPlane(const Vector3& o, const Vector3& d, const Vector3& p, const Vector3& n);

// Angle-sum test: the angles at p towards a, b and c add up to a full turn (within 0.005).
// A degenerate triangle or p on a corner gives not-a-number and false.
bool pointInTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c);

// True when the ray from o along d meets the triangle a, b, c in front of o.
bool rayHitsTriangle(const Vector3& d, const Vector3& o, const Vector3& a, const Vector3& b, const Vector3& c);
