// One frame's scene update without GL: a Level's records and its camera move, and the
// listener follows the camera's own view matrix.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "core/Matrix4.h"
#include "media/Audio.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

Vertex corner(float x, float y, float z) {
    Vertex v;
    v.pos = Vector3(x, y, z);
    v.normal = Vector3(0.0f, 0.0f, 1.0f);
    return v;
}

void expectNear(const Vector4& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

class FrameUpdate : public testing::Test {
protected:
    void SetUp() override {
        level.newMaterial()->name = std::string(1, 'm');
        ++level.materialCount;
        mesh = new PolyMesh;
        mesh->materialIndex = 0;
        const Vertex corners[3] = {corner(0, 0, 0), corner(2, 0, 0), corner(0, 1, 3)};
        mesh->addPolygon(corners);
        level.polyMeshes.push_back(mesh);
        level.opaqueMeshes.push_back(mesh);
    }

    // The scene half of a frame: the Level's records, then the camera's navigation.
    void frame(const CameraControls& controls, float t) {
        level.update();
        level.camera->navigate(controls, t, level.collideMeshes);
    }

    Level level;
    PolyMesh* mesh = nullptr;
};

TEST_F(FrameUpdate, MeshTurnsAndCameraWalksWithoutGl) {
    Camera& camera = *level.camera;
    camera.fly = true;
    frame({}, 1.0f);
    EXPECT_EQ(mesh->worldBounds, (BoundingBox{0, 2, 0, 1, 0, 3}));

    // The mesh turns a quarter about z at x = 5; the camera turns left 3 degrees and walks
    // forward a quarter unit.
    mesh->pos = Vector3(5, 0, 0);
    mesh->rot = Vector3(0, 0, 90);
    CameraControls controls;
    controls.arrowLeft = true;
    controls.arrowUp = true;
    frame(controls, 1.0f);
    EXPECT_NEAR(mesh->worldBounds.minX, 4, 1e-5);
    EXPECT_NEAR(mesh->worldBounds.maxX, 5, 1e-5);
    EXPECT_NEAR(mesh->worldBounds.maxY, 2, 1e-5);

    const double turn = 3.0 * kPi / 180.0;
    const float ahead[3] = {static_cast<float>(-std::sin(turn)), 0.0f, static_cast<float>(-std::cos(turn))};
    EXPECT_NEAR(camera.rot.y, 3.0, 1e-9);
    EXPECT_NEAR(camera.pos.x, 0.25 * ahead[0], 1e-6);
    EXPECT_NEAR(camera.pos.z, 0.25 * ahead[2], 1e-6);

    // The view takes the camera to the origin and the point ahead of it onto -z.
    const Matrix4 view = camera.viewMatrix();
    const Vector4 eye(static_cast<float>(camera.pos.x), static_cast<float>(camera.pos.y),
                      static_cast<float>(camera.pos.z), 1.0f);
    expectNear(view.transform(eye), 0, 0, 0, "eye");
    const Vector4 front(eye.x + ahead[0], eye.y + ahead[1], eye.z + ahead[2], 1.0f);
    expectNear(view.transform(front), 0, 0, -1, "ahead");

    const std::array<float, 6> o = Audio::listenerOrientation(camera);
    EXPECT_NEAR(o[0], ahead[0], 1e-5f);
    EXPECT_NEAR(o[1], ahead[1], 1e-5f);
    EXPECT_NEAR(o[2], ahead[2], 1e-5f);
    EXPECT_NEAR(o[3], 0.0f, 1e-5f);
    EXPECT_NEAR(o[4], 1.0f, 1e-5f);
    EXPECT_NEAR(o[5], 0.0f, 1e-5f);
}

// The listener faces where the camera looks and keeps the camera's up, whatever the turn.
TEST(ListenerOrientation, FollowsTheCameraTurn) {
    struct Case {
        Vector3d rot;
        std::array<float, 6> expected;  // at, up
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, -1, 0, 1, 0}},
        {{0, 90, 0}, {-1, 0, 0, 0, 1, 0}},
        {{0, 180, 0}, {0, 0, 1, 0, 1, 0}},
        {{90, 0, 0}, {0, 1, 0, 0, 0, 1}},     // looking up: up leans back
        {{0, 0, 90}, {0, 0, -1, -1, 0, 0}},  // rolled a quarter left
    };
    for (const Case& c : cases) {
        Camera camera;
        camera.pos = Vector3d(7, -2, 4);  // the position plays no part
        camera.rot = c.rot;
        const std::array<float, 6> o = Audio::listenerOrientation(camera);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(o[i], c.expected[i], 1e-5f) << c.rot.x << " " << c.rot.y << " " << c.rot.z << " [" << i << "]";
    }
}

}  // namespace
