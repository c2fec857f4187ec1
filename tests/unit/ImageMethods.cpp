// The script methods of the scene's tables that read image files work without a GL context:
// the hair maps are read at once, a lightmap keeps its file and waits for one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoundLevel.h"
#include "ScriptMessageMark.h"
#include "TextureTestFiles.h"
#include "core/System.h"
#include "platform/FileSystem.h"
#include "scene/Level.h"
#include "scene/PolyMesh.h"
#include "scene/objects/Hair.h"
#include "script/Script.h"

namespace {

bool run(const std::string& text) { return Script::instance().doString(text); }

class ImageMethods : public testing::Test {
protected:
    void SetUp() override {
        System::get().workingDirectory = platform::workingDirectory();
        level = newBoundLevel();
        ASSERT_TRUE(run("level.add('m', 'mesh') level.add('grass', 'hair')"));
        texturetest::writePicture("map.bmp", 2, 2, {200, 100, 50});
        messages.mark();
    }
    void TearDown() override { dropLevel(level); }

    Level* level = nullptr;
    ScriptMessageMark messages;
};

TEST_F(ImageMethods, HairMapsAreReadAtOnce) {
    ASSERT_TRUE(run("obj.grass:loadWindMap('map.bmp') obj.grass:loadDensityMap('map.bmp')"));
    EXPECT_TRUE(messages.since().empty());
    const Hair& hair = *level->hairMap.get("grass");
    for (const HairMap* map : {&hair.windMap, &hair.densityMap}) {
        EXPECT_EQ(map->width, 2);
        EXPECT_EQ(map->height, 2);
        EXPECT_EQ(map->bytes.size(), 4u);
    }
}

TEST_F(ImageMethods, LightmapWaitsForAGlContext) {
    ASSERT_TRUE(run("obj.m:lightmap('map.bmp')"));
    EXPECT_TRUE(messages.since().empty());
    ASSERT_EQ(level->lightmaps.size(), 1u);
    EXPECT_TRUE(level->lightmaps[0].fileReference);
    EXPECT_FALSE(level->lightmaps[0].isUploaded());
    EXPECT_EQ(level->polyMeshMap.get("m")->lightmapIndex, 0);
}

}  // namespace
