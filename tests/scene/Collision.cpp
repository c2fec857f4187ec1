// The collide-and-slide: its geometry helpers, and ellipsoids moved through small Levels
// of collide polymeshes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "scene/Camera.h"
#include "scene/Collision.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"

namespace {

void expectNear(const Vector3& v, float x, float y, float z, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// A Level of the test's own, whose collide list the test fills.
struct CollisionScene {
    Level level;

    // A mesh of triangles given as corner triples, on the collide list.
    PolyMesh* addMesh(std::initializer_list<Vector3> corners, float friction = 0.0f) {
        auto* mesh = new PolyMesh;
        for (const Vector3& c : corners) {
            Vertex v;
            v.pos = c;
            mesh->vertices.push_back(v);
        }
        mesh->vertexCount = static_cast<int>(mesh->vertices.size());
        mesh->friction = friction;
        mesh->collide = true;
        level.polyMeshes.push_back(mesh);
        level.collideMeshes.push_back(mesh);
        return mesh;
    }

    // Two triangles covering -s..s in x and z at height y, facing up.
    PolyMesh* addFloor(float y, float s = 100.0f, float friction = 0.0f) {
        return addMesh({{-s, y, -s}, {-s, y, s}, {s, y, s}, {-s, y, -s}, {s, y, s}, {s, y, -s}}, friction);
    }

    Camera& camera() { return *level.camera; }

    Vector3 trace(Vector3 from, Vector3 motion, Vector3 radii = Vector3(1, 1, 1)) {
        camera().scale = radii;
        return collideWithMeshes(camera(), level.collideMeshes, from, motion);
    }
};

}  // namespace

TEST(CollisionGeometry, Helpers) {
    EXPECT_EQ(classifyPoint({0, 2, 0}, {0, 0, 0}, {0, 1, 0}), PlaneSide::InFront);
    EXPECT_EQ(classifyPoint({0, -2, 0}, {0, 0, 0}, {0, 1, 0}), PlaneSide::Behind);
    EXPECT_EQ(classifyPoint({5, 0.0005f, 5}, {0, 0, 0}, {0, 1, 0}), PlaneSide::OnPlane);

    EXPECT_DOUBLE_EQ(intersectRaySphere({0, 0, -5}, {0, 0, 1}, {0, 0, 0}, 1.0), 4.0);
    EXPECT_DOUBLE_EQ(intersectRaySphere({0, 3, -5}, {0, 0, 1}, {0, 0, 0}, 1.0), -1.0);

    expectNear(closestPointOnSegment({0, 0, 0}, {4, 0, 0}, {2, 3, 0}), 2, 0, 0);
    expectNear(closestPointOnSegment({0, 0, 0}, {4, 0, 0}, {-2, 3, 0}), 0, 0, 0);
    expectNear(closestPointOnSegment({0, 0, 0}, {4, 0, 0}, {9, 3, 0}), 4, 0, 0);
    expectNear(closestPointOnSegment({1, 1, 1}, {1, 1, 1}, {9, 3, 0}), 1, 1, 1);

    // The point lies as near to edge ab as to edge ca: ab's point wins the tie.
    expectNear(closestPointOnTriangle({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {-1, -1, 0}), 0, 0, 0);
    expectNear(closestPointOnTriangle({0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {3, 3, 0}), 2, 2, 0);
    EXPECT_TRUE(isPointInSphere({0, 1, 0}, {0, 0, 0}, 1.0));
    EXPECT_FALSE(isPointInSphere({0, 1.01f, 0}, {0, 0, 0}, 1.0));
}

TEST(Collision, FallOntoAFloor) {
    CollisionScene scene;
    expectNear(scene.trace({0, 10, 0}, {0, -100, 0}), 0, -89.95f, 0, 1e-3f);
    EXPECT_FALSE(scene.camera().collided);

    scene.addFloor(0);
    expectNear(scene.trace({0, 10, 0}, {0, -100, 0}), 0, 1.05f, 0, 1e-3f);
    EXPECT_TRUE(scene.camera().collided);
    // With radii (1, 2, 1) the ellipsoid rests two units up.
    expectNear(scene.trace({0, 10, 0}, {0, -100, 0}, {1, 2, 1}), 0, 2.1f, 0, 1e-3f);
}

TEST(Collision, ShortMotionAndMarginWithoutMeshes) {
    CollisionScene scene;
    expectNear(scene.trace({1, 2, 3}, {0.03f, 0, 0}), 1, 2, 3);
    expectNear(scene.trace({0, 0, 0}, {2, 0, 0}), 1.95f, 0, 0);
    // The margin is in scaled space: radius 2 along x doubles it.
    expectNear(scene.trace({0, 0, 0}, {2, 0, 0}, {2, 1, 1}), 1.9f, 0, 0);
    EXPECT_FALSE(scene.camera().collided);
}

TEST(Collision, WallStopsShortAndFloorSlidesByFriction) {
    CollisionScene scene;
    // A wall at x = 5 facing -x.
    scene.addMesh({{5, -10, -10}, {5, 10, 10}, {5, 10, -10}, {5, -10, -10}, {5, -10, 10}, {5, 10, 10}});
    const Vector3 end = scene.trace({0, 0, 0}, {20, 0, 0});
    EXPECT_TRUE(scene.camera().collided);
    EXPECT_NEAR(end.x, 3.95f, 1e-3f);
    EXPECT_LT(end.x, 4.0f);

    // Sliding from a contact: the slide plane's normal runs from the contact to the moved
    // base point, which lies the margin short of it.
    for (float friction : {0.0f, 1.0f, 2.5f, -3.0f}) {
        CollisionScene floorScene;
        floorScene.addFloor(0, 100, friction);
        const Vector3 slid = floorScene.trace({0, 1.5f, 0}, {10, -1, 0});
        EXPECT_TRUE(floorScene.camera().collided);
        EXPECT_TRUE(std::isfinite(slid.x) && std::isfinite(slid.y) && std::isfinite(slid.z));
        EXPECT_NEAR(slid.z, 0.0f, 1e-5f);
        if (friction >= 1.0f) {
            // Friction 1 (or more, clamped) stops at the contact.
            EXPECT_NEAR(slid.x, 4.95f, 1e-2f) << friction;
            EXPECT_NEAR(slid.y, 1.005f, 1e-2f) << friction;
        } else {
            // Friction 0 (or less, clamped) keeps the whole slide along the floor.
            EXPECT_GT(slid.x, 9.5f) << friction;
            EXPECT_LT(slid.x, 10.05f) << friction;
            EXPECT_GE(slid.y, 1.0f) << friction;
            EXPECT_LT(slid.y, 1.5f) << friction;
        }
    }
}

TEST(Collision, EmbeddedSphereReturnsTheLastCompletedStep) {
    CollisionScene scene;
    scene.addFloor(0);
    // A new camera's first step starts inside the floor: the last position of a new camera,
    // scaled by the radii.
    expectNear(scene.trace({5, 0.5f, 5}, {0, -4, 0}, {2, 2, 2}), 0, 0, 0);
    EXPECT_TRUE(scene.camera().collided);
    scene.trace({3, 4, 0}, {1, 0, 0});  // a free step records (3, 4, 0)
    expectNear(scene.trace({5, 0.5f, 5}, {0, -4, 0}), 3, 4, 0);
}

TEST(Collision, EarlierMeshWinsAnEqualDistance) {
    CollisionScene scene;
    PolyMesh* first = scene.addFloor(0, 100, 0.0f);
    scene.addFloor(0, 100, 1.0f);
    scene.trace({0, 5, 0}, {3, -10, 0});
    EXPECT_EQ(scene.camera().collision.hitMesh, first);
}

TEST(Collision, CornerEndsWithinTheStepBound) {
    CollisionScene scene;
    // A narrow V-shaped trough: each slide meets the other wall.
    scene.addMesh({{-10, 10, -50}, {0, 0, 50}, {0, 0, -50}, {-10, 10, -50}, {-10, 10, 50}, {0, 0, 50}});
    scene.addMesh({{10, 10, -50}, {0, 0, -50}, {0, 0, 50}, {10, 10, -50}, {0, 0, 50}, {10, 10, 50}});
    const Vector3 end = scene.trace({0.3f, 5, 0}, {0.2f, -500, 0});
    EXPECT_TRUE(std::isfinite(end.x) && std::isfinite(end.y) && std::isfinite(end.z));
    EXPECT_GT(end.y, 0.5f);
}

TEST(Collision, LeftOverVerticesAndFlatTrianglesRecordNothing) {
    CollisionScene scene;
    // A flat triangle, then two vertices that make no triangle.
    scene.addMesh({{-5, 0, 0}, {0, 0, 0}, {5, 0, 0}, {-5, 0, -5}, {5, 0, 5}});
    expectNear(scene.trace({0, 10, 0}, {0, -20, 0}), 0, -9.95f, 0, 1e-3f);
    EXPECT_FALSE(scene.camera().collided);
}

TEST(Collision, RadiusThatIsNotPositiveLeavesThePosition) {
    CollisionScene scene;
    scene.addFloor(0);
    for (Vector3 radii : {Vector3(0, 0, 0), Vector3(1, -1, 1), Vector3(1, NAN, 1)}) {
        const Vector3 end = scene.trace({1, 2, 3}, {0, -10, 0}, radii);
        expectNear(end, 1, 2, 3);
    }
}

// The walk reads a packed copy of the transformed corners; every change that reaches the
// transformed cache must reach the copy as well, and nothing else may.
TEST(Collision, FollowsTheMeshAfterItsTransformOrVerticesChange) {
    const auto setHeight = [](PolyMesh& m, float y) {
        for (int i = 0; i < m.vertexCount; ++i) {
            Vector3 p = m.vertices[static_cast<std::size_t>(i)].pos;
            p.y = y;
            ASSERT_TRUE(m.setVertex(i, p));
        }
    };
    struct Case {
        const char* change;
        std::function<void(CollisionScene&, PolyMesh&)> apply;
        Vector3 from, motion, end;
    };
    const Vector3 fall(0, -100, 0);
    const Case cases[] = {
        {"nothing", [](CollisionScene&, PolyMesh&) {}, {0, 10, 0}, fall, {0, 2.05f, 0}},
        {"moved", [](CollisionScene&, PolyMesh& m) { m.pos = Vector3(0, 5, 0); }, {0, 10, 0}, fall, {0, 7.05f, 0}},
        {"scaled", [](CollisionScene&, PolyMesh& m) { m.scale = Vector3(1, 3, 1); }, {0, 10, 0}, fall, {0, 4.05f, 0}},
        // A quarter turn about z stands the floor up as a wall at x = 1 facing +x.
        {"turned", [](CollisionScene&, PolyMesh& m) { m.rot = Vector3(0, 0, -90); }, {10, 0, 0}, {-20, 0, 0},
         {2.05f, 0, 0}},
        {"grown",
         [](CollisionScene&, PolyMesh& m) {
             const float s = 100.0f;
             for (Vector3 corner : {Vector3(-s, 4, -s), Vector3(-s, 4, s), Vector3(s, 4, s), Vector3(-s, 4, -s),
                                    Vector3(s, 4, s), Vector3(s, 4, -s)}) {
                 Vertex v;
                 v.pos = corner;
                 m.vertices.push_back(v);
             }
             m.vertexCount += 6;
         },
         {0, 10, 0}, fall, {0, 5.05f, 0}},
        // Moved corners reach the cache, and the walk, at the next change of the transform.
        {"corners set", [&](CollisionScene&, PolyMesh& m) { setHeight(m, 4); }, {0, 10, 0}, fall, {0, 2.05f, 0}},
        {"corners set, then moved",
         [&](CollisionScene&, PolyMesh& m) {
             setHeight(m, 4);
             m.pos = Vector3(0.5f, 0, 0);
         },
         {0, 10, 0}, fall, {0, 5.05f, 0}},
        // A copy takes the source's cache as it stands; the source leaves the walk.
        {"copied",
         [&](CollisionScene& scene, PolyMesh& m) {
             setHeight(m, 4);
             PolyMesh* copy = scene.addMesh({});
             copy->copyPropertiesFrom(m);
             copy->inCollideList = true;
             scene.level.collideMeshes = {copy};
         },
         {0, 10, 0}, fall, {0, 2.05f, 0}},
    };
    for (const Case& c : cases) {
        CollisionScene scene;
        PolyMesh* floor = scene.addFloor(1);
        floor->inCollideList = true;  // on the list already: the update leaves the physics alone
        floor->update(scene.level);
        expectNear(scene.trace({0, 10, 0}, fall), 0, 2.05f, 0, 1e-3f);
        c.apply(scene, *floor);
        floor->update(scene.level);
        for (PolyMesh* mesh : scene.level.collideMeshes) mesh->update(scene.level);
        const Vector3 end = scene.trace(c.from, c.motion);
        EXPECT_NEAR(end.x, c.end.x, 1e-3f) << c.change;
        EXPECT_NEAR(end.y, c.end.y, 1e-3f) << c.change;
        EXPECT_NEAR(end.z, c.end.z, 1e-3f) << c.change;
        EXPECT_TRUE(scene.camera().collided) << c.change;
    }
}
