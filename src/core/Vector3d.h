/*
 * Holds positions in double precision and combines them with float vectors, whose components widen
 * to double before the arithmetic. Also defines Vector3::fromVector3d, which needs both types
 * complete.
 */
#pragma once

#include <cmath>

#include "core/Vector3.h"

// Double 3D vector: camera positions and distances.
struct Vector3d {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    Vector3d() = default;
    Vector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    double length() const { return std::sqrt(x * x + y * y + z * z); }

    // a - b with a float vector on the left.
    static Vector3d vector3Minus(const Vector3& a, const Vector3d& b) {
        return Vector3d(a.x - b.x, a.y - b.y, a.z - b.z);
    }
    Vector3d minusVector3(const Vector3& b) const { return Vector3d(x - b.x, y - b.y, z - b.z); }
    void addVector3(const Vector3& b) {
        x += b.x;
        y += b.y;
        z += b.z;
    }

    bool operator==(const Vector3d&) const = default;
};

inline Vector3 Vector3::fromVector3d(const Vector3d& v) {
    // Each component is rounded to the nearest float, so digits beyond about seven are lost.
    return Vector3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}
