#include "render/effects/Water.h"
#include "render/passes/SceneDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "FreshLevel.h"
#include "GlTestWindow.h"
#include "ShippedShaders.h"
#include "SuitePrograms.h"
#include "core/Profiler.h"
#include "kinds/LevelAdd.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/images/Textures.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

// The programs those records index, kept as long as they are, over driver flags of their own.
struct WaterSuite;
Hardware& programFlags() { return SuitePrograms<WaterSuite>::flags(); }
ShaderManager& loadedPrograms() { return SuitePrograms<WaterSuite>::manager(); }

// The programs load once per process; each test draws with a copy of what they left.
WaterState& loadedWater() {
    static WaterState state;
    return state;
}

// A water surface 10 wide (x) and 5 deep (z) at height 2, whose base coordinates run 2 by 3
// and whose third pair runs 4 by 1 over it.
class Water : public FreshLevelTest {
protected:
    // The scene draw's state across this test's frames.
    SceneDrawState draw{loadedPrograms()};
    void SetUp() override {
        FreshLevelTest::SetUp();
        ASSERT_TRUE(programsReady(programFlags(), [] { initWater(loadedWater(), loadedPrograms()); }));
        state = loadedWater();
        ObjectRef ref = addObject(level(), "lake", "polymesh");
        ASSERT_EQ(ref.kind, ObjectKind::PolyMesh);
        water = static_cast<PolyMesh*>(ref.object);
        const float corners[4][2] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
        const int order[6] = {0, 2, 1, 0, 3, 2};
        for (int k = 0; k < 6; ++k) {
            Vertex v;
            const float x = corners[order[k]][0], z = corners[order[k]][1];
            v.pos = {x, 0, z};
            v.normal = {0, 1, 0};
            v.tangent = {1, 0, 0};
            v.binormal = {0, 0, 1};
            v.texCoords[1] = {x / 10 * 2, z / 5 * 3};
            v.texCoords[3] = {x / 10 * 4, z / 5};
            v.primitiveMarker = k == 0 ? 3 : (k == 5 ? 1 : 0);
            water->addVertex(v);
        }
        water->setVertexCount(6);
        // The stored bounds as built, before any texture transform reaches the coordinates.
        water->computeBounds();
        water->boundsComputed = true;
        water->pos = {0, 2, 0};
        level().water = water;
        material = water->material(level());
        ASSERT_NE(material, nullptr);
        camera.pos = Vector3d(5, 12, -10);
        level().camera = &camera;
        profiler.timeFactor = 1.0f;
        gltest::clearErrors();
    }
    void TearDown() override {
        level().camera = nullptr;
        FreshLevelTest::TearDown();
    }

    bool materialFinite() const {
        for (const TexTransform& t : material->uv)
            if (!std::isfinite(t.pos.x) || !std::isfinite(t.pos.y) || !std::isfinite(t.scale.x) ||
                !std::isfinite(t.scale.y))
                return false;
        return true;
    }

    WaterState state;
    PolyMesh* water = nullptr;
    Material* material = nullptr;
    Camera camera;
};

}  // namespace

TEST_F(Water, TenFramesScrollByTheSurfacesCoordinateRatios) {
    material->uv[0].scale = {2, 2};
    material->uv[2].scale = {3, 3};
    gltest::clear();
    for (int frame = 0; frame < 10; ++frame) renderWater(state, loadedPrograms(), level());
    // Nine scrolls (the first frame skips), pair 3 over the surface: 0.4 per unit of x and
    // 0.2 per unit of z, in the direction (1, 3).
    EXPECT_NEAR(material->uv[2].pos.x, 9 * 0.4f, 1e-4);
    EXPECT_NEAR(material->uv[2].pos.y, 9 * 3 * 0.2f, 1e-4);
    EXPECT_NEAR(material->uv[3].pos.x, 9 * 0.45f * 0.4f, 1e-4);
    EXPECT_NEAR(material->uv[3].pos.y, 9 * 0.35f * 3 * 0.2f, 1e-4);
    EXPECT_NEAR(material->uv[4].pos.x, 9 * 2 * 0.4f, 1e-4);
    EXPECT_NEAR(material->uv[4].pos.y, 9 * 3 * 0.2f, 1e-4);
    EXPECT_EQ(material->uv[3].scale.x, 3.0f);
    EXPECT_EQ(material->uv[4].scale.x, 2.0f);

    // The fixed path runs on the base pair: 0.2 per unit of x, 0.6 per unit of z.
    for (TexTransform& t : material->uv) t.pos = {0, 0};
    for (int frame = 0; frame < 10; ++frame) renderWaterFixed(loadedPrograms().gl, state, level());
    EXPECT_NEAR(material->uv[0].pos.x, 9 * 0.2f, 1e-4);
    EXPECT_NEAR(material->uv[0].pos.y, 9 * 3 * 0.6f, 1e-4);
    EXPECT_NEAR(material->uv[3].pos.x, 9 * 0.45f * 0.2f, 1e-4);
    EXPECT_NEAR(material->uv[3].pos.y, 9 * 0.35f * 3 * 0.6f, 1e-4);
    EXPECT_EQ(material->uv[3].scale.x, 2.0f);
}

TEST_F(Water, DirectionZeroStopsTheScrolling) {
    state.direction = {0, 0};
    for (int frame = 0; frame < 3; ++frame) {
        renderWater(state, loadedPrograms(), level());
        renderWaterFixed(loadedPrograms().gl, state, level());
    }
    for (const TexTransform& t : material->uv) EXPECT_EQ(t.pos, Vector2(0, 0));
}

TEST_F(Water, CameraAtTheWaterHeightAndFlatCoordinatesStayFinite) {
    EXPECT_FLOAT_EQ(waterMirrorOffset(state, 12.0, 2.0f), 10.0f);
    EXPECT_FLOAT_EQ(waterDepthOffset(state, 12.0, 2.0f), 0.008f);
    EXPECT_EQ(waterMirrorOffset(state, 2.0, 2.0f), 0.0f);
    EXPECT_EQ(waterDepthOffset(state, 2.0, 2.0f), 0.0f);
    WaterState unbiased = state;
    unbiased.zBias = 0.0f;
    EXPECT_EQ(waterMirrorOffset(unbiased, 12.0, 2.0f), 0.0f);

    // A surface without extent along z (every vertex on one line) scrolls nothing along v.
    for (Vertex& v : water->vertices) v.pos.z = 0;
    water->boundsComputed = false;
    EXPECT_EQ(waterScrollRatios(*water, 3).y, 0.0f);
    EXPECT_NEAR(waterScrollRatios(*water, 3).x, 0.4f, 1e-6);

    camera.pos.y = 2.0;
    gltest::clear();
    for (int frame = 0; frame < 3; ++frame) {
        renderWaterReflection(state, draw, level());
        renderWater(state, loadedPrograms(), level());
        renderWaterFixed(loadedPrograms().gl, state, level());
    }
    EXPECT_TRUE(materialFinite());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Water, NoBiasProgramLeavesOutOnlyTheDepthInstruction) {
    const Shader* biased = loadedPrograms().at(state.fragmentShader);
    const Shader* unbiased = loadedPrograms().at(state.noBiasFragmentShader);
    ASSERT_NE(biased, nullptr);
    ASSERT_NE(unbiased, nullptr);
    const std::string depth = "SUB result.depth, fragment.position.z, z;";
    EXPECT_NE(biased->fragmentSource.find(depth), std::string::npos);
    EXPECT_EQ(unbiased->fragmentSource.find(depth), std::string::npos);
    EXPECT_EQ(unbiased->fragmentSource.size() + depth.size(), biased->fragmentSource.size());
}
TEST_F(Water, TableBindsItsSettings) {
    // The table keeps the address of what it binds for the rest of the process.
    static WaterState bound;
    static const bool registered = (registerWaterTable(bound), true);
    (void)registered;
    EXPECT_EQ(eval("water.direction.x .. ',' .. water.direction.y"), "1,3");
    ASSERT_TRUE(run("water.zBias = 0; water.fresnel = 4; water.distort = 0.5; water.direction.y = -1"));
    EXPECT_EQ(bound.zBias, 0.0f);
    EXPECT_EQ(bound.fresnel, 4.0f);
    EXPECT_EQ(bound.distort, 0.5f);
    EXPECT_EQ(bound.direction.y, -1.0f);
    // Written from the record, read by the script.
    bound.fresnel = 1.5f;
    EXPECT_EQ(eval("water.fresnel"), "1.5");
    EXPECT_EQ(eval("select('#', water.build())"), "0");
}

// The mirror texture holds no image until the reflection pass copies the whole mirror into
// it; the water then draws with that copy.
TEST_F(Water, ReflectionDefinesTheMirrorTexturesImage) {
    GLuint mirror = copyTargetTexture();
    ASSERT_NE(mirror, 0u);
    state.texture = mirror;
    const auto levelZero = [mirror](GLenum what) {
        GLint value = -1;
        glBindTexture(GL_TEXTURE_2D, mirror);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &value);
        return value;
    };
    EXPECT_EQ(levelZero(GL_TEXTURE_WIDTH), 0);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);

    gltest::clear();
    renderWaterReflection(state, draw, level());
    EXPECT_EQ(levelZero(GL_TEXTURE_WIDTH), 512);
    EXPECT_EQ(levelZero(GL_TEXTURE_HEIGHT), 512);
    EXPECT_EQ(levelZero(GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    renderWater(state, loadedPrograms(), level());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &mirror);
}
