#pragma once

#include <cmath>

#include "core/Vector2.h"
#include "core/Vector3.h"

struct Matrix4;

// Angles are degrees everywhere; radians exist only inside these functions.
constexpr double kDegToRad = 0.0174532925;
constexpr double kRadToDeg = 57.29577957855229;

inline float sinDeg(float angle) {
    return static_cast<float>(std::sin(static_cast<float>(angle * kDegToRad)));
}
inline float cosDeg(float angle) {
    return static_cast<float>(std::cos(static_cast<float>(angle * kDegToRad)));
}
inline float acosDeg(float x) {
    return static_cast<float>(static_cast<float>(std::acos(x)) * kRadToDeg);
}
inline float asinDeg(float x) {
    return static_cast<float>(static_cast<float>(std::asin(x)) * kRadToDeg);
}
inline float atan2Deg(float y, float x) {
    return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)) * kRadToDeg);
}

// Brings an angle into (0, 360); 0, multiples of 360, infinities and not-a-number give 0.
// Equals stepping by 360 with float rounding at each step: for |a| < 2^27 every step
// but the last is exact, and the last is the single rounded addition below. Larger
// angles reduce exactly instead of stepping (stepping would never end there).
inline float normalizeAngle(float a) {
    if (a > 0.0f && a < 360.0f) return a;
    if (!std::isfinite(a)) return 0.0f;
    float r = std::fmod(a, 360.0f);
    if (r < 0.0f) r = r + 360.0f;
    return (r > 0.0f && r < 360.0f) ? r : 0.0f;
}

// Counter-clockwise angle of a 2D vector from the +x axis (y up), in [0, 360).
float angle2d(Vector2 v);
inline float angle2d(float x, float y) { return angle2d(Vector2(x, y)); }

// Angle from the first vector to the second, folded into [0, 360] by the signs of
// the second's x and the first's y.
float angleBetween2d(float x1, float y1, float x2, float y2);

// Unit view direction of something looking down -z, pitched by a and turned by b about y:
// (-sin b cos a, sin a, -cos b cos a).
Vector3 directionFromAngles(float a, float b);

// Rotation angles (x, y, z) in degrees of a matrix built as Rz * Ry * Rx; y in [-90, 90].
Vector3 eulerFromMatrix(const Matrix4& m);
