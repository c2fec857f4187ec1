/*
 * Checks the arithmetic of the vector types, mostly with small whole numbers and binary fractions
 * that float holds exactly, so whole vectors can be compared with EXPECT_EQ. Methods that return a
 * new vector are told apart from those that change their own object. Each test builds its own
 * values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Vector.h"

TEST(Vector, ConstructsZero) {
    EXPECT_EQ(Vector2(), Vector2(0, 0));
    EXPECT_EQ(Vector3(), Vector3(0, 0, 0));
    EXPECT_EQ(Vector3d(), Vector3d(0, 0, 0));
    EXPECT_EQ(Vector4(), Vector4(0, 0, 0, 0));
    EXPECT_EQ(Float4(), (Float4{{0, 0, 0, 0}}));
}

TEST(Vector, Vector3Operations) {
    const Vector3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a.add(b), Vector3(5, -3, 9));
    EXPECT_EQ(a.subtract(b), Vector3(-3, 7, -3));
    EXPECT_EQ(a.negate(), Vector3(-1, -2, -3));
    EXPECT_EQ(a.multiply(b), Vector3(4, -10, 18));
    EXPECT_EQ(b.divide(Vector3(2, 5, 4)), Vector3(2, -1, 1.5f));
    EXPECT_EQ(a.scale(2), Vector3::scaleLeft(2, a));
    EXPECT_EQ(a.scaleByDouble(0.5), Vector3(0.5f, 1, 1.5f));
    EXPECT_EQ(b.divideByScalar(2), Vector3(2, -2.5f, 3));
    // By components: 2*6 - 3*(-5) = 27, 3*4 - 1*6 = 6 and 1*(-5) - 2*4 = -13. Swapping the
    // operands would flip every sign.
    EXPECT_EQ(a.cross(b), Vector3(27, 6, -13));
    EXPECT_EQ(a + b, a.add(b));
    EXPECT_EQ(-a, a.negate());
    EXPECT_EQ(2.0f * a, a * 2.0f);

    Vector3 c = a;
    // Both calls change c itself: the sum (5, -3, 9) is then doubled.
    c.addInPlace(b);
    c.scaleBy(2);
    EXPECT_EQ(c, Vector3(10, -6, 18));

    // Every component has to pass, so 0.001 alone fails the next check; the last one shows that
    // the bound itself counts.
    EXPECT_TRUE(Vector3(-1, 0, -3).allAtMost(0));
    EXPECT_FALSE(Vector3(-1, 0.001f, -3).allAtMost(0));
    EXPECT_TRUE(Vector3(1, 2, 3).allAtMost(3));
}

TEST(Vector, LengthsAndNormalizing) {
    EXPECT_FLOAT_EQ(Vector2(3, 4).length(), 5.0f);
    EXPECT_FLOAT_EQ(Vector3(2, 3, 6).length(), 7.0f);
    EXPECT_DOUBLE_EQ(Vector3d(2, 3, 6).length(), 7.0);

    Vector3 v(0, 0, -5);
    v.normalize();
    EXPECT_EQ(v, Vector3(0, 0, -1));
    EXPECT_EQ(Vector3(2, 3, 6).normalized(), Vector3(2.0f / 7, 3.0f / 7, 6.0f / 7));
    Vector2 w(0, 8);
    w.normalize();
    EXPECT_EQ(w, Vector2(0, 1));

    Vector3 s(3, 0, 4);
    // The length is 5 before, so each component is doubled.
    s.setLength(10);
    EXPECT_EQ(s, Vector3(6, 0, 8));

    // No zero test: callers never rely on another result.
    Vector3 zero;
    zero.normalize();
    // A length of 0 leaves NaN in every component, and that spreads through later arithmetic.
    EXPECT_TRUE(std::isnan(zero.x) && std::isnan(zero.y) && std::isnan(zero.z));
    Vector2 zero2;
    zero2.normalize();
    EXPECT_TRUE(std::isnan(zero2.x));
}

TEST(Vector, MixedPrecisionAndFourComponents) {
    const Vector3 f(1, 2, 3);
    const Vector3d d(0.5, 0.25, 10);
    // This is f - d, while minusVector3 below is d - f, so the two results differ only in sign.
    EXPECT_EQ(Vector3d::vector3Minus(f, d), Vector3d(0.5, 1.75, -7));
    EXPECT_EQ(d.minusVector3(f), Vector3d(-0.5, -1.75, 7));
    Vector3d e = d;
    e.addVector3(f);
    EXPECT_EQ(e, Vector3d(1.5, 2.25, 13));
    EXPECT_EQ(Vector3::fromVector3d(Vector3d(0.1, 2, 3)), Vector3(0.1f, 2, 3));

    Vector4 v(1, 2, 3, 4);
    // Only x, y and z change; w stays 4 until the addition of a full Vector4 below.
    v.subtractVector3d(Vector3d(1, 1, 1));
    EXPECT_EQ(v, Vector4(0, 1, 2, 4));
    v.addInPlace(Vector4(1, 1, 1, 1));
    EXPECT_EQ(v, Vector4(1, 2, 3, 5));
    EXPECT_EQ(v.add(v), v.scale(2));
    EXPECT_EQ(v.scaleByDouble(0.5), Vector4(0.5f, 1, 1.5f, 2.5f));

    Vector2 p(1, 2);
    // Neither call changes p, so the division below still starts from (1, 2).
    EXPECT_EQ(p.add(Vector2(1, 1)).subtract(Vector2(0, 2)), Vector2(2, 1));
    p.divideBy(4);
    EXPECT_EQ(p, Vector2(0.25f, 0.5f));
}
