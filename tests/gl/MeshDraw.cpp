// Polymesh drawing read back through GL feedback and the current GL state: primitives and
// wireframe, skin weights on the texture units, the lightmap unit, and the shaded draw's
// two rotation modes.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GlLevelTest.h"
#include "GlTestWindow.h"
#include "core/EngineSettings.h"
#include "kinds/LevelAdd.h"
#include "render/device/Extensions.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/passes/MaterialState.h"
#include "render/passes/MeshDraw.h"
#include "render/passes/MeshDrawCache.h"
#include "render/passes/SceneDraw.h"
#include "render/passes/ShadedDraw.h"
#include "scene/Camera.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Light.h"

class MeshDrawTest : public GlLevelTest {
protected:
    ShaderManager shaders{hardware};
    MeshDrawState meshDraw{shaders};
    void SetUp() override {
        GlLevelTest::SetUp();
        if (HasFatalFailure()) return;
        mesh = static_cast<PolyMesh*>(addObject(level(), "mesh", "mesh").object);
        gltest::pixelProjection();
        gltest::clearErrors();
    }
    // A vertex at window pixel (x, y) with a primitive marker.
    static Vertex at(float x, float y, int marker) {
        Vertex v;
        v.pos = Vector3(x, y, 0);
        v.normal = Vector3(0, 0, 1);
        v.primitiveMarker = marker;
        return v;
    }

    void setVertices(const std::vector<Vertex>& vertices) {
        mesh->vertices = vertices;
        mesh->vertexCount = static_cast<int>(vertices.size());
    }

    // The current texture coordinates of a unit (those of the last vertex sent).
    static std::vector<float> unitCoords(int unit) {
        GLfloat c[4] = {};
        glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, c);
        return {c[0], c[1], c[2]};
    }

    PolyMesh* mesh = nullptr;
};

TEST_F(MeshDrawTest, MarkersOpenAndCloseTrianglesStripsOrTheirWireframe) {
    // A triangle list of two triangles, then a strip of four vertices.
    setVertices({at(10, 10, 3), at(20, 10, 0), at(20, 20, 0), at(10, 10, 0), at(20, 20, 0), at(10, 20, 1),
                 at(30, 10, 4), at(40, 10, 0), at(30, 20, 0), at(40, 20, 2)});
    struct Case {
        bool wireframe;
        int polygons, lines;
    };
    for (const Case& c : {Case{false, 4, 0}, Case{true, 0, 3 + 3}}) {
        engineSettings->wireframe = c.wireframe;
        int polygons = 0, lines = 0;
        for (const auto& p : gltest::feedback([&] { drawPolyMesh(meshDraw, level(), *mesh, true); })) {
            if (p.token == GL_POLYGON_TOKEN) ++polygons;
            if (p.token == GL_LINE_TOKEN || p.token == GL_LINE_RESET_TOKEN) ++lines;
        }
        // Wireframe: pairs 0-1, 2-3, 4-5 of the list, three segments of the strip.
        EXPECT_EQ(polygons, c.polygons) << c.wireframe;
        EXPECT_EQ(lines, c.lines) << c.wireframe;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Markers that leave primitives unbalanced give the GL whole, balanced primitives, drawn now
// and recorded into a display list alike: a primitive never opens inside an open one (the
// second opening is passed over), vertices outside every primitive are not sent, and a
// primitive left open at the end is closed, a list's unfinished triangle and a strip too
// short for one not sent.
TEST_F(MeshDrawTest, UnbalancedMarkersGiveWholeBalancedPrimitives) {
    struct Case {
        const char* what;
        std::vector<int> markers;
        bool wireframe;
        int triangles, lines;
    };
    const Case cases[] = {
        {"one vertex opening a list", {3}, false, 0, 0},
        {"a list never closed", {3, 0, 0, 0, 0}, false, 1, 0},
        {"a list opened inside a list", {3, 0, 3, 0, 0, 1}, false, 2, 0},
        {"a strip opened inside a list", {3, 0, 0, 4, 0, 0, 1}, false, 2, 0},
        {"closed with nothing open", {1, 2, 3, 0, 0, 1, 2}, false, 1, 0},
        {"vertices outside every primitive", {0, 0, 3, 0, 1, 0, 0}, false, 1, 0},
        {"a strip too short", {4, 2}, false, 0, 0},
        {"a strip never closed", {4, 0, 0, 0, 0}, false, 3, 0},
        {"a list closed off a triangle", {3, 0, 0, 0, 1}, false, 1, 0},
        {"a wireframe list never closed", {3, 0, 0}, true, 0, 1},
        {"a wireframe strip of one vertex", {4}, true, 0, 0},
    };
    for (const Case& c : cases) {
        // Points of a circle: no three of them in a line.
        std::vector<Vertex> vertices;
        for (std::size_t i = 0; i < c.markers.size(); ++i) {
            const float a = 0.87f * float(i);
            vertices.push_back(at(32.0f + 20.0f * std::cos(a), 32.0f + 20.0f * std::sin(a), c.markers[i]));
        }
        setVertices(vertices);
        glDisable(GL_CULL_FACE);
        engineSettings->wireframe = c.wireframe;
        const GLuint list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        drawPolyMesh(meshDraw, level(), *mesh, false);
        glEndList();
        for (bool recorded : {false, true}) {
            int triangles = 0, lines = 0;
            const auto draw = [&] {
                if (recorded)
                    glCallList(list);
                else
                    drawPolyMesh(meshDraw, level(), *mesh, true);
            };
            for (const auto& p : gltest::feedback(draw)) {
                if (p.token == GL_POLYGON_TOKEN) ++triangles;
                if (p.token == GL_LINE_TOKEN || p.token == GL_LINE_RESET_TOKEN) ++lines;
            }
            EXPECT_EQ(triangles, c.triangles) << c.what << (recorded ? ", recorded" : "");
            EXPECT_EQ(lines, c.lines) << c.what << (recorded ? ", recorded" : "");
        }
        glDeleteLists(list, 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.what;
    }
}

TEST_F(MeshDrawTest, InvisiblePolymeshIsRecordedButNotDrawnNow) {
    setVertices({at(10, 10, 3), at(20, 10, 0), at(20, 20, 1)});
    mesh->visible = false;
    EXPECT_TRUE(gltest::feedback([&] { drawPolyMesh(meshDraw, level(), *mesh, true); }).empty());
    EXPECT_EQ(gltest::feedback([&] { drawPolyMesh(meshDraw, level(), *mesh, false); }).size(), 1u);
    mesh->visible = true;
    mesh->recordKind = 1;  // a light's record
    EXPECT_TRUE(gltest::feedback([&] { drawPolyMesh(meshDraw, level(), *mesh, true); }).empty());
}

TEST_F(MeshDrawTest, SkinWeightsTravelThreePerUnit) {
    const int units = textureUnitCount();
    ASSERT_GE(units, 8);
    std::vector<Vertex> weighted = {at(10, 10, 3), at(20, 10, 0), at(20, 20, 1)};
    std::vector<float> weights;
    for (int j = 0; j < 19; ++j) weights.push_back(static_cast<float>(j + 1));
    for (Vertex& v : weighted) v.weights = weights;
    setVertices(weighted);
    mesh->envelopes.resize(19);
    gltest::feedback([&] { drawPolyMesh(meshDraw, level(), *mesh, true); });
    // Eighteen weights on units 2 to 7; the nineteenth has no place.
    for (int unit = 2; unit <= 7; ++unit) {
        const float first = static_cast<float>(3 * (unit - 2) + 1);
        EXPECT_EQ(unitCoords(unit), (std::vector<float>{first, first + 1, first + 2})) << unit;
    }

    setVertices({weighted[0], weighted[1], at(20, 20, 1)});  // the last without a weight array
    gltest::feedback([&] { drawPolyMesh(meshDraw, level(), *mesh, true); });
    for (int unit = 2; unit <= 7; ++unit) EXPECT_EQ(unitCoords(unit), (std::vector<float>{0, 0, 0})) << unit;

    // A batch sends the weights of its own envelope list, in that order.
    setVertices(weighted);
    mesh->batchCount = 2;
    mesh->currentBatch = 1;
    mesh->batchVertices = {{}, {0, 1, 2}};
    mesh->batchEnvelopes = {{}, {5, 3, 40}};
    gltest::feedback([&] { drawPolyMesh(meshDraw, level(), *mesh, true); });
    EXPECT_EQ(unitCoords(2), (std::vector<float>{6, 4, 0})) << "an index past the weights sends 0";
    EXPECT_EQ(unitCoords(3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MeshDrawTest, LightmapUnitIsLeftActiveAndOnOnlyWithALightmap) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    TextureImage entry;
    entry.setGlId(texture);
    level().lightmaps.push_back(entry);
    level().lightmapCount = 1;
    struct Case {
        int index;
        bool on;
    };
    for (const Case& c : {Case{-1, false}, Case{0, true}, Case{1, false}}) {
        mesh->lightmapIndex = c.index;
        const bool lightmapped = setupObjectLights(shaders.gl, level(), *mesh);
        GLint active = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
        EXPECT_EQ(active, GL_TEXTURE1_ARB) << c.index;
        EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, c.on) << c.index;
        EXPECT_EQ(lightmapped, c.on) << c.index;
    }
    glDeleteTextures(1, &texture);
}

TEST_F(MeshDrawTest, LocalRotationModeTurnsAboutTheMovedAxes) {
    // Unit axes: the vertex (0, 0, 1) and (0, 1, 0) in a 4-unit-wide view, 16 pixels per unit.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    Vertex a, b, o;
    a.pos = Vector3(0, 0, 1);
    b.pos = Vector3(0, 1, 0);
    a.primitiveMarker = 3;
    o.primitiveMarker = 1;
    setVertices({a, b, o});
    drawCache(*mesh).displayList = glGenLists(1);
    glNewList(drawCache(*mesh).displayList, GL_COMPILE);
    drawPolyMesh(meshDraw, level(), *mesh, false);
    glEndList();
    mesh->rot = Vector3(0, 90, 45);
    const float s = 16 * std::sqrt(0.5f);
    struct Case {
        const char* mode;
        float ax, ay, bx, by;
    };
    // Both turn y by 90 first; "local" then turns 45 degrees about x, "global" about z.
    ShadedDrawState shaded{shaders};
    for (const Case& c : {Case{"local", 48, 32, 32, 32 + s}, Case{"global", 32 + s, 32 + s, 32 - s, 32 + s}}) {
        mesh->rotMode = c.mode;
        const auto polygons = gltest::feedback([&] { drawPolyMeshShaded(shaded, level(), *mesh); });
        ASSERT_EQ(polygons.size(), 1u) << c.mode;
        const auto& v = polygons[0].vertices;
        EXPECT_NEAR(v[0].x, c.ax, 0.01f) << c.mode;
        EXPECT_NEAR(v[0].y, c.ay, 0.01f) << c.mode;
        EXPECT_NEAR(v[1].x, c.bx, 0.01f) << c.mode;
        EXPECT_NEAR(v[1].y, c.by, 0.01f) << c.mode;
    }
    // Only rot.x: both modes agree.
    mesh->rot = Vector3(30, 0, 0);
    std::vector<gltest::Vertex> seen[2];
    for (int i = 0; i < 2; ++i) {
        mesh->rotMode = i == 0 ? "local" : "global";
        seen[i] = gltest::feedback([&] { drawPolyMeshShaded(shaded, level(), *mesh); })[0].vertices;
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(seen[0][k].x, seen[1][k].x, 1e-3f);
        EXPECT_NEAR(seen[0][k].y, seen[1][k].y, 1e-3f);
    }
    glDeleteLists(drawCache(*mesh).displayList, 1);
    drawCache(*mesh).displayList = 0;
}

// A light is stored in eye space: placing the lights again under the same modelview leaves
// them as they are, under another modelview moves them, and while a list is being recorded
// the placement goes into the list, whatever GL holds at the time.
TEST_F(MeshDrawTest, LightsArePlacedUnderTheModelviewOfTheCall) {
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);  // as the engine's start-up reads it
    auto* light = static_cast<Light*>(addObject(level(), "lamp", "pointlight").object);
    light->pos = Vector3(1, 2, 3);
    const auto eyePosition = [] {
        GLfloat p[4] = {};
        glGetLightfv(GL_LIGHT0, GL_POSITION, p);
        return std::vector<float>(p, p + 4);
    };
    GlRecord& gl = shaders.gl;
    gl.matrixMode(GL_MODELVIEW);
    gl.loadIdentity();
    placeObjectLights(gl, level());
    EXPECT_EQ(eyePosition(), (std::vector<float>{1, 2, 3, 1}));
    placeObjectLights(gl, level());
    EXPECT_EQ(eyePosition(), (std::vector<float>{1, 2, 3, 1}));

    gl.translate(10, 0, 0);
    placeObjectLights(gl, level());
    EXPECT_EQ(eyePosition(), (std::vector<float>{11, 2, 3, 1}));
    light->pos = Vector3(0, 0, 0);
    placeObjectLights(gl, level());
    EXPECT_EQ(eyePosition(), (std::vector<float>{10, 0, 0, 1}));

    // Recorded with the light where the list would leave it: the list must still place it.
    const GLuint list = glGenLists(1);
    gl.newList(list);
    placeObjectLights(gl, level());
    gl.endList();
    gl.loadIdentity();
    GLfloat elsewhere[4] = {5, 5, 5, 1};
    gl.placeLight(0, elsewhere);
    gl.translate(10, 0, 0);
    gl.callList(list);
    EXPECT_EQ(eyePosition(), (std::vector<float>{10, 0, 0, 1}));

    // The list moved the light under another modelview: back under the one it was placed
    // under before, it is placed again.
    gl.loadIdentity();
    placeObjectLights(gl, level());
    gl.pushMatrix();
    gl.translate(5, 0, 0);
    gl.callList(list);
    EXPECT_EQ(eyePosition(), (std::vector<float>{5, 0, 0, 1}));
    gl.popMatrix();
    placeObjectLights(gl, level());
    EXPECT_EQ(eyePosition(), (std::vector<float>{0, 0, 0, 1}));
    glDeleteLists(list, 1);
    glLoadIdentity();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
