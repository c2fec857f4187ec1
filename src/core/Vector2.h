#pragma once

#include <cmath>

// Float 2D vector; screen positions, texture coordinates, sizes.
struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;

    Vector2() = default;
    Vector2(float x_, float y_) : x(x_), y(y_) {}

    void set(float x_, float y_) {
        x = x_;
        y = y_;
    }

    float length() const { return std::pow(x * x + y * y, 0.5f); }

    // Multiplies by the reciprocal rather than dividing.
    void divideBy(float s) {
        float inv = 1.0f / s;
        x *= inv;
        y *= inv;
    }

    // No zero-length test: the zero vector becomes not-a-number.
    void normalize() { divideBy(length()); }

    Vector2 add(const Vector2& b) const { return Vector2(x + b.x, y + b.y); }
    Vector2 subtract(const Vector2& b) const { return Vector2(x - b.x, y - b.y); }
    Vector2 scale(float s) const { return Vector2(x * s, y * s); }
    static Vector2 scaleLeft(float s, const Vector2& a) { return Vector2(s * a.x, s * a.y); }

    Vector2 operator+(const Vector2& b) const { return add(b); }
    Vector2 operator-(const Vector2& b) const { return subtract(b); }
    Vector2 operator*(float s) const { return scale(s); }
    bool operator==(const Vector2&) const = default;
};

inline Vector2 operator*(float s, const Vector2& a) { return Vector2::scaleLeft(s, a); }
