// loadLevel with a GL context: uploads, pixels released after them, GL textures shared
// by references to one image file, cube maps, and the uploads that wait for a context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FreshLevel.h"
#include "GlTestWindow.h"
#include "ImageTestFiles.h"
#include "LevelFileBuilder.h"
#include "WorkingFolder.h"
#include "core/System.h"
#include "levelfile/LevelLoad.h"
#include "levelfile/LevelSave.h"
#include "render/images/ImageData.h"
#include "scene/TextureImage.h"

namespace {

class LevelLoadTextures : public FreshLevelTest {
protected:
    void SetUp() override {
        FreshLevelTest::SetUp();
        std::vector<unsigned char> pixels(16 * 16 * 3, 200);
        std::filesystem::create_directories("tex");
        ASSERT_TRUE(saveImageByType(Path("tex/brick.bmp"), imagetest::imageOf(pixels.data(), 16, 16, 3)));
    }
};

qzl::LevelFile texturedFile() {
    qzl::LevelFile file(2);
    file.textures = {qzl::Texture::reference("tex/brick.bmp", ""), qzl::Texture::stored(32, 32, 4)};
    file.materials = {qzl::Material::named("stone", 0)};
    file.lightmaps = {qzl::Texture::stored(16, 16, 3)};
    qzl::Object floor = qzl::Object::mesh("floor", 0, qzl::triangle(3));
    floor.lightmap = 0;
    file.objects = {floor};
    return file;
}

TEST_F(LevelLoadTextures, UploadsReleasePixelsAndASecondLoadSharesItsReferences) {
    ASSERT_TRUE(gltest::ready());
    texturedFile().save("town.qzl");
    ASSERT_TRUE(loadLevel(level(), Path("town.qzl")));
    ASSERT_TRUE(loadLevel(level(), Path("town.qzl")));
    const std::vector<TextureImage>& t = level().textures;
    ASSERT_EQ(t.size(), 4u);
    for (const TextureImage& entry : t) {
        EXPECT_TRUE(entry.isUploaded());
        EXPECT_TRUE(glIsTexture(entry.getGlId()));
        EXPECT_EQ(entry.pixels, nullptr);  // the GL texture holds them now
    }
    EXPECT_EQ(t[2].getGlId(), t[0].getGlId());  // the same image file
    EXPECT_NE(t[3].getGlId(), t[1].getGlId());  // stored pixels are the file's own
    EXPECT_TRUE(level().lightmaps[0].isUploaded());
    EXPECT_EQ(level().lightmaps[0].pixels, nullptr);
}

TEST_F(LevelLoadTextures, SixLayerSlotsMakeOneCubeMap) {
    ASSERT_TRUE(gltest::ready());
    qzl::LevelFile file(2);
    for (int i = 0; i < 6; ++i) file.textures.push_back(qzl::Texture::stored(16, 16, 3, uint8_t(i)));
    qzl::Material sky = qzl::Material::named("sky");
    for (int slot = 4; slot < 10; ++slot) sky.textures[size_t(slot)] = slot - 4;
    file.materials = {sky};
    file.save("sky.qzl");
    ASSERT_TRUE(loadLevel(level(), Path("sky.qzl")));
    const std::vector<TextureImage>& t = level().textures;
    const int faces[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(t[size_t(i)].getGlId(), t[0].getGlId()) << i;
        EXPECT_EQ(t[size_t(i)].cubeFaces, faces[i]) << i;
    }
    EXPECT_TRUE(glIsTexture(t[0].getGlId()));
}

// A level start file loads before the window: its textures wait with their pixels and go
// up once a context exists.
TEST_F(LevelLoadTextures, WithoutAContextTheUploadsWait) {
    ASSERT_TRUE(gltest::ready());
    texturedFile().save("town.qzl");
    bool first = false, second = false;
    gltest::withoutContext([&] {
        first = loadLevel(level(), Path("town.qzl"));
        second = loadLevel(level(), Path("town.qzl"));
    });
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    for (const TextureImage& entry : level().textures) EXPECT_FALSE(entry.isUploaded());
    EXPECT_NE(level().textures[1].pixels, nullptr);

    ASSERT_TRUE(gltest::ready());
    uploadWaitingTextures(level());
    const std::vector<TextureImage>& t = level().textures;
    for (const TextureImage& entry : t) {
        EXPECT_TRUE(entry.isUploaded());
        EXPECT_EQ(entry.pixels, nullptr);
    }
    EXPECT_EQ(t[2].getGlId(), t[0].getGlId());
    EXPECT_TRUE(glIsTexture(t[1].getGlId()));
    EXPECT_TRUE(level().lightmaps[1].isUploaded());
}

// A texture a script added keeps its absolute path: saved with its pixels, it is read from
// there, and the saved file loads again with the same pixels.
TEST_F(LevelLoadTextures, AScriptTextureSavedWithItsPixelsLoadsAgain) {
    ASSERT_TRUE(gltest::ready());
    const WorkingFolder work;
    std::vector<unsigned char> wall(16 * 16 * 3);
    for (std::size_t i = 0; i < wall.size(); ++i) wall[i] = static_cast<unsigned char>(i * 7);
    ASSERT_TRUE(saveImageByType(Path("tex/wall.bmp"), imagetest::imageOf(wall.data(), 16, 16, 3)));

    ASSERT_TRUE(run("material.add('m')\nmat.m:addTexture('diffuse', 'tex/wall.bmp')"));
    ASSERT_EQ(level().textures.size(), 1u);
    EXPECT_EQ(level().textures[0].filePath, System::get().workingDirectory + "tex/wall.bmp");
    ASSERT_TRUE(saveLevel(level(), Path("embed.qzl"), false));
    const qzl::LevelFile file = qzl::parse(qzl::readBytes("embed.qzl"));
    ASSERT_EQ(file.textures.size(), 1u);
    EXPECT_EQ(file.textures[0].fileReference, 0);
    EXPECT_EQ(file.textures[0].pixels, qzl::Bytes(wall.begin(), wall.end()));

    TestLevel again;
    const bool loaded = [&] {
        const CurrentLevel loading(again);
        return loadLevel(again, Path("embed.qzl"));
    }();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(again.textures.size(), 1u);
    ASSERT_TRUE(again.textures[0].isUploaded());
    std::vector<unsigned char> read(wall.size());
    glBindTexture(GL_TEXTURE_2D, again.textures[0].getGlId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read, wall);
}

// A level file that names a picture the Level already holds under that path shares it, GL
// texture and all, and loads as into an empty Level: a texture a script added (which is no
// file reference) before the load or after it, and a reference that a failed load left with
// its pixels and no GL texture.
TEST_F(LevelLoadTextures, AFileNamingAPictureTheLevelHoldsSharesIt) {
    ASSERT_TRUE(gltest::ready());
    const WorkingFolder work;
    std::vector<unsigned char> wall(16 * 16 * 3);
    for (std::size_t i = 0; i < wall.size(); ++i) wall[i] = static_cast<unsigned char>(i * 5 + 1);
    ASSERT_TRUE(saveImageByType(Path("tex/held.bmp"), imagetest::imageOf(wall.data(), 16, 16, 3)));
    // As a save with texturesAsFiles names a script's texture: by its absolute path.
    const std::string absolute = System::get().workingDirectory + "tex/held.bmp";
    qzl::LevelFile file(2);
    file.textures = {qzl::Texture::reference(absolute, "")};
    file.materials = {qzl::Material::named("stone", 0)};
    file.objects = {qzl::Object::mesh("floor", 0, qzl::triangle(3))};
    file.save("held.qzl");
    const auto texels = [](const TextureImage& entry) {
        std::vector<unsigned char> read(16 * 16 * 3);
        glBindTexture(GL_TEXTURE_2D, entry.getGlId());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, read.data());
        return read;
    };
    const auto expectDrawable = [&](const TextureImage& entry) {
        EXPECT_TRUE(entry.isUploaded());
        EXPECT_TRUE(glIsTexture(entry.getGlId()));
        EXPECT_EQ(entry.width, 16);
        EXPECT_EQ(entry.height, 16);
        EXPECT_EQ(texels(entry), wall);
    };

    {
        SCOPED_TRACE("the script's texture first");
        ASSERT_TRUE(run("material.add('m')\nmat.m:addTexture('diffuse', 'tex/held.bmp')"));
        ASSERT_EQ(level().textures.size(), 1u);
        ASSERT_EQ(level().textures[0].filePath, absolute);
        std::string reason;
        ASSERT_TRUE(loadLevel(level(), Path("held.qzl"), &reason)) << reason;
        const std::vector<TextureImage>& t = level().textures;
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[1].getGlId(), t[0].getGlId());
        expectDrawable(t[1]);
        EXPECT_NE(level().polyMeshMap.find("floor"), nullptr);
    }
    {
        SCOPED_TRACE("the level first");
        FreshLevelTest::TearDown();
        FreshLevelTest::SetUp();
        std::string reason;
        ASSERT_TRUE(loadLevel(level(), Path("held.qzl"), &reason)) << reason;
        ASSERT_TRUE(run("material.add('m2')\nmat.m2:addTexture('diffuse', 'tex/held.bmp')"));
        ASSERT_EQ(level().textures.size(), 2u);
        expectDrawable(level().textures[0]);
        expectDrawable(level().textures[1]);
    }
    {
        SCOPED_TRACE("a reference a failed load left");
        FreshLevelTest::TearDown();
        FreshLevelTest::SetUp();
        qzl::LevelFile broken = file;
        broken.objects = {qzl::Object::mesh("floor", 0, qzl::triangle(3), 0)};  // no depth 0
        broken.save("broken.qzl");
        ASSERT_FALSE(loadLevel(level(), Path("broken.qzl")));
        ASSERT_EQ(level().textures.size(), 1u);
        EXPECT_FALSE(level().textures[0].isUploaded());
        std::string reason;
        ASSERT_TRUE(loadLevel(level(), Path("held.qzl"), &reason)) << reason;
        ASSERT_EQ(level().textures.size(), 2u);
        expectDrawable(level().textures[1]);
        EXPECT_EQ(level().textures[1].getGlId(), level().textures[0].getGlId());
    }
}

}  // namespace
