// Camera navigation (fly and walk, with gravity and collision) and the letterbox rectangle.
#include <gtest/gtest.h>

#include <vector>

#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Physics.h"
#include "scene/PolyMesh.h"

namespace {

// Takes a pointer to member so that a table row can name the key it presses.
CameraControls held(bool CameraControls::*key) {
    CameraControls c;
    c.*key = true;
    return c;
}

// A flying or frozen camera collides with nothing.
const std::vector<PolyMesh*> noMeshes;

}  // namespace

// The rectangle is the largest of the ratio that fits, centred on the axis with room to spare. For
// 1000x1000 at ratio 2 the full width gives height 1000 / 2 = 500 and y = (1000 - 500) / 2 = 250.
TEST(CameraLetterbox, RectangleOfTheRatio) {
    const struct {
        int w, h;
        float ratio;
        ViewportRect expected;
    } cases[] = {
        {1000, 1000, 2.0f, {0, 250, 1000, 500}},
        {2000, 500, 2.0f, {500, 0, 1000, 500}},
        {1000, 500, 2.0f, {0, 0, 1000, 500}},
        {1600, 1200, 16.0f / 9.0f, {0, 150, 1600, 900}},
    };
    for (const auto& k : cases) {
        const ViewportRect r = letterboxRect(k.w, k.h, k.ratio);
        EXPECT_FLOAT_EQ(r.x, k.expected.x) << k.w << "x" << k.h;
        EXPECT_FLOAT_EQ(r.y, k.expected.y) << k.w << "x" << k.h;
        EXPECT_FLOAT_EQ(r.w, k.expected.w) << k.w << "x" << k.h;
        EXPECT_FLOAT_EQ(r.h, k.expected.h) << k.w << "x" << k.h;
    }
}

// At yaw 0 forward is -z and sideways with period is +x; a yaw of 90 turns these to -x and -z. One
// time unit moves the camera 0.25.
TEST(CameraNavigation, FlyingMovesAlongTheYaw) {
    const struct {
        double yaw;
        bool CameraControls::*key;
        double dx, dz;
    } cases[] = {
        {0, &CameraControls::arrowUp, 0, -0.25},     {90, &CameraControls::arrowUp, -0.25, 0},
        {0, &CameraControls::arrowDown, 0, 0.25},    {0, &CameraControls::leftButton, 0, -0.25},
        {0, &CameraControls::rightButton, 0, 0.25},  {0, &CameraControls::period, 0.25, 0},
        {0, &CameraControls::comma, -0.25, 0},       {90, &CameraControls::period, 0, -0.25},
    };
    for (const auto& k : cases) {
        // A new camera for each row starts at the origin, so its position is the step itself.
        Camera camera;
        camera.fly = true;
        camera.rot.y = k.yaw;
        camera.navigate(held(k.key), 1.0f, noMeshes);
        EXPECT_NEAR(camera.pos.x, k.dx, 1e-6) << k.yaw;
        EXPECT_NEAR(camera.pos.z, k.dz, 1e-6) << k.yaw;
        EXPECT_EQ(camera.pos.y, 0.0);
    }

    Camera camera;
    camera.fly = true;
    CameraControls both = held(&CameraControls::arrowUp);
    both.leftButton = true;  // one forward step, not two
    both.shift = true;       // twice the speed
    // 0.25 times 2 for shift times 2 for the time step gives 1.0.
    camera.navigate(both, 2.0f, noMeshes);
    EXPECT_NEAR(camera.pos.z, -1.0, 1e-6);
    both.arrowDown = true;
    both.leftButton = false;
    // Forward and back held together cancel, so z stays at -1.0.
    camera.navigate(both, 1.0f, noMeshes);
    EXPECT_NEAR(camera.pos.z, -1.0, 1e-6);
}

TEST(CameraNavigation, TurningKeysWinOverTheMouse) {
    Camera camera;
    camera.fly = true;
    CameraControls c;
    // The mouse turns 0.1 degree per unit, with the sign reversed for yaw: 10 gives -1 and -20
    // gives a pitch of -2.
    c.mouseChange = Vector2(10, -20);
    camera.navigate(c, 1.0f, noMeshes);
    EXPECT_DOUBLE_EQ(camera.rot.y, -1.0);
    EXPECT_DOUBLE_EQ(camera.rot.x, -2.0);
    // The mouse change is still set but adds nothing now. Each key turns 3 degrees per time unit,
    // so a step of 2 adds 6: yaw goes from -1 to 5 and pitch from -2 to 4.
    c.arrowLeft = true;
    c.pageUp = true;
    camera.navigate(c, 2.0f, noMeshes);
    EXPECT_DOUBLE_EQ(camera.rot.y, 5.0);
    EXPECT_DOUBLE_EQ(camera.rot.x, 4.0);

    // Frozen: no turn and no move, but the pitch clamp still holds.
    camera.freeze = true;
    camera.limitOn = true;
    c.arrowUp = true;
    camera.rot.x = -30;
    camera.navigate(c, 1.0f, noMeshes);
    EXPECT_DOUBLE_EQ(camera.rot.y, 5.0);
    EXPECT_DOUBLE_EQ(camera.rot.x, 0.0);
    EXPECT_EQ(camera.pos, Vector3d());
    // A lower bound above the upper one wins.
    camera.limitMin = 50;
    // This pins the order of the clamp: the upper bound is applied first and the lower one last,
    // giving 50. The other order would give 10.
    camera.limitMax = 10;
    camera.navigate(c, 1.0f, noMeshes);
    EXPECT_DOUBLE_EQ(camera.rot.x, 50.0);
}

TEST(CameraNavigation, WalkingFallsWithGrowingSpeedAndSettlesOnAFloor) {
    Level level;
    Camera& camera = *level.camera;
    camera.pos = Vector3d(0, 50, 0);
    // The collide list is still empty, so these steps are free fall, each adding -0.05 to the
    // velocity.
    camera.navigate(CameraControls(), 1.0f, level.collideMeshes);
    camera.navigate(CameraControls(), 1.0f, level.collideMeshes);
    EXPECT_NEAR(camera.walkVelocity.y, -0.1, 1e-9);
    // Gravity twice as strong doubles the fall acceleration.
    physicsState.gravity.y = -2.0f;
    camera.navigate(CameraControls(), 1.0f, level.collideMeshes);
    // The gravity is global state that outlives this test, so it is set back before the landing
    // frames run.
    physicsState.gravity.y = -1.0f;
    EXPECT_NEAR(camera.walkVelocity.y, -0.2, 1e-9);

    auto* floor = new PolyMesh;
    // Both triangles are wound to face up, towards the falling camera.
    for (Vector3 c : {Vector3(-50, 0, -50), Vector3(-50, 0, 50), Vector3(50, 0, 50), Vector3(-50, 0, -50),
                      Vector3(50, 0, 50), Vector3(50, 0, -50)}) {
        Vertex v;
        v.pos = c;
        floor->vertices.push_back(v);
    }
    // The count is a field of its own and does not follow the size of the vector.
    floor->vertexCount = 6;
    level.polyMeshes.push_back(floor);
    level.collideMeshes.push_back(floor);
    for (int frame = 0; frame < 400; ++frame) camera.navigate(CameraControls(), 1.0f, level.collideMeshes);
    // The ellipsoid's radius along y is 8: it rests just above that on the floor.
    EXPECT_NEAR(camera.pos.y, 8.4, 0.5);
    // The collision margin of 0.05 is in space scaled by the radii, so the rest height is 8 * 1.05
    // = 8.4. The tolerance above would also accept 7.9, which is inside the floor; this bound
    // rules that out.
    EXPECT_GT(camera.pos.y, 8.0);
    const double rest = camera.pos.y;
    for (int frame = 0; frame < 50; ++frame) camera.navigate(CameraControls(), 1.0f, level.collideMeshes);
    EXPECT_NEAR(camera.pos.y, rest, 0.5);
    // Landing must stop the speed from building up: 450 frames at -0.05 each would otherwise reach
    // -22.5.
    EXPECT_GT(camera.walkVelocity.y, -1.0);
}
