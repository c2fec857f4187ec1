#include <gtest/gtest.h>

#include <GL/gl.h>

#include "render/device/GlRecord.h"

namespace {

bool sameBits(const Matrix4& a, const Matrix4& b) {
    for (int i = 0; i < 16; ++i)
        if (!(a.m[i] == b.m[i])) return false;
    return true;
}

// The record's copy of a rotation about a coordinate axis must be the whole product to the bit,
// as the covering filter and the lights' placement compare what it holds.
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
            const Matrix4 expected = start * rotationAbout(angle, axis[0], axis[1], axis[2]);
            EXPECT_TRUE(sameBits(*gl.modelview(), expected))
                << "angle " << angle << " about " << axis[0] << ", " << axis[1] << ", " << axis[2];
        }
    }
}

// A record starts as a new context, and newContext() puts it back there: culling off, and
// once switched on, the back faces culled with counter-clockwise front faces. A record that
// did not know the winding until the renderer set it drew the first frame's background quad.
TEST(GlRecordCulling, ARecordKnowsANewContextsCulling) {
    GlRecord gl;
    EXPECT_FALSE(gl.culls(true));
    EXPECT_FALSE(gl.culls(false));
    gl.cullFaces(true);
    EXPECT_TRUE(gl.culls(true));
    EXPECT_FALSE(gl.culls(false));

    gl.frontFace(GL_CW);
    gl.cullFace(GL_FRONT);
    EXPECT_TRUE(gl.culls(true));
    gl.forget();  // the culled face and the winding outlive a forget
    gl.cullFaces(true);
    EXPECT_TRUE(gl.culls(true));
    EXPECT_FALSE(gl.culls(false));

    gl.newContext();
    EXPECT_FALSE(gl.culls(true));
    gl.cullFaces(true);
    EXPECT_TRUE(gl.culls(true));
    EXPECT_FALSE(gl.culls(false));
}

}  // namespace
