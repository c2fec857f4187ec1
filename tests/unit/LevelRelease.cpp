// A Level's end and the work of kinds/ on its objects: releaseLevel takes the tables and the
// records above the scene while the scene's own records are still there, the default
// material, and deletes asked of a Level that is not current.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "SceneFixture.h"
#include "core/InstanceCounter.h"
#include "kinds/LevelAdd.h"
#include "kinds/LevelRelease.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "ui/Panel.h"

namespace {

using LevelEnd = SceneTest;

TEST_F(LevelEnd, ReleaseTakesTablesAndUpperKindsBeforeTheSceneFreesItsRecords) {
    const int panelsBefore = instanceCounters().get("Level::panels");
    const int meshesBefore = instanceCounters().get("Level::objects");
    auto* other = new Level;
    addObject(*other, "m", "mesh");
    addObject(*other, "l", "pointlight");
    addObject(*other, "p", "panel");
    ASSERT_NE(other->objTable, nullptr);
    EXPECT_EQ(instanceCounters().get("Level::panels"), panelsBefore + 1);

    releaseLevel(*other);
    EXPECT_EQ(other->objTable, nullptr);
    EXPECT_EQ(other->matTable, nullptr);
    EXPECT_EQ(other->polyMeshMap.get("m")->table, nullptr) << "no table reads a record about to be freed";
    EXPECT_TRUE(other->panels.empty());
    EXPECT_EQ(instanceCounters().get("Level::panels"), panelsBefore);
    // The scene's records and nodes are still there for the Level's destructor.
    EXPECT_EQ(other->polyMeshes.size(), 1u);
    EXPECT_EQ(other->sceneGraph.root.children.size(), 2u);
    EXPECT_EQ(instanceCounters().get("Level::objects"), meshesBefore + 1);

    delete other;
    EXPECT_EQ(instanceCounters().get("Level::objects"), meshesBefore);
}

// The default material is made one way: through addObject, with its table, and the look
// only the material made here gets.
TEST_F(LevelEnd, DefaultMaterialIsMadeOnceWithItsTable) {
    ensureDefaultMaterial(level());
    ensureDefaultMaterial(level());  // the second call finds it
    ASSERT_EQ(level().materials.size(), 1u);
    EXPECT_EQ(level().materialCount, 1);
    const Material& material = *level().materials[0];
    EXPECT_EQ(material.name, "default");
    EXPECT_EQ(level().materialMap.get("default"), &material);
    EXPECT_EQ(level().materialIndexMap.get("default"), 0);
    EXPECT_EQ(material.diffuse, Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(material.uv[0].scale.x, 6.0f);
    EXPECT_TRUE(material.hasScriptTable);
    EXPECT_EQ(eval("mat.default.uv0.scale.x"), "6");

    // A new polymesh takes the default material the Level has.
    ASSERT_TRUE(run("level.add('m', 'mesh')"));
    EXPECT_EQ(level().materials.size(), 1u);
}

// A deleteObject asked of a Level that is not current takes the table from that Level's obj
// bookkeeping, not the current one's.
TEST_F(LevelEnd, DeletingFromAnotherLevelLeavesTheCurrentLevelsTable) {
    ASSERT_TRUE(run(R"(level.add("shared", "panel"))"));
    TestLevel other;
    Panel* panel = static_cast<Panel*>(addObject(other, "shared", "panel").object);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(other.objTableOwners.contains("shared"));
    EXPECT_TRUE(deleteObject(other, "shared"));
    EXPECT_FALSE(other.panelMap.contains("shared"));
    EXPECT_FALSE(other.objTableOwners.contains("shared"));
    EXPECT_TRUE(level().objTableOwners.contains("shared"));
    EXPECT_TRUE(deleteObject(level(), "shared"));
    EXPECT_FALSE(level().objTableOwners.contains("shared"));
}

}  // namespace
