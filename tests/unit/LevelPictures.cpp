// The pictures a level file names: where the reader finds them once the level's folder has
// moved, and which sizes it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FreshLevel.h"
#include "ImageTestFiles.h"
#include "LevelFileBuilder.h"
#include "LogLines.h"
#include "TextureTestFiles.h"
#include "core/Path.h"
#include "kinds/ObjectTables.h"
#include "levelfile/LevelLoad.h"
#include "levelfile/LevelSave.h"
#include "render/images/ImageData.h"
#include "render/images/Textures.h"
#include "scene/TextureImage.h"

namespace fs = std::filesystem;

namespace {

class LevelPictures : public FreshLevelTest {
protected:
    void SetUp() override {
        FreshLevelTest::SetUp();
        bindLevelTables(level(), false);
        for (const char* folder : {"game", "moved", "old"}) fs::remove_all(folder);
    }

    static void writeImage(const std::string& file, int width, int height, uint32_t bytesPerPixel = 3) {
        const fs::path folder = fs::path(file).parent_path();
        if (!folder.empty()) fs::create_directories(folder);
        std::vector<unsigned char> pixels(std::size_t(width) * height * bytesPerPixel, 90);
        ASSERT_TRUE(saveImageByType(Path(file), imagetest::imageOf(pixels.data(), width, height, bytesPerPixel)));
    }

    // An entry as a script's texture leaves it: its file absolute, its pixels released.
    static TextureImage picture(const std::string& file, int width, int height) {
        TextureImage entry;
        entry.filePath = file;
        entry.width = width;
        entry.height = height;
        entry.bytesPerPixel = 3;
        entry.pixelsLoaded = std::make_shared<bool>(false);
        return entry;
    }

    static bool logged(LogChannel channel, std::size_t mark, const std::string& line) {
        const std::vector<std::string> lines = logLinesSince(channel, mark);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// Saved with its pictures as files, the level keeps each picture's path from its own folder:
// the folder moved elsewhere loads whole, the stored absolute paths being gone.
TEST_F(LevelPictures, ALevelSavedWithItsPicturesAsFilesSurvivesAMoveOfItsFolder) {
    writeImage("game/pics/wall.bmp", 16, 16);
    writeImage("game/pics/w2.bmp", 2, 2);
    writeImage("game/lm.bmp", 4, 4);
    level().textures = {picture(Path("game/pics/wall.bmp").absolute(), 16, 16),
                        picture(Path("game/pics/w2.bmp").absolute(), 2, 2)};
    level().textureCount = 2;
    level().lightmaps = {picture("game/lm.bmp", 4, 4)};  // a script's lightmap keeps its file as named
    level().lightmapCount = 1;
    ASSERT_TRUE(saveLevel(level(), Path("game/level.qzl"), true));
    const qzl::LevelFile saved = qzl::parse(qzl::readBytes("game/level.qzl"));
    ASSERT_EQ(saved.textures.size(), 2u);
    EXPECT_EQ(saved.textures[0].path, Path("game/pics/wall.bmp").absolute());
    EXPECT_EQ(saved.textures[0].relativePath, "pics\\wall.bmp");
    EXPECT_EQ(saved.textures[1].relativePath, "pics\\w2.bmp");
    EXPECT_EQ(saved.lightmaps[0].relativePath, "lm.bmp");
    // Saved by an absolute path, the same.
    ASSERT_TRUE(saveLevel(level(), Path(Path("game/level.qzl").absolute()), true));
    EXPECT_EQ(qzl::parse(qzl::readBytes("game/level.qzl")).textures[0].relativePath, "pics\\wall.bmp");

    fs::rename("game", "moved");
    renewLevel();
    bindLevelTables(level(), false);
    const std::size_t mark = logMark(LogChannel::Renderer);
    std::string reason;
    ASSERT_TRUE(loadLevel(level(), Path("moved/level.qzl"), &reason)) << reason;
    EXPECT_TRUE(logged(LogChannel::Renderer, mark, "texture file doesn't exist:" + Path("game/pics/wall.bmp").absolute()));
    EXPECT_TRUE(logged(LogChannel::Renderer, mark, "try to load similar file:" + Path("moved/pics/wall.bmp").absolute()));
    ASSERT_EQ(level().textures.size(), 2u);
    EXPECT_EQ(level().textures[0].width, 16);
    EXPECT_EQ(level().textures[1].width, 2);
    EXPECT_EQ(level().textures[1].height, 2);
    ASSERT_EQ(level().lightmaps.size(), 1u);
    EXPECT_EQ(level().lightmaps[0].width, 4);
}

// A picture's path from the level's folder leads where the OS goes, whichever side a link to
// the game's folder named: worked out between the names, it climbed out through the link and
// named the folder by its old name, so the folder moved elsewhere lost its pictures. The
// picture's folder is taken as a read finds it, in any case, and its name as the Level has it,
// whose ending chooses the reader.
TEST_F(LevelPictures, APathThroughALinkToTheGamesFolderLeadsToThePictureAfterAMove) {
    const struct {
        const char* level;
        const char* picture;
        const char* onDisk;
    } cases[] = {{"linked/levels/level.qzl", "game/pics/wall.bmp", "game/pics/wall.bmp"},
                 {"game/levels/level.qzl", "linked/pics/wall.bmp", "game/pics/wall.bmp"},
                 {"game/levels/level.qzl", "linked/PICS/wall.bmp", "game/pics/WALL.BMP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " naming " + c.picture);
        fs::remove_all("linked");
        writeImage("game/pics/wall.bmp", 8, 4);
        fs::rename("game/pics/wall.bmp", c.onDisk);
        fs::create_directories("game/levels");
        fs::create_directory_symlink("game", "linked");
        renewLevel();
        bindLevelTables(level(), false);
        level().textures = {picture(Path(c.picture).absolute(), 8, 4)};
        level().textureCount = 1;
        ASSERT_TRUE(saveLevel(level(), Path(c.level), true));
        EXPECT_EQ(qzl::parse(qzl::readBytes("game/levels/level.qzl")).textures[0].relativePath, "..\\pics\\wall.bmp");

        fs::rename("game", "moved");
        renewLevel();
        bindLevelTables(level(), false);
        std::string reason;
        EXPECT_TRUE(loadLevel(level(), Path("moved/levels/level.qzl"), &reason)) << reason;
        ASSERT_EQ(level().textures.size(), 1u);
        EXPECT_EQ(level().textures[0].width, 8);
        fs::remove_all("moved");
    }
    fs::remove("linked");
}

// A stored path the file system cannot take (a folder's name longer than a name may be, as
// another system may have written it) names nothing: the picture is looked for by its path
// from the level's folder, where the load failed with "file name too long".
TEST_F(LevelPictures, AStoredPathTheFileSystemCannotTakeIsLookedForFromTheLevelsFolder) {
    writeImage("game/pics/wall.bmp", 4, 2);
    const std::string longName(300, 'n');
    for (const std::string& stored : {"/elsewhere/" + longName + "/pics/wall.bmp", "/" + std::string(5000, 'p') + ".bmp"}) {
        SCOPED_TRACE(stored.substr(0, 20));
        qzl::LevelFile file(2);
        file.textures = {qzl::Texture::reference(stored, "pics\\wall.bmp")};
        file.save("game/level.qzl");
        renewLevel();
        bindLevelTables(level(), false);
        std::string reason;
        EXPECT_TRUE(loadLevel(level(), Path("game/level.qzl"), &reason)) << reason;
        ASSERT_EQ(level().textures.size(), 1u);
        EXPECT_EQ(level().textures[0].width, 4);
    }
}

// A file written before relative paths were worked out from absolute ones stores the same
// absolute path twice: its pictures are looked for below the level's folder by the path's
// last parts, and a failure names every path tried.
TEST_F(LevelPictures, AnOlderFilesPicturesAreFoundBelowTheLevelFolderByTheirLastParts) {
    writeImage("moved/pics/wall.bmp", 8, 8);
    writeImage("moved/lm.bmp", 16, 16);
    const std::string old = Path("old/game/").absolute();
    const auto stored = [](std::string path) {
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    };
    qzl::LevelFile file(2);
    file.textures = {qzl::Texture::reference(old + "pics/wall.bmp", stored(old + "pics/wall.bmp"))};
    file.lightmaps = {qzl::Texture::reference(old + "lm.bmp", stored(old + "lm.bmp"))};
    file.save("moved/level.qzl");
    const std::size_t mark = logMark(LogChannel::Renderer);
    std::string reason;
    ASSERT_TRUE(loadLevel(level(), Path("moved/level.qzl"), &reason)) << reason;
    EXPECT_TRUE(logged(LogChannel::Renderer, mark, "try to load similar file:" + Path("moved/pics/wall.bmp").absolute()));
    EXPECT_EQ(level().textures[0].width, 8);
    EXPECT_EQ(level().lightmaps[0].width, 16);

    for (const bool lightmap : {false, true}) {
        SCOPED_TRACE(lightmap ? "lightmap" : "texture");
        renewLevel();
        bindLevelTables(level(), false);
        qzl::LevelFile gone(2);
        const qzl::Texture missing = qzl::Texture::reference(old + "pics/gone.bmp", stored(old + "pics/gone.bmp"));
        (lightmap ? gone.lightmaps : gone.textures) = {missing};
        gone.save("moved/gone.qzl");
        EXPECT_FALSE(loadLevel(level(), Path("moved/gone.qzl"), &reason));
        EXPECT_NE(reason.find(std::string(lightmap ? "lightmap" : "texture") + " file doesn't exist:" + old + "pics/gone.bmp"),
                  std::string::npos)
            << reason;
        for (const char* tried : {"moved/pics/gone.bmp", "moved/gone.bmp"})
            EXPECT_NE(reason.find(Path(tried).absolute()), std::string::npos) << tried << " in " << reason;
    }
}

// A missing picture whose relative path has 32,767 parts (a level file of 66 KB): a path
// longer than the file system takes names nothing, so only the last parts that fit below
// the level's folder are tried, each once; the log and the failure name as many as a
// message holds and count the rest. A picture there is still found.
TEST_F(LevelPictures, AVeryLongRelativePathIsTriedOnlyAsFarAsTheFileSystemTakes) {
    std::string deep;
    for (int i = 0; i < 32767; ++i) deep += "a\\";
    fs::create_directories("moved");
    for (const bool lightmap : {false, true}) {
        SCOPED_TRACE(lightmap ? "lightmap" : "texture");
        renewLevel();
        bindLevelTables(level(), false);
        qzl::LevelFile file(2);
        (lightmap ? file.lightmaps : file.textures) = {qzl::Texture::reference("/old/gone.bmp", deep + "gone.bmp")};
        file.save("moved/deep.qzl");
        ASSERT_GT(fs::file_size("moved/deep.qzl"), 65000u);
        std::size_t mark = logMark(LogChannel::Renderer);
        std::string reason;
        EXPECT_FALSE(loadLevel(level(), Path("moved/deep.qzl"), &reason));
        std::size_t loggedBytes = 0;
        for (const std::string& line : logLinesSince(LogChannel::Renderer, mark)) loggedBytes += line.size();
        EXPECT_LT(loggedBytes, std::size_t(64) << 10);
        EXPECT_LT(reason.size(), std::size_t(16) << 10);
        EXPECT_NE(reason.find("similar file doesn't exist:" + Path("moved/a/a/").absolute()), std::string::npos);
        EXPECT_TRUE(reason.ends_with(" more")) << reason.substr(reason.size() - std::min<std::size_t>(reason.size(), 200));

        writeImage("moved/a/gone.bmp", 16, 16);
        renewLevel();
        bindLevelTables(level(), false);
        mark = logMark(LogChannel::Renderer);
        ASSERT_TRUE(loadLevel(level(), Path("moved/deep.qzl"), &reason)) << reason.substr(0, 200);
        EXPECT_TRUE(logged(LogChannel::Renderer, mark, "try to load similar file:" + Path("moved/a/gone.bmp").absolute()));
        EXPECT_EQ((lightmap ? level().lightmaps : level().textures)[0].width, 16);
        fs::remove_all("moved/a");
    }
}

// A referenced picture is taken at any size a script's texture takes: 2x2 to 8x8, sides that
// are no power of two.
TEST_F(LevelPictures, ReferencedPicturesOfEverySizeAScriptTakesLoad) {
    struct Case {
        const char* file;
        int width, height;
        uint32_t bytesPerPixel;
    } cases[] = {
        {"pics/w2.bmp", 2, 2, 3}, {"pics/w4.tga", 4, 4, 4}, {"pics/w8.bmp", 8, 8, 3},
        {"pics/odd.bmp", 100, 64, 3}, {"pics/one.bmp", 1, 1, 3},
    };
    qzl::LevelFile file(2);
    for (const Case& c : cases) {
        writeImage(c.file, c.width, c.height, c.bytesPerPixel);
        file.textures.push_back(qzl::Texture::reference(c.file, ""));
        file.lightmaps.push_back(qzl::Texture::reference(c.file, ""));
    }
    file.save("sizes.qzl");
    std::string reason;
    ASSERT_TRUE(loadLevel(level(), Path("sizes.qzl"), &reason)) << reason;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        for (const TextureImage* entry : {&level().textures[i], &level().lightmaps[i]}) {
            EXPECT_EQ(entry->width, cases[i].width) << cases[i].file;
            EXPECT_EQ(entry->height, cases[i].height) << cases[i].file;
            EXPECT_EQ(entry->bytesPerPixel, cases[i].bytesPerPixel) << cases[i].file;
        }
    }
}

// A grey picture (one byte a pixel) is taken as a script's texture takes it, in three bytes a
// pixel, as a texture and as a lightmap; and a level saved with its pixels stores it so.
TEST_F(LevelPictures, AGreyPictureLoadsAsAScriptsTextureTakesIt) {
    fs::create_directories("pics");
    ASSERT_TRUE(texturetest::writeGreyJpeg("pics/grey.jpg", 16, 8, 90));
    qzl::LevelFile file(2);
    file.textures = {qzl::Texture::reference("pics/grey.jpg", "")};
    file.lightmaps = {qzl::Texture::reference("pics/grey.jpg", "")};
    file.save("grey.qzl");
    std::string reason;
    ASSERT_TRUE(loadLevel(level(), Path("grey.qzl"), &reason)) << reason;
    for (const TextureImage* entry : {&level().textures[0], &level().lightmaps[0]}) {
        EXPECT_EQ(entry->bytesPerPixel, 3);
        ASSERT_NE(entry->pixels, nullptr);  // without a GL context they wait for their upload
        const std::vector<unsigned char> pixels(entry->pixels, entry->pixels + 16 * 8 * 3);
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 90), long(pixels.size()));
    }
    ASSERT_TRUE(saveLevel(level(), Path("stored.qzl"), false, &reason)) << reason;
    const qzl::LevelFile stored = qzl::parse(qzl::readBytes("stored.qzl"));
    EXPECT_EQ(stored.textures[0].fileReference, 0);
    EXPECT_EQ(stored.textures[0].bytesPerPixel, 3);
    EXPECT_EQ(stored.lightmaps[0].bytesPerPixel, 3);
}

// A picture file whose header gives a side of 0 is refused in the size rule's words on every
// path it is read by: a level file naming it (which said only "Error: "), the full read of a
// texture, and the header read of a panel (whose TGA message pointed at a log that had none).
TEST_F(LevelPictures, APictureWithASideOf0IsRefusedInTheSizeRulesWords) {
    qzl::Bytes bmp = {'B', 'M'};
    for (const uint32_t field : {0u, 0u, 54u, 40u, 0u, 2u}) {  // size, reserved, offset, info size, width, height
        for (int shift = 0; shift < 32; shift += 8) bmp.push_back(uint8_t(field >> shift));
    }
    bmp.insert(bmp.end(), {1, 0, 24, 0});  // planes, bits per pixel
    bmp.resize(54 + 12, 0);
    const qzl::Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 24, 0, 1, 2, 3};
    const struct {
        const char* file;
        const qzl::Bytes& bytes;
        const char* problem;
    } cases[] = {{"zero.bmp", bmp, "0x2 pixels: a side must be at least 1 pixel"},
                 {"zero.tga", tga, "3x0 pixels: a side must be at least 1 pixel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        imagetest::writeFile(c.file, c.bytes);
        EXPECT_EQ(loadImage(Path(c.file)).error, c.problem);
        EXPECT_EQ(loadImageInfo(Path(c.file)).error, c.problem);
        qzl::LevelFile file(2);
        file.textures = {qzl::Texture::reference(c.file, "")};
        file.save("zero.qzl");
        renewLevel();
        bindLevelTables(level(), false);
        std::string reason;
        EXPECT_FALSE(loadLevel(level(), Path("zero.qzl"), &reason));
        EXPECT_EQ(reason, std::string("could not load texture file '") + c.file + "'; Error: " + c.problem);
        fs::remove(c.file);
    }
    fs::remove("zero.qzl");
}

TEST(TextureSizeRule, OneRuleForEveryPath) {
    struct Case {
        int64_t width, height, bytesPerPixel, maxSide;
        const char* problem;
    } cases[] = {
        {2, 2, 3, 0, ""},
        {4, 4, 4, 2048, ""},
        {100, 64, 3, 0, ""},
        {1, 1, 3, 0, ""},
        {4096, 16, 3, 0, ""},
        {2048, 2048, 4, 2048, ""},
        {2049, 16, 3, 2048, "2049x16 pixels: a side must be at most 2048 pixels"},
        {0, 16, 3, 0, "0x16 pixels: a side must be at least 1 pixel"},
        {16, -1, 3, 0, "16x-1 pixels: a side must be at least 1 pixel"},
        {16, 16, 1, 0, "1 byte a pixel: a texture needs 3 (RGB) or 4 (RGBA)"},
        {16, 16, 2, 0, "2 bytes a pixel: a texture needs 3 (RGB) or 4 (RGBA)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textureSizeProblem(c.width, c.height, c.bytesPerPixel, c.maxSide), c.problem)
            << c.width << "x" << c.height << "x" << c.bytesPerPixel;
}

}  // namespace
