/*
 * Converts between directions, rotation matrices and angles in degrees.
 */
#include "core/Angles.h"

#include "core/Matrix4.h"

float angle2d(Vector2 v) {
    v.normalize();
    const float x = v.x;
    const float y = v.y;
    // Each quadrant uses an arc function of a positive component: (-1, 1) normalises to y =
    // 0.7071, giving 180 - 45 = 135.
    if (x > 0.0f && y > 0.0f) return acosDeg(x);
    if (x < 0.0f && y > 0.0f) return 180.0f - asinDeg(y);
    if (x < 0.0f && y < 0.0f) return 180.0f + asinDeg(-y);
    if (x > 0.0f && y < 0.0f) return 360.0f - acosDeg(x);
    if (x > 0.0f && y == 0.0f) return 0.0f;
    if (x == 0.0f && y > 0.0f) return 90.0f;
    if (x < 0.0f && y == 0.0f) return 180.0f;
    if (x == 0.0f && y < 0.0f) return 270.0f;
    return 0.0f;
}

float angleBetween2d(float x1, float y1, float x2, float y2) {
    const float lengths = std::sqrt(x1 * x1 + y1 * y1) * std::sqrt(x2 * x2 + y2 * y2);
    const float radians = static_cast<float>(std::acos((x1 * x2 + y1 * y2) / lengths));
    float g = static_cast<float>(radians * 180.0 / 3.14159265);
    // The arc cosine covers only 0 to 180, so signs pick the side: (0, 1) to (-1, 0) gives 90,
    // then 270. When both tests hold, the two flips cancel.
    if (x2 < 0.0f) g = 360.0f - g;
    if (y1 < 0.0f) g = 360.0f - g;
    return g;
}

Vector3 directionFromAngles(float a, float b) {
    const float n = normalizeAngle(a);
    float sign = 1.0f;
    if (n > 90.0f || n < -90.0f) {
        sign = -1.0f;
        a = a - 180.0f;
    }
    const float d = 180.0f - a;
    const float y = sinDeg(d) * sign;
    const float h = std::fabs(cosDeg(d) * sign);
    // The absolute value in h drops the sign of cos a; half a turn of b restores it for pitches
    // such as 120, where the cosine is -0.5.
    if (n > 90.0f && n < 270.0f) b = b + 180.0f;
    const float g = 270.0f - b;
    Vector3 dir(cosDeg(g) * h, y, sinDeg(g) * h);
    dir.normalize();
    return dir;
}

Vector3 eulerFromMatrix(const Matrix4& m) {
    // e(r, c) is row r, column c.
    auto e = [&m](int r, int c) { return m.m[4 * c + r]; };
    // This is the size of cos y. Near zero, the elements used for x and z vanish together and
    // their arc tangents would be meaningless.
    const float s = std::sqrt(e(0, 0) * e(0, 0) + e(1, 0) * e(1, 0));
    Vector3 angles;
    if (s > 1.9073486328125e-6f) {
        angles.x = atan2Deg(e(2, 1), e(2, 2));
        angles.y = atan2Deg(-e(2, 0), s);
        angles.z = atan2Deg(e(1, 0), e(0, 0));
    } else {
        // y near +-90: x and z share one axis, z is taken as 0.
        angles.x = atan2Deg(-e(1, 2), e(1, 1));
        angles.y = atan2Deg(-e(2, 0), s);
        angles.z = 0.0f;
    }
    return angles;
}
