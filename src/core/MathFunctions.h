#pragma once

#include <cmath>

#include "core/Vector3.h"

// The float pi the circle drawing reads.
inline constexpr float PI = 3.14159274f;

inline float sinFloat(float x) { return std::sin(x); }
inline float cosFloat(float x) { return std::cos(x); }

inline float distance2d(float x1, float y1, float x2, float y2) {
    const float dx = x1 - x2;
    const float dy = y1 - y2;
    return std::sqrt(dx * dx + dy * dy);
}
inline float length2d(float x, float y) { return std::sqrt(x * x + y * y); }
inline float dot2d(float x1, float y1, float x2, float y2) { return x1 * x2 + y1 * y2; }

inline float dot3d(float x1, float y1, float z1, float x2, float y2, float z2) {
    return x1 * x2 + y1 * y2 + z1 * z2;
}
inline void cross3d(float x1, float y1, float z1, float x2, float y2, float z2, Vector3& out) {
    out.set(y1 * z2 - z1 * y2, z1 * x2 - x1 * z2, x1 * y2 - y1 * x2);
}

inline float triangleArea(const Vector3& a, const Vector3& b, const Vector3& c) {
    return 0.5f * b.subtract(a).cross(c.subtract(a)).length();
}

// Signed distance of p from the plane through q with normal n; positive on n's side.
inline float planeDistance(const Vector3& n, const Vector3& q, const Vector3& p) {
    return (n.dot(p) - n.dot(q)) / n.length();
}
