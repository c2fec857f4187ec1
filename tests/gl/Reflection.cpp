#include "kinds/LevelAdd.h"
#include "render/effects/Reflection.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CubeMesh.h"
#include "EngineSettingsScope.h"
#include "FreshLevel.h"
#include "GlTestWindow.h"
#include "ShippedShaders.h"
#include "SuitePrograms.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/passes/CameraView.h"
#include "render/passes/LevelDraw.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

// The programs those records index, kept as long as they are, over driver flags of their own.
struct ReflectionSuite;
Hardware& programFlags() { return SuitePrograms<ReflectionSuite>::flags(); }
ShaderManager& loadedPrograms() { return SuitePrograms<ReflectionSuite>::manager(); }

// The programs load once per process; each test draws with a copy of what they left.
ReflectionState& loadedReflection() {
    static ReflectionState state;
    return state;
}

class Reflection : public FreshLevelTest {
protected:
    // The scene draw's state across this test's frames.
    SceneDrawState draw{loadedPrograms()};
    // The mirror image is copied from a 512 x 512 corner of the window.
    gltest::WindowSize window{512};
    EngineSettingsScope settings;

    void SetUp() override {
        FreshLevelTest::SetUp();
        ASSERT_TRUE(programsReady(programFlags(), [] { initReflection(loadedReflection(), loadedPrograms()); }));
        state = loadedReflection();
        camera.pos = Vector3d(0, 5, 10);
        level().camera = &camera;
        engineSettings->reflect = "best";
        engineSettings->widescreenOn = true;
    }
    void TearDown() override {
        level().camera = nullptr;
        FreshLevelTest::TearDown();
    }

    PolyMesh& addMirror(const std::string& name, float height) {
        auto* mesh = static_cast<PolyMesh*>(addObject(level(), name, "polymesh").object);
        mesh->pos.y = height;
        level().reflectiveMeshes.push_back(mesh);
        return *mesh;
    }

    ReflectionState state;
    Camera camera;
};

}  // namespace

TEST_F(Reflection, EachListPositionGetsItsTextureAndTheCameraIsRestored) {
    addMirror("floor", 0);
    addMirror("pond", -1);
    renderReflectionTextures(state, draw, level());
    ASSERT_EQ(state.textures.size(), 2u);
    const std::vector<uint32_t> first = state.textures;
    addMirror("lake", 3);
    renderReflectionTextures(state, draw, level());
    ASSERT_EQ(state.textures.size(), 3u);
    // The earlier positions keep their textures.
    EXPECT_EQ(state.textures[0], first[0]);
    EXPECT_EQ(state.textures[1], first[1]);

    // Widescreen comes back as it was, with the camera's letterbox viewport, and the clip
    // plane is off again.
    EXPECT_TRUE(engineSettings->widescreenOn);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const ViewportRect expected = letterboxRect(engineSettings->width, engineSettings->height,
                                                engineSettings->widescreenRatio);
    EXPECT_EQ(viewport[3], static_cast<GLint>(expected.h));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    GLdouble plane[4] = {1, 1, 1, 1};
    glGetClipPlane(GL_CLIP_PLANE0, plane);
    for (double p : plane) EXPECT_EQ(p, 0.0);
}

TEST_F(Reflection, OnlyBestMakesMirrorImages) {
    addMirror("a", 0);
    addMirror("b", 0);
    addMirror("c", 0);
    addMirror("d", 0);
    engineSettings->reflect = "good";
    renderReflectionTextures(state, draw, level());
    EXPECT_TRUE(state.textures.empty());
}

TEST_F(Reflection, ProgramDrawSetsTheReflectivityAlphaAndMissingMapsAreHarmless) {
    PolyMesh& floor = addMirror("floor", 0);
    Material* material = floor.material(level());
    ASSERT_NE(material, nullptr);
    material->reflectivity = Vector4(0.5f, 0.5f, 0.5f, 0.2f);
    // No diffuse texture and no lightmap: stand-ins are bound, nothing reads past a list.
    gltest::clear();
    renderReflectiveObjects(state, loadedPrograms(), level());
    renderReflectiveObjectsFixed(loadedPrograms().gl, level());
    EXPECT_EQ(material->reflectivity.w, 1.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);
}

namespace {

struct Counts {
    int red = 0, green = 0;
};

Counts countColours() {
    const gltest::Picture rgb = gltest::capture();
    Counts c;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        if (rgb[i] > 128 && rgb[i + 1] < 64 && rgb[i + 2] < 64) ++c.red;
        if (rgb[i + 1] > 128 && rgb[i] < 64 && rgb[i + 2] < 64) ++c.green;
    }
    return c;
}

}  // namespace

// A mirror floor at y = 0 with a red box above it and a green box below it, side by side:
// the mirror shows the red box and nothing of the green one.
TEST_F(Reflection, MirrorFloorShowsWhatLiesAboveItOnly) {
    EngineSettings& s = *settings;
    s.widescreenOn = false;
    s.optimize = "modern";
    s.sceneGraph = true;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    level().fog.on = false;
    level().fog.r = level().fog.g = level().fog.b = 0.0f;
    camera.pos = Vector3d(0, 3, 6);
    camera.rot = Vector3d(-20, 0, 0);
    camera.fly = true;
    camera.freeze = true;

    const auto withMaterial = [&](const std::string& name, Vector4 colour) {
        auto* mesh = static_cast<PolyMesh*>(addObject(level(), name, "mesh").object);
        addObject(level(), name + "Material", "material");
        mesh->assignMaterial(level(), static_cast<int>(level().materials.size()) - 1);
        level().materials.back()->diffuse = colour;
        return mesh;
    };
    addCube(*withMaterial("red", Vector4(1, 0, 0, 1)), Vector3(-2, 1.5f, -4), 0.75f);
    addCube(*withMaterial("green", Vector4(0, 1, 0, 1)), Vector3(2, -1.5f, -4), 0.75f);
    PolyMesh* floor = withMaterial("floor", Vector4(1, 1, 1, 1));
    Vertex c[4];
    const float xs[4] = {-10, 10, 10, -10}, zs[4] = {5, 5, -20, -20};
    for (int i = 0; i < 4; ++i) {
        c[i].pos = Vector3(xs[i], 0, zs[i]);
        c[i].normal = Vector3(0, 1, 0);
    }
    floor->addPolygon({c[0], c[1], c[2]});
    floor->addPolygon({c[0], c[2], c[3]});
    level().materials.back()->reflectivity = Vector4(1, 1, 1, 1);
    // The floor is drawn by the mirror passes alone.
    level().opaqueMeshes.eraseAll(floor);
    level().reflectiveMeshes.push_back(floor);

    const auto frame = [&](const char* reflect) {
        s.reflect = reflect;
        applyLevelEnvironment(level());
        level().update();
        gltest::clear();
        applyCameraProjection(loadedPrograms().gl, level(), camera);
        loadCameraView(loadedPrograms().gl, camera);
        if (s.reflect == "best") renderReflectionTextures(state, draw, level());
        drawScene(draw, level());
        if (s.reflect == "best") renderReflectiveObjects(state, loadedPrograms(), level());
        if (s.reflect == "bad") renderReflectiveObjectsFixed(loadedPrograms().gl, level());
        return countColours();
    };
    const Counts plain = frame("bad");
    const Counts mirrored = frame("best");
    EXPECT_GT(plain.red, 0);
    EXPECT_EQ(plain.green, 0);  // the floor hides the green box below it
    EXPECT_GT(mirrored.red, plain.red + 200) << "the mirror shows the red box";
    EXPECT_EQ(mirrored.green, 0) << "the mirror shows nothing from below";
}
