/*
 * Runs the mirror rendering in a real GL context and checks what it leaves behind. The fixture
 * needs the reflection programs to be ready, lends the level a camera and turns on the "best"
 * setting; tests then add meshes to the level's list of reflective meshes and call the render
 * functions. The texture list outlives a single test, so sizes are compared with the size found at
 * the start.
 */
#include "render/Reflection.h"

#include <gtest/gtest.h>

#include "FreshLevel.h"
#include "GlTestWindow.h"
#include "ShippedShaders.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

class Reflection : public FreshLevelTest {
protected:
    void SetUp() override {
        FreshLevelTest::SetUp();
        ASSERT_TRUE(programsReady([] { initReflection(); }));
        camera.pos = Vector3d(0, 5, 10);
        level().camera = &camera;
        engineSettings->reflect = "best";
        engineSettings->widescreenOn = true;
    }
    void TearDown() override {
        // The camera is a member of the fixture, so the level must let go of it before the fixture
        // is destroyed.
        level().camera = nullptr;
        FreshLevelTest::TearDown();
    }

    PolyMesh& addMirror(const std::string& name, float height) {
        auto* mesh = static_cast<PolyMesh*>(level().add(name, "polymesh").object);
        mesh->pos.y = height;
        level().reflectiveMeshes.push_back(mesh);
        return *mesh;
    }

    Camera camera;
};

}  // namespace

TEST_F(Reflection, EachListPositionGetsItsTextureAndTheCameraIsRestored) {
    const std::size_t before = reflectionTextures.size();
    addMirror("floor", 0);
    addMirror("pond", -1);
    renderReflectionTextures();
    // The list grows to the number of mirrors but does not shrink: if an earlier test left three
    // textures, two mirrors still leave three.
    EXPECT_EQ(reflectionTextures.size(), std::max<std::size_t>(before, 2));
    addMirror("lake", 3);
    renderReflectionTextures();
    EXPECT_EQ(reflectionTextures.size(), std::max<std::size_t>(before, 3));

    // Widescreen comes back as it was, with the camera's letterbox viewport, and the clip
    // plane is off again.
    EXPECT_TRUE(engineSettings->widescreenOn);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const ViewportRect expected = letterboxRect(engineSettings->width, engineSettings->height,
                                                engineSettings->widescreenRatio);
    EXPECT_EQ(viewport[3], static_cast<GLint>(expected.h));
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    // Starts at ones, so the zeros checked below must come from GL.
    GLdouble plane[4] = {1, 1, 1, 1};
    glGetClipPlane(GL_CLIP_PLANE0, plane);
    for (double p : plane) EXPECT_EQ(p, 0.0);
}

TEST_F(Reflection, OnlyBestMakesMirrorImages) {
    const std::size_t before = reflectionTextures.size();
    addMirror("a", 0);
    addMirror("b", 0);
    addMirror("c", 0);
    // Four mirrors are more than the three used above, so textures left by that test could not
    // hide a growth here.
    addMirror("d", 0);
    engineSettings->reflect = "good";
    renderReflectionTextures();
    EXPECT_EQ(reflectionTextures.size(), before);
}

TEST_F(Reflection, ProgramDrawSetsTheReflectivityAlphaAndMissingMapsAreHarmless) {
    PolyMesh& floor = addMirror("floor", 0);
    Material* material = floor.material(level());
    ASSERT_NE(material, nullptr);
    material->reflectivity = Vector4(0.5f, 0.5f, 0.5f, 0.2f);
    // No diffuse texture and no lightmap: stand-ins are bound, nothing reads past a list.
    gltest::clear();
    renderReflectiveObjects();
    renderReflectiveObjectsFixed();
    // The draw overwrites the material's own alpha, 0.2 before, with 1.
    EXPECT_EQ(material->reflectivity.w, 1.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);
}
