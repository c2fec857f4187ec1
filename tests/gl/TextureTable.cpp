#include <gtest/gtest.h>

#include <string>

#include "CurrentLevel.h"
#include "GlTestWindow.h"
#include "ScriptEval.h"
#include "ScriptMessageMark.h"
#include "TextureTestFiles.h"
#include "render/images/ImageEntries.h"
#include "render/images/ImageTools.h"
#include "render/images/TextureImages.h"
#include "render/images/Textures.h"
#include "scene/Level.h"
#include "scene/Material.h"
#include "script/Script.h"

namespace {

bool run(const std::string& text) { return Script::instance().doString(text); }

class ImageTables : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gltest::ready());
        registerTextureTable();
        messages.mark();
    }
    ScriptMessageMark messages;
};

}  // namespace

TEST_F(ImageTables, AddMakesATruncatedBlankImageWithItsEntry) {
    EXPECT_EQ(evalScript("select('#', texture.add('blank', 64.9, 32.2, 4))"), "0");
    EXPECT_EQ(evalScript("image.blank.size.x"), "64");
    EXPECT_EQ(evalScript("image.blank.size.y"), "32");
    EXPECT_EQ(evalScript("image.blank.bytesPerPixel"), "4");
    EXPECT_EQ(evalScript("image.blank.name"), "blank");
    const ImageData* listed = findListedImage("blank");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->dataSize, 64u * 32u * 4u);
    EXPECT_TRUE(messages.since().empty());
}

TEST_F(ImageTables, MisusedFunctionsReportTheirMessages) {
    struct Case {
        const char* call;
        const char* message;
        const char* result;  // how many values the call returns, and the first
    };
    const Case cases[] = {
        {"texture.load('a.bmp', 'b', 'c')", "Error: load takes one argument", "1:false"},
        {"texture.load(5)", "Error: load bad arguments", "1:false"},
        {"texture.load('a.bmp', 5)", "Error: load bad arguments", "1:false"},
        {"texture.add('x', 1, 2)", "Error: add takes four arguments", "0:nil"},
        {"texture.add('x', '64', 2, 3)", "Error: add bad arguments", "0:nil"},
        {"texture.add('x', 0, 2, 3)", "Error: add bad arguments", "0:nil"},
        {"texture.add('x', 2, 2, -3)", "Error: add bad arguments", "0:nil"},
        {"texture.add('x', 65536, 65536, 3)", "Error: add bad arguments", "0:nil"},
        {"texture.add('x', 1e12, 1, 3)", "Error: add bad arguments", "0:nil"},
        {"texture.add('x', 8193, 1, 3)", "Error: add bad arguments", "0:nil"},  // beyond the ceilings
        {"texture.add('x', 1, 8193, 3)", "Error: add bad arguments", "0:nil"},
        {"texture.add('x', 2, 2, 5)", "Error: add bad arguments", "0:nil"},
        {"texture.delete('missing')", "error, texture 'missing' not found to delete", "0:nil"},
        {"texture.delete('a', 'b')", "Error: add takes four arguments", "0:nil"},
        {"texture.delete(4)", "Error: add bad arguments", "0:nil"},
        {"texture.loadLibrary()", "Error: loadLibrary takes one argument", "0:nil"},
        {"texture.loadLibrary(3)", "Error: loadLibrary bad arguments", "0:nil"},
    };
    ASSERT_TRUE(run("function describe(...) return select('#', ...) .. ':' .. tostring((...)) end"));
    for (const Case& c : cases) {
        messages.mark(c.call);
        EXPECT_EQ(evalScript(std::string("describe(") + c.call + ")"), c.result) << c.call;
        EXPECT_EQ(messages.since(), std::vector<std::string>{c.message}) << c.call;
    }
    EXPECT_EQ(evalScript("image.x"), "nil");  // nothing was made
}

TEST_F(ImageTables, PixelsRoundTripThroughSetValueAndGetValue) {
    ASSERT_TRUE(run("texture.add('rgb', 4, 3, 3) texture.add('rgba', 2, 2, 4)"));
    ASSERT_TRUE(run("image.rgb:setValue(1, 1, 2, -1, 0.5)"));
    const ImageData* rgb = findListedImage("rgb");
    ASSERT_NE(rgb, nullptr);
    const unsigned char* p = rgb->pixels + (4 * 1 + 1) * 3;
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 127);
    EXPECT_EQ(evalScript("image.rgb:getValue(1, 1).r"), "1");
    EXPECT_EQ(evalScript("image.rgb:getValue(1, 1).a"), "1");

    // Seven arguments on a 3-byte image change only the colour bytes; on 4 bytes the alpha too.
    ASSERT_TRUE(run("image.rgb:setValue(3, 2, 0, 1, 0, 1) image.rgba:setValue(1, 0, 1, 1, 1, 0.5)"));
    EXPECT_EQ(rgb->pixels[(4 * 2 + 3) * 3], 0);
    EXPECT_EQ(rgb->pixels[(4 * 2 + 3) * 3 + 1], 255);
    EXPECT_EQ(evalScript("math.floor(image.rgba:getValue(1, 0).a * 255 + 0.5)"), "127");
    EXPECT_TRUE(messages.since().empty());

    EXPECT_EQ(evalScript("image.rgb:getValue(2.5, 0).a"), "1");  // not a whole number: defaults
    EXPECT_TRUE(messages.since().empty());

    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"image.rgb:getValue(4, 0)", "get image error: out of bounds x:4 y:0 on image:rgb"},
        {"image.rgb:getValue(0, 1.5, 3)", "getimagevalue bad args"},
        {"image.rgb:setValue(0.5, 0, 1, 1, 1)", "error, x and y must be integer values"},
        {"image.rgb:setValue(0, 3, 1, 1, 1)", "Error, y>height"},
        {"image.rgb:setValue(0, -1, 1, 1, 1)", "Error, y<0"},
        {"image.rgb:setValue(4, 0, 1, 1, 1)", "Error, x>width"},
        {"image.rgb:setValue(-1, 0, 1, 1, 1)", "Error, x<0"},
        {"image.rgb:setValue(0, 0, 1, 1)", "set value error, bad args"},
        {"image.rgb:save()", "save error, bad args"},
        {"image.rgb.getValue({name = 'nothing'}, 0, 0)", "getimagevalueerror"},
        {"image.rgb.setValue({name = 'nothing'}, 0, 0, 1, 1, 1)", "saveimageerror"},
        {"image.rgb.save({name = 'nothing'}, 'x.bmp')", "SAVE ERROR SOURCE NOT FOUND"},
    };
    for (const Case& c : cases) {
        messages.mark(c.call);
        run(c.call);
        EXPECT_EQ(messages.since(), std::vector<std::string>{c.message}) << c.call;
    }
}

// A table kept after its image was deleted reaches the image listed under its name now, and
// nothing once there is none.
TEST_F(ImageTables, KeptTableReachesTheImageOfItsName) {
    ASSERT_TRUE(run("texture.add('kept', 2, 2, 3) kept = image.kept kept:setValue(0, 0, 1, 0, 0)"));
    EXPECT_EQ(evalScript("kept:getValue(0, 0).r"), "1");
    ASSERT_TRUE(run("texture.delete('kept') texture.add('kept', 2, 2, 3) kept:setValue(1, 1, 0, 1, 0)"));
    EXPECT_EQ(evalScript("image.kept:getValue(0, 0).r"), "0");
    EXPECT_EQ(evalScript("image.kept:getValue(1, 1).g"), "1");
    EXPECT_TRUE(messages.since().empty());
    ASSERT_TRUE(run("texture.delete('kept') kept:setValue(0, 0, 1, 1, 1)"));
    EXPECT_EQ(messages.newest(), "saveimageerror");
}

TEST_F(ImageTables, SaveWritesByExtension) {
    ASSERT_TRUE(run("texture.add('saved', 3, 2, 3) image.saved:setValue(2, 1, 1, 0, 0)"));
    ASSERT_TRUE(run("image.saved:save('out.bmp') image.saved:save('out.jpg')"));
    ASSERT_TRUE(run("ok = texture.load('out.bmp', 'back')"));
    EXPECT_EQ(evalScript("ok"), "true");
    EXPECT_EQ(evalScript("image.back:getValue(2, 1).r"), "1");
    EXPECT_EQ(evalScript("image.back:getValue(1, 1).r"), "0");
    EXPECT_FALSE(std::ifstream("out.jpg").good());
    EXPECT_TRUE(messages.since().empty());
}

TEST_F(ImageTables, GreyImagesAndReleasedBuffersStayInBounds) {
    ASSERT_TRUE(texturetest::writeGreyJpeg("grey.jpg", 4, 2, 0x80));
    ASSERT_TRUE(run("texture.load('grey.jpg')"));
    EXPECT_EQ(evalScript("image.grey.bytesPerPixel"), "1");
    EXPECT_EQ(evalScript("image.grey:getValue(3, 1).g == image.grey:getValue(3, 1).r"), "true");
    EXPECT_EQ(evalScript("image.grey:getValue(3, 1).a"), "1");
    ASSERT_TRUE(run("image.grey:setValue(3, 1, 1, 1, 1)"));
    EXPECT_EQ(evalScript("image.grey:getValue(3, 1).r"), "1");

    // A holder that releases the shared buffer (the normal-map maker here) leaves the listed
    // image without pixels: reads and saves report instead of touching freed memory.
    texturetest::writePicture("height.bmp", 4, 4, {9, 9, 9});
    ImageData height = loadImage(Path("height.bmp"));
    ImageData normals = makeNormalMap(height);
    freePixels(normals.pixels);
    messages.mark();
    run("image.height:getValue(1, 1)");
    run("image.height:setValue(1, 1, 1, 1, 1)");
    run("image.height:save('h.bmp')");
    EXPECT_EQ(messages.since(), (std::vector<std::string>{"getimagevalueerror", "saveimageerror",
                                                          "SAVE ERROR SOURCE NOT FOUND"}));
}

TEST_F(ImageTables, DeleteRemovesEveryHolderAndRemapsMaterialSlots) {
    Level level;
    const CurrentLevel current(level);
    for (const char* name : {"wall", "both", "floor"}) {
        TextureImage entry;
        entry.name = name;
        level.textures.push_back(entry);
    }
    level.textureCount = 3;
    auto* material = new Material;
    level.materials.push_back(material);
    level.setTextureSlot(*material, Material::Diffuse, 1);  // "both"
    level.setTextureSlot(*material, Material::Bump, 2);     // "floor", moves down
    level.setTextureSlot(*material, Material::Specular, 0);
    ASSERT_TRUE(run("texture.add('both', 2, 2, 3)"));

    ASSERT_TRUE(run("texture.delete('both')"));
    EXPECT_TRUE(messages.since().empty());
    EXPECT_EQ(evalScript("image.both"), "nil");
    EXPECT_EQ(findListedImage("both"), nullptr);
    EXPECT_EQ(material->textures[Material::Diffuse], -1);
    // The entry's place stays until the list is closed up, as a save or a load does: no other
    // index moves before, and each moves with its entry then. The count keeps the place, which
    // the draw bounds an index by.
    EXPECT_EQ(material->textures[Material::Bump], 2);
    EXPECT_EQ(level.textureCount, 3u);
    level.compactTextures();
    ASSERT_EQ(level.textures.size(), 2u);
    EXPECT_EQ(level.textureCount, 2u);
    EXPECT_EQ(level.textures[1].name, "floor");
    EXPECT_EQ(material->textures[Material::Diffuse], -1);
    EXPECT_EQ(material->textures[Material::Bump], 1);
    EXPECT_EQ(material->textures[Material::Specular], 0);

    // A name that holds script syntax is only ever a key.
    ASSERT_TRUE(run("texture.add('x\"]=nil print(\"', 1, 1, 3)"));
    ASSERT_TRUE(run("texture.delete('x\"]=nil print(\"')"));
    EXPECT_TRUE(messages.since().empty());
}

// Each texture.add and texture.delete pair left its GL texture behind (256 KB a frame at
// 256 x 256 in a soak): the delete frees the GL texture and the pixels, of a listed image
// and of a Level's entry alike; a texture that two entries share goes with the last.
TEST_F(ImageTables, DeleteFreesTheGlTexturesAndThePixels) {
    ASSERT_TRUE(run("texture.add('big', 8192, 1, 4)"));  // the largest side
    ASSERT_TRUE(run("texture.add('blank', 256, 256, 4)"));
    const ImageData* listed = findListedImage("blank");
    ASSERT_NE(listed, nullptr);
    const GLuint blank = listed->glTexture;
    const std::shared_ptr<bool> pixelsAlive = listed->dataLoaded;
    ASSERT_NE(blank, 0u);
    EXPECT_TRUE(glIsTexture(blank));
    ASSERT_TRUE(run("texture.delete('blank') texture.delete('big')"));
    EXPECT_FALSE(glIsTexture(blank));
    EXPECT_FALSE(*pixelsAlive);

    Level level;
    const CurrentLevel current(level);
    GLuint names[2] = {0, 0};
    glGenTextures(2, names);
    for (GLuint name : names) {
        glBindTexture(GL_TEXTURE_2D, name);
        const unsigned char white[3] = {255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, white);
    }
    const struct {
        const char* name;
        GLuint texture;
    } entries[] = {{"solo", names[0]}, {"faceA", names[1]}, {"faceB", names[1]}};
    for (const auto& e : entries) {
        TextureImage entry;
        entry.name = e.name;
        entry.setGlId(e.texture);
        entry.width = entry.height = 1;
        entry.bytesPerPixel = 3;
        entry.pixels = allocatePixels(3);  // its own buffer: the delete frees it
        level.textures.push_back(entry);
    }
    level.textureCount = 3;
    // What a delete took out goes in one pass for many deletes (here, at once).
    ASSERT_TRUE(run("texture.delete('solo')"));
    releaseRemovedEntries(level);
    EXPECT_FALSE(glIsTexture(names[0]));
    ASSERT_TRUE(run("texture.delete('faceA')"));
    releaseRemovedEntries(level);
    EXPECT_TRUE(glIsTexture(names[1]));  // faceB still draws with it
    ASSERT_TRUE(run("texture.delete('faceB')"));
    releaseRemovedEntries(level);
    EXPECT_FALSE(glIsTexture(names[1]));
    EXPECT_EQ(level.textureCount, 0u);
    level.compactTextures();
    EXPECT_TRUE(level.textures.empty());
    EXPECT_TRUE(messages.since().empty());
}

// What a delete took out waits to be released with others, as many as the lists hold, but
// never more than some tens of megabytes of pictures: a script that replaces one large picture
// again and again held dozens of them (1.5 GB for a 2048 x 2048 picture replaced once a frame).
TEST_F(ImageTables, EntriesTakenOutHoldFewLargePictures) {
    Level level;
    const CurrentLevel current(level);
    const auto uploaded = [&](const char* name, int side) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const unsigned char white[3] = {255, 255, 255};
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, white);
        TextureImage entry;
        entry.name = name;
        entry.setGlId(texture);
        // The size a picture of that side has; the GL texture itself stays small.
        entry.width = entry.height = side;
        entry.bytesPerPixel = 3;
        level.textures.push_back(entry);
        ++level.textureCount;
        return texture;
    };
    const GLuint small = uploaded("small", 16);
    const GLuint large = uploaded("large", 4096);
    const GLuint kept = uploaded("kept", 16);
    ASSERT_TRUE(run("texture.delete('small')"));
    EXPECT_TRUE(glIsTexture(small)) << "a small picture waits for others";
    ASSERT_TRUE(run("texture.delete('large')"));
    EXPECT_FALSE(glIsTexture(large)) << "64 MB of texels go at once";
    EXPECT_FALSE(glIsTexture(small)) << "with what waited";
    EXPECT_TRUE(glIsTexture(kept));
    EXPECT_TRUE(level.releasedEntries.empty());
    EXPECT_TRUE(messages.since().empty());
}
