/*
 * Tests the 4x4 matrix type and the recovery of Euler angles from it. Elements are stored by
 * columns, so row r, column c is m[4 * c + r], and transformations chain by multiplying on the
 * right. Expected matrices come from tables written by rows or from a plain triple-loop product,
 * which do not depend on the code under test, and are compared element by element within a
 * tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Angles.h"
#include "core/Matrix4.h"

namespace {

// Builds a matrix from rows, as matrices are written on paper.
Matrix4 fromRows(const float rows[4][4]) {
    // Row 1, column 2 lands in element 4 * 2 + 1 = 9.
    Matrix4 m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[4 * c + r] = rows[r][c];
    return m;
}

// Reference product with a on the left. The sums are kept in double and narrowed once at the end,
// so the reference adds hardly any rounding error of its own.
Matrix4 naiveProduct(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(a.m[4 * k + r]) * b.m[4 * c + k];
            out.m[4 * c + r] = float(sum);
        }
    return out;
}

void expectNear(const Matrix4& a, const Matrix4& b, float tolerance) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

// Builds Rz * Ry * Rx, so on a point the x turn acts first and the z turn last. eulerFromMatrix
// takes angles apart in this same order; another order here would break the round trips.
Matrix4 eulerMatrix(float x, float y, float z) {
    Matrix4 m;
    m.identity().rotateZ(z);
    m.rotateY(y);
    m.rotateX(x);
    return m;
}

}  // namespace

TEST(Matrix4, ConstructsZeroAndStoresColumnMajor) {
    Matrix4 zero;
    // A new matrix is all zeros, not the identity, so identity() has to come before any
    // translation or rotation.
    for (float v : zero.m) EXPECT_EQ(v, 0.0f);

    Matrix4 m;
    m.identity().translate(1, 2, 3);
    // The translation fills the last column, elements 12 to 14.
    EXPECT_EQ(m.m[12], 1.0f);
    EXPECT_EQ(m.m[13], 2.0f);
    EXPECT_EQ(m.m[14], 3.0f);
    EXPECT_EQ(m.m[15], 1.0f);

    float values[16];
    for (int i = 0; i < 16; ++i) values[i] = float(i);
    m.set(values);
    EXPECT_EQ(m.row(1), Vector4(1, 5, 9, 13));
    EXPECT_EQ(m.column(1), Vector4(4, 5, 6, 7));
    // An index out of range is not an error, but the two accessors differ: row falls back to the
    // last row, column to a default vector.
    EXPECT_EQ(m.row(7), Vector4(3, 7, 11, 15));
    EXPECT_EQ(m.row(-1), Vector4(3, 7, 11, 15));
    EXPECT_EQ(m.column(4), Vector4());
    EXPECT_EQ(m.column(-1), Vector4());
    EXPECT_EQ(m.transform(Vector4(1, 0, 0, 0)), m.column(0));
    // Each component is the sum of a row; the first is 0 + 4 + 8 + 12 = 24.
    EXPECT_EQ(m.transform(Vector4(1, 1, 1, 1)), Vector4(24, 28, 32, 36));
}

TEST(Matrix4, RotationsAreRightHandedInDegrees) {
    // Counter-clockwise looking down each axis: x -> y about z, y -> z about x, z -> x about y.
    struct Case {
        char axis;
        Vector4 in, out;
    } cases[] = {
        {'z', {1, 0, 0, 1}, {0, 1, 0, 1}},
        {'x', {0, 1, 0, 1}, {0, 0, 1, 1}},
        {'y', {0, 0, 1, 1}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        Matrix4 m;
        m.identity();
        if (c.axis == 'x') m.rotateX(90);
        if (c.axis == 'y') m.rotateY(90);
        if (c.axis == 'z') m.rotateZ(90);
        Vector4 v = m.transform(c.in);
        EXPECT_NEAR(v.x, c.out.x, 1e-6f) << c.axis;
        EXPECT_NEAR(v.y, c.out.y, 1e-6f) << c.axis;
        EXPECT_NEAR(v.z, c.out.z, 1e-6f) << c.axis;
    }

    // The tables of the rotation matrices, written by rows.
    const float a = 37.0f;
    const float c = cosDeg(a), s = sinDeg(a);
    const float rx[4][4] = {{1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}, {0, 0, 0, 1}};
    const float ry[4][4] = {{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}, {0, 0, 0, 1}};
    const float rz[4][4] = {{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    Matrix4 m;
    // identity() clears the previous rotation, so the same object serves all three tables.
    m.identity().rotateX(a);
    expectNear(m, fromRows(rx), 1e-7f);
    m.identity().rotateY(a);
    expectNear(m, fromRows(ry), 1e-7f);
    m.identity().rotateZ(a);
    expectNear(m, fromRows(rz), 1e-7f);
}

TEST(Matrix4, ObjectTransformIsTranslateRotateZYXScale) {
    const float t[4][4] = {{1, 0, 0, 5}, {0, 1, 0, -2}, {0, 0, 1, 7}, {0, 0, 0, 1}};
    const float sc[4][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}};
    Matrix4 rz, ry, rx;
    rz.identity().rotateZ(30);
    ry.identity().rotateY(-50);
    rx.identity().rotateX(120);
    // The factors stand in the order of the calls below, which shows that each call multiplies on
    // the right.
    const Matrix4 expected =
        naiveProduct(naiveProduct(naiveProduct(naiveProduct(fromRows(t), rz), ry), rx), fromRows(sc));

    Matrix4 m;
    m.identity().translate(5, -2, 7);
    m.rotateZ(30);
    m.rotateY(-50);
    m.rotateX(120);
    m.scale(2, 3, 0.5f);
    expectNear(m, expected, 1e-5f);

    // The scale acts first and the translation last on a point.
    Vector4 p = m.transform(Vector4(1, 0, 0, 1));
    Vector4 q = expected.transform(Vector4(1, 0, 0, 1));
    EXPECT_NEAR(p.x, q.x, 1e-5f);
    EXPECT_NEAR(p.y, q.y, 1e-5f);
    EXPECT_NEAR(p.z, q.z, 1e-5f);
}

TEST(Matrix4, MultiplyAgreesWithPlainProductInEveryVariant) {
    Matrix4 affine;
    affine.identity().translate(1, -2, 3);
    affine.rotateZ(25);
    affine.rotateX(-70);
    affine.scale(1.5f, 2, 0.25f);
    Matrix4 general;
    // The bottom row comes out as 5.5, 0.5, -4.5, 1.5 instead of 0, 0, 0, 1, which makes the
    // matrix non-affine.
    for (int i = 0; i < 16; ++i) general.m[i] = float((i * 7) % 11) - 4.5f;
    // Without these two checks the four pairs below might not cover all combinations of affine and
    // general.
    ASSERT_TRUE(affine.isAffine());
    ASSERT_FALSE(general.isAffine());

    const Matrix4* pairs[][2] = {
        {&affine, &affine}, {&affine, &general}, {&general, &affine}, {&general, &general}};
    for (auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << p[0]->isAffine() << p[1]->isAffine());
        expectNear(Matrix4::multiply(*p[0], *p[1]), naiveProduct(*p[0], *p[1]), 1e-4f);
    }

    // a is on the left: a translation then a rotation moves the rotated point.
    Matrix4 t, r;
    t.identity().translate(10, 0, 0);
    r.identity().rotateZ(90);
    // The rotation takes (1, 0, 0) to (0, 1, 0) and the translation then to (10, 1, 0). The
    // opposite order would give (0, 11, 0).
    Vector4 v = (t * r).transform(Vector4(1, 0, 0, 1));
    EXPECT_NEAR(v.x, 10, 1e-5f);
    EXPECT_NEAR(v.y, 1, 1e-5f);
}

TEST(Matrix4, EulerFromMatrixRoundTrips) {
    // The middle angle stays strictly between -90 and 90 degrees, so the same three angles can be
    // expected back.
    const float cases[][3] = {
        {0, 0, 0},     {30, 0, 0},    {0, 45, 0},      {0, 0, 60},     {10, 20, 30},
        {-170, 80, 5}, {90, -45, 135}, {179, -89, -179}, {-60, 15, -120}, {45, 60, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1] << ", " << c[2]);
        const Matrix4 m = eulerMatrix(c[0], c[1], c[2]);
        const Vector3 e = eulerFromMatrix(m);
        // The angles get a wider tolerance than the matrix: near y = 89 the cosine is about 0.017,
        // and small element errors grow into larger errors of x and z.
        EXPECT_NEAR(e.x, c[0], 2e-3f);
        EXPECT_NEAR(e.y, c[1], 2e-3f);
        EXPECT_NEAR(e.z, c[2], 2e-3f);
        expectNear(eulerMatrix(e.x, e.y, e.z), m, 2e-5f);
    }

    // Translation and the identity carry no rotation.
    Matrix4 m;
    m.identity().translate(4, 5, 6);
    EXPECT_EQ(eulerFromMatrix(m), Vector3(0, 0, 0));
}

TEST(Matrix4, EulerFromMatrixAtNinetyDegreesPutsEverythingIntoX) {
    // y = +-90: x and z turn about the same axis, so z comes back 0 and x carries both,
    // and the angles still rebuild the same matrix.
    const float cases[][3] = {{0, 90, 0}, {30, 90, 20}, {-40, -90, 10}, {0, -90, 75}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1] << ", " << c[2]);
        const Matrix4 m = eulerMatrix(c[0], c[1], c[2]);
        const Vector3 e = eulerFromMatrix(m);
        EXPECT_EQ(e.z, 0.0f);
        EXPECT_NEAR(e.y, c[1], 1e-3f);
        expectNear(eulerMatrix(e.x, e.y, e.z), m, 1e-5f);
    }
    // At y = 90 only x - z matters, so 30 - 20 = 10 comes back. At y = -90 it is x + z, and -40 +
    // 10 = -30.
    EXPECT_NEAR(eulerFromMatrix(eulerMatrix(30, 90, 20)).x, 10.0f, 1e-3f);
    EXPECT_NEAR(eulerFromMatrix(eulerMatrix(-40, -90, 10)).x, -30.0f, 1e-3f);
}
