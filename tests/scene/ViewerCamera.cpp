// The camera of a level viewed without a script: the box round the visible meshes, and a
// flying camera outside it that shows all of it.
#include "scene/ViewerCamera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "CubeMesh.h"
#include "EngineSettingsScope.h"
#include "core/EngineSettings.h"
#include "core/Matrix4.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

namespace {

constexpr double pi = 3.14159265358979;

// A point in the camera's eye space, as the view transform places it.
Vector4 eyePoint(const Camera& camera, float x, float y, float z) {
    // Undoes the camera's placement, hence the negated angles and position. The move comes last in
    // the calls because it has to act on the point first: the turns are about the camera, which
    // must be the origin by then.
    Matrix4 m;
    m.identity();
    m.rotateX(float(-camera.rot.x));
    m.rotateY(float(-camera.rot.y));
    m.rotateZ(float(-camera.rot.z));
    m.translate(float(-camera.pos.x), float(-camera.pos.y), float(-camera.pos.z));
    return m.transform(Vector4(x, y, z, 1.0f));
}

// Every corner of the box lies in front of the camera, between the clip planes and within
// the field of view at the aspect ratio; the centre lies straight ahead.
void expectBoxInView(const Camera& camera, const BoundingBox& box, float aspect, const char* what) {
    // The fov is the full vertical angle in degrees, so the tangent of its half is half the
    // picture's height per unit of depth. At 90 degrees and depth 10 that is 10 up or down, and
    // about 17.8 sideways at 16:9.
    const double tanHeight = std::tan(camera.fov / 2 * pi / 180);
    const float xs[2] = {box.minX, box.maxX}, ys[2] = {box.minY, box.maxY}, zs[2] = {box.minZ, box.maxZ};
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of corner choose the minimum or maximum of x, y and z: corner 5 is binary
        // 101 and takes maxX, minY, maxZ.
        const Vector4 e = eyePoint(camera, xs[corner & 1], ys[(corner >> 1) & 1], zs[(corner >> 2) & 1]);
        // The camera looks along negative z, so what lies in front of it has a negative e.z and a
        // positive depth.
        const double depth = -e.z;
        EXPECT_GE(depth, camera.near) << what << " corner " << corner;
        EXPECT_LE(depth, camera.far) << what << " corner " << corner;
        // The small factor leaves room for float rounding when a corner lies right on the edge of
        // the view.
        EXPECT_LE(std::fabs(e.x), depth * tanHeight * aspect * 1.0001) << what << " corner " << corner;
        EXPECT_LE(std::fabs(e.y), depth * tanHeight * 1.0001) << what << " corner " << corner;
    }
    const Vector4 c = eyePoint(camera, (box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2, (box.minZ + box.maxZ) / 2);
    // Dividing by z measures the offset relative to the distance, so one tolerance suits near and
    // far boxes. A centre straight behind the camera would pass these two checks as well, which is
    // why the sign of z is checked separately.
    EXPECT_NEAR(c.x / c.z, 0.0, 1e-4) << what;
    EXPECT_NEAR(c.y / c.z, 0.0, 1e-4) << what;
    EXPECT_LT(c.z, 0.0f) << what;
}

// Builds the cube round the mesh's own origin and moves it by pos alone, so that a scale or turn
// set later through the returned pointer acts about the cube's centre. The edge is twice half.
PolyMesh* addCubeMesh(Level& level, Vector3 pos, float half) {
    auto* mesh = new PolyMesh;
    addCube(*mesh, Vector3(), half);
    mesh->pos = pos;
    level.polyMeshes.push_back(mesh);
    return mesh;
}

// The fixture is built anew for each test, so each has its own settings scope; one of the tests
// switches engineSettings->sceneGraph off.
class ViewerCameraTest : public testing::Test {
protected:
    EngineSettingsScope settings;
};

}  // namespace

TEST_F(ViewerCameraTest, FramedBoxesLieWithinTheView) {
    const struct {
        const char* what;
        BoundingBox box;
        float aspect;
    } cases[] = {
        {"cube at the origin", {-1, 1, -1, 1, -1, 1}, 16.0f / 9.0f},
        {"wide flat floor", {-20, 20, -1, -1, -40, 10}, 16.0f / 9.0f},
        {"small box far away", {195, 205, 39, 41, -301, -299}, 4.0f / 3.0f},
        {"a single point", {5, 5, 5, 5, 5, 5}, 16.0f / 9.0f},
        {"tall pillar in a narrow window", {0, 0.5f, 0, 100, 0, 0.5f}, 0.5f},
        {"wide wall in a narrow window", {-50, 50, 0, 2, 0, 1}, 0.5f},
    };
    for (const auto& k : cases) {
        // A new camera for each case, so no position or clip plane carries over from the box
        // before.
        Camera camera;
        frameBounds(camera, k.box, k.aspect);
        expectBoxInView(camera, k.box, k.aspect, k.what);
        // Not so far that a large box shrinks to a speck: some corner reaches the margin.
        double widest = 0;
        const double tanHeight = std::tan(camera.fov / 2 * pi / 180);
        const float xs[2] = {k.box.minX, k.box.maxX}, ys[2] = {k.box.minY, k.box.maxY}, zs[2] = {k.box.minZ, k.box.maxZ};
        for (int corner = 0; corner < 8; ++corner) {
            const Vector4 e = eyePoint(camera, xs[corner & 1], ys[(corner >> 1) & 1], zs[(corner >> 2) & 1]);
            // The share of the half width or half height that the outermost corner takes up: 0 is
            // the middle of the picture and 1 its edge. The larger of the two directions counts,
            // since a tall box may fill the height and hardly any of the width.
            widest = std::max({widest, std::fabs(e.x) / (-e.z * tanHeight * k.aspect), std::fabs(e.y) / (-e.z * tanHeight)});
        }
        const float size = std::max({k.box.maxX - k.box.minX, k.box.maxY - k.box.minY, k.box.maxZ - k.box.minZ});
        // Smaller boxes are left out, as they need not fill the view: the single point has size 0
        // and its share is 0 at any distance. The small box far away is exactly 10 wide and still
        // counts.
        if (size >= 10) {
            EXPECT_GT(widest, 0.85) << k.what;
        }
    }
}

TEST_F(ViewerCameraTest, FarClipPlaneReachesPastALargeScene) {
    Camera camera;
    // The box is 10000 wide and deep, too large to fit in front of a far plane at 1000, so framing
    // has to move that plane out.
    const BoundingBox box{-5000, 5000, -10, 10, -5000, 5000};
    frameBounds(camera, box, 16.0f / 9.0f);
    expectBoxInView(camera, box, 16.0f / 9.0f, "large scene");
    EXPECT_GT(camera.far, 1000.0f);

    Camera small;
    frameBounds(small, {-1, 1, -1, 1, -1, 1}, 16.0f / 9.0f);
    // A box that fits leaves the far plane at 1000: it is moved out for large scenes, not pulled
    // in for small ones.
    EXPECT_EQ(small.far, 1000.0f);
}

TEST_F(ViewerCameraTest, BoundsOfTheVisibleMeshesAsDrawn) {
    Level level;
    PolyMesh* moved = addCubeMesh(level, Vector3(10, 0, 0), 1);
    moved->scale = Vector3(2, 2, 2);
    // Counting this hidden mesh would put minX at -501.
    addCubeMesh(level, Vector3(-500, 0, 0), 1)->visible = false;
    level.polyMeshes.push_back(new PolyMesh);  // no vertices
    PolyMesh* turned = addCubeMesh(level, Vector3(0, 0, -20), 1);
    // Turned by 45 degrees about y, the cube reaches the square root of 2 along x and z instead of
    // 1, while its height stays the same.
    turned->rot.y = 45;
    const float diagonal = std::sqrt(2.0f);

    BoundingBox box;
    ASSERT_TRUE(visibleMeshBounds(level, box));
    EXPECT_NEAR(box.minX, -diagonal, 1e-4);
    // From the moved mesh: position 10 plus the half edge 1 at scale 2. The turned mesh sets minX
    // and minZ, so each of the two decides some sides of the box.
    EXPECT_NEAR(box.maxX, 12, 1e-4);
    EXPECT_NEAR(box.minY, -2, 1e-4);
    EXPECT_NEAR(box.maxY, 2, 1e-4);
    EXPECT_NEAR(box.minZ, -20 - diagonal, 1e-4);
    EXPECT_NEAR(box.maxZ, 2, 1e-4);

    // Through the scene graph, a child mesh sits in its parent's frame.
    auto* child = new PolyMesh;
    addCube(*child, Vector3(), 1);
    child->pos = Vector3(0, 10, 0);
    level.polyMeshes.push_back(child);
    auto* parentNode = new SceneNode;
    parentNode->kind = ObjectKind::PolyMesh;
    parentNode->object = moved;
    // The links are set by hand in both directions, parent to child and back, and each mesh also
    // points to its node.
    parentNode->parent = &level.sceneGraph.root;
    level.sceneGraph.root.children.push_back(parentNode);
    moved->node = parentNode;
    auto* childNode = new SceneNode;
    childNode->kind = ObjectKind::PolyMesh;
    childNode->object = child;
    childNode->parent = parentNode;
    parentNode->children.push_back(childNode);
    child->node = childNode;
    ASSERT_TRUE(visibleMeshBounds(level, box));
    EXPECT_NEAR(box.maxY, 22, 1e-4);  // parent at scale 2: (10 + 1) * 2
    engineSettings->sceneGraph = false;
    ASSERT_TRUE(visibleMeshBounds(level, box));
    // Without the scene graph the child's own position counts alone: 10 + 1. The drop from 22 also
    // shows that each call starts the box afresh instead of growing the one passed in.
    EXPECT_NEAR(box.maxY, 11, 1e-4);

    Level empty;
    empty.polyMeshes.push_back(new PolyMesh);
    // A mesh without vertices gives no bounds, so the result has to be checked before the box is
    // used.
    EXPECT_FALSE(visibleMeshBounds(empty, box));
}

TEST_F(ViewerCameraTest, ViewerFliesWithTheLevelsCameraOrFramesTheMeshes) {
    Level level;
    addCubeMesh(level, Vector3(100, 0, -300), 1);
    startViewerCamera(level, 16.0f / 9.0f);
    EXPECT_TRUE(level.camera->fly);
    BoundingBox box;
    ASSERT_TRUE(visibleMeshBounds(level, box));
    expectBoxInView(*level.camera, box, 16.0f / 9.0f, "level without a camera");

    // A loaded camera became the active one: the viewer keeps its place and view.
    Level brought;
    addCubeMesh(brought, Vector3(100, 0, -300), 1);
    auto* camera = new Camera;
    camera->pos = Vector3d(1, 2, 3);
    camera->rot = Vector3d(10, 20, 0);
    brought.cameras.push_back(camera);
    // The camera is both listed and made the active one. The mesh stands far from it, so framing
    // the mesh would change the position and turn checked below.
    brought.camera = camera;
    startViewerCamera(brought, 16.0f / 9.0f);
    EXPECT_TRUE(camera->fly);
    EXPECT_EQ(camera->pos.x, 1.0);
    EXPECT_EQ(camera->pos.z, 3.0);
    EXPECT_EQ(camera->rot.y, 20.0);

    // Nothing visible: the camera stays where it starts, flying.
    Level bare;
    // Without bounds there is nothing to frame, but the level still needs an active camera, which
    // the next checks read.
    startViewerCamera(bare, 16.0f / 9.0f);
    EXPECT_TRUE(bare.camera->fly);
    EXPECT_EQ(bare.camera->pos.z, 0.0);
}
