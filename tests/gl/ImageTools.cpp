/*
 * Runs the image tools on small pictures made by the tests and checks the pixels that come back.
 * The normal map tests work on memory alone: a height image goes in, its buffer is released, and a
 * new map comes out for the test to free. The others write picture files, call the tool from C++
 * or through the script table, load the result with the BMP or TGA loader and compare sizes,
 * colours and messages. They need a GL context, loaded extensions and the registered script table
 * first, which the fixture sets up in that order.
 */
#include "render/images/ImageTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlTestWindow.h"
#include "ImageTestFiles.h"
#include "ScriptMessageMark.h"
#include "TextureTestFiles.h"
#include "render/device/Extensions.h"
#include "render/images/Bmp.h"
#include "render/images/Tga.h"
#include "script/Script.h"

using texturetest::writePicture;

namespace {

// A 3-byte height image of one value with an optional brighter pixel, owned by the buffer.
struct HeightImage {
    ImageData image;
    HeightImage(int width, int height, unsigned char value) {
        image.width = width;
        image.height = height;
        image.bytesPerPixel = 3;
        image.bitsPerPixel = 24;
        image.dataSize = static_cast<uint32_t>(width * height * 3);
        image.pixels = allocatePixels(image.dataSize);
        std::fill(image.pixels, image.pixels + image.dataSize, value);
        // The flag is shared, so a copy of the pointer taken before makeNormalMap still tells
        // afterwards whether the pixels were released.
        image.dataLoaded = std::make_shared<bool>(true);
    }
};

// Map rows follow each other without padding, three bytes a pixel: in a 6 wide map, (5, 3) starts
// at byte (6 * 3 + 5) * 3 = 69.
const unsigned char* normalAt(const ImageData& map, int x, int y) { return map.pixels + (map.width * y + x) * 3; }

}  // namespace

TEST(NormalMap, FlatHeightsPointUpAndTheFilterWraps) {
    HeightImage flat(4, 4, 90);
    const std::shared_ptr<bool> alive = flat.image.dataLoaded;
    ImageData map = makeNormalMap(flat.image);
    EXPECT_FALSE(*alive);  // the height image's buffer is released
    ASSERT_NE(map.pixels, nullptr);
    // No slope in x or y encodes as 127, the middle of the byte range, and a full z as 255.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(imagetest::Bytes(map.pixels + 3 * i, map.pixels + 3 * i + 3),
                                           (imagetest::Bytes{127, 127, 255}));
    freePixels(map.pixels);

    HeightImage bump(6, 6, 0);
    // Byte 54 is the first of the pixel's three; the other two stay 0, so the height has to take
    // the first channel into account.
    bump.image.pixels[(6 * 3 + 0) * 3] = 255;  // bright pixel in column 0, row 3
    map = makeNormalMap(bump.image);
    EXPECT_NE(normalAt(map, 5, 3)[0], 127);   // the last column sees column 0 as its right
    EXPECT_EQ(normalAt(map, 3, 3)[0], 127);   // a column two away does not
    freePixels(map.pixels);
}

TEST(NormalMap, GreyHeightsAreReadAtTheirOwnDepth) {
    ImageData grey;
    grey.width = 4;
    grey.height = 2;
    grey.bytesPerPixel = 1;
    grey.bitsPerPixel = 8;
    grey.dataSize = 8;
    grey.pixels = allocatePixels(8);
    std::fill(grey.pixels, grey.pixels + 8, 50);
    ImageData map = makeNormalMap(grey);
    ASSERT_NE(map.pixels, nullptr);
    EXPECT_EQ(map.bytesPerPixel, 3u);
    // The map has three channels although the heights have one: 4 x 2 x 3 = 24 bytes. Stepping
    // through the 8 height bytes three at a time would run past their end.
    EXPECT_EQ(map.dataSize, 24u);
    // The z of the last pixel is byte 23, the last one of the map.
    EXPECT_EQ(normalAt(map, 3, 1)[2], 255);
    freePixels(map.pixels);
}

// In a namespace of its own: the engine's 2D class of the same name links into the same executable.
namespace {

class Thumbnails : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no GL call is made without
        // a context.
        ASSERT_TRUE(gltest::ready());
        gltest::loadExtensionsOnce();
        registerImageToolsTable();
        // Marked last, so that since() in a test holds only what the test itself caused.
        messages.mark();
    }
    ScriptMessageMark messages;
};

TEST_F(Thumbnails, SizesFollowTheLongerSideAndRowsStayStraight) {
    writePicture("tall.bmp", 100, 300, {200, 40, 10});
    writePicture("wide.bmp", 256, 128, {10, 40, 200});
    ASSERT_TRUE(Script::instance().doString("imageTools.thumbnail('tall.bmp', 'tall_t.bmp', 64)"));
    EXPECT_EQ(messages.since(),
              (std::vector<std::string>{"start thumbnail", "thumbnail draw done", "thumbnail save done"}));
    imagetest::Owned tall(bmpLoader.loadFile(Path("tall_t.bmp")));
    ASSERT_TRUE(tall.image.loaded);
    EXPECT_EQ(tall.image.width, 21);  // 64 x 100 / 300, truncated
    EXPECT_EQ(tall.image.height, 64);
    // 21 x 3 bytes is no multiple of 4: every pixel still holds the picture's colour.
    for (int i = 0; i < 21 * 64; ++i) {
        // A row of 63 bytes takes 64 in a BMP file. The index assumes the loader dropped that
        // padding; if it had not, each row would start one byte later than the last and the
        // channels would change places.
        const unsigned char* p = tall.image.pixels + 3 * i;
        // The tolerance leaves room for rounding while scaling, and the assertion stops at the
        // first wrong pixel instead of reporting up to 1344.
        ASSERT_NEAR(p[0], 200, 2) << i;
        ASSERT_NEAR(p[2], 10, 2) << i;
    }

    // The C++ function takes the target first and the source last, while the script function takes
    // the source first.
    EXPECT_TRUE(makeThumbnail("wide_t.bmp", 64, Path("wide.bmp")));
    imagetest::Owned wide(bmpLoader.loadFile(Path("wide_t.bmp")));
    EXPECT_EQ(wide.image.width, 64);
    // The width is the longer side here, so the height follows: 64 x 128 / 256 = 32.
    EXPECT_EQ(wide.image.height, 32);

    EXPECT_FALSE(makeThumbnail("none_t.bmp", 64, Path("none.bmp")));
    EXPECT_FALSE(makeThumbnail("big_t.bmp", 500, Path("wide.bmp")));  // larger than the window
}

TEST_F(Thumbnails, AlphaFromGreyAndItsFailures) {
    writePicture("grey.bmp", 4, 2, {90, 90, 90});
    writePicture("deep.tga", 4, 2, {1, 2, 3, 4});
    ASSERT_TRUE(Script::instance().doString("imageTools.bmpAToTga(1, 0, 0, 'grey.bmp', 'red.tga')"));
    // A successful conversion is silent, unlike a thumbnail, which reports each of its stages.
    EXPECT_TRUE(messages.since().empty());
    imagetest::Owned red(tgaLoader.loadFile(Path("red.tga")));
    ASSERT_TRUE(red.image.loaded);
    EXPECT_EQ(red.image.bytesPerPixel, 4u);
    // The colour arguments run from 0 to 1 and become 0 to 255; the picture's grey of 90 becomes
    // the alpha.
    EXPECT_EQ(imagetest::Bytes(red.image.pixels, red.image.pixels + 4), (imagetest::Bytes{255, 0, 0, 90}));

    struct Case {
        const char* call;
        std::vector<std::string> messages;
    };
    // A picture that cannot be used gives its cause and then a general line, while wrong arguments
    // give one line. The count is checked as well as the types: '0' and '64' are refused as
    // strings although Lua would convert them to numbers.
    const Case cases[] = {
        {"imageTools.bmpAToTga(1, 0, 0, 'deep.tga', 'x.tga')", {"bad bit depth deep.tga", "error writing image"}},
        {"imageTools.bmpAToTga(1, 0, 0, 'none.bmp', 'x.tga')", {"error reading file none.bmp: no such file or directory", "error writing image"}},
        {"imageTools.bmpAToTga(1, 0, 'grey.bmp', 'x.tga')", {"Error, incorrect arguments"}},
        {"imageTools.bmpAToTga(1, 0, '0', 'grey.bmp', 'x.tga')", {"Error, incorrect arguments, bad type"}},
        {"imageTools.thumbnail('grey.bmp', 'x.bmp')", {"Error, incorrect arguments"}},
        {"imageTools.thumbnail('grey.bmp', 'x.bmp', '64')", {"Error, incorrect arguments, bad type"}},
    };
    for (const Case& c : cases) {
        messages.mark(c.call);
        // The script call itself succeeds even when the tool fails; the failure shows only in the
        // messages.
        ASSERT_TRUE(Script::instance().doString(c.call));
        EXPECT_EQ(messages.since(), c.messages) << c.call;
    }
}

// The thumbnail is the picture whatever GL state the start-up or the frame left: a call from
// main() meets the start-up's face culling, one from perframe() what the scene draw left.
TEST_F(Thumbnails, PictureDoesNotDependOnTheStateLeftBehind) {
    // Left half red and fully transparent, right half opaque blue.
    std::vector<unsigned char> pixels(32 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            unsigned char* p = pixels.data() + (y * 32 + x) * 4;
            const bool left = x < 16;
            p[0] = left ? 255 : 0;
            p[2] = left ? 0 : 255;
            // Alpha 0 on the red half exposes any use of alpha: such fragments fail a GL_GREATER
            // 0.1 test, and blending by alpha would lose the red.
            p[3] = left ? 0 : 255;
        }
    ASSERT_TRUE(tgaLoader.save(Path("halves.tga"), imagetest::imageOf(pixels.data(), 32, 16, 4)));
    struct Case {
        const char* state;
        void (*set)();
    };
    const Case cases[] = {
        {"as drawn on a clean state", [] {}},
        {"the start-up's face culling",
         [] {
             glEnable(GL_CULL_FACE);
             glCullFace(GL_BACK);
             glFrontFace(GL_CCW);
         }},
        {"a material program's alpha test",
         [] {
             glEnable(GL_ALPHA_TEST);
             glAlphaFunc(GL_GREATER, 0.1f);
         }},
        {"an environment map on unit 0",
         [] {
             // An enabled cube map takes precedence over the 2D texture of the same unit, and the
             // generated s and t replace the coordinates given with the vertices.
             glEnable(GL_TEXTURE_CUBE_MAP);
             glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
             glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP);
             glEnable(GL_TEXTURE_GEN_S);
             glEnable(GL_TEXTURE_GEN_T);
         }},
        {"a texture matrix",
         [] {
             glMatrixMode(GL_TEXTURE);
             // With s and t scaled to 0 every coordinate falls on one point of the picture, so
             // both halves would get the same colour.
             glScalef(0.0f, 0.0f, 1.0f);
             glMatrixMode(GL_MODELVIEW);
         }},
    };
    for (const Case& c : cases) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        c.set();
        EXPECT_TRUE(makeThumbnail("halves_t.bmp", 32, Path("halves.tga"))) << c.state;
        glPopAttrib();
        // glPushAttrib saves the matrix mode but not the matrices, so the texture matrix is reset
        // by hand before the next case.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        imagetest::Owned thumbnail(bmpLoader.loadFile(Path("halves_t.bmp")));
        ASSERT_TRUE(thumbnail.image.loaded) << c.state;
        ASSERT_EQ(thumbnail.image.width, 32);
        ASSERT_EQ(thumbnail.image.height, 16);
        // Both samples lie in the middle row, well away from the colour edge at column 16. The
        // thumbnail has the picture's own size, so the colours can be compared exactly.
        const unsigned char* left = thumbnail.image.pixels + (8 * 32 + 4) * 3;
        const unsigned char* right = thumbnail.image.pixels + (8 * 32 + 27) * 3;
        EXPECT_EQ(imagetest::Bytes(left, left + 3), (imagetest::Bytes{255, 0, 0})) << c.state;
        EXPECT_EQ(imagetest::Bytes(right, right + 3), (imagetest::Bytes{0, 0, 255})) << c.state;
    }
}

}  // namespace
