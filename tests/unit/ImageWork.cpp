// The script methods of the scene and the mouse that read image files reach the renderer
// through tables of functions filled at start-up; an empty entry fails as a missing file does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoundLevel.h"
#include "ScriptMessageMark.h"
#include "TextureTestFiles.h"
#include "core/System.h"
#include "input/CursorWork.h"
#include "input/Mouse.h"
#include "platform/FileSystem.h"
#include "render/images/InstallImageWork.h"
#include "scene/ImageWork.h"
#include "scene/Level.h"
#include "scene/MaterialTable.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Hair.h"
#include "script/Script.h"

namespace {

bool run(const std::string& text) { return Script::instance().doString(text); }

class ImageWorkTest : public testing::Test {
protected:
    void SetUp() override {
        System::get().workingDirectory = platform::workingDirectory();
        static const bool tables = registerMaterialTable() && registerMouseTable();
        ASSERT_TRUE(tables);
        level = newBoundLevel();
        ASSERT_TRUE(run("material.add('wood') level.add('m', 'mesh') level.add('grass', 'hair') "
                        "level.add('rain', 'particle')"));
        texturetest::writePicture("map.bmp", 2, 2, {200, 100, 50});
        messages.mark();
    }
    void TearDown() override {
        installImageWork();
        dropLevel(level);
    }

    Level* level = nullptr;
    ScriptMessageMark messages;
};

TEST_F(ImageWorkTest, InstallFillsEveryEntry) {
    imageWork() = ImageWork{};
    cursorWork() = CursorWork{};
    installImageWork();
    const ImageWork& work = imageWork();
    EXPECT_TRUE(work.loadTextureImage && work.loadWaitingLightmaps && work.readHairMap && work.loadParticleTexture);
    EXPECT_TRUE(cursorWork().loadPicture);
}

// Every file exists and reads as an image: the failures come from the empty entries alone.
TEST_F(ImageWorkTest, EmptyEntriesFailAsMissingFilesDo) {
    imageWork() = ImageWork{};
    cursorWork() = CursorWork{};
    const struct {
        const char* call;
        const char* said;
    } cases[] = {
        {"mat.wood:addTexture('diffuse', 'map.bmp')", "Material::addTexture error, file 'map.bmp' not found!"},
        {"mat.wood:addTexture('bump', 'map.bmp')", "Material::addTexture error, file 'map.bmp' not found!"},
        {"obj.grass:loadWindMap('map.bmp')", "error loading windmap"},
        {"obj.grass:loadDensityMap('map.bmp')", "error loading densitymap"},
        {"obj.rain:load('map.bmp')", "Error loading file 'map.bmp', "},
        {"mouse.load('map.bmp')", "Error loading file 'map.bmp'"},
    };
    for (const auto& c : cases) {
        messages.mark(c.call);
        EXPECT_TRUE(run(c.call));
        EXPECT_EQ(messages.since(), std::vector<std::string>{c.said}) << c.call;
    }
    EXPECT_TRUE(level->textures.empty());
    EXPECT_TRUE(level->hairMap.get("grass")->windMap.bytes.empty());
    EXPECT_EQ(mouse.cursorTexture, -1);

    // A lightmap keeps its file and waits for the renderer, as it does before a GL context.
    messages.mark();
    ASSERT_TRUE(run("obj.m:lightmap('map.bmp')"));
    EXPECT_TRUE(messages.since().empty());
    ASSERT_EQ(level->lightmaps.size(), 1u);
    EXPECT_TRUE(level->lightmaps[0].fileReference);
    EXPECT_EQ(level->polyMeshMap.get("m")->lightmapIndex, 0);
}

// The hair maps need no GL context: the filled entry reads the same file.
TEST_F(ImageWorkTest, FilledEntryReadsTheHairMaps) {
    ASSERT_TRUE(run("obj.grass:loadWindMap('map.bmp') obj.grass:loadDensityMap('map.bmp')"));
    EXPECT_TRUE(messages.since().empty());
    const Hair& hair = *level->hairMap.get("grass");
    for (const HairMap* map : {&hair.windMap, &hair.densityMap}) {
        EXPECT_EQ(map->width, 2);
        EXPECT_EQ(map->height, 2);
        EXPECT_EQ(map->bytes.size(), 4u);
    }
}

}  // namespace
