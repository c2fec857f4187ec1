// 3D picking: the ray-triangle test, and the handler call of the polymesh under the picker.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "EngineSettingsScope.h"
#include "FreshLevel.h"
#include "GlTestWindow.h"
#include "core/EngineSettings.h"
#include "input/Mouse.h"
#include "kinds/LevelAdd.h"
#include "render/passes/Picking.h"
#include "render/passes/SceneDraw.h"
#include "scene/Camera.h"
#include "scene/PolyMesh.h"

// Checks a ray-triangle routine against a table of rays, then drives pickObjects3d over small
// squares placed in front of the camera. The fixture puts the picker at the window's centre with
// the left button held down, and defines script handlers that append to a script table. Each
// picking test builds squares, picks, and reads that table back as one string, which shows both
// which handler ran and how often. Entries pile up over a test, so a later expectation includes
// the earlier picks.
TEST(RayTriangle, HitsEitherFaceAndBehindTheOrigin) {
    const Vector3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case {
        Vector3 origin, direction;
        bool hit;
        float t, u, v;
    };
    const Case cases[] = {
        {{0.25f, 0.25f, 1}, {0, 0, -1}, true, 1, 0.25f, 0.25f},   // from the front
        {{0.25f, 0.25f, -1}, {0, 0, 1}, true, 1, 0.25f, 0.25f},   // from the back
        {{0.25f, 0.25f, -1}, {0, 0, -1}, true, -1, 0.25f, 0.25f}, // behind the origin
        {{1, 0, 1}, {0, 0, -1}, true, 1, 1, 0},                   // a corner (u + v = 1)
        {{0.75f, 0.75f, 1}, {0, 0, -1}, false, 0, 0, 0},          // past the long edge
        {{-0.1f, 0.5f, 1}, {0, 0, -1}, false, 0, 0, 0},           // left of the triangle
        {{0.25f, 0.25f, 1}, {1, 0, 0}, false, 0, 0, 0},           // parallel: no number
    };
    for (const Case& k : cases) {
        const RayHit hit = intersectRayTriangle(k.origin, k.direction, a, b, c);
        EXPECT_EQ(hit.hit, k.hit) << k.origin.x << " " << k.origin.y << " " << k.origin.z;
        // On a miss only the flag is compared; the zeros in the table's miss rows are fillers.
        if (!k.hit) continue;
        EXPECT_NEAR(hit.t, k.t, 1e-5f);
        EXPECT_NEAR(hit.u, k.u, 1e-5f);
        EXPECT_NEAR(hit.v, k.v, 1e-5f);
    }
}

class PickingTest : public FreshLevelTest {
protected:
    void SetUp() override {
        FreshLevelTest::SetUp();
        ASSERT_TRUE(gltest::ready());
        EngineSettings& s = *settings;
        s.widescreenOn = false;
        s.pickerOn = true;
        s.pickerDraw = "nonstatic";
        // Picker y runs downwards as negative numbers: a 64x64 window gives (32, -32).
        s.pickerPos = Vector2(gltest::windowWidth() / 2.0f, -gltest::windowHeight() / 2.0f);
        s.pickerClipNear = 0.0f;
        s.pickerClipFar = 80.0f;
        mouse.lDown = true;
        mouse.lUp = false;
        // Only window adds a prefix, so "mouseLDown" means door ran and "window mouseLDown" means
        // the other square was picked.
        ASSERT_TRUE(run("calls = {} function door(what) calls[#calls + 1] = what end "
                        "function window(what) calls[#calls + 1] = 'window ' .. what end"));
    }
    void TearDown() override {
        // The mouse state is global, so a press left on would reach later tests.
        mouse.lDown = false;
        FreshLevelTest::TearDown();
    }

    // A 2x2 square at z = -distance, facing the camera at the origin unless flipped.
    PolyMesh* square(const std::string& name, float distance, const std::string& handler, bool flipped = false) {
        auto* mesh = static_cast<PolyMesh*>(addObject(level(), name, "mesh").object);
        Vertex v[4];
        const float xs[4] = {-1, 1, 1, -1};
        const float ys[4] = {-1, -1, 1, 1};
        for (int i = 0; i < 4; ++i) {
            v[i].pos = Vector3(xs[i], ys[i], 0);
            // Flipping negates the normals only; the corner order below stays the same.
            v[i].normal = Vector3(0, 0, flipped ? -1.0f : 1.0f);
        }
        mesh->addPolygon({v[0], v[1], v[2]});
        mesh->addPolygon({v[0], v[2], v[3]});
        mesh->pos.z = -distance;
        mesh->scriptFunction = handler;
        // The tests pick without updating the level again, so this must follow the position and
        // handler assignments.
        mesh->update(level());
        return mesh;
    }

    std::string calls() { return eval("table.concat(calls, ',')"); }

    EngineSettingsScope settings;
};

TEST_F(PickingTest, PressCallsTheNearestFacingPolymeshOnce) {
    // The far square is added first, so picking by list order would record "window mouseLDown".
    square("far", 10.0f, "window");
    square("near", 5.0f, "door");
    pickObjects3d(level());
    EXPECT_EQ(calls(), "mouseLDown");
    // A release alone calls nothing.
    mouse.lDown = false;
    mouse.lUp = true;
    pickObjects3d(level());
    EXPECT_EQ(calls(), "mouseLDown");
}

TEST_F(PickingTest, BackFacingInvisibleOrOutOfRangePolymeshesAreNotPicked) {
    PolyMesh* back = square("back", 5.0f, "door", true);
    PolyMesh* hidden = square("hidden", 6.0f, "door");
    hidden->visible = false;
    pickObjects3d(level());
    EXPECT_EQ(calls(), "") << "the only hit faces away; the visible one is hidden";
    back->visible = false;
    hidden->visible = true;
    engineSettings->pickerClipFar = 5.99f;  // the hit lies 6 units away
    pickObjects3d(level());
    EXPECT_EQ(calls(), "");
    // The same hit at 6 units is left out at 5.99 and taken at 6.01; the single entry also proves
    // that both earlier picks called nothing.
    engineSettings->pickerClipFar = 6.01f;
    pickObjects3d(level());
    EXPECT_EQ(calls(), "mouseLDown");
}

TEST_F(PickingTest, PickingNeedsItsSwitchesAndAnOpaquePolymesh) {
    square("near", 5.0f, "door");
    engineSettings->pickerDraw = "";
    pickObjects3d(level());
    // Restored so that only the picker's position can stop the second pick.
    engineSettings->pickerDraw = "nonstatic";
    engineSettings->pickerPos.x = 2.0f;  // beside the square
    pickObjects3d(level());
    EXPECT_EQ(calls(), "");
}

TEST_F(PickingTest, TransparentPolymeshesAreCandidatesAfterTheOpaqueOnes) {
    square("opaque", 10.0f, "window");
    PolyMesh* glass = square("glass", 5.0f, "door");
    // Index 1 is the glass, added second; it must leave the opaque list so that it is found
    // through the transparent one alone.
    level().opaqueMeshes.eraseAt(1);
    level().transparentMeshes.push_back(glass);
    pickObjects3d(level());
    EXPECT_EQ(calls(), "mouseLDown");
}

TEST_F(PickingTest, HandlerNameSelectsAFunctionAndRunsNoText) {
    // The handler is a valid script statement: run as text, it would make calls() return
    // "injected".
    square("near", 5.0f, "calls[1] = 'injected'");
    pickObjects3d(level());
    EXPECT_EQ(calls(), "");
    EXPECT_FALSE(messages().empty()) << "the missing function is reported";
}
