/*
 * Four-component float arithmetic in which the operators forward to named methods. add and the two
 * scale forms return new vectors and treat w like the other components; addInPlace and
 * subtractVector3d change the object.
 */
#pragma once

#include "core/Vector3d.h"

// Four floats: matrix rows and columns, homogeneous points.
struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    Vector4() = default;
    Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    Vector4 add(const Vector4& b) const { return Vector4(x + b.x, y + b.y, z + b.z, w + b.w); }
    Vector4 scale(float s) const { return Vector4(x * s, y * s, z * s, w * s); }
    Vector4 scaleByDouble(double s) const {
        return Vector4(static_cast<float>(x * s), static_cast<float>(y * s), static_cast<float>(z * s),
                       static_cast<float>(w * s));
    }
    void addInPlace(const Vector4& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        w += b.w;
    }
    // w is left alone.
    void subtractVector3d(const Vector3d& b) {
        // The difference is taken in double and rounded only afterwards. Rounding b.x to float
        // first could swallow a small distance between two large coordinates.
        x = static_cast<float>(x - b.x);
        y = static_cast<float>(y - b.y);
        z = static_cast<float>(z - b.z);
    }

    Vector4 operator+(const Vector4& b) const { return add(b); }
    Vector4 operator*(float s) const { return scale(s); }
    Vector4& operator+=(const Vector4& b) {
        addInPlace(b);
        return *this;
    }
    bool operator==(const Vector4&) const = default;
};
