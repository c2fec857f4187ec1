// The draws of boxes, spheres, disks, points, lines, circles, 2D lines, curves, particles
// and hair, checked
// through the geometry they emit in GL feedback mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "core/Random.h"
#include "render/device/Extensions.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/objects/ObjectDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Box.h"
#include "scene/objects/Circle.h"
#include "scene/objects/Curve.h"
#include "scene/objects/Hair.h"
#include "scene/objects/Line.h"
#include "scene/objects/Line2d.h"
#include "scene/objects/Particle.h"
#include "scene/objects/Point.h"
#include "scene/objects/Sphere.h"

#include "EngineSettingsScope.h"
#include "GlTestWindow.h"

namespace {

using gltest::Point3;
using gltest::Primitive;

// World corners rounded to 1e-3, so that feedback's float window coordinates compare.
using Corner = std::tuple<long, long, long>;

Corner corner(const Point3& p) {
    return {std::lround(p.x * 1000), std::lround(p.y * 1000), std::lround(p.z * 1000)};
}
Corner corner(double x, double y, double z) { return corner(Point3{x, y, z}); }

std::vector<Point3> worldVertices(const Primitive& p) {
    std::vector<Point3> out;
    for (const gltest::Vertex& v : p.vertices) out.push_back(gltest::unproject(v));
    return out;
}

size_t countOf(const std::vector<Primitive>& primitives, GLfloat token) {
    return static_cast<size_t>(std::count_if(primitives.begin(), primitives.end(), [&](const Primitive& p) {
        return p.token == token || (token == GL_LINE_TOKEN && p.token == GL_LINE_RESET_TOKEN);
    }));
}

class ObjectDraw : public testing::Test {
protected:
    // The driver flags the particle draws read; no buffer objects until a test says so.
    Hardware hardware;
    // Tests of percent mode draw for a window of another size.
    EngineSettingsScope settings;
    void SetUp() override {
        ASSERT_TRUE(gltest::ready());
        gltest::clearErrors();
        gltest::orthoProjection(-2, 2, -2, 2, -2, 2);
    }
    void TearDown() override { EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }
};

TEST_F(ObjectDraw, BoxEmitsTheSixFacesOfTheCubeAroundItsPosition) {
    Box box;
    auto nothing = gltest::feedback([&] { drawBox(box); });
    // The default scale collapses every face to the centre.
    for (const Primitive& p : nothing)
        for (const Point3& v : worldVertices(p)) EXPECT_EQ(corner(v), corner(0, 0, 0));

    box.scale = Vector3(1, 1, 1);
    box.pos = Vector3(0.5f, 0, 0);
    const auto primitives = gltest::feedback([&] { drawBox(box); });
    // Each quad arrives as one polygon or as two triangles; collect the corners per face
    // by the axis they share.
    std::set<Corner> corners;
    size_t vertices = 0;
    for (const Primitive& p : primitives) {
        ASSERT_EQ(p.token, GL_POLYGON_TOKEN);
        for (const Point3& v : worldVertices(p)) {
            corners.insert(corner(v));
            ++vertices;
        }
    }
    EXPECT_TRUE(vertices == 24 || vertices == 36) << vertices;
    std::set<Corner> expected;
    for (int x : {-1, 1})
        for (int y : {-1, 1})
            for (int z : {-1, 1}) expected.insert(corner(0.5 + x, y, z));
    EXPECT_EQ(corners, expected);

    box.visible = false;
    EXPECT_TRUE(gltest::feedback([&] { drawBox(box); }).empty());
}

TEST_F(ObjectDraw, BoxFacesWindCounterClockwiseSeenFromOutside) {
    Box box;
    box.scale = Vector3(1, 1, 1);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    // Looking down -z: of the six faces only z = +1 faces the viewer.
    const auto primitives = gltest::feedback([&] { drawBox(box); });
    glDisable(GL_CULL_FACE);
    ASSERT_FALSE(primitives.empty());
    for (const Primitive& p : primitives)
        for (const Point3& v : worldVertices(p)) EXPECT_NEAR(v.z, 1.0, 1e-3);
}

TEST_F(ObjectDraw, SphereStacksAndSlicesFollowDetailAndExtent) {
    Sphere sphere;
    sphere.doubleSided = false;
    sphere.detailU = 4;
    sphere.detailV = 2.5f;  // two whole stacks of 72 degrees each
    auto primitives = gltest::feedback([&] { drawSphere(sphere); });
    std::set<long> ys;
    size_t vertices = 0;
    for (const Primitive& p : primitives)
        for (const Point3& v : worldVertices(p)) {
            ys.insert(std::lround(v.y * 1000));
            ++vertices;
        }
    // Two stacks of four quads (as quads or as triangle pairs).
    EXPECT_TRUE(vertices == 8 * 4 || vertices == 8 * 6) << vertices;
    const long cos72 = std::lround(std::cos(72 * M_PI / 180) * 1000);
    const long cos144 = std::lround(std::cos(144 * M_PI / 180) * 1000);
    EXPECT_EQ(ys, (std::set<long>{cos144, cos72, 1000}));

    sphere.doubleSided = true;
    size_t doubled = 0;
    for (const Primitive& p : gltest::feedback([&] { drawSphere(sphere); })) doubled += p.vertices.size();
    EXPECT_EQ(doubled, 2 * vertices);

    sphere.detailU = 0.5f;  // no whole slice
    EXPECT_TRUE(gltest::feedback([&] { drawSphere(sphere); }).empty());
}

TEST_F(ObjectDraw, DiskIsAFanOfSlicesOverItsSweep) {
    Sphere disk;
    disk.detailU = 16;
    disk.extentTheta = 90;
    disk.doubleSided = false;
    const auto primitives = gltest::feedback([&] { drawDisk(disk); });
    ASSERT_EQ(primitives.size(), 16u);
    for (const Primitive& p : primitives) {
        ASSERT_EQ(p.vertices.size(), 3u);
        const auto v = worldVertices(p);
        EXPECT_EQ(corner(v[0]), corner(0, 0, 0));
        for (int k : {1, 2}) {
            EXPECT_NEAR(v[k].y, 0.0, 1e-3);
            EXPECT_NEAR(std::hypot(v[k].x, v[k].z), 1.0, 1e-3);
            // A quarter disk: x and z stay in the first quadrant.
            EXPECT_GT(v[k].x, -1e-3);
            EXPECT_GT(v[k].z, -1e-3);
        }
    }
    disk.doubleSided = true;
    EXPECT_EQ(gltest::feedback([&] { drawDisk(disk); }).size(), 32u);
}

// A detail above the ceiling draws as the ceiling: a whole sphere or disk of at most
// maxDetail slices, not 10^10 quads of a sliver that never finish.
TEST_F(ObjectDraw, DetailAboveTheCeilingDrawsAsTheCeiling) {
    const size_t most = static_cast<size_t>(Sphere::maxDetail);
    Sphere disk;
    disk.detailU = 1e9f;
    disk.doubleSided = false;
    const auto fan = gltest::feedback([&] { drawDisk(disk); });
    ASSERT_EQ(fan.size(), most);
    // The fan goes all the way round: its last slice ends where the first began.
    EXPECT_EQ(corner(worldVertices(fan.back())[1]), corner(worldVertices(fan.front())[2]));

    Sphere sphere;
    sphere.doubleSided = false;
    sphere.detailU = 1e9f;
    sphere.detailV = 2;  // two stacks down to the lower pole
    size_t vertices = 0;
    double lowest = 1;
    for (const Primitive& p : gltest::feedback([&] { drawSphere(sphere); }, 1 << 17))
        for (const Point3& v : worldVertices(p)) {
            lowest = std::min(lowest, v.y);
            ++vertices;
        }
    EXPECT_TRUE(vertices == 2 * most * 4 || vertices == 2 * most * 6) << vertices;
    EXPECT_NEAR(lowest, -1.0, 1e-3);

    sphere.detailV = NAN;  // no whole stack, as before
    EXPECT_TRUE(gltest::feedback([&] { drawSphere(sphere); }).empty());
}

TEST_F(ObjectDraw, PointsAndLinesDrawFromTheirPositionAndLeaveTheFlatStateInForce) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
    Point point;
    point.pos = Vector3(0.5f, 0.25f, 0);
    point.scale = 4;
    const auto points = gltest::feedback([&] { drawPoint(point); });
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].token, GL_POINT_TOKEN);
    EXPECT_EQ(corner(worldVertices(points[0])[0]), corner(0.5, 0.25, 0));
    GLfloat size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(size, 4.0f);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));

    Line line;
    line.pos = Vector3(-1, 0, 0);
    line.scale = Vector3(2, 1, 0);
    line.thickness = 2;
    const auto lines = gltest::feedback([&] { drawLine(line); });
    ASSERT_EQ(lines.size(), 1u);
    const auto ends = worldVertices(lines[0]);
    EXPECT_EQ(corner(ends[0]), corner(-1, 0, 0));
    EXPECT_EQ(corner(ends[1]), corner(1, 1, 0));
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 2.0f);
    glPointSize(1);
    glLineWidth(1);
    glDisable(GL_BLEND);
}

TEST_F(ObjectDraw, CircleInPercentModeIsAnEllipseAroundTheWindowCentre) {
    engineSettings->width = 1024;
    engineSettings->height = 768;
    gltest::orthoProjection(0, 1024, 0, 768, -2, 2);
    Circle circle;
    circle.percent = true;
    circle.pos = Vector3(0.5f, 0.5f, 0);
    circle.scale = Vector2(0.1f, 0.1f);
    for (bool keep : {false, true}) {
        circle.keepAspectRatio = keep;
        const auto primitives = gltest::feedback([&] { drawCircle(circle); });
        ASSERT_EQ(countOf(primitives, GL_LINE_TOKEN), 20u);
        for (const Primitive& p : primitives)
            for (const Point3& v : worldVertices(p)) {
                const double ex = (v.x - 512) / 102.4, ey = (v.y - 384) / 76.8;
                EXPECT_NEAR(ex * ex + ey * ey, 1.0, 1e-3);
            }
    }
}

TEST_F(ObjectDraw, Line2dInPercentModeSpansTheWindow) {
    engineSettings->width = 1024;
    engineSettings->height = 768;
    gltest::orthoProjection(-1, 1025, -1, 769, -2, 2);
    Line2d line;
    line.percent = true;
    line.scale = Vector3(1, 1, 0);
    const auto primitives = gltest::feedback([&] { drawLine2d(line); });
    glDisable(GL_DEPTH_TEST);  // the 2D line switches depth testing on
    ASSERT_EQ(primitives.size(), 1u);
    const auto v = worldVertices(primitives[0]);
    EXPECT_EQ(corner(v[0]), corner(0, 0, 0));
    EXPECT_EQ(corner(v[1]), corner(1024, 768, 0));
}

TEST_F(ObjectDraw, CurveDrawsItsPolylineOnlyForTypeOne) {
    Curve curve;
    curve.scale = Vector3(0.1f, 0.1f, 0.1f);
    curve.points = {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 10, 0)};
    EXPECT_EQ(gltest::feedback([&] { drawCurve(curve); }).size(), 2u);
    curve.closed = true;
    const auto closed = gltest::feedback([&] { drawCurve(curve); });
    ASSERT_EQ(closed.size(), 3u);
    const auto last = worldVertices(closed[2]);
    EXPECT_EQ(corner(last[0]), corner(1, 1, 0));  // scaled by the curve's scale
    EXPECT_EQ(corner(last[1]), corner(0, 0, 0));
    // The node glyph: the open polyline in the caller's frame, closed or not, then the three
    // axis lines through the origin.
    glPushMatrix();
    glScalef(0.1f, 0.1f, 0.1f);
    const auto node = gltest::feedback([&] { drawCurveNode(curve); });
    glPopMatrix();
    ASSERT_EQ(node.size(), 5u);
    EXPECT_EQ(corner(worldVertices(node[1])[1]), corner(1, 1, 0));
    curve.type = 2;
    EXPECT_TRUE(gltest::feedback([&] { drawCurve(curve); }).empty());
    EXPECT_TRUE(gltest::feedback([&] { drawCurveNode(curve); }).empty());
}

TEST_F(ObjectDraw, ParticleLinesShowOnlyLivingParticlesWithoutBufferObjects) {
    hardware.vbo = false;
    randomState.seed(7);
    Particle emitter;
    emitter.area = Vector3(2, 0, 2);
    emitter.pos = Vector3(0, 1, 0);
    emitter.number = 10;
    const auto first = gltest::feedback([&] { drawParticle(hardware, emitter, nullptr); });
    ASSERT_EQ(countOf(first, GL_LINE_TOKEN), 10u);
    for (const Primitive& p : first) {
        const auto v = worldVertices(p);
        EXPECT_NEAR(v[1].y - v[0].y, -1.0, 1e-3);  // one unit long, pointing down
    }
    emitter.items[3].alive = false;
    EXPECT_EQ(countOf(gltest::feedback([&] { renderParticle(hardware, emitter, nullptr); }), GL_LINE_TOKEN), 9u);
    emitter.number = -5;
    EXPECT_TRUE(gltest::feedback([&] { drawParticle(hardware, emitter, nullptr); }).empty());
    EXPECT_EQ(emitter.number, 0.0f);
}

TEST_F(ObjectDraw, ParticleLinesThroughABufferObjectShowEveryParticle) {
    gltest::loadExtensionsOnce();
    if (!glGenBuffersARB) GTEST_SKIP() << "no buffer objects";
    hardware.vbo = true;
    randomState.seed(7);
    Particle emitter;
    emitter.area = Vector3(2, 0, 2);
    emitter.pos = Vector3(0, 1, 0);
    emitter.number = 10;
    emitter.advance(1.0f);
    emitter.items[3].alive = false;  // drawn all the same from the buffer
    const auto lines = gltest::feedback([&] { renderParticle(hardware, emitter, nullptr); });
    EXPECT_EQ(countOf(lines, GL_LINE_TOKEN), 10u);
    EXPECT_TRUE(emitter.bufferMade);
    // The buffer is unbound again, so that later client-side arrays read memory.
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
    EXPECT_EQ(bound, 0);
    emitter.number = 4;  // fewer particles in the same buffer
    emitter.advance(1.0f);
    EXPECT_EQ(countOf(gltest::feedback([&] { renderParticle(hardware, emitter, nullptr); }), GL_LINE_TOKEN), 4u);
    glDisable(GL_BLEND);
}

TEST_F(ObjectDraw, ParticleSpritesAreQuadsHangingFromThePositionTurnedToTheCamera) {
    Level level;
    level.camera->rot.y = 90;  // a = 180 - 90: the quads run along +z
    randomState.seed(7);
    Particle emitter;
    emitter.type = "sprite";
    emitter.number = 1;
    emitter.area = Vector3();
    emitter.velocity = emitter.velocityRandom = Vector3();
    emitter.scale = Vector3(1, 0.5f, 0);
    emitter.advance(1.0f);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    emitter.texture = static_cast<int>(texture);
    const auto quadCorners = [&] {
        std::set<Corner> corners;
        for (const Primitive& p : gltest::feedback([&] { renderParticle(hardware, emitter, level.camera); })) {
            EXPECT_EQ(p.token, GL_POLYGON_TOKEN);
            for (const Point3& v : worldVertices(p)) corners.insert(corner(v));
        }
        return corners;
    };
    EXPECT_EQ(quadCorners(), (std::set<Corner>{corner(0, 0, 0), corner(0, 0, 1), corner(0, -0.5, 1), corner(0, -0.5, 0)}));
    emitter.orient = "none";  // along +x whatever the camera
    EXPECT_EQ(quadCorners(), (std::set<Corner>{corner(0, 0, 0), corner(1, 0, 0), corner(1, -0.5, 0), corner(0, -0.5, 0)}));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);  // switched back on after the quads
    glDeleteTextures(1, &texture);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

TEST_F(ObjectDraw, ParticleSpritesWithoutAnImageAreSizedPoints) {
    randomState.seed(7);
    Particle emitter;
    emitter.type = "sprite";
    emitter.number = 5;
    emitter.area = Vector3(1, 0, 1);
    emitter.scale = Vector3(3, 0, 0);
    emitter.advance(1.0f);
    emitter.items[0].alive = false;  // dead particles still show in this draw
    const auto primitives = gltest::feedback([&] { renderParticle(hardware, emitter, nullptr); });
    EXPECT_EQ(countOf(primitives, GL_POINT_TOKEN), 5u);
    GLfloat size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(size, 3.0f);
    glPointSize(1);
    glDisable(GL_BLEND);
}

TEST_F(ObjectDraw, HairBendsWithTheWindTowardItsTip) {
    PolyMesh mesh;  // one listed triangle at y = 0 facing up
    const Vector3 corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        Vertex v;
        v.pos = corners[i];
        v.normal = Vector3(0, 0.1f, 0);
        v.primitiveMarker = i == 0 ? 3 : (i == 2 ? 1 : 0);
        mesh.vertices.push_back(v);
    }
    mesh.vertexCount = 3;
    Hair hair;
    EXPECT_TRUE(gltest::feedback([&] { drawHair(hair); }).empty());  // no mesh yet
    hair.mesh = &mesh;
    hair.number = 1;
    hair.curl = 0;
    hair.length = 0.3f;
    hair.lengthRandom = 0;
    hair.windMap.width = hair.windMap.height = 1;
    hair.windMap.bytes = {255};  // full wind everywhere
    hair.windPower = Vector3(0.9f, 0, 0);
    randomState.seed(2);
    hair.build();
    const auto lines = gltest::feedback([&] { renderHair(hair); });
    ASSERT_EQ(lines.size(), 3u);
    const Vector3 root = hair.strands[0].points[0];
    for (size_t i = 0; i < 3; ++i) {
        const auto v = worldVertices(lines[i]);
        const double f = (i + 1) / 3.0;
        // The root stays, each point moves by windPower x f^2; y rises by 0.1 x 0.3 / 4.
        EXPECT_NEAR(v[1].x, root.x + 0.9 * f * f, 1e-3) << i;
        EXPECT_NEAR(v[1].y, root.y + 0.0075 * (i + 1), 1e-3) << i;
    }
    EXPECT_NEAR(worldVertices(lines[0])[0].x, root.x, 1e-3);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glLineWidth(1);
}

}  // namespace
