#include "core/Intersection.h"

#include <cmath>

double intersectRayPlane(const Vector3& o, const Vector3& d, const Vector3& p, const Vector3& n) {
    const double denominator = n.dot(d);
    if (denominator == 0.0) return -1.0;
    return (static_cast<double>(n.dot(p)) - n.dot(o)) / denominator;
}

bool pointInTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 toA = a.subtract(p).normalized();
    const Vector3 toB = b.subtract(p).normalized();
    const Vector3 toC = c.subtract(p).normalized();
    const double total = std::acos(static_cast<double>(toA.dot(toB))) +
                         std::acos(static_cast<double>(toB.dot(toC))) +
                         std::acos(static_cast<double>(toC.dot(toA)));
    constexpr double kFullTurn = 6.2831853;
    constexpr double kTolerance = 0.005;
    return total >= kFullTurn - kTolerance && total <= kFullTurn + kTolerance;
}

bool rayHitsTriangle(const Vector3& d, const Vector3& o, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 n = a.subtract(b).normalized().cross(c.subtract(b).normalized()).normalized();
    const double t = intersectRayPlane(o, d, a, n);
    if (!(t > 0.0)) return false;
    const Vector3 hit = o.add(d.scaleByDouble(t));
    return pointInTriangle(hit, a, b, c);
}
