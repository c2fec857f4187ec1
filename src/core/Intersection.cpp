/*
 * Tests a ray against a triangle in two stages. rayHitsTriangle finds where the ray meets the
 * triangle's plane, then pointInTriangle decides whether that point lies within the three corners.
 */
#include "core/Intersection.h"

#include <algorithm>
#include <cmath>

double intersectRayPlane(const Vector3& o, const Vector3& d, const Vector3& p, const Vector3& n) {
    const double denominator = n.dot(d);
    if (denominator == 0.0) return -1.0;
    // The result counts lengths of d, so it is a true distance only when d has length 1.
    return (static_cast<double>(n.dot(p)) - n.dot(o)) / denominator;
}

bool pointInTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 toA = a.subtract(p).normalized();
    const Vector3 toB = b.subtract(p).normalized();
    const Vector3 toC = c.subtract(p).normalized();
    // Rounding can put the dot product of two unit vectors past 1; clamped, so a point on
    // an edge gives its angle instead of not-a-number.
    const auto angle = [](const Vector3& u, const Vector3& v) {
        return std::acos(std::clamp(static_cast<double>(u.dot(v)), -1.0, 1.0));
    };
    // Inside or on an edge the angles sum to 360 degrees; outside, within the plane, they sum to
    // less.
    const double total = angle(toA, toB) + angle(toB, toC) + angle(toC, toA);
    constexpr double kFullTurn = 6.2831853;
    constexpr double kTolerance = 0.005;
    return total >= kFullTurn - kTolerance && total <= kFullTurn + kTolerance;
}

bool rayHitsTriangle(const Vector3& d, const Vector3& o, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 n = a.subtract(b).normalized().cross(c.subtract(b).normalized()).normalized();
    const double t = intersectRayPlane(o, d, a, n);
    // Written negated so that not-a-number is rejected too, along with the -1 of a parallel ray.
    if (!(t > 0.0)) return false;
    const Vector3 hit = o.add(d.scaleByDouble(t));
    return pointInTriangle(hit, a, b, c);
}
