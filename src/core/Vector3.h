/*
 * Float vector arithmetic, with each operator forwarding to a named method that does the work.
 * Methods such as add and scale return a new vector, while set, divideBy, normalize, setLength,
 * scaleBy and addInPlace change the object itself. No division here tests for zero, so a zero
 * divisor gives infinities or not-a-number that spread through later arithmetic.
 */
#pragma once

#include <cmath>

// A declaration is enough for the reference taken by fromVector3d. Including Vector3d.h here would
// make a circle, since that header needs the complete Vector3.
struct Vector3d;

// Float 3D vector: position, rotation (degrees) and scale of every object kind.
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vector3() = default;
    Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    void set(float x_, float y_, float z_) {
        x = x_;
        y = y_;
        z = z_;
    }

    float length() const { return std::sqrt(x * x + y * y + z * z); }
    float dot(const Vector3& b) const { return x * b.x + y * b.y + z * b.z; }

    // Multiplies by the reciprocal rather than dividing.
    void divideBy(float s) {
        float inv = 1.0f / s;
        x *= inv;
        y *= inv;
        z *= inv;
    }

    // No zero-length test: the zero vector becomes not-a-number.
    void normalize() { divideBy(length()); }
    Vector3 normalized() const {
        // Divides each component directly, where normalize multiplies by a reciprocal, so the two
        // can differ in the last bits. The zero vector gives not-a-number here too.
        float len = length();
        return Vector3(x / len, y / len, z / len);
    }

    // Scales in place to the given length.
    void setLength(float len) {
        // The length must be taken before x changes, or y and z would be scaled by a wrong one.
        // (3, 0, 4) has length 5, so setLength(10) gives (6, 0, 8). A zero vector gives
        // not-a-number.
        float current = length();
        x = x * len / current;
        y = y * len / current;
        z = z * len / current;
    }

    Vector3 add(const Vector3& b) const { return Vector3(x + b.x, y + b.y, z + b.z); }
    Vector3 subtract(const Vector3& b) const { return Vector3(x - b.x, y - b.y, z - b.z); }
    Vector3 negate() const { return Vector3(-x, -y, -z); }
    Vector3 multiply(const Vector3& b) const { return Vector3(x * b.x, y * b.y, z * b.z); }
    Vector3 divide(const Vector3& b) const { return Vector3(x / b.x, y / b.y, z / b.z); }
    Vector3 scale(float s) const { return Vector3(x * s, y * s, z * s); }
    static Vector3 scaleLeft(float s, const Vector3& a) { return Vector3(s * a.x, s * a.y, s * a.z); }
    Vector3 scaleByDouble(double s) const {
        // The products are formed in double and rounded once; scale would need the factor rounded
        // to float first.
        return Vector3(static_cast<float>(x * s), static_cast<float>(y * s), static_cast<float>(z * s));
    }
    void scaleBy(float s) {
        x *= s;
        y *= s;
        z *= s;
    }
    Vector3 divideByScalar(float s) const { return Vector3(x / s, y / s, z / s); }
    void addInPlace(const Vector3& b) {
        x += b.x;
        y += b.y;
        z += b.z;
    }
    Vector3 cross(const Vector3& b) const {
        // The order of the operands matters: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1), and swapping
        // them flips the sign.
        return Vector3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    // True when s is at least every component (s = 0: no component is positive).
    bool allAtMost(float s) const { return x <= s && y <= s && z <= s; }

    // Defined in Vector3d.h.
    static Vector3 fromVector3d(const Vector3d& v);

    Vector3 operator+(const Vector3& b) const { return add(b); }
    Vector3 operator-(const Vector3& b) const { return subtract(b); }
    Vector3 operator-() const { return negate(); }
    Vector3 operator*(float s) const { return scale(s); }
    Vector3 operator/(float s) const { return divideByScalar(s); }
    Vector3& operator+=(const Vector3& b) {
        addInPlace(b);
        return *this;
    }
    Vector3& operator*=(float s) {
        scaleBy(s);
        return *this;
    }
    // Exact comparison without tolerance; a vector holding not-a-number is unequal even to itself.
    bool operator==(const Vector3&) const = default;
};

inline Vector3 operator*(float s, const Vector3& a) { return Vector3::scaleLeft(s, a); }
