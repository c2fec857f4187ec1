// The scene draw read back from the window: the three display-list pipelines and their
// rebuilds, the transparent pass, fog, lights and lightmaps, and the frustum freeze.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CubeMesh.h"
#include "GlLevelTest.h"
#include "GlQueryCount.h"
#include "GlTestWindow.h"
#include "LevelFileBuilder.h"
#include "LogLines.h"
#include "ShippedShaders.h"
#include "app/AppRenderState.h"
#include "app/Frame.h"
#include "core/EngineSettings.h"
#include "core/System.h"
#include "input/Mouse.h"
#include "kinds/LevelAdd.h"
#include "kinds/LevelRelease.h"
#include "levelfile/LevelLoad.h"
#include "render/device/Extensions.h"
#include "render/device/GlRecord.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/effects/Effects.h"
#include "render/effects/Reflection.h"
#include "render/effects/Water.h"
#include "render/images/Bmp.h"
#include "render/images/Textures.h"
#include "render/passes/CameraView.h"
#include "render/passes/LevelDraw.h"
#include "render/passes/MaterialState.h"
#include "render/passes/MeshDraw.h"
#include "render/passes/MeshDrawCache.h"
#include "render/passes/Picking.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "render/passes/MeshWeld.h"
#include "render/passes/Overlays.h"
#include "scene/PolyMesh.h"
#include "scene/SceneGraph.h"
#include "scene/objects/Light.h"
#include "scene/objects/Null.h"
#include "ui/Layer2d.h"

namespace {

using Rgb = std::array<unsigned char, 3>;

// A square of side 2·half facing +z (or, flipped, facing -z with reversed winding).
void addSquare(PolyMesh& mesh, float half, bool flipped = false) {
    Vertex corners[4];
    const float xs[4] = {-half, half, half, -half};
    const float ys[4] = {-half, -half, half, half};
    for (int i = 0; i < 4; ++i) {
        corners[i].pos = Vector3(xs[i], ys[i], 0.0f);
        corners[i].normal = Vector3(0.0f, 0.0f, flipped ? -1.0f : 1.0f);
        corners[i].texCoords[0] = corners[i].texCoords[1] = Vector2(0.5f, 0.5f);
    }
    if (flipped) {
        mesh.addPolygon({corners[0], corners[2], corners[1]});
        mesh.addPolygon({corners[0], corners[3], corners[2]});
    } else {
        mesh.addPolygon({corners[0], corners[1], corners[2]});
        mesh.addPolygon({corners[0], corners[2], corners[3]});
    }
}

bool near(const Rgb& got, const Rgb& want, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(got[i]) - int(want[i])) > tolerance) return false;
    return true;
}

std::string show(const Rgb& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// How many pixels of the window have each of red and green as their strongest channel.
struct ColourCount {
    int red = 0;
    int green = 0;
};

ColourCount countColours() {
    const gltest::Picture rgb = gltest::capture();
    ColourCount count;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        if (rgb[i] > 128 && rgb[i + 1] < 64) ++count.red;
        if (rgb[i + 1] > 128 && rgb[i] < 64) ++count.green;
    }
    return count;
}

// The Level's static display list recorded now from its static polymeshes, as the "list"
// pipeline records it when it finds it stale; the opaque polymeshes are marked changed.
void rebuildStaticList(SceneDrawState& state, Level& level) {
    buildStaticList(state, level);
    state.staticListValid = true;
    state.lastBuiltLevel = &level;
    for (PolyMesh* mesh : level.opaqueMeshes) mesh->changed = true;
}

// The "list" pipeline records the static display list again on its next frame.
void invalidateStaticList(SceneDrawState& state) { state.staticListValid = false; }

}  // namespace

class SceneDrawTest : public GlLevelTest {
protected:
    // The scene draw's state across this test's frames, over driver flags of its own (the
    // driver's as the test starts).
    Hardware hardware;
    ShaderManager shaders{hardware};
    SceneDrawState draw{shaders};
    void SetUp() override {
        GlLevelTest::SetUp();
        if (HasFatalFailure()) return;
        hardware = ::hardware;
        glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
        EngineSettings& s = *engineSettings;
        s.widescreenOn = false;
        s.sceneGraph = true;
        s.optimize = "modern";
        level().fog.on = false;
        level().ambient = Vector3(0.0f, 0.0f, 0.0f);
        Camera& camera = *level().camera;
        camera.fly = true;
        camera.freeze = true;
        gltest::clearErrors();
    }
    // A square at z = -distance in front of the camera with its own material of this colour.
    PolyMesh* square(const std::string& name, float distance, Vector4 colour, float half = 1.0f) {
        return shaped(name, distance, colour, [&](PolyMesh& mesh) { addSquare(mesh, half); });
    }
    // The same with the vertices `build` adds.
    template <typename Build>
    PolyMesh* shaped(const std::string& name, float distance, Vector4 colour, Build build) {
        auto* mesh = static_cast<PolyMesh*>(addObject(level(), name, "mesh").object);
        build(*mesh);
        mesh->pos = Vector3(0.0f, 0.0f, -distance);
        static int materials = 0;
        addObject(level(), name + "Material" + std::to_string(++materials), "material");
        const int index = static_cast<int>(level().materials.size()) - 1;
        Material& material = *level().materials.back();
        mesh->assignMaterial(level(), index);
        // Opaque first, as a script would make it: an alpha below 1 then moves it to the
        // transparent list on the next update.
        material.diffuse = Vector4(1, 1, 1, 1);
        applyLevelEnvironment(level());
        level().update();
        material.diffuse = colour;
        return mesh;
    }

    // One frame of a Level as the frame render draws it: the camera, the scene, the
    // transparent pass.
    Rgb frame(Level& shown) {
        applyLevelEnvironment(shown);
        shown.update();
        gltest::clear();
        Camera& camera = *shown.camera;
        applyCameraProjection(shaders.gl, shown, camera);
        loadCameraView(shaders.gl, camera);
        drawScene(draw, shown);
        if (shown.water) {
            drawTransparent(draw, shown, shown.water->pos.y, 1, false);
        } else {
            drawTransparent(draw, shown, 0.0f, 1, true);
        }
        return gltest::pixel(gltest::windowWidth() / 2, gltest::windowHeight() / 2);
    }
    Rgb frame() { return frame(level()); }
};

TEST_F(SceneDrawTest, RedQuadInEachPipelineSurvivesDeleteAndLevelSwitch) {
    square("quad", 5.0f, Vector4(1, 0, 0, 1));
    const Rgb red{255, 0, 0};
    for (const char* pipeline : {"none", "list", "modern", "vbo"}) {
        engineSettings->optimize = pipeline;
        EXPECT_TRUE(near(frame(), red, 1)) << pipeline << " " << show(frame());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << pipeline;
    }
    for (const char* pipeline : {"list", "modern", "vbo"}) {
        engineSettings->optimize = pipeline;
        ASSERT_TRUE(deleteObject(level(), "quad"));
        EXPECT_TRUE(near(frame(), {0, 0, 0}, 1)) << pipeline << " after delete";
        square("quad", 5.0f, Vector4(1, 0, 0, 1));
        EXPECT_TRUE(near(frame(), red, 1)) << pipeline << " after re-adding";

        Level other;
        other.fog.on = false;
        EXPECT_TRUE(near(frame(other), {0, 0, 0}, 1)) << pipeline << " in an empty Level";
        EXPECT_TRUE(near(frame(), red, 1)) << pipeline << " back";
    }
}

TEST_F(SceneDrawTest, UnknownPipelineNameDrawsNoPolymesh) {
    square("quad", 5.0f, Vector4(1, 0, 0, 1));
    for (const char* pipeline : {"LIST", ""}) {
        engineSettings->optimize = pipeline;
        EXPECT_TRUE(near(frame(), {0, 0, 0}, 1)) << pipeline;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << pipeline;
    }
}

TEST_F(SceneDrawTest, NullListIsReportedAndDrawsNothing) {
    drawObjectList(draw.mesh, level(), nullptr, true);
    EXPECT_EQ(newestMessage(), "drawarray NULL call");
}

TEST_F(SceneDrawTest, ListPipelineSeesStaticChangesOnlyAfterARebuild) {
    engineSettings->optimize = "list";
    PolyMesh* mesh = square("quad", 5.0f, Vector4(1, 0, 0, 1));
    // A static polymesh is drawn from the Level's static list alone.
    level().opaqueMeshes.clear();
    level().staticMeshes.push_back(mesh);
    EXPECT_TRUE(near(frame(), {255, 0, 0}, 1));
    mesh->visible = false;
    EXPECT_TRUE(near(frame(), {255, 0, 0}, 1)) << "the list holds the state it was built with";
    invalidateStaticList(draw);
    EXPECT_TRUE(near(frame(), {0, 0, 0}, 1)) << "rebuilt after the invalidation";
    mesh->visible = true;
    rebuildStaticList(draw, level());
    EXPECT_TRUE(near(frame(), {255, 0, 0}, 1));
    // A deleted static polymesh is gone from the next picture: the Level's list is recorded anew.
    ASSERT_TRUE(deleteObject(level(), "quad"));
    EXPECT_TRUE(near(frame(), {0, 0, 0}, 1)) << "after the delete";
    EXPECT_TRUE(level().staticMeshes.empty());
}

TEST_F(SceneDrawTest, ModernPipelineRecompilesOnlyChangedPolymeshes) {
    for (bool graph : {true, false}) {
        engineSettings->sceneGraph = graph;
        PolyMesh* mesh = square(graph ? "a" : "b", 5.0f, Vector4(1, 0, 0, 1));
        EXPECT_TRUE(near(frame(), {255, 0, 0}, 1));
        // Vertices moved behind the update's back and a transform change: the list keeps
        // the geometry it was compiled with.
        const std::vector<Vertex> kept = mesh->vertices;
        for (Vertex& v : mesh->vertices) v.pos = Vector3(0, 0, 0);
        mesh->pos.x = 0.01f;
        EXPECT_TRUE(near(frame(), {255, 0, 0}, 1)) << graph << ": not recompiled";
        mesh->vertices = kept;
        level().materials.back()->diffuse = Vector4(0, 1, 0, 1);
        EXPECT_TRUE(near(frame(), {0, 255, 0}, 1)) << "the material change recompiled it";
        mesh->visible = false;
        EXPECT_TRUE(near(frame(), {0, 0, 0}, 1)) << "visibility is tested at the list call";
        ASSERT_TRUE(deleteObject(level(), mesh->name));
    }
}

TEST_F(SceneDrawTest, TransparentQuadsBlendBackToFront) {
    for (const char* pipeline : {"none", "list", "modern"}) {
        engineSettings->optimize = pipeline;
        // Added nearest first, so only the depth order can put blue under red.
        square("red", 5.0f, Vector4(1, 0, 0, 0.5f));
        square("blue", 6.0f, Vector4(0, 0, 1, 0.5f));
        square("clear", 4.0f, Vector4(0, 1, 0, 0.0f));
        const Rgb got = frame();
        EXPECT_EQ(level().transparentMeshes.size(), 3u);
        EXPECT_TRUE(near(got, {128, 0, 64}, 2)) << pipeline << " " << show(got);
        EXPECT_EQ(draw.transparentMeshes.size(), 2u) << "alpha 0 is never chosen";
        for (const char* name : {"red", "blue", "clear"}) ASSERT_TRUE(deleteObject(level(), name));
    }
}

// The Level's first material turns transparent like any other: r is material 0 and the
// middle quad has never been given another.
TEST_F(SceneDrawTest, EveryMaterialWhoseAlphaDropsBlendsItsQuads) {
    ASSERT_TRUE(run("material.add('r') material.add('b')\n"
                    "mat.r.diffuse.r, mat.r.diffuse.a = 1, 1\n"
                    "mat.b.diffuse.b, mat.b.diffuse.a = 1, 1"));
    const float xs[3] = {-2.2f, 0.0f, 2.2f};
    const char* names[3] = {"left", "middle", "right"};
    for (int i = 0; i < 3; ++i) {
        auto* mesh = static_cast<PolyMesh*>(addObject(level(), names[i], "mesh").object);
        addSquare(*mesh, 1.0f);
        mesh->pos = Vector3(xs[i], 0.0f, -5.0f);
    }
    ASSERT_TRUE(run("obj.left:material('r') obj.right:material('b')"));
    ASSERT_EQ(level().materials[0]->name, "r");
    // Window x of each quad's centre: 90 degrees across 64 pixels at 5 units away.
    const int at[3] = {19, 32, 45};
    const auto colours = [&] {
        frame();
        std::vector<Rgb> seen;
        for (int x : at) seen.push_back(gltest::pixel(x, 32));
        return seen;
    };
    std::vector<Rgb> seen = colours();
    EXPECT_TRUE(near(seen[0], {255, 0, 0}, 1) && near(seen[1], {255, 0, 0}, 1) && near(seen[2], {0, 0, 255}, 1))
        << show(seen[0]) << show(seen[1]) << show(seen[2]);
    ASSERT_TRUE(run("mat.r.diffuse.a = 0.5 mat.b.diffuse.a = 0.5"));
    seen = colours();
    EXPECT_EQ(level().transparentMeshes.size(), 3u);
    EXPECT_TRUE(level().opaqueMeshes.empty());
    EXPECT_TRUE(near(seen[0], {128, 0, 0}, 2)) << "left: " << show(seen[0]);
    EXPECT_TRUE(near(seen[1], {128, 0, 0}, 2)) << "middle: " << show(seen[1]);
    EXPECT_TRUE(near(seen[2], {0, 0, 128}, 2)) << "right: " << show(seen[2]);
    EXPECT_EQ(level().materials[0]->userCount, 2);
    EXPECT_EQ(level().materials[1]->userCount, 1);
}

TEST_F(SceneDrawTest, TransparentPolymeshIsBlendedOncePerPicture) {
    engineSettings->optimize = "modern";
    square("red", 5.0f, Vector4(1, 0, 0, 0.5f));
    EXPECT_TRUE(near(frame(), {128, 0, 0}, 2)) << show(frame());
    // A reflection pass draws it from inside its own scene draw.
    gltest::clear();
    {
        ReflectionPassScope reflection;
        drawScene(draw, level());
    }
    EXPECT_TRUE(near(gltest::pixel(32, 32), {128, 0, 0}, 2));
}

TEST_F(SceneDrawTest, WaterSplitsTheTransparentPassByHeight) {
    PolyMesh* water = square("water", 50.0f, Vector4(0, 0, 1, 1), 0.1f);
    water->flags |= PolyMesh::flagWater;
    level().water = water;
    PolyMesh* above = square("above", 5.0f, Vector4(1, 0, 0, 0.5f));
    PolyMesh* below = square("below", 6.0f, Vector4(0, 1, 0, 0.5f));
    frame();
    above->pos.y = 0.0f;
    below->pos.y = -0.001f;
    applyLevelEnvironment(level());
    level().update();
    drawTransparent(draw, level(), 0.0f, 0, false);
    EXPECT_EQ(draw.transparentMeshes, std::vector<PolyMesh*>{below});
    drawTransparent(draw, level(), 0.0f, 1, false);
    EXPECT_EQ(draw.transparentMeshes, std::vector<PolyMesh*>{above});
    // Entirely behind the camera: skipped above the water, drawn below it.
    above->pos.z = 5.0f;
    below->pos.z = 6.0f;
    applyLevelEnvironment(level());
    level().update();
    drawTransparent(draw, level(), 0.0f, 1, false);
    EXPECT_TRUE(draw.transparentMeshes.empty());
    drawTransparent(draw, level(), 0.0f, 0, false);
    EXPECT_EQ(draw.transparentMeshes, std::vector<PolyMesh*>{below});
    level().water = nullptr;
}

TEST_F(SceneDrawTest, FogLightAndLightmapShadeTheCentre) {
    engineSettings->optimize = "none";
    PolyMesh* mesh = square("quad", 5.0f, Vector4(1, 0, 0, 1));
    // Linear fog from 0 to 10 halves the red towards the fog colour at 5 units.
    level().fog = Fog{0.0f, 0.0f, 1.0f, 0.0f, 10.0f, true};
    EXPECT_TRUE(near(frame(), {128, 0, 128}, 4)) << show(frame());
    level().fog.on = false;

    // A grey lightmap keeps the lights on: unlit black, lit by one white light at the
    // camera, half red through the lightmap.
    GLuint grey = 0;
    glGenTextures(1, &grey);
    glBindTexture(GL_TEXTURE_2D, grey);
    const unsigned char texel[3] = {128, 128, 128};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    TextureImage entry;
    entry.setGlId(grey);
    level().lightmaps.push_back(entry);
    level().lightmapCount = 1;
    mesh->lightmapIndex = 0;
    EXPECT_TRUE(near(frame(), {0, 0, 0}, 4)) << show(frame());
    auto* light = static_cast<Light*>(addObject(level(), "sun", "pointlight").object);
    ASSERT_NE(light, nullptr);
    light->pos = Vector3(0, 0, 0);
    // Lit per vertex: the corners see the light at 5/sqrt(27) of its full strength.
    EXPECT_TRUE(near(frame(), {123, 0, 0}, 4)) << show(frame());
    light->color = Vector3(0, 0, 0);
    EXPECT_TRUE(near(frame(), {0, 0, 0}, 4)) << "the light's colour is its diffuse";

    // An index past the lightmap list binds nothing and leaves the polymesh unlit.
    mesh->lightmapIndex = 5;
    EXPECT_TRUE(near(frame(), {255, 0, 0}, 1)) << show(frame());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &grey);
}

TEST_F(SceneDrawTest, GlowBackgroundQuadCoversTheWindowUnlessCulled) {
    // The quad winds clockwise on the screen.
    struct Case {
        bool cull;
        GLenum face, front;
        bool covers;
    };
    const Case cases[] = {
        {false, GL_BACK, GL_CCW, true},         {true, GL_BACK, GL_CCW, false}, {true, GL_BACK, GL_CW, true},
        {true, GL_FRONT, GL_CCW, true},         {true, GL_FRONT, GL_CW, false},
        {true, GL_FRONT_AND_BACK, GL_CW, false},
    };
    engineSettings->glowOn = true;
    const Fog fog{0.2f, 0.6f, 1.0f, 100.0f, 500.0f, false};
    for (const Case& c : cases) {
        const std::string label = std::string(c.cull ? "culled " : "no culling ") + std::to_string(c.face) + " " +
                                  std::to_string(c.front);
        gltest::clear(0, 0, 0);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glColor4f(0, 0, 0, 1);
        glTexCoord2f(0.5f, 0.5f);
        GlRecord& gl = shaders.gl;
        gl.cullFaces(c.cull);
        gl.cullFace(c.face);
        gl.frontFace(c.front);
        clearFogBackground(gl, fog);
        const Rgb got = gltest::pixel(gltest::windowWidth() / 2, gltest::windowHeight() / 2);
        EXPECT_TRUE(near(got, c.covers ? Rgb{51, 153, 255} : Rgb{0, 0, 0}, 1)) << label << ": " << show(got);
        // The state the quad leaves, drawn or not.
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << label;
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << label;
        GLfloat colour[4], coords[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coords);
        EXPECT_NEAR(colour[0], 0.2f, 1e-6f) << label;
        EXPECT_NEAR(colour[2], 1.0f, 1e-6f) << label;
        EXPECT_EQ(coords[0], 0.0f) << label;
        EXPECT_EQ(coords[1], 1.0f) << label;
    }
    glDisable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneDrawTest, AtMostEightLightsReachGl) {
    engineSettings->optimize = "none";
    square("quad", 5.0f, Vector4(1, 0, 0, 1));
    for (int i = 0; i < 10; ++i) addObject(level(), "light" + std::to_string(i), "pointlight");
    frame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (int i = 0; i < std::min(maxLights, 8); ++i) EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + i)) << i;
}

TEST_F(SceneDrawTest, FrozenFrustumKeepsCullingByTheFrozenView) {
    for (bool graph : {true, false}) {
        engineSettings->sceneGraph = graph;
        square("inside", 5.0f, Vector4(1, 0, 0, 1));
        PolyMesh* outside = square("outside", 5.0f, Vector4(0, 1, 0, 1));
        outside->pos.x = 10.0f;  // 63 degrees right of the view: outside the 90-degree frustum
        Camera& camera = *level().camera;
        camera.freezeFrustum = true;
        ColourCount seen;
        frame();
        seen = countColours();
        EXPECT_GT(seen.red, 0);
        EXPECT_EQ(seen.green, 0);
        // Turned 30 degrees right, both squares lie in the picture.
        camera.rot.y = -30.0;
        frame();
        seen = countColours();
        EXPECT_GT(seen.red, 0) << graph << ": frozen-visible stays";
        EXPECT_EQ(seen.green, 0) << graph << ": culled by the frozen frustum";
        camera.freezeFrustum = false;
        frame();
        EXPECT_GT(countColours().green, 0) << graph << ": unfrozen";
        camera.rot.y = 0.0;
        for (const char* name : {"inside", "outside"}) ASSERT_TRUE(deleteObject(level(), name));
    }
}

TEST(FrustumPlanes, SphereTouchingFromOutsideIsCulled) {
    // An orthographic box from -1 to 1 on every axis: the planes are the box's faces.
    Matrix4 clip;
    clip.identity();
    FrustumPlane planes[6];
    frustumPlanes(clip, planes);
    const float expected[6][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(planes[k].a, expected[k][0]) << k;
        EXPECT_FLOAT_EQ(planes[k].b, expected[k][1]) << k;
        EXPECT_FLOAT_EQ(planes[k].c, expected[k][2]) << k;
        EXPECT_FLOAT_EQ(planes[k].d, expected[k][3]) << k;
    }
    struct Case {
        float x, radius;
        bool outside;
    };
    for (const Case& c : {Case{0.0f, 0.5f, false}, Case{1.4f, 0.5f, false}, Case{1.5f, 0.5f, true},
                          Case{3.0f, 0.5f, true}, Case{-1.5f, 0.5f, true}}) {
        EXPECT_EQ(sphereOutside(planes, Vector3(c.x, 0, 0), c.radius), c.outside) << c.x;
    }
}

TEST_F(SceneDrawTest, InstancesAreDrawnThroughTheSceneGraphOnly) {
    square("quad", 5.0f, Vector4(1, 0, 0, 1), 0.5f);
    addObject(level(), "twin", "instance");
    ASSERT_TRUE(run("obj.twin:link('quad') obj.twin.posOverride = true obj.twin.pos.x = 2 obj.twin.pos.z = -5"));
    for (const char* pipeline : {"list", "modern"}) {
        engineSettings->optimize = pipeline;
        int red[2] = {};
        for (bool graph : {false, true}) {
            engineSettings->sceneGraph = graph;
            frame();
            red[graph] = countColours().red;
        }
        EXPECT_GT(red[0], 0) << pipeline;
        EXPECT_EQ(red[1], 2 * red[0]) << pipeline << ": the instance draws a second square";
    }
}

TEST_F(SceneDrawTest, FrustumDebugShowsThePlanesWithoutErrors) {
    engineSettings->optimize = "modern";
    engineSettings->frustumDebug = true;
    frame();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    GLint culling = 0;
    glGetIntegerv(GL_CULL_FACE, &culling);
    EXPECT_EQ(culling, GL_TRUE) << "culling is back on after the glyphs";
    // An empty scene: whatever is not black at the centre is a plane's glyph.
    const Rgb centre = gltest::pixel(32, 32);
    EXPECT_NE(show(centre), show({0, 0, 0}));
}

namespace {

// A 16×16 BMP of 4×4 cells, white where the cell row plus column is even and blue elsewhere.
void writeChequer(const std::string& file) {
    constexpr int side = 16;
    std::vector<unsigned char> rgb(side * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            unsigned char* p = &rgb[static_cast<std::size_t>((y * side + x) * 3)];
            const bool white = (x / 4 + y / 4) % 2 == 0;
            p[0] = p[1] = white ? 255 : 0;
            p[2] = 255;
        }
    ImageData image;
    image.pixels = rgb.data();
    image.width = image.height = side;
    image.bytesPerPixel = 3;
    image.bitsPerPixel = 24;
    image.dataSize = static_cast<uint32_t>(rgb.size());
    ASSERT_TRUE(bmpLoader.save(Path(file), image));
}

// A 16×16 BMP, black in its left half (u below 0.5) and white in its right half.
void writeHalves(const std::string& file, unsigned char left = 0) {
    constexpr int side = 16;
    std::vector<unsigned char> rgb(side * side * 3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c) rgb[static_cast<std::size_t>((y * side + x) * 3 + c)] = x < side / 2 ? left : 255;
    ImageData image;
    image.pixels = rgb.data();
    image.width = image.height = side;
    image.bytesPerPixel = 3;
    image.bitsPerPixel = 24;
    image.dataSize = static_cast<uint32_t>(rgb.size());
    ASSERT_TRUE(bmpLoader.save(Path(file), image));
}

}  // namespace

// A quad made by a script, its material's diffuse texture a chequer: each cell of the picture
// is where its texture coordinates put it, in every pipeline and for coordinates that repeat
// the texture along one side only.
TEST_F(SceneDrawTest, ScriptQuadShowsItsDiffuseChequerCellByCell) {
    writeChequer("chequer.bmp");
    addObject(level(), "ground", "material");
    ASSERT_TRUE(run("mat.ground:addTexture('diffuse', 'chequer.bmp')"));
    ASSERT_TRUE(messages().empty()) << messages().front();
    struct Case {
        float u;  // the coordinates at the quad's far corner; the near one has (0, 0)
        float v;
        int columns;  // chequer cells across and up the quad
        int rows;
    };
    const Case cases[] = {{1.0f, 1.0f, 4, 4}, {0.25f, 2.0f, 1, 8}, {2.0f, 0.5f, 8, 2}};
    int made = 0;
    for (const Case& c : cases) {
        const std::string name = "quad" + std::to_string(++made);
        addObject(level(), name, "mesh");
        const auto corner = [&](float x, float y, float u, float v) {
            return "{pos={x=" + std::to_string(x) + ",y=" + std::to_string(y) + ",z=-2.2}, normal={x=0,y=0,z=1}, uv={x=" +
                   std::to_string(u) + ",y=" + std::to_string(v) + "}}";
        };
        const std::string a = corner(-1.6f, -1.6f, 0, 0), b = corner(1.6f, -1.6f, c.u, 0),
                          d = corner(1.6f, 1.6f, c.u, c.v), e = corner(-1.6f, 1.6f, 0, c.v);
        const std::string mesh = "obj." + name;
        ASSERT_TRUE(run(mesh + ":addPolygon({" + a + "," + b + "," + d + "})\n" + mesh + ":addPolygon({" + a + "," +
                        d + "," + e + "})\n" + mesh + ":material('ground')"));
        for (const char* pipeline : {"none", "list", "modern"}) {
            engineSettings->optimize = pipeline;
            frame();
            const gltest::Picture rgb = gltest::capture();
            const auto at = [&](int x, int y) { return gltest::at(rgb, x, y); };
            // The quad's extent on the screen: every pixel that is not the black background.
            int left = gltest::windowWidth(), right = -1, bottom = gltest::windowHeight(), top = -1;
            for (int y = 0; y < gltest::windowHeight(); ++y)
                for (int x = 0; x < gltest::windowWidth(); ++x)
                    if (at(x, y)[2] > 128) {
                        left = std::min(left, x), right = std::max(right, x);
                        bottom = std::min(bottom, y), top = std::max(top, y);
                    }
            ASSERT_GT(right - left, 32) << pipeline;
            ASSERT_GT(top - bottom, 32) << pipeline;
            // Two points along each side of every cell, a quarter cell in from its edges: white
            // or blue as the cell's parity says. Which parity is white depends only on where
            // the texture starts.
            std::string got, want;
            bool firstWhite = false;
            for (int row = 0; row < 2 * c.rows; ++row) {
                for (int column = 0; column < 2 * c.columns; ++column) {
                    const int x = left + int((column + 0.5f) * float(right - left + 1) / float(2 * c.columns));
                    const int y = bottom + int((row + 0.5f) * float(top - bottom + 1) / float(2 * c.rows));
                    const bool white = at(x, y)[0] > 128;
                    if (row == 0 && column == 0) firstWhite = white;
                    got += white ? 'W' : 'b';
                    want += ((row / 2 + column / 2) % 2 == 0) == firstWhite ? 'W' : 'b';
                }
                got += '/', want += '/';
            }
            EXPECT_EQ(got, want) << pipeline << " with coordinates up to (" << c.u << ", " << c.v << ")";
        }
        ASSERT_TRUE(deleteObject(level(), name));
    }
}

// A lightmap a script sets is read from its file, joins the Level's lightmaps and is drawn:
// the quad is dark over the lightmap's black half. Set without a GL context (top-level script
// code), it loads before its first draw. A file that does not load leaves the quad without a
// lightmap, and so does deleteLightmap, in every pipeline.
TEST_F(SceneDrawTest, ScriptLightmapDarkensTheQuadOverItsBlackHalf) {
    writeHalves("half.bmp");
    addObject(level(), "lit", "material");
    auto* light = static_cast<Light*>(addObject(level(), "sun", "pointlight").object);
    ASSERT_NE(light, nullptr);
    light->pos = Vector3(0, 0, 0);
    addObject(level(), "quad", "mesh");
    ASSERT_TRUE(run("local d = mat.lit.diffuse d.r, d.g, d.b, d.a = 1, 1, 1, 1\n"
                    "local function corner(x, y, u, v)\n"
                    "  return {pos={x=x, y=y, z=-2.2}, normal={x=0, y=0, z=1}, uv={x=u, y=v}}\n"
                    "end\n"
                    "local a, b, c, d = corner(-1.6, -1.6, 0, 0), corner(1.6, -1.6, 1, 0), corner(1.6, 1.6, 1, 1),\n"
                    "                   corner(-1.6, 1.6, 0, 1)\n"
                    "obj.quad:addPolygon({a, b, c}) obj.quad:addPolygon({a, c, d}) obj.quad:material('lit')"));
    PolyMesh* mesh = level().polyMeshMap.get("quad");
    const char* const pipelines[] = {"none", "list", "modern"};
    // The brightest channel over the lightmap's black half, and the faintest over its white one.
    const auto halves = [&] {
        frame();
        const Rgb dark = gltest::pixel(14, 32), bright = gltest::pixel(50, 32);
        return std::pair<int, int>{std::max({dark[0], dark[1], dark[2]}), std::min({bright[0], bright[1], bright[2]})};
    };
    const auto set = [&](const std::string& file) {
        ASSERT_TRUE(run("obj.quad:lightmap('" + file + "')"));
    };

    for (bool context : {true, false}) {
        const char* how = context ? "with a context" : "before the window";
        if (context) {
            set("half.bmp");
            EXPECT_TRUE(level().lightmaps.back().isUploaded()) << how;
        } else {
            engineSettings->optimize = "modern";
            EXPECT_GT(halves().first, 100) << "drawn before without its lightmap";
            gltest::withoutContext([&] { set("half.bmp"); });
            EXPECT_FALSE(level().lightmaps.back().isUploaded()) << how;
        }
        ASSERT_EQ(mesh->lightmapIndex, int(level().lightmaps.size()) - 1) << how;
        for (const char* pipeline : pipelines) {
            engineSettings->optimize = pipeline;
            const auto [dark, bright] = halves();
            EXPECT_LT(dark, 16) << how << ", " << pipeline;
            EXPECT_GT(bright, 100) << how << ", " << pipeline;
        }
        EXPECT_TRUE(level().lightmaps.back().isUploaded()) << how;
        EXPECT_EQ(level().lightmaps.back().width, 16) << how;
        ASSERT_TRUE(run("obj.quad:deleteLightmap()"));
        EXPECT_GT(halves().first, 250) << how << ": unlit without its lightmap";
    }

    for (bool context : {true, false}) {
        const char* how = context ? "with a context" : "before the window";
        set("half.bmp");
        // A removed entry keeps its place, holding nothing, until the list is closed up.
        const auto listed = [this] {
            return std::count_if(level().lightmaps.begin(), level().lightmaps.end(),
                                 [](const TextureImage& entry) { return !entry.removed; });
        };
        const auto kept = listed();
        const std::size_t mark = logMark(LogChannel::Renderer);
        if (context)
            set("none.bmp");
        else
            gltest::withoutContext([&] { set("none.bmp"); });
        engineSettings->optimize = "modern";
        const auto [dark, bright] = halves();
        EXPECT_GT(dark, 250) << how << ": unlit";
        EXPECT_GT(bright, 250) << how << ": unlit";
        EXPECT_EQ(mesh->lightmapIndex, -1) << how;
        EXPECT_EQ(listed(), kept) << how << ": the file's entry is not kept";
        const std::vector<std::string> lines = logLinesSince(LogChannel::Renderer, mark);
        EXPECT_EQ(std::count(lines.begin(), lines.end(),
                             "File Not Found : " + Path("none.bmp").absolute() + ": no such file or directory"),
                  1)
            << how;
    }
}

namespace {

// A 1×1 texture of one colour, as the Level's texture or lightmap entry it is appended as.
int addOneTexel(std::vector<TextureImage>& list, unsigned int& count, const Rgb& colour, std::vector<GLuint>& names) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, colour.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    names.push_back(name);
    TextureImage entry;
    entry.setGlId(name);
    list.push_back(entry);
    count = static_cast<unsigned int>(list.size());
    return static_cast<int>(list.size()) - 1;
}

// A null added to the Level as a node of the scene graph's root; null if it was refused.
Null* nullAtTheRoot(Level& level, const std::string& name) {
    auto* null = static_cast<Null*>(addObject(level, name, "null").object);
    if (!null) return nullptr;
    SceneNode node;
    node.kind = ObjectKind::Null;
    node.object = null;
    node.parent = &level.sceneGraph.root;
    null->node = SceneNode::addChild(node.parent->children, node);
    return null;
}

// The window pixel of a point in world space under the projection and modelview matrices
// that are current (the camera's after a frame).
std::array<int, 2> windowPixel(const Vector3& p) {
    GLdouble projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    const double in[4] = {p.x, p.y, p.z, 1.0};
    double eye[4] = {}, clip[4] = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) eye[r] += modelview[c * 4 + r] * in[c];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) clip[r] += projection[c * 4 + r] * eye[c];
    const auto axis = [&](int i, int size) { return int((clip[i] / clip[3] * 0.5 + 0.5) * size); };
    return {axis(0, gltest::windowWidth()), axis(1, gltest::windowHeight())};
}

}  // namespace

// Polymeshes drawn one after another from their display lists, where consecutive ones share
// all but one piece of state (material, lightmap, texture, lighting, transform): each looks as
// it does drawn alone, in both list pipelines, opaque and in the transparent pass (which draws
// them far to near and sends a state list only where it differs from the one before). The
// quads go from near to far in table order, so that each is drawn next to the one before it.
TEST_F(SceneDrawTest, PolymeshesDrawnInARowEachLookAsDrawnAlone) {
    std::vector<GLuint> names;
    const int white = addOneTexel(level().lightmaps, level().lightmapCount, {255, 255, 255}, names);
    const int grey = addOneTexel(level().lightmaps, level().lightmapCount, {128, 128, 128}, names);
    const int cyan = addOneTexel(level().textures, level().textureCount, {0, 255, 255}, names);
    auto* light = static_cast<Light*>(addObject(level(), "sun", "pointlight").object);
    ASSERT_NE(light, nullptr);
    // In front of the row, facing every quad.
    light->pos = Vector3(0, 0, 3);

    struct Case {
        const char* what;
        int sharesMaterialOf;  // -1: its own material of `colour`
        Vector4 colour;
        int lightmap;
        bool textured;
        float turn;        // about y, degrees
        bool lookDiffers;  // from the quad before, drawn alone
    };
    const Case cases[] = {
        {"red, white lightmap", -1, {1, 0, 0, 1}, white, false, 0, true},
        // Turned away from the light, which stays where it stands: the transform alone differs.
        {"the same material, white lightmap, turned", 0, {}, white, false, 50, true},
        {"the same material, grey lightmap", 0, {}, grey, false, 0, true},
        {"the same material, no lightmap (unlit)", 0, {}, -1, false, 0, true},
        {"green, white lightmap", -1, {0, 1, 0, 1}, white, false, 0, true},
        {"white, white lightmap", -1, {1, 1, 1, 1}, white, false, 0, true},
        {"white, cyan texture, white lightmap", -1, {1, 1, 1, 1}, white, true, 0, true},
        {"red again, white lightmap", 0, {}, white, false, 0, true},
        {"red again, white lightmap, the same again", 0, {}, white, false, 0, false},
    };
    constexpr int count = sizeof cases / sizeof cases[0];
    std::vector<PolyMesh*> all;
    for (const float alpha : {1.0f, 0.5f}) {
        const std::string kind = alpha < 1 ? "transparent" : "opaque";
        std::vector<PolyMesh*> meshes;
        for (int i = 0; i < count; ++i) {
            const Case& c = cases[i];
            Vector4 colour = c.sharesMaterialOf < 0 ? c.colour : Vector4(1, 1, 1, 1);
            colour.w = alpha;
            PolyMesh* mesh = square(kind + std::to_string(i), 10.0f + 1.5f * float(i), colour, 0.9f);
            // Its own material's alpha takes it to the transparent list before it trades that
            // material for the shared one.
            level().update();
            if (c.sharesMaterialOf >= 0)
                mesh->assignMaterial(level(), meshes[std::size_t(c.sharesMaterialOf)]->materialIndex);
            if (c.textured) level().materials.back()->textures[Material::Diffuse] = cyan;
            mesh->lightmapIndex = c.lightmap;
            mesh->pos.x = -6.0f + 1.5f * float(i);
            mesh->pos.y = i % 2 ? 1.2f : -1.2f;
            mesh->rot.y = c.turn;
            meshes.push_back(mesh);
        }
        all.insert(all.end(), meshes.begin(), meshes.end());
        const auto showAll = [&](int only) {
            for (PolyMesh* mesh : all) mesh->visible = false;
            for (int i = 0; i < count; ++i) meshes[std::size_t(i)]->visible = only < 0 || i == only;
        };
        showAll(-1);
        frame();
        ASSERT_EQ(level().transparentMeshes.size(), alpha < 1 ? std::size_t(count) : 0u);

        for (const char* pipeline : {"list", "modern"}) {
            engineSettings->optimize = pipeline;
            const std::string what = kind + ", " + pipeline + ": ";
            std::vector<Rgb> alone;
            std::vector<std::array<int, 2>> at;
            for (int i = 0; i < count; ++i) {
                showAll(i);
                frame();
                at.push_back(windowPixel(meshes[std::size_t(i)]->pos));
                ASSERT_TRUE(at[i][0] > 0 && at[i][0] < gltest::windowWidth() && at[i][1] > 0 &&
                            at[i][1] < gltest::windowHeight())
                    << what << cases[i].what;
                alone.push_back(gltest::pixel(at[i][0], at[i][1]));
            }
            // Each piece of state shows: a leak from the quad before would change the picture.
            for (int i = 1; i < count; ++i)
                EXPECT_TRUE(!cases[i].lookDiffers || !near(alone[std::size_t(i)], alone[std::size_t(i - 1)], 8))
                    << what << cases[i].what << " looks like the quad before it, " << show(alone[std::size_t(i)]);
            showAll(-1);
            frame();
            for (int i = 0; i < count; ++i) {
                const Rgb together = gltest::pixel(at[i][0], at[i][1]);
                EXPECT_TRUE(near(together, alone[std::size_t(i)], 1))
                    << what << cases[i].what << " " << show(together) << ", alone " << show(alone[std::size_t(i)]);
            }
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(GLsizei(names.size()), names.data());
}

// Through the scene graph a polymesh is drawn under its parents' transforms, a childless
// one under no transform of its own beyond the polymesh's, and the modelview stack is as
// deep after the frame as before it.
TEST_F(SceneDrawTest, SceneGraphDrawsChildrenUnderTheirParentsAndLeavesTheStackAsItWas) {
    Null* holder = nullAtTheRoot(level(), "holder");
    ASSERT_NE(holder, nullptr);
    holder->pos = Vector3(1.5f, 0.0f, 0.0f);
    PolyMesh* child = square("child", 6.0f, Vector4(1, 0, 0, 1), 0.5f);
    PolyMesh* leaf = square("leaf", 6.0f, Vector4(0, 1, 0, 1), 0.5f);
    ASSERT_TRUE(SceneNode::attach(child->node, holder->node));
    leaf->pos.x = -1.5f;

    for (const char* pipeline : {"none", "list", "modern"}) {
        engineSettings->optimize = pipeline;
        GLint before = 0, after = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before);
        frame();
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
        EXPECT_EQ(after, before) << pipeline;
        const auto at = [&](float x) {
            const std::array<int, 2> p = windowPixel(Vector3(x, 0.0f, -6.0f));
            return gltest::pixel(p[0], p[1]);
        };
        EXPECT_TRUE(near(at(1.5f), {255, 0, 0}, 2)) << pipeline << ": the child, moved by its parent, " << show(at(1.5f));
        EXPECT_TRUE(near(at(-1.5f), {0, 255, 0}, 2)) << pipeline << ": the leaf " << show(at(-1.5f));
        EXPECT_TRUE(near(at(0.0f), {0, 0, 0}, 2)) << pipeline << ": nothing where the child stands unmoved";
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The lightmaps that polymeshes load from one file draw with one texture (as a level file's
// entries of one file do), which stays while any of them draws with it; another file has its
// own. Deleting the texture by its name takes one lightmap, not the others' picture.
TEST_F(SceneDrawTest, LightmapsOfOneFileShareOneTextureThatOutlivesADelete) {
    writeHalves("half.bmp");
    writeHalves("other.bmp");
    addObject(level(), "lit", "material");
    auto* light = static_cast<Light*>(addObject(level(), "sun", "pointlight").object);
    ASSERT_NE(light, nullptr);
    light->pos = Vector3(0, 0, 0);
    std::string script = "local d = mat.lit.diffuse d.r, d.g, d.b, d.a = 1, 1, 1, 1\n"
                         "local function corner(x, y, u, v)\n"
                         "  return {pos={x=x, y=y, z=-2.2}, normal={x=0, y=0, z=1}, uv={x=u, y=v}}\n"
                         "end\n"
                         "local a, b, c, d = corner(-1.6, -1.6, 0, 0), corner(1.6, -1.6, 1, 0), corner(1.6, 1.6, 1, 1),\n"
                         "                   corner(-1.6, 1.6, 0, 1)\n";
    const std::vector<std::string> names = {"first", "second", "third"};
    for (const std::string& name : names) {
        addObject(level(), name, "mesh");
        script += "obj." + name + ":addPolygon({a, b, c}) obj." + name + ":addPolygon({a, c, d}) obj." + name +
                  ":material('lit')\n";
    }
    script += "obj.first:lightmap('half.bmp') obj.second:lightmap('half.bmp') obj.third:lightmap('other.bmp')";
    ASSERT_TRUE(run(script));
    std::vector<PolyMesh*> meshes;
    for (const std::string& name : names) meshes.push_back(level().polyMeshMap.get(name));
    const auto glName = [&](const PolyMesh* mesh) { return level().lightmaps[std::size_t(mesh->lightmapIndex)].glId; };
    EXPECT_EQ(glName(meshes[0]), glName(meshes[1]));
    EXPECT_NE(glName(meshes[0]), glName(meshes[2]));

    // Over the lightmap's black half and its white half, each polymesh drawn alone.
    const auto halves = [&](const PolyMesh* shown) {
        for (PolyMesh* mesh : meshes) mesh->visible = mesh == shown;
        frame();
        const Rgb dark = gltest::pixel(14, 32), bright = gltest::pixel(50, 32);
        return std::pair<int, int>{std::max({dark[0], dark[1], dark[2]}), std::min({bright[0], bright[1], bright[2]})};
    };
    for (const char* pipeline : {"none", "list", "modern"}) {
        engineSettings->optimize = pipeline;
        for (const PolyMesh* mesh : meshes) {
            const auto [dark, bright] = halves(mesh);
            EXPECT_LT(dark, 16) << pipeline << ", " << mesh->name;
            EXPECT_GT(bright, 100) << pipeline << ", " << mesh->name;
        }
    }

    const GLuint shared = glName(meshes[1]);
    registerTextureTable();
    ASSERT_TRUE(run("texture.delete('half')"));
    EXPECT_EQ(meshes[0]->lightmapIndex, -1) << "the first lightmap of the name goes";
    ASSERT_GE(meshes[1]->lightmapIndex, 0);
    EXPECT_EQ(glName(meshes[1]), shared);
    EXPECT_TRUE(glIsTexture(shared)) << "the second polymesh still draws with it";
    for (const char* pipeline : {"none", "list", "modern"}) {
        engineSettings->optimize = pipeline;
        EXPECT_GT(halves(meshes[0]).first, 250) << pipeline << ": unlit without its lightmap";
        EXPECT_LT(halves(meshes[1]).first, 16) << pipeline << ": still under its lightmap";
    }
    // A new lightmap of the file after the delete shares the texture still there; once the
    // file has been written again, a lightmap of it has the new picture.
    ASSERT_TRUE(run("obj.first:lightmap('half.bmp')"));
    EXPECT_EQ(glName(meshes[0]), shared);
    writeChequer("half.bmp");
    const std::string file = System::get().workingDirectory + "half.bmp";
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
    ASSERT_TRUE(run("obj.third:lightmap('half.bmp')"));
    EXPECT_NE(glName(meshes[2]), shared);
    EXPECT_GT(halves(meshes[2]).first, 100) << "the chequer, not the black half";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A lit cube turned by 90 degrees about y under a fixed lamp: the lamp stays where it stands
// while the cube turns, so the side facing the lamp is lit and the side facing away is dark,
// whichever face of the cube is there. Its +z face lies on the dark side unturned and on the
// lit side turned. Every pipeline, with and without the scene graph, shows what the immediate
// draw shows, for opaque, transparent and (in the static list) static cubes; a lamp that moves
// is seen at its new place in the next frame.
TEST_F(SceneDrawTest, TurningCubeIsLitFromWhereTheLampStands) {
    std::vector<GLuint> names;
    const int white = addOneTexel(level().lightmaps, level().lightmapCount, {255, 255, 255}, names);
    auto* lamp = static_cast<Light*>(addObject(level(), "lamp", "pointlight").object);
    ASSERT_NE(lamp, nullptr);
    // The camera looks along the cube's +x+z edge and sees its +x and +z sides.
    level().camera->rot.y = 45.0;
    const Vector3 centre(-3.0f, 0.0f, -3.0f);
    struct Lamp {
        const char* where;
        Vector3 pos;
        bool xSideLit;
    };
    const Lamp lamps[] = {{"beside the +x side", Vector3(4, 0, -3), true}, {"before the +z side", Vector3(-3, 0, 4), false}};

    enum Kind { opaque, transparent, fixed };
    for (Kind kind : {opaque, transparent, fixed}) {
        const std::string kindName = kind == opaque ? "opaque" : kind == transparent ? "transparent" : "static";
        PolyMesh* cube = shaped("cube" + kindName, 0.0f, Vector4(1, 1, 1, kind == transparent ? 0.5f : 1.0f),
                                [](PolyMesh& mesh) { addCube(mesh, Vector3(), 1.0f); });
        cube->pos = centre;
        cube->lightmapIndex = white;
        // As a level file marks it: without the flag, "modern" off the scene graph also draws
        // it in the opaque pass.
        if (kind == transparent) cube->flags |= PolyMesh::flagTransparent;
        if (kind == fixed) {
            level().opaqueMeshes.eraseAll(cube);
            level().staticMeshes.push_back(cube);
        }
        const int lit = kind == transparent ? 100 : 200;
        // Static polymeshes are drawn from per-object lists in "modern", as opaque ones are.
        const std::vector<const char*> pipelines = kind == fixed
                                                       ? std::vector<const char*>{"none", "list", "vbo"}
                                                       : std::vector<const char*>{"none", "list", "modern", "vbo"};
        for (bool graph : {true, false}) {
            engineSettings->sceneGraph = graph;
            std::vector<std::array<Rgb, 2>> immediate;
            for (const char* pipeline : pipelines) {
                engineSettings->optimize = pipeline;
                int step = 0;
                for (float turn : {0.0f, 90.0f}) {
                    cube->rot.y = turn;
                    // The static list holds the transform it was built with.
                    if (kind == fixed) rebuildStaticList(draw, level());
                    for (const Lamp& l : lamps) {
                        lamp->pos = l.pos;
                        frame();
                        const auto at = [&](const Vector3& p) {
                            const std::array<int, 2> xy = windowPixel(p);
                            return gltest::pixel(xy[0], xy[1]);
                        };
                        const std::array<Rgb, 2> sides{at(centre + Vector3(1, 0, 0)), at(centre + Vector3(0, 0, 1))};
                        const std::string what = kindName + ", " + pipeline + (graph ? ", scene graph" : "") +
                                                 ", turned " + std::to_string(int(turn)) + ", lamp " + l.where;
                        const Rgb& toward = sides[l.xSideLit ? 0 : 1];
                        const Rgb& away = sides[l.xSideLit ? 1 : 0];
                        EXPECT_GT(toward[0], lit) << what << ": the side toward the lamp " << show(toward);
                        EXPECT_TRUE(near(away, {0, 0, 0}, 8)) << what << ": the side away from it " << show(away);
                        if (std::string(pipeline) == "none") {
                            immediate.push_back(sides);
                        } else {
                            for (int s = 0; s < 2; ++s)
                                EXPECT_TRUE(near(sides[s], immediate[std::size_t(step)][s], 2))
                                    << what << ": side " << s << " " << show(sides[s]) << ", immediate "
                                    << show(immediate[std::size_t(step)][s]);
                        }
                        ++step;
                    }
                }
            }
        }
        if (kind == fixed) {
            level().staticMeshes.clear();
            level().opaqueMeshes.push_back(cube);
            rebuildStaticList(draw, level());
        }
        ASSERT_TRUE(deleteObject(level(), cube->name));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(GLsizei(names.size()), names.data());
}

// A large polymesh is drawn from buffer objects with its equal corners welded into one
// vertex: the picture is the one its corners drawn one by one give, byte for byte, in both
// list pipelines. The surface has smooth normals over shared corners, flat faces (shared
// positions, other normals), a texture seam (shared positions, other coordinates), a
// diffuse chequer on unit 0 and a lightmap on unit 1, lit by a point light. Without a
// material the buffer holds what still reaches a pixel (the normal, the position and the
// lightmap's coordinates), and the seam's corners weld. A surface of more vertices than
// 16-bit indices name is drawn by 32-bit ones.
TEST_F(SceneDrawTest, WeldedIndexedDrawGivesTheCornerByCornerPicture) {
    writeChequer("chequer.bmp");
    addObject(level(), "welded", "material");
    level().materials.back()->diffuse = Vector4(1, 1, 1, 1);
    ASSERT_TRUE(run("mat.welded:addTexture('diffuse', 'chequer.bmp')"));
    GLuint ramp = 0;
    glGenTextures(1, &ramp);
    glBindTexture(GL_TEXTURE_2D, ramp);
    const unsigned char texels[4 * 3] = {60, 60, 60, 120, 140, 160, 200, 180, 160, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    TextureImage entry;
    entry.setGlId(ramp);
    level().lightmaps.push_back(entry);
    level().lightmapCount = 1;
    auto* light = static_cast<Light*>(addObject(level(), "lamp", "pointlight").object);
    ASSERT_NE(light, nullptr);
    light->pos = Vector3(1.0f, 1.5f, 1.0f);

    struct Case {
        const char* what;
        bool material;
        bool lightmap;
        int cells;          // a side of the surface's grid
        bool apartCorners;  // every triangle's corners its own (a normal per face)
        bool shortIndices;
    };
    const Case cases[] = {
        {"textured, lightmapped", true, true, 8, false, true},
        {"without a material, lightmapped", false, true, 8, false, true},
        {"without a material or a lightmap", false, false, 8, false, true},
        {"without a material, more vertices than 16 bits name", false, false, 105, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto* mesh = static_cast<PolyMesh*>(addObject(level(), "surface", "mesh").object);
        ASSERT_NE(mesh, nullptr);
        const int cells = k.cells;
        const auto point = [&](int i, int j, bool flat, bool seam) {
            const float u = float(i) / float(cells), v = float(j) / float(cells);
            const float x = 3.0f * u - 1.5f, y = 3.0f * v - 1.5f;
            Vertex p;
            p.pos = Vector3(x, y, 0.4f * std::sin(2.0f * x) * std::cos(1.5f * y));
            const Vector3 smooth(-0.8f * std::cos(2.0f * x) * std::cos(1.5f * y),
                                 0.6f * std::sin(2.0f * x) * std::sin(1.5f * y), 1.0f);
            p.normal = flat ? Vector3(0.3f, 0.0f, 1.0f) : smooth;
            p.texCoords[1] = Vector2(2.0f * u + (seam ? 0.25f : 0.0f), 2.0f * v);  // unit 0, the diffuse texture
            p.texCoords[0] = Vector2(u, v);                                        // unit 1, the lightmap
            return p;
        };
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                // The top rows are flat faces; the right half's diffuse coordinates jump at the seam.
                const bool flat = j >= cells - 2, seam = i >= cells / 2;
                Vertex a = point(i, j, flat, seam), b = point(i + 1, j, flat, seam), c = point(i + 1, j + 1, flat, seam),
                       d = point(i, j + 1, flat, seam);
                if (k.apartCorners) {
                    for (Vertex* corner : {&a, &b, &c}) corner->normal = Vector3(0.01f * float(i), 0.01f * float(j), 1.0f);
                    mesh->addPolygon({a, b, c});
                    for (Vertex* corner : {&a, &c, &d}) corner->normal = Vector3(0.01f * float(i), 0.01f * float(j), 0.9f);
                    mesh->addPolygon({a, c, d});
                } else {
                    mesh->addPolygon({a, b, c});
                    mesh->addPolygon({a, c, d});
                }
            }
        mesh->pos = Vector3(0.0f, 0.0f, -3.0f);
        if (k.material)
            ASSERT_TRUE(run("obj.surface:material('welded')"));
        else
            mesh->assignMaterial(level(), -1);  // as a level file's polymesh of no material
        ASSERT_TRUE(messages().empty()) << messages().front();
        mesh->lightmapIndex = k.lightmap ? 0 : -1;

        const int corners = mesh->vertexCount;
        ASSERT_EQ(corners, cells * cells * 6);
        for (const char* pipeline : {"list", "modern"}) {
            engineSettings->optimize = pipeline;
            const auto picture = [&](int minimum) {
                draw.mesh.weldMinimumCorners = minimum;
                mesh->compiled = false;
                frame();
                return gltest::capture();
            };
            const gltest::Picture cornerByCorner = picture(corners + 1);
            EXPECT_EQ(drawCache(*mesh).weldIndexCount, 0) << pipeline;
            const gltest::Picture welded = picture(corners);
            EXPECT_EQ(drawCache(*mesh).weldIndexCount, corners) << pipeline;
            EXPECT_EQ(drawCache(*mesh).weldShortIndices, k.shortIndices) << pipeline;
            const std::size_t vertices = weldCorners(mesh->vertices, std::size_t(corners), drawCache(*mesh).weldFields).vertexCount();
            if (k.apartCorners) {
                EXPECT_EQ(vertices, std::size_t(corners)) << pipeline;
            } else {
                // Smooth corners shared by up to six triangles; the row where the flat faces
                // start apart, and the seam's column too where the diffuse coordinates are read.
                const std::size_t side = std::size_t(cells) + 1;
                EXPECT_EQ(vertices, side * side + side + (k.material ? side + 1 : 0)) << pipeline;
            }
            // A picture worth comparing: most of the window lit, many colours.
            std::size_t lit = 0;
            for (std::size_t i = 0; i < welded.size(); i += 3) lit += welded[i] + welded[i + 1] + welded[i + 2] > 60;
            EXPECT_GT(lit, welded.size() / 3 / 4) << pipeline;
            EXPECT_EQ(gltest::largestDifference(cornerByCorner, welded), 0) << pipeline;
            EXPECT_TRUE(cornerByCorner == welded) << pipeline;
            // The attributes left current are the last corner's, as the corner by corner draw
            // leaves them, those the buffer does not hold included.
            const Vertex& last = mesh->vertices.back();
            GLfloat normal[4] = {}, unit0[4] = {}, unit1[4] = {};
            glGetFloatv(GL_CURRENT_NORMAL, normal);
            glActiveTexture(GL_TEXTURE0);
            glGetFloatv(GL_CURRENT_TEXTURE_COORDS, unit0);
            glActiveTexture(GL_TEXTURE1);
            glGetFloatv(GL_CURRENT_TEXTURE_COORDS, unit1);
            glActiveTexture(GL_TEXTURE0);
            EXPECT_EQ(normal[0], last.normal.x) << pipeline;
            EXPECT_EQ(normal[2], last.normal.z) << pipeline;
            EXPECT_EQ(unit0[0], last.texCoords[1].x) << pipeline;
            EXPECT_EQ(unit1[1], last.texCoords[0].y) << pipeline;
        }
        ASSERT_TRUE(deleteObject(level(), "surface"));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &ramp);
}

// A large welded polymesh on a rasterizer that runs on the CPU sends only the triangles that
// may cover a pixel centre under the view: the picture is the whole list's, byte for byte, in
// both list pipelines; a textured, lit, wavy grid of triangles far smaller than a pixel (with
// shared corners, and with each triangle's corners its own, more than 16-bit indices name),
// seen from before it and from within it (corners behind the eye). Fed back, every triangle
// is sent.
TEST_F(SceneDrawTest, ACpuRasterizerIsSentOnlyTheTrianglesThatMayCoverAPixel) {
    writeChequer("chequer.bmp");
    addObject(level(), "dense", "material");
    level().materials.back()->diffuse = Vector4(1, 1, 1, 1);
    ASSERT_TRUE(run("mat.dense:addTexture('diffuse', 'chequer.bmp')"));
    auto* light = static_cast<Light*>(addObject(level(), "lamp", "pointlight").object);
    ASSERT_NE(light, nullptr);
    light->pos = Vector3(1.0f, 1.5f, 1.0f);
    for (const bool apart : {false, true}) {
        SCOPED_TRACE(apart ? "corners apart" : "corners shared");
        auto* mesh = static_cast<PolyMesh*>(addObject(level(), "grid", "mesh").object);
        ASSERT_NE(mesh, nullptr);
        constexpr int cells = 150;
        const auto point = [&](int i, int j) {
            const float u = float(i) / float(cells), v = float(j) / float(cells);
            const float x = 3.0f * u - 1.5f, y = 3.0f * v - 1.5f;
            Vertex p;
            p.pos = Vector3(x, y, 0.3f * std::sin(7.0f * x) * std::cos(5.0f * y));
            p.normal = Vector3(-2.1f * std::cos(7.0f * x) * std::cos(5.0f * y),
                               1.5f * std::sin(7.0f * x) * std::sin(5.0f * y), 1.0f);
            p.texCoords[1] = Vector2(6.0f * u, 6.0f * v);
            return p;
        };
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                Vertex a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
                if (apart)
                    for (Vertex* corner : {&a, &b, &c}) corner->normal = Vector3(0.002f * i, 0.002f * j, 1.0f);
                mesh->addPolygon({a, b, c});
                if (apart)
                    for (Vertex* corner : {&a, &c, &d}) corner->normal = Vector3(0.002f * i, 0.002f * j, 0.8f);
                mesh->addPolygon({a, c, d});
            }
        ASSERT_TRUE(run("obj.grid:material('dense')"));
        ASSERT_TRUE(messages().empty()) << messages().front();
        const int corners = mesh->vertexCount;
        ASSERT_GE(corners / 3, draw.mesh.coverMinimumTriangles);

        struct View {
            const char* what;
            Vector3 pos, rot;
            bool behindTheEye;
        };
        const View views[] = {
            {"before it", Vector3(0.0f, 0.0f, -4.0f), Vector3(0.0f, 0.0f, 0.0f), false},
            {"within it", Vector3(0.0f, -0.4f, -0.6f), Vector3(-75.0f, 0.0f, 0.0f), true},
        };
        for (const View& view : views) {
            SCOPED_TRACE(view.what);
            mesh->pos = view.pos;
            mesh->rot = view.rot;
            for (const char* pipeline : {"list", "modern"}) {
                SCOPED_TRACE(pipeline);
                engineSettings->optimize = pipeline;
                const auto picture = [&](bool cpu) {
                    hardware.softwareRasterizer = cpu;
                    mesh->compiled = false;
                    frame();
                    return gltest::capture();
                };
                const gltest::Picture whole = picture(false);
                EXPECT_TRUE(drawCache(*mesh).weldTriangles.empty());
                const gltest::Picture covering = picture(true);
                ASSERT_EQ(drawCache(*mesh).weldIndexCount, corners);
                EXPECT_EQ(drawCache(*mesh).weldTriangles.size(), std::size_t(corners));
                EXPECT_TRUE(drawCache(*mesh).coverKnown);
                EXPECT_LT(drawCache(*mesh).coverIndexCount, corners / 2);
                EXPECT_GT(drawCache(*mesh).coverIndexCount, 0);
                // A picture worth comparing: much of the window drawn.
                std::size_t drawn = 0;
                for (std::size_t i = 0; i < whole.size(); i += 3) drawn += whole[i] + whole[i + 1] + whole[i + 2] > 0;
                EXPECT_GT(drawn, whole.size() / 3 / 8);
                EXPECT_EQ(gltest::largestDifference(whole, covering), 0);
                EXPECT_TRUE(whole == covering);

                // In feedback mode every triangle in view is fed back, those that cover no pixel
                // centre too.
                const auto fed = [&](bool cpu) {
                    hardware.softwareRasterizer = cpu;
                    mesh->compiled = false;
                    frame();
                    return gltest::feedback([&] { frame(); }, std::size_t(12 * corners), &shaders.gl).size();
                };
                const std::size_t all = fed(false);
                EXPECT_EQ(fed(true), all);
                if (!view.behindTheEye) {
                    EXPECT_LT(drawCache(*mesh).coverIndexCount, corners / 4);
                    EXPECT_GT(all, std::size_t(corners / 3 / 2));
                }
            }
        }
        EXPECT_EQ(drawCache(*mesh).weldShortIndices, !apart);
        ASSERT_TRUE(deleteObject(level(), "grid"));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {

// A side × side texture of the given colours (row by row from the bottom), sampled nearest,
// appended as the Level's texture or lightmap entry.
int addTexels(std::vector<TextureImage>& list, unsigned int& count, int side, const std::vector<Rgb>& colours,
              std::vector<GLuint>& names) {
    std::vector<unsigned char> rgb;
    for (const Rgb& c : colours) rgb.insert(rgb.end(), c.begin(), c.end());
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    names.push_back(name);
    TextureImage entry;
    entry.setGlId(name);
    list.push_back(entry);
    count = static_cast<unsigned int>(list.size());
    return static_cast<int>(list.size()) - 1;
}

// A quad of side 2·half facing +z as one triangle strip of four vertices, its lightmap
// coordinates apart from its texture's.
void addStripQuad(PolyMesh& mesh, float half) {
    const float xs[4] = {-half, half, -half, half};
    const float ys[4] = {-half, -half, half, half};
    const int markers[4] = {4, 0, 0, 1};
    for (int i = 0; i < 4; ++i) {
        Vertex v;
        v.pos = Vector3(xs[i], ys[i], 0.0f);
        v.normal = Vector3(0.0f, 0.0f, 1.0f);
        v.texCoords[1] = Vector2(xs[i] > 0 ? 1.0f : 0.0f, ys[i] > 0 ? 1.0f : 0.0f);
        v.texCoords[0] = Vector2(ys[i] > 0 ? 1.0f : 0.0f, xs[i] > 0 ? 1.0f : 0.0f);
        v.primitiveMarker = markers[i];
        mesh.addVertex(v);
    }
    mesh.setVertexCount(4);
}

// A cells x cells grid of side `side` facing +z, its texture repeating twice across.
void addGrid(PolyMesh& m, int cells, float side) {
    const auto corner = [&](int i, int j) {
        Vertex v;
        v.pos = Vector3(side * (float(i) / float(cells) - 0.5f), side * (float(j) / float(cells) - 0.5f), 0.0f);
        v.normal = Vector3(0.2f, 0.1f, 1.0f);
        v.texCoords[1] = Vector2(2.0f * float(i) / float(cells), 2.0f * float(j) / float(cells));
        v.texCoords[0] = Vector2(float(i) / float(cells), float(j) / float(cells));
        return v;
    };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            m.addPolygon({corner(i, j), corner(i + 1, j), corner(i + 1, j + 1)});
            m.addPolygon({corner(i, j), corner(i + 1, j + 1), corner(i, j + 1)});
        }
}

// The heights of a wave of this phase, one setVertex a corner.
void waveGrid(PolyMesh& m, const std::vector<Vertex>& rest, float phase) {
    for (int k = 0; k < m.vertexCount; ++k) {
        const Vector3& p = rest[std::size_t(k)].pos;
        ASSERT_TRUE(m.setVertex(k, Vector3(p.x, p.y, 0.6f * std::sin(2.5f * p.x + phase) * std::cos(1.5f * p.y))));
    }
}

}  // namespace

// The "vbo" pipeline against "modern", whole pictures: several materials (one shared by
// two polymeshes), textures and lightmaps with their own coordinates, a lamp, a strip, a
// transparent quad in front, with and without the scene graph, through changes made between
// frames. Each change is drawn by "vbo" first, so that it has to see it in the frame it is
// made in.
class VboPipelineTest : public SceneDrawTest {
protected:
    gltest::WindowSize size{128};
    std::vector<GLuint> names;

    void TearDown() override {
        glDeleteTextures(GLsizei(names.size()), names.data());
        SceneDrawTest::TearDown();
    }
    // The picture of one frame in a pipeline.
    gltest::Picture picture(const char* pipeline) {
        engineSettings->optimize = pipeline;
        frame();
        return gltest::capture();
    }
    static int drawnPixels(const gltest::Picture& p) {
        int drawn = 0;
        for (std::size_t i = 0; i < p.size(); i += 3) drawn += p[i] + p[i + 1] + p[i + 2] > 24;
        return drawn;
    }
};

TEST_F(VboPipelineTest, DrawsWhatModernDrawsThroughChanges) {
    const int chequer = addTexels(level().textures, level().textureCount, 2,
                                  {{255, 255, 255}, {40, 80, 255}, {255, 200, 0}, {255, 255, 255}}, names);
    const int shades = addTexels(level().lightmaps, level().lightmapCount, 2,
                                 {{255, 255, 255}, {90, 90, 90}, {180, 180, 180}, {255, 120, 120}}, names);
    const int grey = addTexels(level().lightmaps, level().lightmapCount, 1, {{150, 150, 150}}, names);
    auto* lamp = static_cast<Light*>(addObject(level(), "lamp", "pointlight").object);
    ASSERT_NE(lamp, nullptr);
    lamp->pos = Vector3(1, 3, -2);
    level().ambient = Vector3(0.2f, 0.2f, 0.2f);

    const auto cube = [&](const std::string& name, Vector3 at, Vector4 colour) {
        PolyMesh* mesh = shaped(name, 0.0f, colour, [](PolyMesh& m) { addCube(m, Vector3(), 1.0f); });
        mesh->pos = at;
        mesh->rot = Vector3(25, 35, 0);
        return mesh;
    };
    PolyMesh* a = cube("a", Vector3(-1.4f, 0.8f, -6), Vector4(1, 1, 1, 1));
    const int textured = a->materialIndex;
    level().materials[std::size_t(textured)]->textures[Material::Diffuse] = chequer;
    a->lightmapIndex = shades;
    PolyMesh* b = cube("b", Vector3(1.4f, 0.8f, -6), Vector4(1, 1, 1, 1));
    b->assignMaterial(level(), textured);
    b->lightmapIndex = grey;
    PolyMesh* strip = shaped("strip", 5.0f, Vector4(1, 1, 1, 1), [](PolyMesh& m) { addStripQuad(m, 1.0f); });
    level().materials.back()->textures[Material::Diffuse] = chequer;
    strip->lightmapIndex = shades;
    strip->pos.y = -1.0f;
    PolyMesh* mover = cube("mover", Vector3(-2, -1.3f, -7), Vector4(0.2f, 1, 0.3f, 1));
    mover->lightmapIndex = grey;
    const int red = [&] {
        const PolyMesh* unlit = square("unlit", 8.0f, Vector4(1, 0.1f, 0.1f, 1), 1.0f);
        return unlit->materialIndex;
    }();
    level().polyMeshMap.get("unlit")->pos.x = 2.3f;
    PolyMesh* glass = square("glass", 4.0f, Vector4(0.2f, 0.4f, 1, 0.5f), 0.6f);
    glass->flags |= PolyMesh::flagTransparent;
    glass->pos.x = -0.4f;

    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"first frame", [] {}},
        {"moved and turned", [&] { mover->pos.x += 1.6f, mover->rot.y += 40.0f; }},
        {"moved again", [&] { mover->pos.y += 0.7f; }},
        {"given another material", [&] { mover->assignMaterial(level(), red); }},
        {"a vertex moved", [&] { ASSERT_TRUE(a->setVertex(0, Vector3(-1.8f, -1.8f, 1.8f))); }},
        {"a polygon added", [&] {
             Vertex c[3];
             c[0].pos = Vector3(1, 1, 0.01f), c[1].pos = Vector3(2, 1, 0.01f), c[2].pos = Vector3(2, 2, 0.01f);
             for (Vertex& v : c) v.normal = Vector3(0, 0, 1);
             strip->addPolygon(c);
         }},
        {"a polymesh of a shared material deleted", [&] { ASSERT_TRUE(deleteObject(level(), "b")); }},
        {"one added to that material", [&] {
             PolyMesh* again = cube("b2", Vector3(1.4f, 0.8f, -6), Vector4(1, 1, 1, 1));
             again->assignMaterial(level(), textured);
             again->lightmapIndex = shades;
         }},
    };
    for (bool graph : {true, false}) {
        engineSettings->sceneGraph = graph;
        for (const Step& step : steps) {
            step.change();
            if (HasFatalFailure()) return;
            const std::string what = std::string(step.what) + (graph ? ", scene graph" : "");
            const gltest::Picture vbo = picture("vbo");
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << what;
            const gltest::Picture modern = picture("modern");
            EXPECT_GT(drawnPixels(modern), 1500) << what;
            EXPECT_LE(gltest::largestDifference(vbo, modern), 2) << what;
        }
        // Back to the scene of the first step for the second round.
        ASSERT_TRUE(deleteObject(level(), "b2"));
        b = cube("b", Vector3(1.4f, 0.8f, -6), Vector4(1, 1, 1, 1));
        b->assignMaterial(level(), textured);
        b->lightmapIndex = grey;
    }
    // Drawn from buffers, grouped by material: the deleted polymesh left its group.
    engineSettings->optimize = "vbo";
    frame();
    for (const PolyMesh* mesh : {a, b, strip, mover}) EXPECT_NE(drawCache(*mesh).vertexBuffer, 0u) << mesh->name;
    EXPECT_EQ(drawCache(*glass).vertexBuffer, 0u) << "drawn in the transparent pass only";
    const std::vector<PolyMesh*>& group = level().materialDrawLists[textured];
    EXPECT_EQ(group, (std::vector<PolyMesh*>{a, b}));
    // The added corners continue the strip: every vertex after its first two adds a triangle.
    EXPECT_EQ(drawCache(*strip).vertexBufferCount, 3 * (strip->vertexCount - 2));
}

// A polymesh whose vertices a script moves every frame: from its second moving frame on it is
// drawn from a buffer its moved positions are written into, and once it has stood still a
// while its lists take its corners again. Every frame of every pipeline shows what "none"
// shows, byte for byte: a textured, lightmapped and lit grid that waves (welded when it
// stands still) and a transparent one that waves in front of it, through the start of the
// motion, a corner torn from the corners it shared a vertex with, a pause long enough for
// the lists to take the corners back, and a new start.
TEST_F(VboPipelineTest, AMeshMovedEveryFrameDrawsWhatNoneDraws) {
    const int chequer = addTexels(level().textures, level().textureCount, 2,
                                  {{255, 255, 255}, {40, 80, 255}, {255, 200, 0}, {255, 255, 255}}, names);
    const int shades = addTexels(level().lightmaps, level().lightmapCount, 2,
                                 {{255, 255, 255}, {90, 90, 90}, {180, 180, 180}, {255, 120, 120}}, names);
    auto* lamp = static_cast<Light*>(addObject(level(), "lamp", "pointlight").object);
    ASSERT_NE(lamp, nullptr);
    lamp->pos = Vector3(1, 2, 0);
    level().ambient = Vector3(0.2f, 0.2f, 0.2f);

    enum Motion { still, moving, tearing };
    std::vector<Motion> script(1, still);
    script.insert(script.end(), 6, moving);
    script.insert(script.end(), 6, tearing);
    script.insert(script.end(), 32, still);
    script.insert(script.end(), 3, moving);

    std::vector<gltest::Picture> shown[4];
    const char* pipelines[4] = {"none", "list", "modern", "vbo"};
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(pipelines[p]);
        PolyMesh* ground = shaped("ground", 6.0f, Vector4(1, 1, 1, 1), [&](PolyMesh& m) { addGrid(m, 24, 7.0f); });
        level().materials.back()->textures[Material::Diffuse] = chequer;
        ground->lightmapIndex = shades;
        ground->rot.x = -35.0f;
        PolyMesh* veil = shaped("veil", 4.0f, Vector4(0.3f, 0.5f, 1, 0.5f), [&](PolyMesh& m) { addGrid(m, 12, 2.0f); });
        veil->pos.x = 0.6f;
        const std::vector<Vertex> groundRest = ground->vertices, veilRest = veil->vertices;
        ASSERT_GE(ground->vertexCount, draw.mesh.weldMinimumCorners);
        ASSERT_GE(veil->vertexCount, draw.mesh.streamMinimumCorners);

        engineSettings->optimize = pipelines[p];
        int phase = 0, sinceMove = 1000;
        for (std::size_t f = 0; f < script.size(); ++f) {
            if (script[f] != still) {
                ++phase;
                waveGrid(*ground, groundRest, 0.4f * float(phase));
                waveGrid(*veil, veilRest, -0.3f * float(phase));
                // The middle corner of the grid's first triangle rises above its neighbours.
                if (script[f] == tearing) { ASSERT_TRUE(ground->setVertex(1, ground->vertices[1].pos + Vector3(0, 0, 0.5f))); }
                sinceMove = 0;
            } else {
                ++sinceMove;
            }
            frame();
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame " << f;
            shown[p].push_back(gltest::capture());
            if (p == 0) continue;
            // Streamed from the second frame in a row that moved vertices until 30 frames after the last.
            const bool streamed = script[f] != still ? f > 0 && script[f - 1] != still : sinceMove < 30;
            EXPECT_EQ(drawCache(*ground).streamCorners > 0, streamed) << "frame " << f;
            EXPECT_EQ(drawCache(*veil).streamCorners > 0, streamed) << "frame " << f;
            // The grid's points welded, and once torn, the torn corner apart.
            const bool torn = std::find(script.begin(), script.begin() + std::ptrdiff_t(f) + 1, tearing) !=
                              script.begin() + std::ptrdiff_t(f) + 1;
            if (streamed && f < 40) { EXPECT_EQ(drawCache(*ground).streamWeld.vertexCount(), 25u * 25u + torn) << "frame " << f; }
            // "vbo" fills its own buffer of a polymesh that is not streamed.
            const bool lists = std::string(pipelines[p]) != "vbo";
            if (lists || streamed) { EXPECT_FALSE(ground->moved()) << "frame " << f << ": the moved range is taken"; }
            if (lists && script[f] == still && !streamed) { EXPECT_GT(drawCache(*ground).weldIndexCount, 0) << "frame " << f; }
        }
        if (p > 0) { EXPECT_EQ(drawCache(*ground).streamCorners, ground->vertexCount); }
        ASSERT_TRUE(deleteObject(level(), "ground"));
        ASSERT_TRUE(deleteObject(level(), "veil"));
    }
    for (std::size_t f = 0; f < script.size(); ++f) {
        EXPECT_GT(drawnPixels(shown[0][f]), 128 * 128 / 4) << "frame " << f;
        if (f > 0) { EXPECT_NE(shown[0][f] == shown[0][f - 1], script[f] != still) << "frame " << f; }
        for (int p = 1; p < 4; ++p)
            EXPECT_EQ(gltest::largestDifference(shown[0][f], shown[p][f]), 0) << pipelines[p] << ", frame " << f;
    }
}

// engine.wireframe turned on or off shows from the next frame in every pipeline, whatever a
// polymesh's corners go through: a grid standing still (its corners welded), moving every
// frame (streamed) and still again, a transparent one moving with it, and a static one. Every
// frame shows what "none" shows, byte for byte, and lines light far fewer pixels.
TEST_F(VboPipelineTest, WireframeShowsFromTheNextFrameWhateverTheCornersDo) {
    auto* lamp = static_cast<Light*>(addObject(level(), "lamp", "pointlight").object);
    ASSERT_NE(lamp, nullptr);
    lamp->pos = Vector3(1, 2, 0);
    level().ambient = Vector3(0.2f, 0.2f, 0.2f);
    struct Step {
        bool moving, wireframe;
    };
    std::vector<Step> script = {{false, false}, {false, true}, {false, true}, {false, false}};
    for (bool wireframe : {false, false, false, true, true, false, false, true})
        script.push_back({true, wireframe});
    for (bool wireframe : {true, true, false, false, true, false}) script.push_back({false, wireframe});

    std::vector<gltest::Picture> shown[4];
    const char* pipelines[4] = {"none", "list", "modern", "vbo"};
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(pipelines[p]);
        PolyMesh* ground = shaped("ground", 6.0f, Vector4(1, 1, 1, 1), [](PolyMesh& m) { addGrid(m, 24, 7.0f); });
        ground->rot.x = -35.0f;
        PolyMesh* veil = shaped("veil", 4.0f, Vector4(0.3f, 0.5f, 1, 0.5f), [](PolyMesh& m) { addGrid(m, 12, 2.0f); });
        veil->pos.x = 0.6f;
        PolyMesh* fixed = square("fixed", 5.0f, Vector4(1, 0.3f, 0.2f, 1), 0.5f);
        fixed->pos = Vector3(-1.2f, 1.0f, -5.0f);
        fixed->flags |= PolyMesh::flagStatic;
        level().opaqueMeshes.erase(fixed);
        level().staticMeshes.push_back(fixed);
        const std::vector<Vertex> groundRest = ground->vertices, veilRest = veil->vertices;
        ASSERT_GE(ground->vertexCount, draw.mesh.weldMinimumCorners);

        engineSettings->optimize = pipelines[p];
        int phase = 0;
        for (std::size_t f = 0; f < script.size(); ++f) {
            engineSettings->wireframe = script[f].wireframe;
            if (script[f].moving) {
                ++phase;
                waveGrid(*ground, groundRest, 0.4f * float(phase));
                waveGrid(*veil, veilRest, -0.3f * float(phase));
            }
            frame();
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame " << f;
            shown[p].push_back(gltest::capture());
        }
        engineSettings->wireframe = false;
        ASSERT_TRUE(deleteObject(level(), "ground"));
        ASSERT_TRUE(deleteObject(level(), "veil"));
        ASSERT_TRUE(deleteObject(level(), "fixed"));
    }
    const int filled = drawnPixels(shown[0][0]);
    EXPECT_GT(filled, 128 * 128 / 4);
    for (std::size_t f = 0; f < script.size(); ++f) {
        if (script[f].wireframe) { EXPECT_LT(4 * drawnPixels(shown[0][f]), 3 * filled) << "frame " << f; }
        for (int p = 1; p < 4; ++p)
            EXPECT_EQ(gltest::largestDifference(shown[0][f], shown[p][f]), 0) << pipelines[p] << ", frame " << f;
    }
}

// What a list records besides the corners follows a change made while the corners stream:
// the lights' switches and colours, the fog a polymesh with its no-fog switch turns off (the
// Level's fog turned on, or the switch), its material and its visibility. Every frame shows
// what "none" shows, byte for byte.
TEST_F(VboPipelineTest, AChangeWhileTheCornersStreamShowsInTheNextFrame) {
    struct Case {
        const char* what;
        std::function<void(PolyMesh&, Light&)> change;
    };
    const Case cases[] = {
        {"a lamp's colour", [](PolyMesh&, Light& lamp) { lamp.color = Vector3(1.0f, 0.3f, 0.2f); }},
        {"a lamp added", [&](PolyMesh&, Light&) {
             auto* second = static_cast<Light*>(addObject(level(), "second", "pointlight").object);
             second->pos = Vector3(-2, -1, 1);
             second->color = Vector3(0.2f, 1.0f, 0.2f);
         }},
        {"a lamp deleted", [&](PolyMesh&, Light&) { ASSERT_TRUE(deleteObject(level(), "lamp")); }},
        {"fog turned on", [&](PolyMesh&, Light&) {
             level().fog.on = true;
             level().fog.near = 1.0f;
             level().fog.far = 9.0f;
             level().fog.r = 0.9f;
         }},
        {"the material's colour", [&](PolyMesh& m, Light&) { m.material(level())->diffuse = Vector4(1, 0.5f, 0, 1); }},
        {"the material's shine", [&](PolyMesh& m, Light&) {
             m.material(level())->specular = Vector4(1, 1, 1, 1);
             m.material(level())->shininess = 20.0f;
         }},
        {"hidden", [](PolyMesh& m, Light&) { m.visible = false; }},
        {"its no-fog switch under fog", [](PolyMesh& m, Light&) { m.noFog = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<gltest::Picture> shown[4];
        const char* pipelines[4] = {"none", "list", "modern", "vbo"};
        for (int p = 0; p < 4; ++p) {
            SCOPED_TRACE(pipelines[p]);
            const bool switched = c.what == std::string("its no-fog switch under fog");
            level().fog.on = switched;
            auto* lamp = static_cast<Light*>(addObject(level(), "lamp", "pointlight").object);
            ASSERT_NE(lamp, nullptr);
            lamp->pos = Vector3(1, 2, 0);
            PolyMesh* ground = shaped("ground", 6.0f, Vector4(1, 1, 1, 1), [](PolyMesh& m) { addGrid(m, 24, 7.0f); });
            ground->rot.x = -35.0f;
            ground->noFog = !switched;
            const std::vector<Vertex> rest = ground->vertices;
            engineSettings->optimize = pipelines[p];
            for (int f = 0; f < 6; ++f) {
                waveGrid(*ground, rest, 0.4f * float(f));
                if (f == 3) c.change(*ground, *lamp);
                if (HasFatalFailure()) return;
                frame();
                ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame " << f;
                shown[p].push_back(gltest::capture());
                if (p > 0 && f == 2) { EXPECT_GT(drawCache(*ground).streamCorners, 0) << "streamed before the change"; }
            }
            ASSERT_TRUE(deleteObject(level(), "ground"));
            for (const char* light : {"lamp", "second"})
                if (level().lightMap.contains(light)) { ASSERT_TRUE(deleteObject(level(), light)); }
        }
        for (std::size_t f = 0; f < shown[0].size(); ++f)
            for (int p = 1; p < 4; ++p)
                EXPECT_EQ(gltest::largestDifference(shown[0][f], shown[p][f]), 0) << pipelines[p] << ", frame " << f;
    }
    level().fog.on = false;
}

// Without buffer objects "vbo" draws what "modern" draws, and makes no buffer.
TEST_F(VboPipelineTest, WithoutBufferObjectsDrawsAsModern) {
    const int grey = addTexels(level().lightmaps, level().lightmapCount, 1, {{150, 150, 150}}, names);
    auto* lamp = static_cast<Light*>(addObject(level(), "lamp", "pointlight").object);
    ASSERT_NE(lamp, nullptr);
    lamp->pos = Vector3(0, 2, 0);
    PolyMesh* lit = shaped("lit", 7.0f, Vector4(1, 0.5f, 0.2f, 1), [](PolyMesh& m) { addCube(m, Vector3(), 1.0f); });
    lit->lightmapIndex = grey;
    lit->rot = Vector3(30, 40, 0);
    PolyMesh* glass = square("glass", 5.0f, Vector4(0.2f, 0.4f, 1, 0.5f), 0.7f);
    glass->flags |= PolyMesh::flagTransparent;

    hardware.vbo = false;
    for (bool graph : {true, false}) {
        engineSettings->sceneGraph = graph;
        const gltest::Picture vbo = picture("vbo");
        const gltest::Picture modern = picture("modern");
        EXPECT_GT(drawnPixels(modern), 400) << graph;
        EXPECT_LE(gltest::largestDifference(vbo, modern), 2) << graph;
    }
    EXPECT_EQ(drawCache(*lit).vertexBuffer, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {

// A level file of small polymeshes whose vertex markers are drawn at random, as a damaged
// or hostile file may carry them: primitives opened inside open ones, never closed, closed
// when none is open, vertices outside every primitive.
qzl::LevelFile randomMarkerFile(unsigned seed, int meshes) {
    std::mt19937 random(seed);
    const auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    qzl::LevelFile file(2);
    file.materials = {qzl::Material::named("lit")};
    for (int m = 0; m < meshes; ++m) {
        std::vector<qzl::Vertex> vertices(std::size_t(std::uniform_int_distribution<int>(1, 12)(random)));
        for (qzl::Vertex& v : vertices) {
            v.pos = {uniform(-0.8f, 0.8f), uniform(-0.8f, 0.8f), uniform(-0.2f, 0.2f)};
            v.normal = {0, 0, 1};
            // Half continue the primitive; the other markers share the rest.
            const int draw = std::uniform_int_distribution<int>(0, 7)(random);
            v.marker = draw < 4 ? 0 : draw - 3;
        }
        qzl::Object mesh = qzl::Object::mesh(std::string("m").append(std::to_string(m)), 0, vertices);
        mesh.transform.pos = {uniform(-3.0f, 3.0f), uniform(-2.5f, 2.5f), -8.0f};
        file.objects.push_back(mesh);
    }
    return file;
}

}  // namespace

// What the player sends the GL stays balanced whatever a level file's vertex markers say
// (the sanitizer build sees the driver's buffers): no GL error, and the same picture in
// every pipeline, the list pipelines recording the markers into display lists, "vbo"
// assembling its triangles itself. A lone vertex opening a list draws nothing.
TEST_F(VboPipelineTest, UnbalancedMarkersDrawTheSamePictureInEveryPipeline) {
    struct Case {
        std::string what;
        qzl::LevelFile file;
    };
    std::vector<Case> cases;
    {
        qzl::LevelFile lone(2);
        lone.materials = {qzl::Material::named("lit")};
        std::vector<qzl::Vertex> vertex(1);
        vertex[0].marker = 3;
        vertex[0].normal = {0, 0, 1};
        lone.objects = {qzl::Object::mesh("lone", 0, vertex)};
        lone.objects[0].transform.pos = {0, 0, -5};
        cases.push_back({"one vertex opening a list", lone});
    }
    for (unsigned seed = 1; seed <= 6; ++seed) cases.push_back({"random markers " + std::to_string(seed), randomMarkerFile(seed, 300)});

    for (const Case& c : cases) {
        // Lists are recorded for the wireframe setting of their time: each round loads the file
        // afresh.
        for (bool wireframe : {false, true}) {
            SCOPED_TRACE(c.what + (wireframe ? ", wireframe" : ""));
            Level& shown = level();
            c.file.save("markers.qzl");
            ASSERT_TRUE(loadLevel(shown, Path("markers.qzl")));
            auto* lamp = static_cast<Light*>(addObject(shown, "lamp", "pointlight").object);
            ASSERT_NE(lamp, nullptr);
            lamp->pos = Vector3(0, 0, 2);
            engineSettings->wireframe = wireframe;
            gltest::Picture pictures[4];
            const char* pipelines[4] = {"none", "list", "modern", "vbo"};
            for (int p = 0; p < 4; ++p) {
                pictures[p] = picture(pipelines[p]);
                EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << pipelines[p];
            }
            if (c.file.objects.size() == 1)
                EXPECT_EQ(drawnPixels(pictures[0]), 0);
            else
                EXPECT_GT(drawnPixels(pictures[0]), wireframe ? 200 : 800);
            for (int p = 1; p < 4; ++p) EXPECT_LE(gltest::largestDifference(pictures[0], pictures[p]), 2) << pipelines[p];
            engineSettings->wireframe = false;
            while (!shown.polyMeshes.empty()) ASSERT_TRUE(deleteObject(shown, shown.polyMeshes.back()->name));
            ASSERT_TRUE(deleteObject(shown, "lamp"));
        }
    }
}

// A lightmap file whose every texel is white is known as such once loaded, and a polymesh
// over it looks the same with the lightmap's unit left off as with the unit modulating by
// it, lit and textured, in every pipeline; one texel short of white keeps the unit.
TEST_F(SceneDrawTest, WhiteLightmapLooksTheSameWithItsUnitOff) {
    writeHalves("white.bmp", 255);
    writeHalves("nearly.bmp", 254);
    std::vector<GLuint> names;
    const int orange = addOneTexel(level().textures, level().textureCount, {230, 150, 40}, names);
    auto* light = static_cast<Light*>(addObject(level(), "sun", "pointlight").object);
    ASSERT_NE(light, nullptr);
    light->pos = Vector3(2, 1, 0);
    level().ambient = Vector3(0.3f, 0.3f, 0.3f);
    PolyMesh* mesh = square("quad", 3.0f, Vector4(1, 1, 1, 1), 1.2f);
    level().materials.back()->textures[Material::Diffuse] = orange;
    mesh->rot.y = 35.0f;

    ASSERT_TRUE(run("obj.quad:lightmap('nearly.bmp')"));
    frame();
    EXPECT_FALSE(level().lightmaps.back().plainWhite);
    ASSERT_TRUE(run("obj.quad:lightmap('white.bmp')"));
    frame();
    TextureImage& white = level().lightmaps.back();
    ASSERT_TRUE(white.isUploaded());
    EXPECT_TRUE(white.plainWhite);

    const auto unitOneOn = [] {
        activeTextureUnit(1);
        const bool on = glIsEnabled(GL_TEXTURE_2D);
        activeTextureUnit(0);
        return on;
    };
    for (const char* pipeline : {"none", "list", "modern", "vbo"}) {
        engineSettings->optimize = pipeline;
        gltest::Picture pictures[2];
        for (bool known : {false, true}) {
            white.plainWhite = known;
            mesh->compiled = false;
            mesh->changed = true;
            invalidateStaticList(draw);
            frame();
            pictures[known] = gltest::capture();
            if (std::string(pipeline) == "none") { EXPECT_EQ(unitOneOn(), !known) << pipeline; }
        }
        EXPECT_EQ(gltest::largestDifference(pictures[0], pictures[1]), 0) << pipeline;
        const Rgb centre = gltest::pixel(gltest::windowWidth() / 2, gltest::windowHeight() / 2);
        EXPECT_GT(centre[0], 60) << pipeline << ": the quad is drawn, lit and textured";
        EXPECT_GT(centre[0], centre[2]) << pipeline;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(GLsizei(names.size()), names.data());
}

// The app's frame over a Level of every kind of 3D draw: polymeshes lit by three lamps,
// welded (with the covering filter of a CPU rasterizer), streamed, listed, transparent,
// under a scene-graph parent and with their own far plane, a mirror, water and picking, each
// pipeline with glow and blur off and on.
class SceneFrameTest : public GlLevelTest {
protected:
    Hardware flags;
    std::unique_ptr<AppRenderState> render;
    PolyMesh* ground = nullptr;
    PolyMesh* veil = nullptr;
    std::vector<Vertex> veilRest;
    std::vector<GLuint> names;
    int phase = 0;

    void SetUp() override {
        GlLevelTest::SetUp();
        if (HasFatalFailure()) return;
        flags = ::hardware;
        ASSERT_TRUE(programsReady(flags, [] {}));
        // The covering filter runs where the rasterizer runs on the CPU.
        flags.softwareRasterizer = true;
        render = std::make_unique<AppRenderState>(flags);
        initWater(render->water, render->shaders);
        initReflection(render->reflection, render->shaders);
        initGlow(render->effects, render->shaders);
        initBlur(render->effects, render->shaders);
        glGetIntegerv(GL_MAX_LIGHTS, &maxLights);

        EngineSettings& s = *engineSettings;
        s.widescreenOn = false;
        s.pickerOn = true;
        s.reflect = "best";
        s.water = "best";
        Camera& camera = *level().camera;
        camera.fly = true;
        camera.freeze = true;
        camera.pos = Vector3d(0, 1, 4);
        level().fog.on = false;
        level().ambient = Vector3(0.2f, 0.2f, 0.2f);
        const int chequer = addTexels(level().textures, level().textureCount, 2,
                                      {{255, 255, 255}, {40, 80, 255}, {255, 200, 0}, {255, 255, 255}}, names);
        const Vector3 lamps[3] = {{1, 2, 0}, {-2, 1, 1}, {0, 3, -4}};
        for (int i = 0; i < 3; ++i) {
            auto* lamp = static_cast<Light*>(addObject(level(), "lamp" + std::to_string(i), "pointlight").object);
            ASSERT_NE(lamp, nullptr);
            lamp->pos = lamps[i];
        }

        // Enough triangles for the covering filter, welded in "list" and "modern", far
        // smaller than a pixel in the mirrors' images too.
        ground = mesh("ground", Vector4(1, 1, 1, 1), [](PolyMesh& m) { addGrid(m, 96, 0.3f); });
        level().materials.back()->textures[Material::Diffuse] = chequer;
        ground->pos = Vector3(0, -1, -3);
        ground->rot.x = -60.0f;
        ASSERT_GE(ground->vertexCount / 3, render->scene.mesh.coverMinimumTriangles);
        // Moved every frame: streamed; see-through: drawn by the transparent pass.
        veil = mesh("veil", Vector4(0.3f, 0.5f, 1, 0.5f), [](PolyMesh& m) { addGrid(m, 12, 2.0f); });
        veil->pos = Vector3(0.6f, 0, -2);
        veilRest = veil->vertices;
        ASSERT_GE(veil->vertexCount, render->scene.mesh.streamMinimumCorners);
        // A cube under a turned parent of the scene graph, one with its own far plane.
        Null* holder = nullAtTheRoot(level(), "holder");
        ASSERT_NE(holder, nullptr);
        holder->pos = Vector3(-1, 0, -3);
        holder->rot.y = 30.0f;
        PolyMesh* child = mesh("child", Vector4(1, 0, 0, 1), [](PolyMesh& m) { addCube(m, Vector3(0, 0, 0), 0.3f); });
        ASSERT_TRUE(SceneNode::attach(child->node, holder->node));
        PolyMesh* far = mesh("far", Vector4(0, 1, 0, 1), [](PolyMesh& m) { addCube(m, Vector3(0, 0, 0), 0.3f); });
        far->pos = Vector3(1.2f, 0.5f, -5);
        far->ownFarPlane = true;
        // A mirror and a lake.
        PolyMesh* mirror = mesh("mirror", Vector4(0.8f, 0.8f, 0.8f, 1), [](PolyMesh& m) { addGrid(m, 2, 1.0f); });
        mirror->pos = Vector3(1.5f, -0.5f, -2);
        mirror->rot.x = -90.0f;
        level().reflectiveMeshes.push_back(mirror);
        PolyMesh* lake = mesh("lake", Vector4(0.2f, 0.4f, 0.8f, 0.7f), [](PolyMesh& m) { addGrid(m, 4, 3.0f); });
        lake->pos = Vector3(0, -1.2f, -3);
        lake->rot.x = -90.0f;
        level().water = lake;
        gltest::clearErrors();
    }
    void TearDown() override {
        level().water = nullptr;
        glDeleteTextures(GLsizei(names.size()), names.data());
        render.reset();
        GlLevelTest::TearDown();
    }

    // A polymesh built by `build` with its own material of this colour, opaque first as a
    // script would make it.
    template <typename Build>
    PolyMesh* mesh(const std::string& name, Vector4 colour, Build build) {
        auto* m = static_cast<PolyMesh*>(addObject(level(), name, "mesh").object);
        build(*m);
        addObject(level(), name + "Material", "material");
        m->assignMaterial(level(), static_cast<int>(level().materials.size()) - 1);
        Material& material = *level().materials.back();
        material.diffuse = Vector4(1, 1, 1, 1);
        applyLevelEnvironment(level());
        level().update();
        material.diffuse = colour;
        return m;
    }
    // What a frame's update does to the Level: the veil's corners moved, the Level updated.
    void update() {
        ++phase;
        waveGrid(*veil, veilRest, 0.3f * float(phase));
        applyLevelEnvironment(level());
        level().update();
    }
};

TEST_F(SceneFrameTest, AFrameOfEveryPipelineAsksTheGlNothing) {
    // A query is counted.
    const gltest::QueryCount one = gltest::countQueries([] {
        GLint bits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &bits);
    });
    ASSERT_EQ(one.calls, 1);

    for (const bool effects : {false, true}) {
        engineSettings->glowOn = engineSettings->blurOn = effects;
        for (const char* pipeline : {"none", "list", "modern", "vbo"}) {
            SCOPED_TRACE(std::string(pipeline) + (effects ? " with glow and blur" : ""));
            engineSettings->optimize = pipeline;
            // Lists, buffers and pictures are made in the first frames.
            for (int f = 0; f < 3; ++f) {
                update();
                renderFrame(*render);
            }
            for (int f = 0; f < 2; ++f) {
                update();
                const gltest::QueryCount counted = gltest::countQueries([&] { renderFrame(*render); });
                EXPECT_EQ(counted.calls, 0) << counted.names;
            }
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            if (std::string(pipeline) != "none") { EXPECT_GT(drawCache(*veil).streamCorners, 0) << "the veil streams"; }
            // The record knew the view: the covering filter ran instead of giving up.
            if (std::string(pipeline) == "list" || std::string(pipeline) == "modern") {
                EXPECT_TRUE(drawCache(*ground).coverKnown);
                EXPECT_LT(drawCache(*ground).coverIndexCount, ground->vertexCount / 2);
            }
        }
    }
}

namespace {

// Whatever the record claims to know of the GL is what the GL holds: the matrices, the
// viewport, the culling, the fixed-function fill, the lights' places.
void expectRecordHoldsTheGl(const GlRecord& gl, const Level& level, const std::string& pass) {
    SCOPED_TRACE(pass);
    const auto expectMatrix = [](const Matrix4* kept, GLenum name, const char* what) {
        if (!kept) return;
        GLfloat held[16];
        glGetFloatv(name, held);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(kept->m[i], held[i], 1e-5f * std::max(1.0f, std::abs(held[i]))) << what << " [" << i << "]";
    };
    expectMatrix(gl.modelview(), GL_MODELVIEW_MATRIX, "modelview");
    expectMatrix(gl.projection(), GL_PROJECTION_MATRIX, "projection");
    if (const std::array<int, 4>* kept = gl.viewport()) {
        std::array<GLint, 4> held{};
        glGetIntegerv(GL_VIEWPORT, held.data());
        EXPECT_EQ(*kept, held);
    }
    for (const bool clockwise : {false, true}) {
        if (!gl.culls(clockwise)) continue;
        GLint face = 0, front = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &face);
        glGetIntegerv(GL_FRONT_FACE, &front);
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        const bool frontFacing = (front == GL_CW) == clockwise;
        EXPECT_TRUE(face == GL_FRONT_AND_BACK || (face == GL_FRONT) == frontFacing) << clockwise;
    }
    if (gl.fixedFunctionFill()) {
        GLint mode = 0, program = 0;
        glGetIntegerv(GL_RENDER_MODE, &mode);
        EXPECT_EQ(mode, GL_RENDER);
        if (glExtensionFlags.shaderObjects) glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(program, 0);
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    }
    const Matrix4* modelview = gl.modelview();
    for (std::size_t i = 0; i < level.lights.size() && i < 8; ++i) {
        const Vector3& p = level.lights[i]->pos;
        const float position[4] = {p.x, p.y, p.z, 1.0f};
        if (!gl.lightPlacedAt(int(i), position) || !modelview) continue;
        GLfloat held[4];
        glGetLightfv(GL_LIGHT0 + GLenum(i), GL_POSITION, held);
        const Vector4 eye = modelview->transform(Vector4(p.x, p.y, p.z, 1.0f));
        const float want[4] = {eye.x, eye.y, eye.z, eye.w};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(held[k], want[k], 1e-4f * std::max(1.0f, std::abs(want[k]))) << "light " << i;
    }
}

}  // namespace

// The passes of the app's frame one by one, as it runs them: after each, what the record
// holds is what the GL holds, and the view the covering filter and the lights need is known
// from the camera on.
TEST_F(SceneFrameTest, TheRecordHoldsWhatTheGlHoldsAfterEveryPass) {
    GlRecord& gl = render->shaders.gl;
    Level& shown = level();
    engineSettings->glowOn = true;
    engineSettings->blurOn = true;
    engineSettings->widescreenOn = true;
    const bool cursorShown = mouse.visible, cursorVirtual = mouse.virtualMode;
    mouse.visible = mouse.virtualMode = true;
    for (const char* pipeline : {"none", "list", "modern", "vbo"}) {
        SCOPED_TRACE(pipeline);
        engineSettings->optimize = pipeline;
        for (int f = 0; f < 3; ++f) {
            update();
            const auto after = [&](const char* pass, bool viewKnown) {
                expectRecordHoldsTheGl(gl, shown, pass);
                if (!viewKnown) return;
                EXPECT_NE(gl.modelview(), nullptr) << pass;
                EXPECT_NE(gl.projection(), nullptr) << pass;
                EXPECT_NE(gl.viewport(), nullptr) << pass;
            };
            gl.forget();
            gl.cullFaces(true);
            gl.cullFace(GL_BACK);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            clearLevelBackground(gl, shown);
            after("background", false);
            pickObjects3d(shown);
            after("picking", false);
            applyCameraProjection(gl, shown, *shown.camera);
            loadCameraView(gl, *shown.camera);
            after("camera", true);
            renderWaterReflection(render->water, render->scene, shown);
            after("water reflection", true);
            renderReflectionTextures(render->reflection, render->scene, shown);
            after("mirror images", true);
            drawScene(render->scene, shown);
            after("scene", true);
            renderReflectiveObjects(render->reflection, render->shaders, shown);
            after("mirrors", true);
            renderWater(render->water, render->shaders, shown);
            after("water", true);
            drawTransparent(render->scene, shown, shown.water->pos.y, 1, false);
            after("transparent", true);
            renderReflectiveObjectsFixed(gl, shown);
            after("mirrors without programs", true);
            renderWaterFixed(gl, render->water, shown);
            after("water without programs", true);
            drawWidescreenBars(gl, 0.0f);
            after("bars", true);
            drawLayer2d(render->layer2d);
            after("2D layer", true);
            renderBlur(render->effects, render->shaders);
            after("blur", true);
            renderGlow(render->effects, render->shaders);
            after("glow", true);
            drawCursor(gl);
            after("cursor", true);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
    }
    mouse.visible = cursorShown;
    mouse.virtualMode = cursorVirtual;
}
