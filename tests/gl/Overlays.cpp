// The letterbox bars' geometry and pixels, the software cursor, and the debug draws.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "GlLevelTest.h"
#include "GlTestWindow.h"
#include "core/EngineSettings.h"
#include "input/Mouse.h"
#include "kinds/LevelAdd.h"
#include "render/device/Extensions.h"
#include "render/device/GlRecord.h"
#include "render/passes/Overlays.h"
#include "scene/Camera.h"
#include "scene/PolyMesh.h"

TEST(WidescreenBars, GeometryOfLetterAndPillarBoxes) {
    struct Case {
        int w, h;
        float ratio;
        bool pillarbox;
        BarRect first, second;
    };
    const float r169 = 16.0f / 9.0f;
    const Case cases[] = {
        // Picture height exactly 1080: a one-pixel top bar, an empty bottom bar.
        {1920, 1080, r169, false, {0, 0, 1920, -1}, {0, -1080, 1920, -1080}},
        // 720 rows of picture: 153 rows on top (0..152), 152 at the bottom.
        {1280, 1024, r169, false, {0, 0, 1280, -153}, {0, -872, 1280, -1024}},
        // 1920 columns of picture: bars of 320, the right one from 2239, one pixel inside it.
        {2560, 1080, r169, true, {0, 0, 320, -1080}, {2239, 0, 2559, -1080}},
        // A picture height that is not whole: the first bar reaches one unit further.
        {1024, 768, 1.8f, false, {0, 0, 1024, -101.5556f}, {0, -667.4444f, 1024, -767}},
    };
    for (const Case& c : cases) {
        const WidescreenBars bars = widescreenBars(c.w, c.h, c.ratio);
        const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_EQ(bars.pillarbox, c.pillarbox) << label;
        for (const auto& [got, want] : {std::pair{bars.first, c.first}, std::pair{bars.second, c.second}}) {
            EXPECT_NEAR(got.left, want.left, 1e-2f) << label;
            EXPECT_NEAR(got.top, want.top, 1e-2f) << label;
            EXPECT_NEAR(got.right, want.right, 1e-2f) << label;
            EXPECT_NEAR(got.bottom, want.bottom, 1e-2f) << label;
        }
    }
}

class OverlayTest : public GlLevelTest {
protected:
    GlRecord gl;
    void SetUp() override {
        GlLevelTest::SetUp();
        if (HasFatalFailure()) return;
        savedMouse = {mouse.visible, mouse.virtualMode};
        gltest::clearErrors();
    }
    void TearDown() override {
        mouse.visible = savedMouse.first;
        mouse.virtualMode = savedMouse.second;
        GlLevelTest::TearDown();
    }

    // Whether the pixel at column x, row y counted from the top is black.
    static bool black(int x, int rowFromTop) {
        const auto p = gltest::pixel(x, gltest::windowHeight() - 1 - rowFromTop);
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    }

    std::pair<bool, bool> savedMouse;
};

TEST_F(OverlayTest, BarsCoverTheRowsOutsideThePicture) {
    // 64x64 at 16:9: a 36-row picture, bars of 14 rows (0..13 and 50..63), plus the one-row
    // overlap of the top bar.
    engineSettings->widescreenOn = true;
    engineSettings->widescreenRatio = 16.0f / 9.0f;
    gltest::clear(1, 1, 1);
    drawWidescreenBars(gl, 0.0f);
    EXPECT_TRUE(black(32, 0));
    EXPECT_TRUE(black(32, 14));
    EXPECT_FALSE(black(32, 15));
    EXPECT_FALSE(black(32, 49));
    EXPECT_TRUE(black(32, 50));
    EXPECT_TRUE(black(32, 63));

    // Feathered bars fade towards the picture: grey inside the band, still black outside it.
    gltest::clear(1, 1, 1);
    drawWidescreenBars(gl, 8.0f);
    EXPECT_TRUE(black(32, 0));
    const auto band = gltest::pixel(32, gltest::windowHeight() - 1 - 12);
    EXPECT_GT(band[0], 10);
    EXPECT_LT(band[0], 245);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    engineSettings->widescreenOn = false;
    gltest::clear(1, 1, 1);
    drawWidescreenBars(gl, 0.0f);
    EXPECT_FALSE(black(32, 0));
}

TEST_F(OverlayTest, CursorNeedsVisibleAndVirtual) {
    mouse.pos = Vector2(10, -10);
    mouse.cursorSize = Vector2(8, 8);
    mouse.cursorTexture = -1;
    mouse.color = {1, 1, 1, 1};
    for (bool visible : {false, true})
        for (bool virtualMode : {false, true}) {
            mouse.visible = visible;
            mouse.virtualMode = virtualMode;
            gltest::clear();
            drawCursor(gl);
            const bool drawn = !black(12, 12);
            EXPECT_EQ(drawn, visible && virtualMode) << visible << virtualMode;
            EXPECT_TRUE(black(12, 20)) << "the quad extends 8 rows down from the position";
        }
}

TEST_F(OverlayTest, BoundingBoxesByDistanceAndSoloName) {
    auto* nearMesh = static_cast<PolyMesh*>(addObject(level(), "near", "mesh").object);
    auto* farMesh = static_cast<PolyMesh*>(addObject(level(), "far", "mesh").object);
    nearMesh->worldBounds = {-1, 1, -1, 1, -11, -9};
    farMesh->worldBounds = {-1, 1, -1, 1, -61, -59};
    gltest::pixelProjection();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-100, 100, -100, 100, -100, 100);  // both boxes inside the volume
    glMatrixMode(GL_MODELVIEW);
    const auto boxes = [this] {
        // Each box is 24 lines and one centre point.
        std::size_t points = 0;
        for (const auto& p : gltest::feedback([this] { drawBoundingBoxes(level()); }))
            if (p.token == GL_POINT_TOKEN) ++points;
        return points;
    };
    struct Case {
        float distance;
        const char* solo;
        std::size_t drawn;
    };
    for (const Case& c : {Case{0, "", 2}, Case{50, "", 1}, Case{50, "far", 1}, Case{50, "near", 1},
                          Case{0, "none", 0}}) {
        engineSettings->drawbbDistance = c.distance;
        engineSettings->drawbbSolo = c.solo;
        EXPECT_EQ(boxes(), c.drawn) << c.distance << " " << c.solo;
    }
}
