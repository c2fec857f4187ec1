#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/Angles.h"
#include "core/MathFunctions.h"

namespace {

// The stepwise definition: subtract or add 360 with float rounding until strictly
// inside (0, 360); 0, multiples of 360 and not-a-number give 0.
float steppedNormalize(float a) {
    if (a > 0.0f && a < 360.0f) return a;
    if (a > 360.0f) {
        while (a >= 360.0f) a = a - 360.0f;
    } else if (a < 0.0f) {
        while (a <= 0.0f) a = a + 360.0f;
    }
    return (a > 0.0f && a < 360.0f) ? a : 0.0f;
}

}  // namespace

TEST(Angles, DegreeFunctions) {
    struct Case {
        const char* what;
        float got, expected;
    } cases[] = {
        {"sinDeg(30)", sinDeg(30), 0.5f},         {"sinDeg(-90)", sinDeg(-90), -1.0f},
        {"cosDeg(60)", cosDeg(60), 0.5f},         {"cosDeg(180)", cosDeg(180), -1.0f},
        {"acosDeg(0.5)", acosDeg(0.5f), 60.0f},   {"acosDeg(-1)", acosDeg(-1), 180.0f},
        {"asinDeg(1)", asinDeg(1), 90.0f},        {"asinDeg(-0.5)", asinDeg(-0.5f), -30.0f},
        {"atan2Deg(1,1)", atan2Deg(1, 1), 45.0f}, {"atan2Deg(0,-1)", atan2Deg(0, -1), 180.0f},
        {"atan2Deg(-1,0)", atan2Deg(-1, 0), -90.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 2e-5f) << c.what;

    // The conversion factor is 0.0174532925, so 90 degrees is not quite pi/2.
    EXPECT_NE(cosDeg(90), 0.0f);
    EXPECT_NEAR(cosDeg(90), 0.0f, 1e-7f);
    EXPECT_TRUE(std::isnan(acosDeg(2)));
}

TEST(Angles, NormalizeAngle) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float in, out;
    } cases[] = {
        {360, 0},   {720, 0},   {0, 0},        {-360, 0},      {-720, 0}, {370, 10},
        {-90, 270}, {45, 45},   {359.5f, 359.5f}, {1090, 10},  {-370, 350},
        {nan, 0},   {inf, 0},   {-inf, 0},
        {-1e-6f, 0},  // rounds to 360 on the way up
    };
    for (const Case& c : cases) EXPECT_EQ(normalizeAngle(c.in), c.out) << c.in;

    // Huge angles end in range instead of stepping forever.
    for (float big : {1e10f, -3e12f, 1e30f, 4294967296.0f}) {
        const float r = normalizeAngle(big);
        EXPECT_TRUE(r >= 0.0f && r < 360.0f) << big;
    }
}

TEST(Angles, NormalizeAngleMatchesStepping) {
    // Fractions, negatives and magnitudes up to about 10^6 (beyond that stepping is slow).
    uint32_t s = 12345;
    for (int i = 0; i < 20000; ++i) {
        s = s * 1664525u + 1013904223u;
        const float magnitude = std::pow(10.0f, float(s % 7)) * 1.5f;
        const float a = (float(s >> 8) / 16777216.0f - 0.5f) * 2.0f * magnitude;
        ASSERT_EQ(normalizeAngle(a), steppedNormalize(a)) << a;
    }
}

TEST(Angles, Angle2d) {
    struct Case {
        float x, y, out;
    } cases[] = {
        {0, -5, 270}, {-3, 0, 180}, {0, 0, 0},  {2, 0, 0},     {0, 3, 90},
        {1, 1, 45},   {-1, 1, 135}, {-1, -1, 225}, {1, -1, 315}, {-1, 1.7320508f, 120},
    };
    for (const Case& c : cases) EXPECT_NEAR(angle2d(c.x, c.y), c.out, 2e-4f) << c.x << ", " << c.y;
    // The axis cases are exact.
    EXPECT_EQ(angle2d(0, -5), 270.0f);
    EXPECT_EQ(angle2d(-3, 0), 180.0f);
    EXPECT_EQ(angle2d(Vector2(0, 7)), 90.0f);
}

TEST(Angles, AngleBetween2d) {
    struct Case {
        float x1, y1, x2, y2, out;
    } cases[] = {
        {1, 0, 0, 1, 90},      // plain arc cosine
        {0, -1, 1, 0, 270},    // first vector below the axis
        {1, 0, -1, 0, 180},    // second vector to the left: 360 - 180
        {1, 0, 1, 0, 0},       //
        {0, -1, -1, 0, 90},    // both folds
        {2, 0, 0, -3, 90},     // only the signs of x2 and y1 fold: a second vector below stays 90
    };
    for (const Case& c : cases)
        EXPECT_NEAR(angleBetween2d(c.x1, c.y1, c.x2, c.y2), c.out, 1e-3f)
            << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

TEST(Angles, DirectionFromAnglesIsTheViewDirection) {
    // (-sin b cos a, sin a, -cos b cos a) for every quadrant of a and b.
    const float as[] = {0, 30, 89, 90, 91, 135, 180, 200, 269, 270, 271, 300, -45, -100, 450, 725};
    const float bs[] = {0, 45, 90, 180, -30, 300};
    for (float a : as)
        for (float b : bs) {
            const double ar = a * M_PI / 180, br = b * M_PI / 180;
            const Vector3 d = directionFromAngles(a, b);
            SCOPED_TRACE(testing::Message() << "a " << a << " b " << b);
            EXPECT_NEAR(d.x, -std::sin(br) * std::cos(ar), 1e-5);
            EXPECT_NEAR(d.y, std::sin(ar), 1e-5);
            EXPECT_NEAR(d.z, -std::cos(br) * std::cos(ar), 1e-5);
            EXPECT_NEAR(d.length(), 1.0f, 1e-6f);
        }
    const Vector3 ahead = directionFromAngles(0, 0);
    EXPECT_NEAR(ahead.z, -1.0f, 1e-7f);
}

TEST(MathFunctions, ScalarAndGeometryHelpers) {
    EXPECT_FLOAT_EQ(distance2d(1, 1, 4, 5), 5.0f);
    EXPECT_FLOAT_EQ(length2d(-3, 4), 5.0f);
    EXPECT_FLOAT_EQ(dot2d(1, 2, 3, 4), 11.0f);
    EXPECT_FLOAT_EQ(dot3d(1, 2, 3, 4, 5, 6), 32.0f);
    Vector3 c;
    cross3d(1, 0, 0, 0, 1, 0, c);
    EXPECT_EQ(c, Vector3(0, 0, 1));
    EXPECT_FLOAT_EQ(triangleArea(Vector3(1, 1, 1), Vector3(4, 1, 1), Vector3(1, 5, 1)), 6.0f);
    // A normal that is not unit length still gives a true distance, signed by its side.
    EXPECT_FLOAT_EQ(planeDistance(Vector3(0, 2, 0), Vector3(0, 1, 0), Vector3(5, 4, 0)), 3.0f);
    EXPECT_FLOAT_EQ(planeDistance(Vector3(0, 2, 0), Vector3(0, 1, 0), Vector3(5, -1, 9)), -2.0f);
}
