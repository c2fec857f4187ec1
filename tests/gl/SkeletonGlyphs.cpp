// The debug glyphs of nulls, chain roots, bones and effectors, read back through GL
// feedback, and the camera's projection and viewport.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "EngineSettingsScope.h"
#include "GlTestWindow.h"
#include "core/EngineSettings.h"
#include "render/objects/ObjectDraw.h"
#include "render/device/GlRecord.h"
#include "render/passes/CameraView.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/objects/Bone.h"
#include "scene/objects/ChainRoot.h"
#include "scene/objects/Effector.h"
#include "scene/objects/Null.h"

namespace {

// World x and y from -8 to 8 over the 64-pixel window: 4 pixels per unit.
void worldProjection() {
    gltest::pixelProjection();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -8, 8, -8, 8);
    glMatrixMode(GL_MODELVIEW);
}

Vector3 toWorld(const gltest::Vertex& v) { return Vector3(v.x / 4.0f - 8.0f, v.y / 4.0f - 8.0f, 0.0f); }

// The centres of the crosses among the lines: every third line starts one (the y segment).
std::vector<Vector3> crossCentres(const std::vector<gltest::Primitive>& lines) {
    std::vector<Vector3> centres;
    for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
        const Vector3 a = toWorld(lines[i].vertices[0]);
        const Vector3 b = toWorld(lines[i].vertices[1]);
        centres.push_back((a + b) * 0.5f);
    }
    return centres;
}

}  // namespace

TEST(SkeletonGlyphs, ChainRootMarksTheJoints) {
    ASSERT_TRUE(gltest::ready());
    Bone first, second;
    first.length = 2;
    second.length = 3;
    ChainRoot root;
    root.bones = {&first, &second};
    worldProjection();
    for (float turn : {0.0f, 90.0f}) {
        first.rot.z = turn;
        const auto lines = gltest::feedback([&] { drawChainRoot(root); });
        ASSERT_EQ(lines.size(), 9u) << turn;  // the root's cross and one per joint
        const std::vector<Vector3> centres = crossCentres(lines);
        const Vector3 expected[] = {turn == 0 ? Vector3(0, 0, 0) : Vector3(0, 0, 0),
                                    turn == 0 ? Vector3(2, 0, 0) : Vector3(0, 2, 0),
                                    turn == 0 ? Vector3(5, 0, 0) : Vector3(0, 5, 0)};
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(centres[i].x, expected[i].x, 1e-3f) << turn << " joint " << i;
            EXPECT_NEAR(centres[i].y, expected[i].y, 1e-3f) << turn << " joint " << i;
        }
    }
    root.visible = false;
    EXPECT_TRUE(gltest::feedback([&] { drawChainRoot(root); }).empty());
}

TEST(SkeletonGlyphs, BoneOctahedronAndHiddenGlyphs) {
    ASSERT_TRUE(gltest::ready());
    worldProjection();
    Bone bone;
    bone.length = 8;
    const auto lines = gltest::feedback([&] { drawBone(bone); });
    ASSERT_EQ(lines.size(), 14u);
    // The first ring segment a-b: both ends at x = L / 8, the ring's half-width 0.25.
    EXPECT_NEAR(toWorld(lines[0].vertices[0]).x, 1.0f, 1e-3f);
    EXPECT_NEAR(toWorld(lines[0].vertices[0]).y, 0.25f, 1e-3f);
    EXPECT_NEAR(toWorld(lines[13].vertices[0]).x, 8.0f, 1e-3f);  // from the tip

    Null null;
    null.pos = Vector3(2, 3, 0);
    null.scale = Vector3(2, 2, 2);
    const auto cross = gltest::feedback([&] { drawNull(null); });
    ASSERT_EQ(cross.size(), 3u);
    EXPECT_NEAR(toWorld(cross[0].vertices[0]).y, 5.0f, 1e-3f);
    EXPECT_NEAR(toWorld(cross[0].vertices[1]).y, 1.0f, 1e-3f);
    EXPECT_EQ(gltest::feedback([&] { drawNullNode(null); }).size(), 3u);

    Effector effector;
    EXPECT_EQ(gltest::feedback([&] { drawEffector(effector); }).size(), 3u);
    null.visible = false;
    bone.visible = false;
    effector.visible = false;
    EXPECT_TRUE(gltest::feedback([&] {
                    drawNull(null);
                    drawNullNode(null);
                    drawBone(bone);
                    drawEffector(effector);
                }).empty());
}

TEST(CameraProjection, ViewportAndMatrices) {
    const EngineSettingsScope scope;
    ASSERT_TRUE(gltest::ready());
    Level level;
    Camera& camera = *level.camera;
    EngineSettings& settings = *scope;
    GlRecord gl;

    const auto viewport = [] {
        GLint v[4];
        glGetIntegerv(GL_VIEWPORT, v);
        return std::vector<int>(v, v + 4);
    };
    settings.widescreenOn = true;
    settings.widescreenRatio = 2.0f;
    applyCameraProjection(gl, level, camera);
    EXPECT_EQ(viewport(), (std::vector<int>{0, 16, 64, 32}));
    const Float4 rect = letterboxViewportRect();
    EXPECT_EQ(rect, (Float4{{0, 64, 16, 48}}));

    settings.widescreenOn = false;
    level.viewportPos = Vector2(0.25f, -0.5f);
    level.viewportScale = Vector2(0.5f, 0.5f);
    applyCameraProjection(gl, level, camera);
    EXPECT_EQ(viewport(), (std::vector<int>{16, 32, 32, 32}));
    EXPECT_EQ(letterboxViewport(), (std::array<int, 4>{0, 0, 64, 64}));

    // Orthographic: fov world units across, fov / ratio up, from the camera.
    camera.orthographic = true;
    camera.fov = 100;
    settings.widescreenRatio = 16.0f / 9.0f;
    applyCameraProjection(gl, level, camera);
    GLfloat m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_NEAR(m[0], 2.0f / 100.0f, 1e-6f);
    EXPECT_NEAR(m[5], 2.0f / 56.25f, 1e-6f);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[12], 0.0f);

    // The view: rotations by minus the camera's, then minus its position.
    camera.pos = Vector3d(1, 2, 3);
    camera.rot = Vector3d(0, 90, 0);
    camera.freeze = true;
    camera.fly = true;
    camera.update(level.collideMeshes);
    loadCameraView(gl, camera);
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // A point one unit along -x of the camera lies straight ahead (-z in eye space).
    const float px = 0, py = 2, pz = 3;
    const float ez = m[2] * px + m[6] * py + m[10] * pz + m[14];
    const float ex = m[0] * px + m[4] * py + m[8] * pz + m[12];
    EXPECT_NEAR(ez, -1.0f, 1e-5f);
    EXPECT_NEAR(ex, 0.0f, 1e-5f);
}
