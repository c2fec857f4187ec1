// Instances: linking to a polymesh, and the overrides applied around the instance's draw.
#include "FreshLevel.h"
#include "kinds/LevelAdd.h"
#include "kinds/LevelRelease.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Instance.h"

namespace {

// Adds a mesh a and an instance i to a fresh level. The mesh gets a position and scale unlike the
// instance's zeros, so that an override shows. Both pointers belong to the level.
class InstanceTest : public FreshLevelTest {
protected:
    void SetUp() override {
        FreshLevelTest::SetUp();
        mesh = static_cast<PolyMesh*>(addObject(level(), "a", "mesh").object);
        instance = static_cast<Instance*>(addObject(level(), "i", "instance").object);
        mesh->pos = Vector3(5, 0, 0);
        mesh->scale = Vector3(2, 2, 2);
    }
    PolyMesh* mesh = nullptr;
    Instance* instance = nullptr;
};

TEST_F(InstanceTest, OverridesHoldOnlyBetweenApplyAndRestore) {
    ASSERT_TRUE(run("obj.i:link('a') obj.i.posOverride = true"));
    ASSERT_TRUE(instance->linked);
    EXPECT_EQ(instance->linked->object, mesh);
    // The instance's position was never set, so its (0, 0, 0) replaces the mesh's. The scale has
    // no override and stays.
    instance->applyOverrides();
    EXPECT_EQ(mesh->pos, Vector3(0, 0, 0));
    EXPECT_EQ(mesh->scale, Vector3(2, 2, 2));
    instance->restoreOverrides();
    EXPECT_EQ(mesh->pos, Vector3(5, 0, 0));

    ASSERT_TRUE(run("obj.i.posOverride = false obj.i.scaleOverride = true obj.i.scale.x = 3"));
    instance->applyOverrides();
    EXPECT_EQ(mesh->pos, Vector3(5, 0, 0));
    // An override replaces the whole vector: only x was set, so y and z arrive as the instance's
    // zeros and not as the mesh's 2.
    EXPECT_EQ(mesh->scale, Vector3(3, 0, 0));
    instance->restoreOverrides();
    EXPECT_EQ(mesh->scale, Vector3(2, 2, 2));
    EXPECT_EQ(eval("obj.a.scale.x"), "2");
}

TEST_F(InstanceTest, LinkMisuse) {
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"obj.i:link()", "link error, bad args"},
        {"obj.i:link('b')", "error, unable to link because object 'b' not found."},
        {"obj.i:link(5)", "error, unable to link because object '' not found."},
    };
    for (const Case& c : cases) {
        messageMark.mark(c.call);
        EXPECT_TRUE(run(c.call)) << c.call;
        EXPECT_EQ(messages(), std::vector<std::string>{c.message}) << c.call;
    }
    EXPECT_FALSE(instance->linked);
    // The instance gets its pos entry by linking, so after failed links there is none.
    EXPECT_EQ(eval("obj.i.pos"), "nil");
}

TEST_F(InstanceTest, RelinkAndDeletedTargetLeaveNothingStale) {
    ASSERT_NE(addObject(level(), "b", "mesh").object, nullptr);
    ASSERT_TRUE(run("obj.i:link('a') obj.i:link('b') obj.i.posOverride = true obj.i.pos.y = 4"));
    PolyMesh* b = level().polyMeshMap.get("b");
    // Two links leave the bindings of one: the second call replaces the first set and does not add
    // to it.
    EXPECT_EQ(instance->bindings.size(), 3u);
    instance->applyOverrides();
    EXPECT_EQ(b->pos, Vector3(0, 4, 0));
    EXPECT_EQ(mesh->pos, Vector3(5, 0, 0));
    instance->restoreOverrides();

    // Deleting the target also unlinks the instance, which would otherwise keep a pointer to a
    // freed mesh.
    EXPECT_TRUE(deleteObject(level(), "b"));
    EXPECT_FALSE(instance->linked);
    EXPECT_TRUE(instance->bindings.empty());
    // The table's override entries reach no freed binding.
    EXPECT_TRUE(run("obj.i.pos.x = 3 obj.i.posOverride = true"));
    EXPECT_EQ(eval("obj.i.pos.x"), "nil");
    // With no link both calls must do nothing, even though posOverride was just set.
    instance->applyOverrides();
    instance->restoreOverrides();
}

}  // namespace
