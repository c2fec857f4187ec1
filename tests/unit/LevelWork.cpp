// The scene's side of the work kinds/ does for it through levelWork(): what a Level does with
// the entries empty (the scene alone), and where a Level's end runs the release.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "SceneFixture.h"
#include "core/InstanceCounter.h"
#include "kinds/LevelAdd.h"
#include "kinds/LevelRelease.h"
#include "scene/LevelWork.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"
#include "ui/Panel.h"

namespace {

// Puts levelWork() back as it was when the test ends.
class KeptLevelWork {
public:
    KeptLevelWork() : saved_(levelWork()) {}
    ~KeptLevelWork() { levelWork() = saved_; }

private:
    LevelWork saved_;
};

// A polymesh record entered in the Level's list and map alone, as the scene can make it.
PolyMesh* bareMesh(Level& level, const std::string& name) {
    auto* mesh = new PolyMesh;
    mesh->name = name;
    level.polyMeshes.push_back(mesh);
    level.polyMeshMap.get(name) = mesh;
    level.addNode(mesh, ObjectKind::PolyMesh);
    return mesh;
}

TEST(LevelWithoutKinds, MakesTheDefaultMaterialRecordButNoObjects) {
    KeptLevelWork kept;
    levelWork().add = nullptr;
    levelWork().deleteObject = nullptr;
    levelWork().release = nullptr;
    {
        Level level;
        ASSERT_TRUE(level.ensureDefaultMaterial());
        ASSERT_TRUE(level.ensureDefaultMaterial());  // the second call finds it
        ASSERT_EQ(level.materials.size(), 1u);
        EXPECT_EQ(level.materialCount, 1);
        const Material& material = *level.materials[0];
        EXPECT_EQ(material.name, "default");
        EXPECT_EQ(level.materialMap.get("default"), &material);
        EXPECT_EQ(level.materialIndexMap.get("default"), 0);
        EXPECT_EQ(material.diffuse, Vector4(1.0f, 1.0f, 1.0f, 1.0f));
        EXPECT_EQ(material.uv[0].scale.x, 6.0f);
        EXPECT_FALSE(material.hasScriptTable);
        EXPECT_EQ(material.table, nullptr);

        // A copy needs addObject; the scene's own records still go with the Level.
        bareMesh(level, "source");
        EXPECT_FALSE(level.copy("source", "copied"));
        EXPECT_FALSE(level.polyMeshMap.contains("copied"));
        EXPECT_EQ(level.polyMeshes.size(), 1u);
    }
}

// What the release saw of the Level it was given.
struct Seen {
    std::size_t meshes = 0;
    std::size_t nodes = 0;
    std::size_t panels = 0;
    int calls = 0;
};
Seen seen;

void watchedRelease(Level& level) {
    ++seen.calls;
    seen.meshes = level.polyMeshes.size();
    seen.nodes = level.sceneGraph.root.children.size();
    seen.panels = level.panels.size();
    releaseLevel(level);
}

using LevelEnd = SceneTest;

TEST_F(LevelEnd, ReleasesTablesAndUpperKindsBeforeTheSceneFreesItsRecords) {
    KeptLevelWork kept;
    levelWork().release = watchedRelease;
    seen = {};
    const int panelsBefore = instanceCounters().get("Level::panels");
    const int meshesBefore = instanceCounters().get("Level::objects");
    {
        Level other;
        addObject(other, "m", "mesh");
        addObject(other, "l", "pointlight");
        addObject(other, "p", "panel");
        EXPECT_EQ(instanceCounters().get("Level::panels"), panelsBefore + 1);
    }
    EXPECT_EQ(seen.calls, 1);
    // The scene's records and nodes were still there for the tables to be taken from them.
    EXPECT_EQ(seen.meshes, 1u);
    EXPECT_EQ(seen.nodes, 2u);
    EXPECT_EQ(seen.panels, 1u);
    EXPECT_EQ(instanceCounters().get("Level::panels"), panelsBefore);
    EXPECT_EQ(instanceCounters().get("Level::objects"), meshesBefore);
}

// A deleteObject asked of a Level that is not current takes the table from that Level's obj
// bookkeeping, not the current one's.
TEST_F(LevelEnd, DeletingFromAnotherLevelLeavesTheCurrentLevelsTable) {
    ASSERT_TRUE(run(R"(level.add("shared", "panel"))"));
    Level other;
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
