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

// Products the record leaves pending are made in the order of the calls, whatever reads or
// changes the top next: the copy is the eager product to the bit.
TEST(GlRecordMatrices, PendingProductsAreTheEagerProductsToTheBit) {
    Matrix4 a, b, c;
    a.identity();
    a.translate(3.5f, -2.25f, 40.0f);
    a.rotateY(-63.0f);
    b.identity();
    b.rotateX(101.0f);
    b.scale(1.5f, 0.75f, 2.0f);
    c.identity();
    c.m[3] = 0.25f;  // not affine, as a projection
    c.translate(-7.0f, 0.5f, 2.0f);
    const Matrix4 turn = rotationAbout(33.0f, 0.3f, -0.5f, 0.8f);
    struct Case {
        const char* name;
        void (*calls)(GlRecord&, const Matrix4&, const Matrix4&, const Matrix4&);
        Matrix4 (*expected)(const Matrix4&, const Matrix4&, const Matrix4&, const Matrix4&);
    };
    const Case cases[] = {
        {"two products in a row", [](GlRecord& gl, const Matrix4& a, const Matrix4& b, const Matrix4&) {
             gl.multMatrix(a);
             gl.multMatrix(b);
         }, [](const Matrix4& a, const Matrix4& b, const Matrix4&, const Matrix4&) { return a * b; }},
        {"a product, then a translation and a scale",
         [](GlRecord& gl, const Matrix4& a, const Matrix4&, const Matrix4&) {
             gl.multMatrix(a);
             gl.translate(1.0f, 2.0f, 3.0f);
             gl.scale(2.0f, 0.5f, 4.0f);
         }, [](const Matrix4& a, const Matrix4&, const Matrix4&, const Matrix4&) {
             Matrix4 m = a;
             m.translate(1.0f, 2.0f, 3.0f);
             m.scale(2.0f, 0.5f, 4.0f);
             return m;
         }},
        {"a product, then rotations about an axis and about any direction",
         [](GlRecord& gl, const Matrix4& a, const Matrix4&, const Matrix4&) {
             gl.multMatrix(a);
             gl.rotate(21.0f, 0.0f, 1.0f, 0.0f);
             gl.rotate(33.0f, 0.3f, -0.5f, 0.8f);
         }, [](const Matrix4& a, const Matrix4&, const Matrix4&, const Matrix4& turn) {
             return (a * rotationAbout(21.0f, 0.0f, 1.0f, 0.0f)) * turn;
         }},
        {"a product pushed, a product on it popped, a product after",
         [](GlRecord& gl, const Matrix4& a, const Matrix4& b, const Matrix4& c) {
             gl.multMatrix(a);
             gl.pushMatrix();
             gl.multMatrix(b);
             gl.popMatrix();
             gl.multMatrix(c);
         }, [](const Matrix4& a, const Matrix4&, const Matrix4& c, const Matrix4&) { return a * c; }},
        {"two pushes, the top changed, one pop", [](GlRecord& gl, const Matrix4& a, const Matrix4& b, const Matrix4& c) {
             gl.multMatrix(a);
             gl.pushMatrix();
             gl.pushMatrix();
             gl.multMatrix(b);
             gl.translate(1.0f, 2.0f, 3.0f);
             gl.popMatrix();
             gl.multMatrix(c);
         }, [](const Matrix4& a, const Matrix4&, const Matrix4& c, const Matrix4&) { return a * c; }},
        {"a pushed copy changed and popped twice", [](GlRecord& gl, const Matrix4& a, const Matrix4& b, const Matrix4& c) {
             gl.multMatrix(a);
             gl.pushMatrix();
             gl.pushMatrix();
             gl.multMatrix(b);
             gl.popMatrix();
             gl.multMatrix(c);
             gl.popMatrix();
         }, [](const Matrix4& a, const Matrix4&, const Matrix4&, const Matrix4&) { return a; }},
        {"a product read, then another", [](GlRecord& gl, const Matrix4& a, const Matrix4& b, const Matrix4&) {
             gl.multMatrix(a);
             (void)gl.modelview();
             gl.multMatrix(b);
         }, [](const Matrix4& a, const Matrix4& b, const Matrix4&, const Matrix4&) { return a * b; }},
        {"a product, then the identity and an orthographic box",
         [](GlRecord& gl, const Matrix4& a, const Matrix4&, const Matrix4&) {
             gl.multMatrix(a);
             gl.loadIdentity();
             gl.ortho(-2.0, 3.0, -1.0, 4.0, 0.5, 90.0);
         }, [](const Matrix4&, const Matrix4&, const Matrix4&, const Matrix4&) {
             Matrix4 o;
             orthographicMatrix(-2.0, 3.0, -1.0, 4.0, 0.5, 90.0, o);
             Matrix4 identity;
             identity.identity();
             return identity * o;
         }},
    };
    for (const Case& test : cases) {
        GlRecord gl;
        gl.matrixMode(GL_MODELVIEW);
        gl.loadIdentity();
        test.calls(gl, a, b, c);
        ASSERT_NE(gl.modelview(), nullptr) << test.name;
        Matrix4 identity;
        identity.identity();
        EXPECT_TRUE(sameBits(*gl.modelview(), identity * test.expected(a, b, c, turn))) << test.name;
    }
}

// A light placed under a matrix holds while the top is that matrix: after a push, and again
// once what was pushed and changed is popped.
TEST(GlRecordMatrices, ALightPlacedHoldsAgainOnceAPushedChangeIsPopped) {
    Matrix4 a, b;
    a.identity();
    a.translate(3.5f, -2.25f, 40.0f);
    b.identity();
    b.rotateX(101.0f);
    GlRecord gl;
    gl.matrixMode(GL_MODELVIEW);
    gl.loadIdentity();
    gl.multMatrix(a);
    const float at[4] = {1.0f, 2.0f, 3.0f, 1.0f};
    gl.placeLight(0, at);
    EXPECT_TRUE(gl.lightPlacedAt(0, at));
    gl.pushMatrix();
    EXPECT_TRUE(gl.lightPlacedAt(0, at));
    gl.multMatrix(b);
    EXPECT_FALSE(gl.lightPlacedAt(0, at));
    gl.pushMatrix();
    gl.translate(1.0f, 0.0f, 0.0f);
    gl.popMatrix();
    EXPECT_FALSE(gl.lightPlacedAt(0, at));
    gl.popMatrix();
    EXPECT_TRUE(gl.lightPlacedAt(0, at));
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
