#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "render/device/GlRecord.h"

namespace {

// The matrix glRotatef multiplies by, written out in full: the record's copy of a rotation
// about a coordinate axis must be this product to the bit, as the covering filter and the
// lights' placement compare what it holds.
Matrix4 fullRotation(float angle, float x, float y, float z) {
    Matrix4 r;
    r.identity();
    const double radians = static_cast<double>(angle) * 3.14159265358979323846 / 180.0;
    const float s = static_cast<float>(std::sin(radians)), c = static_cast<float>(std::cos(radians));
    const float k = 1.0f - c;
    r.m[0] = x * x * k + c;
    r.m[1] = y * x * k + z * s;
    r.m[2] = x * z * k - y * s;
    r.m[4] = x * y * k - z * s;
    r.m[5] = y * y * k + c;
    r.m[6] = y * z * k + x * s;
    r.m[8] = x * z * k + y * s;
    r.m[9] = y * z * k - x * s;
    r.m[10] = z * z * k + c;
    return r;
}

bool sameBits(const Matrix4& a, const Matrix4& b) {
    for (int i = 0; i < 16; ++i)
        if (!(a.m[i] == b.m[i])) return false;
    return true;
}

TEST(GlRecordMatrices, ARotationAboutACoordinateAxisIsTheFullProductToTheBit) {
    // A turned, scaled and moved start, as a camera and a parent leave the modelview.
    Matrix4 start;
    start.identity();
    start.translate(3.5f, -2.25f, 40.0f);
    start.rotateZ(17.0f);
    start.rotateY(-63.0f);
    start.rotateX(101.0f);
    start.scale(1.5f, 0.75f, 2.0f);
    const float axes[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const float angles[] = {0.0f, 90.0f, -33.3f, 180.0f, 1234.5f, 1.0e-6f};
    for (const auto& axis : axes) {
        for (float angle : angles) {
            GlRecord gl;
            gl.matrixMode(GL_MODELVIEW);
            gl.loadIdentity();
            gl.multMatrix(start);
            gl.rotate(angle, axis[0], axis[1], axis[2]);
            ASSERT_NE(gl.modelview(), nullptr);
            const Matrix4 expected = start * fullRotation(angle, axis[0], axis[1], axis[2]);
            EXPECT_TRUE(sameBits(*gl.modelview(), expected))
                << "angle " << angle << " about " << axis[0] << ", " << axis[1] << ", " << axis[2];
        }
    }
}

}  // namespace
