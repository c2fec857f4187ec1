#pragma once

#include "core/Angles.h"
#include "core/Vector4.h"

// 4x4 float matrix in OpenGL's column-major order: row r, column c is m[4c + r];
// the translation sits at 12, 13, 14. translate/rotate/scale multiply on the right,
// as the GL matrix calls do, so identity-translate-rotateZ-rotateY-rotateX-scale
// builds T * Rz * Ry * Rx * S.
struct Matrix4 {
    float m[16] = {};

    Matrix4() = default;

    // Elements in storage order.
    void set(const float values[16]) {
        for (int i = 0; i < 16; ++i) m[i] = values[i];
    }

    Matrix4& identity() {
        for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        return *this;
    }

    bool isAffine() const { return m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f; }

    // a * b, a on the left.
    static Matrix4 multiply(const Matrix4& a, const Matrix4& b);

    void translate(float x, float y, float z) {
        for (int r = 0; r < 4; ++r) m[12 + r] += m[r] * x + m[4 + r] * y + m[8 + r] * z;
    }

    void scale(float x, float y, float z) {
        for (int r = 0; r < 4; ++r) {
            m[r] *= x;
            m[4 + r] *= y;
            m[8 + r] *= z;
        }
    }

    // Right-handed rotations by an angle in degrees, applied as M = M * R.
    void rotateX(float angle) { rotateColumns(1, 2, angle); }
    void rotateY(float angle) { rotateColumns(2, 0, angle); }
    void rotateZ(float angle) { rotateColumns(0, 1, angle); }

    Vector4 transform(const Vector4& v) const {
        return Vector4(m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                       m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                       m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                       m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w);
    }

    // Rows 0 to 2; any other index gives row 3.
    Vector4 row(int i) const {
        if (i < 0 || i > 2) i = 3;
        return Vector4(m[i], m[4 + i], m[8 + i], m[12 + i]);
    }

    // Columns 0 to 3; any other index gives zeros.
    Vector4 column(int i) const {
        if (i < 0 || i > 3) return Vector4();
        return Vector4(m[4 * i], m[4 * i + 1], m[4 * i + 2], m[4 * i + 3]);
    }

    float& operator[](int i) { return m[i]; }
    const float& operator[](int i) const { return m[i]; }
    Matrix4 operator*(const Matrix4& b) const { return multiply(*this, b); }
    bool operator==(const Matrix4&) const = default;

private:
    // Column a becomes c*a + s*b and column b becomes c*b - s*a: a rotation that
    // turns axis a towards axis b.
    void rotateColumns(int a, int b, float angle) {
        float c = cosDeg(angle);
        float s = sinDeg(angle);
        float* ca = m + 4 * a;
        float* cb = m + 4 * b;
        for (int r = 0; r < 4; ++r) {
            float va = ca[r];
            float vb = cb[r];
            ca[r] = c * va + s * vb;
            cb[r] = c * vb - s * va;
        }
    }
};
