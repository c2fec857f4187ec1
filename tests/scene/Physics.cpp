// The physics table, physics.trace, and the bodies of collide and dynamic polymeshes.
#include <gtest/gtest.h>

#include <mutex>

#include <ode/ode.h>

#include "CurrentLevel.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "scene/Camera.h"
#include "scene/Level.h"
#include "scene/Physics.h"
#include "scene/PolyMesh.h"
#include "script/Script.h"

namespace {

class PhysicsTable : public ::testing::Test {
protected:
    // initPhysics runs once because the Script it sets up is shared by all tests in the process.
    // Marking afterwards keeps its messages out of the checks.
    void SetUp() override {
        static std::once_flag registered;
        std::call_once(registered, initPhysics);
        messages.mark();
    }

    // Two triangles form a square 100 units wide at y = 0, centred under the traces that start at
    // x = z = 0. The same mesh pointer goes into both of the level's lists.
    void addFloor() {
        auto* mesh = new PolyMesh;
        for (Vector3 c : {Vector3(-50, 0, -50), Vector3(-50, 0, 50), Vector3(50, 0, 50), Vector3(-50, 0, -50),
                          Vector3(50, 0, 50), Vector3(50, 0, -50)}) {
            Vertex v;
            v.pos = c;
            mesh->vertices.push_back(v);
        }
        // The count is a separate field and has to match the six vertices pushed above.
        mesh->vertexCount = 6;
        level.polyMeshes.push_back(mesh);
        level.collideMeshes.push_back(mesh);
    }

    Level level;
    // Declared after `level` because it is built from it; members are destroyed in reverse, so it
    // also goes first.
    CurrentLevel current{level};
    ScriptMessageMark messages;
};

// Starts at y = 10 and moves down by 100 with radii of 1. It is kept as text so a field can be
// picked by appending ".y".
const char* const downTrace = "physics.trace({x=0,y=10,z=0},{x=0,y=-100,z=0},{x=1,y=1,z=1})";

}  // namespace

TEST_F(PhysicsTable, TraceAgainstAFloorAndWithout) {
    // Nothing is in the way, so y ends at 10 - 100 = -90 plus a gap of 0.05. Multiplying by 1000
    // and adding 0.5 before the floor rounds to thousandths, which hides float noise.
    EXPECT_EQ(evalScript(std::string("math.floor(") + downTrace + ".y * 1000 + 0.5)"), "-89950");
    addFloor();
    // The floor at 0 plus the radius 1 plus the same 0.05 gives 1.05.
    EXPECT_EQ(evalScript(std::string("math.floor(") + downTrace + ".y * 1000 + 0.5)"), "1050");
    EXPECT_EQ(evalScript(std::string(downTrace) + ".x"), "0");
    EXPECT_EQ(evalScript(std::string(downTrace) + ".z"), "0");
    // The trace works on the camera: it sets `collided` and leaves the radii as they were.
    EXPECT_TRUE(level.camera->collided);
    // The trace used radii of 1, so a y of 8 shows that they did not stay on the camera.
    EXPECT_EQ(level.camera->scale, Vector3(1, 8, 1));
    EXPECT_TRUE(messages.since().empty());
}

TEST_F(PhysicsTable, TraceMisuse) {
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"physics.trace({x=0,y=0,z=0},{x=0,y=0,z=0})", "Trace Error: bad arguments"},
        {"physics.trace(1,{x=0,y=0,z=0},{x=1,y=1,z=1})", "Trace Error: bad arguments, from must be a vector3d"},
        {"physics.trace({x=0,y=0},{x=0,y=0,z=0},{x=1,y=1,z=1})", "Trace Error: bad arguments, from wrong size"},
        {"physics.trace({x=0,y=0,z=0},'v',{x=1,y=1,z=1})", "Trace Error: bad arguments, velocity must be vector3d"},
        {"physics.trace({x=0,y=0,z=0},{x=0,y=0,z=0,w=0},{x=1,y=1,z=1})",
         "Trace Error: bad arguments, velocity vector wrong size"},
        {"physics.trace({x=0,y=0,z=0},{x=0,y=0,z=0},2)", "Trace Error: bad arguments, radius vector must be vector3d"},
        {"physics.trace({x=0,y=0,z=0},{x=0,y=0,z=0},{1})",
         "Trace Error: bad arguments, radius wrong number of arguments"},
    };
    // Checks run in order: argument count, then for each argument its type and its number of
    // entries. {x=0,y=0} has too few entries, and the one with w too many. A refused call returns
    // nothing.
    for (const auto& k : cases) {
        messages.mark(k.call);
        EXPECT_EQ(evalScript(std::string("select('#', ") + k.call + ")"), "0") << k.call;
        EXPECT_EQ(messages.newest(), k.message) << k.call;
    }
    // Positional entries pass the size check and count as zeros.
    messages.mark();
    // {1,2,3} has three entries but no x, y or z, so the start is 0 and y becomes 0 - 1 + 0.05.
    // The digits are the nearest float to -0.95 printed with more precision.
    EXPECT_EQ(evalScript("physics.trace({1,2,3},{x=0,y=-1,z=0},{x=1,y=1,z=1}).y"), "-0.94999998807907");
    // A zero radius cannot scale space: the position stays, nothing becomes NaN.
    EXPECT_EQ(evalScript("physics.trace({x=1,y=2,z=3},{x=0,y=-1,z=0},{1,2,3}).y"), "2");
    EXPECT_TRUE(messages.since().empty());
}

TEST_F(PhysicsTable, SettingsAreBound) {
    // Script assignments land directly in the C++ physicsState, and collide accepts any text.
    Script::instance().doString("physics.gravity.y = -2 physics.collide = 'anything'");
    EXPECT_EQ(physicsState.gravity.y, -2.0f);
    EXPECT_EQ(physicsState.collide, "anything");
    // physicsState outlives the test, so it is left with these values, not the odd ones above.
    Script::instance().doString("physics.gravity.y = -1 physics.collide = 'slide'");
    EXPECT_EQ(evalScript("physics.gravity.y"), "-1");
}

TEST(PhysicsBody, MassReachesTheBodyOnlyWhenValid) {
    const struct {
        float mass;
        dReal expected;  // 1 is the library's default mass
    } cases[] = {{5.0f, 5.0}, {1.0f, 1.0}, {0.0f, 1.0}, {-3.0f, 1.0}, {NAN, 1.0}, {INFINITY, 1.0}};
    // Zero, negative, NaN and infinite masses are not passed on, so the body keeps the mass of 1
    // it was created with.
    for (const auto& k : cases) {
        PolyMesh mesh;
        mesh.mass = k.mass;
        mesh.pos = Vector3(1, 2, 3);
        mesh.createPhysicsBody();
        ASSERT_NE(mesh.body, nullptr);
        dMass m;
        dBodyGetMass(mesh.body, &m);
        EXPECT_DOUBLE_EQ(m.mass, k.expected) << k.mass;
        const dReal* p = dBodyGetPosition(mesh.body);
        EXPECT_DOUBLE_EQ(p[1], 2.0);
        // The mesh is not dynamic, so its body is disabled, and ODE does not move disabled bodies
        // when it steps the world.
        EXPECT_FALSE(dBodyIsEnabled(mesh.body));
    }
}

TEST(PhysicsBody, DynamicBodyIsEnabledAndEachJoiningMakesANewBody) {
    PolyMesh mesh;
    mesh.dynamic = true;
    mesh.createPhysicsBody();
    // Kept to compare after the second creation. The last check still reads this body's world, so
    // createPhysicsBody must not destroy the old body when it makes a new one.
    const dBodyID first = mesh.body;
    EXPECT_TRUE(dBodyIsEnabled(first));
    mesh.markPhysicsDetached();
    EXPECT_TRUE(mesh.physicsDetached);
    mesh.createPhysicsBody();
    EXPECT_NE(mesh.body, first);
    // Creating the body also clears the mark set by markPhysicsDetached.
    EXPECT_FALSE(mesh.physicsDetached);
    EXPECT_EQ(dBodyGetWorld(first), physicsWorld());
}
