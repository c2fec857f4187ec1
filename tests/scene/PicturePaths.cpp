#include <gtest/gtest.h>

#include "core/PicturePaths.h"
#include "platform/FileSystem.h"

namespace {

TEST(PicturePaths, NormalForms) {
    const std::pair<const char*, const char*> cases[] = {
        {"/w/game/pics/wall.bmp", "/w/game/pics/wall.bmp"},
        {"/w/./game//pics\\wall.bmp", "/w/game/pics/wall.bmp"},
        {"/w/game/../data/levels/town.qzl", "/w/data/levels/town.qzl"},
        {"/w/../../x.qzl", "/x.qzl"},
        {"/..", "/"},
        {"a/../../b", "../b"},
        {"../../b/./c", "../../b/c"},
        {"C:\\game\\..\\..\\tex\\a.bmp", "C:/tex/a.bmp"},
        {"", ""},
    };
    for (const auto& [text, normal] : cases) EXPECT_EQ(normalPath(text), normal) << text;
    for (const char* rooted : {"/a", "\\a", "C:\\a", "c:"}) EXPECT_TRUE(isRootedPath(rooted)) << rooted;
    for (const char* relative : {"a", "a/b", "..\\a", ""}) EXPECT_FALSE(isRootedPath(relative)) << relative;
}

// Both paths absolute, as the writer takes them: the picture as written from the level
// file's folder.
TEST(PicturePaths, RelativeToTheLevelFolder) {
    struct Case {
        const char *picture, *level, *relative;
    } cases[] = {
        {"/w/game/wall.bmp", "/w/game/level.qzl", "wall.bmp"},                       // same folder
        {"/w/game/pics/wall.bmp", "/w/game/level.qzl", "pics\\wall.bmp"},            // deeper
        {"/w/data/textures/wall.bmp", "/w/data/levels/town.qzl", "..\\textures\\wall.bmp"},  // sibling
        {"/w/textures/wall.bmp", "/w/levels/town.qzl", "..\\textures\\wall.bmp"},
        {"/w/data/textures/wall.bmp", "/w/town.qzl", "data\\textures\\wall.bmp"},
        {"/home/u/tex/a.bmp", "/home/u/lvl/deep/x.qzl", "..\\..\\tex\\a.bmp"},
        {"/opt/pics/a.bmp", "/home/u/x.qzl", "..\\..\\opt\\pics\\a.bmp"},  // different first folders
        {"/w/./game/../game/pics/a.bmp", "/w/sub/../game/x.qzl", "pics\\a.bmp"},     // dots
        {"C:\\game\\tex\\a.bmp", "C:/game/lvl/x.qzl", "..\\tex\\a.bmp"},            // backslashes
        {"D:\\a.bmp", "C:\\game\\x.qzl", "D:\\a.bmp"},                               // another drive
    };
    for (const Case& c : cases)
        EXPECT_EQ(pictureRelativeToLevel(c.picture, c.level), c.relative) << c.picture << " from " << c.level;
}

TEST(PicturePaths, SimilarPathsInTheOrderTried) {
    using Paths = std::vector<std::string>;
    struct Case {
        const char* what;
        const char *relative, *level;
        bool lightmap;
        Paths paths;
    } cases[] = {
        {"beside the level, then the older rule, then the last parts", "pics\\wall.bmp", "game/level.qzl", false,
         {"game/pics/wall.bmp", "pics/wall.bmp", "game/wall.bmp"}},
        {"a sibling folder", "..\\textures\\wall.bmp", "data/levels/town.qzl", false,
         {"data/levels/../textures/wall.bmp", "textures/wall.bmp", "data/levels/textures/wall.bmp",
          "data/levels/wall.bmp"}},
        {"a level in the working folder", "wall.bmp", "town.qzl", false, {"wall.bmp"}},
        {"a level from the root", "pics/wall.bmp", "/new/game/level.qzl", false,
         {"/new/game/pics/wall.bmp", "pics/wall.bmp", "/new/game/wall.bmp"}},
        // A file written before relative paths came from absolute ones.
        {"an absolute relative path", "\\old\\game\\pics\\wall.bmp", "game/level.qzl", false,
         {"game/old/game/pics/wall.bmp", "game/game/pics/wall.bmp", "game/pics/wall.bmp", "game/wall.bmp"}},
        {"an absolute path on a drive", "C:\\old\\pics\\wall.bmp", "game/level.qzl", false,
         {"game/old/pics/wall.bmp", "game/pics/wall.bmp", "game/wall.bmp"}},
        {"a lightmap's bare name", "lm.bmp", "data/game/level.qzl", true, {"data/game/lm.bmp", "game/lm.bmp"}},
        {"a lightmap's path", "\\old\\game\\lm.bmp", "game/level.qzl", true,
         {"game/old/game/lm.bmp", "game/game/lm.bmp", "game/lm.bmp"}},
        {"nothing stored", "", "game/level.qzl", false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(similarPicturePaths(c.relative, c.level, "/w/", c.lightmap), c.paths) << c.what;
}

// A path longer than the file system takes, or with a part longer than a name, names
// nothing: of a relative path of any length only the last parts that fit are tried.
TEST(PicturePaths, OnlyPathsTheFileSystemTakes) {
    std::string deep;
    for (int i = 0; i < 32767; ++i) deep += "a\\";
    const std::vector<std::string> paths = similarPicturePaths(deep + "wall.bmp", "game/level.qzl", "/w/", false);
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[paths.size() - 2], "game/a/wall.bmp");
    EXPECT_EQ(paths.back(), "game/wall.bmp");
    // Longest first, each from the root within the file system's length, and one more part
    // past it.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_TRUE(platform::fitsFileSystem("/w/" + paths[i])) << i;
        if (i > 0) EXPECT_EQ(paths[i - 1].size(), paths[i].size() + 2) << i;
    }
    EXPECT_GT(("/w/" + paths.front()).size() + 2, platform::longestPath());

    const std::string longName(platform::longestName() + 1, 'n');
    EXPECT_EQ(similarPicturePaths("x\\" + longName + "\\pics\\wall.bmp", "game/level.qzl", "/w/", false),
              (std::vector<std::string>{"game/pics/wall.bmp", "game/wall.bmp"}));
    // Nothing that fits: nothing to try.
    EXPECT_TRUE(similarPicturePaths(longName + ".bmp", "game/level.qzl", "/w/", true).empty());
}

}  // namespace
