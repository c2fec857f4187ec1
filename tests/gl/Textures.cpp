/*
 * Checks texture loading, padding, upload, reduced texture levels and release against a live GL
 * context. A test writes a small picture or builds a list entry in memory, passes it to the code
 * under test, then reads the outcome back from GL (level widths, texels, parameters), from the
 * store's descriptions and from the driver's memory counter. The GL queries work on whichever
 * texture is bound, so a bind has to come before a width is read. One fixture supplies a driver
 * and a bound image store; the one derived from it adds a Level to the shared list, through which
 * applyTextureLevel reaches the uploaded entries.
 */
#include "render/images/Textures.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineSettingsScope.h"
#include "GlTestWindow.h"
#include "LogLines.h"
#include "TextureTestFiles.h"
#include "core/EngineSettings.h"
#include "input/Mouse.h"
#include "render/device/Hardware.h"
#include "render/images/ImageStore.h"
#include "render/images/ImageTools.h"
#include "render/images/TextureImages.h"
#include "render/passes/CursorPicture.h"
#include "scene/Level.h"
#include "scene/TextureImage.h"
#include "script/Script.h"
#include "ui/Particle2d.h"

using texturetest::writePicture;

namespace {

// Reads the texture bound to the target, so the caller binds first. GL reports width 0 for a level
// that was never defined, which lets tests use 0 to mean that a level or cube face is absent.
GLint levelWidth(GLenum target, GLint level = 0) {
    GLint width = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
    return width;
}

// googletest builds a new fixture object for each test, so driver counters and stored descriptions
// do not carry over through these members.
class TextureGl : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gltest::ready());
        gltest::clearErrors();
    }
    // Declaration order matters: the store takes the driver by reference and the binding takes the
    // store, so each must be built before its user and destroyed after it.
    Hardware driver;
    ImageStore store{driver};
    // While this lives, free functions such as imageDataOf work on the store above, which is why
    // tests can write to the map and read the result through them.
    ImageStoreBinding bound{store};
};

// An entry of a Level's texture list with its own pixels of one value.
struct Entry {
    // Owns the bytes that texture.pixels points into. The entry must outlive each use of the
    // texture or of a copy of it, and copying an Entry would leave the copy's pointer aimed at the
    // original's bytes.
    std::vector<unsigned char> pixels;
    // Shared with copies of the texture, so clearing the flag here also marks the pixels as
    // released for the copy in a Level's list.
    std::shared_ptr<bool> loaded = std::make_shared<bool>(true);
    TextureImage texture;
    Entry(int width, int height, uint16_t depth) : pixels(std::size_t(width) * height * depth, 200) {
        texture.width = width;
        texture.height = height;
        texture.bytesPerPixel = depth;
        texture.pixels = pixels.data();
        texture.pixelsLoaded = loaded;
    }
};

}  // namespace

// A side rounds up to the next power of two, with 16 as the floor even for negative input. Past
// 4096 there is no padded size and the result is 0: 4096 stays, 4097 gives 0.
TEST(PaddedTextureSize, PowersOfTwoFrom16To4096) {
    const std::pair<int, int> cases[] = {{1, 16},     {16, 16},     {17, 32},     {100, 128},  {2048, 2048},
                                         {2049, 4096}, {4096, 4096}, {4097, 0},   {-5, 16}};
    for (const auto& [side, padded] : cases) EXPECT_EQ(paddedTextureSize(side), padded) << side;
}

TEST(Pad, RowsKeepTheirBytesAndTheRestIsZero) {
    // Both sides are already powers of two within range, so pad has to leave the buffer itself in
    // place, not merely equal contents; hence the pointer comparison.
    ImageData square;
    square.width = 256;
    square.height = 128;
    square.bytesPerPixel = 3;
    square.pixels = allocatePixels(256 * 128 * 3);
    unsigned char* before = square.pixels;
    pad(square);
    EXPECT_EQ(square.pixels, before);  // sides accepted as they are
    freePixels(square.pixels);

    ImageData image;
    image.width = 100;
    image.height = 50;
    image.bytesPerPixel = 3;
    image.pixels = allocatePixels(100 * 50 * 3);
    std::memset(image.pixels, 7, 100 * 50 * 3);
    pad(image);
    // The description keeps the picture's own 100 x 50 although the buffer now holds 128 x 64
    // pixels, so the row stride can no longer be computed from width.
    EXPECT_EQ(image.width, 100);
    EXPECT_EQ(image.height, 50);
    const unsigned char* p = image.pixels;
    // A padded row is 128 * 3 = 384 bytes. In rows 0 to 49 the first 100 * 3 = 300 bytes are the
    // picture and bytes 300 to 383 are zero; rows 50 to 63 are zero throughout.
    for (int row = 0; row < 64; ++row)
        for (int byte = 0; byte < 128 * 3; ++byte) {
            const unsigned char want = row < 50 && byte < 300 ? 7 : 0;
            ASSERT_EQ(p[row * 384 + byte], want) << "row " << row << " byte " << byte;
        }
    // Frees through image.pixels, read after the call, because pad may have put another buffer
    // there.
    freePixels(image.pixels);
}

TEST_F(TextureGl, LoadTextureGuardsAndErrorsByName) {
    // Key -1 holds the error of a failed load, matching the -1 that the loaders return. Planting a
    // text here shows whether a later failure overwrites it.
    store.textureImageMap[-1].error = "earlier";
    EXPECT_EQ(loadTexture(Path("b.jp")), -1);  // a name of 4 characters: nothing recorded
    EXPECT_EQ(loadTexture(Path("")), -1);
    EXPECT_EQ(imageDataOf(-1).error, "earlier");

    struct Case {
        const char* path;
        bool padded;
        const char* error;
    };
    // The plain loader quotes the extension with its dot and in the case it was written, while the
    // padded loader quotes it without the dot.
    const Case cases[] = {
        {"PIC.BMP", false, "unknown file type '.BMP'"},
        {"photo.png", false, "unknown file type '.png'"},
        {"photo.png", true, "unknown file type 'png'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.padded ? loadPaddedTexture(Path(c.path)) : loadTexture(Path(c.path)), -1) << c.path;
        EXPECT_EQ(imageDataOf(-1).error, c.error) << c.path;
    }
    // A missing file leaves the reader's own error under -1.
    EXPECT_EQ(loadTexture(Path("missing.tga")), -1);
    // The expected text comes from calling the reader directly, so the test does not depend on the
    // wording, only on the error being passed on unchanged.
    EXPECT_EQ(imageDataOf(-1).error, tgaLoader.loadFile(Path("missing.tga")).error);
    EXPECT_FALSE(imageDataOf(-1).error.empty());
    EXPECT_FALSE(imageDataOf(-1).loaded);
    // Here the error comes back in the returned description, so no lookup under -1 is needed.
    EXPECT_EQ(loadImageInfo(Path("x.gif")).error, "unknown file type 'gif'");
}

TEST_F(TextureGl, LoadedTexturesCountTheirMemoryAndKeepADescription) {
    writePicture("a.bmp", 256, 256, {10, 20, 30});
    writePicture("alpha.tga", 256, 256, {1, 2, 3, 4});
    writePicture("small.bmp", 100, 50, {1, 2, 3});

    const double start = driver.textureMemoryUsed;
    const int rgb = loadTexture(Path("a.bmp"));
    ASSERT_GT(rgb, 0);
    // 256 * 256 * 3 bytes: the base level alone is counted, without the mipmaps built below it.
    EXPECT_EQ(driver.textureMemoryUsed - start, 196608);
    const ImageData description = imageDataOf(rgb);
    EXPECT_TRUE(description.loaded);
    EXPECT_EQ(description.width, 256);
    EXPECT_EQ(description.pixels, nullptr);  // released after the upload
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(rgb));
    EXPECT_EQ(levelWidth(GL_TEXTURE_2D, 2), 64);  // a full mipmap chain

    const double beforeAlpha = driver.textureMemoryUsed;
    ASSERT_GT(loadTexture(Path("alpha.tga")), 0);
    EXPECT_EQ(driver.textureMemoryUsed - beforeAlpha, 262144);

    const double beforePadded = driver.textureMemoryUsed;
    const int padded = loadPaddedTexture(Path("small.bmp"));
    ASSERT_GT(padded, 0);
    // The count uses the picture's 100 x 50 size, 15000 bytes, and not the 128 x 64 of the padded
    // texture, which would be 24576.
    EXPECT_EQ(driver.textureMemoryUsed - beforePadded, 100 * 50 * 3);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(padded));
    EXPECT_EQ(levelWidth(GL_TEXTURE_2D), 128);
    const ImageData info = imageDataOf(padded);
    // The coordinate is the negated share of the side that is padding: (100 - 128) / 128 =
    // -0.21875 across, and (50 - 64) / 64 gives the same value down.
    EXPECT_FLOAT_EQ(info.texCoords[1].x, -0.21875f);
    EXPECT_FLOAT_EQ(info.texCoords[1].y, -0.21875f);
    EXPECT_FLOAT_EQ(info.texCoords[2].x, 0.0f);

    const ImageData header = loadImageInfo(Path("small.bmp"));
    // For header information, loaded means that the description is valid; the pixels stay null.
    EXPECT_TRUE(header.loaded);
    EXPECT_EQ(header.width, 100);
    EXPECT_EQ(header.pixels, nullptr);
}

TEST_F(TextureGl, GreyPicturesAreExpandedBeforeUpload) {
    ASSERT_TRUE(texturetest::writeGreyJpeg("grey.jpg", 8, 4, 0x80));
    const int grey = loadTexture(Path("grey.jpg"));
    ASSERT_GT(grey, 0);
    EXPECT_EQ(imageDataOf(grey).bytesPerPixel, 3u);
}

// Looking up an unknown name inserts an empty description, so a lookup alone makes the map one
// entry larger.
TEST_F(TextureGl, UnknownNamesGetAnEmptyDescriptionThatStays) {
    const std::size_t entries = store.textureImageMap.size();
    const ImageData empty = imageDataOf(987654);
    EXPECT_FALSE(empty.loaded);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(store.textureImageMap.size(), entries + 1);
}

TEST_F(TextureGl, EmptyTextureIsAZeroRgbaTargetNotCounted) {
    const double before = driver.textureMemoryUsed;
    const uint32_t name = EmptyTexture(1000, 600);
    ASSERT_NE(name, 0u);
    glBindTexture(GL_TEXTURE_2D, name);
    EXPECT_EQ(levelWidth(GL_TEXTURE_2D), 1000);
    // Filled with 1 so that the zeros counted below must have come from GL and not from the
    // vector's own initial value.
    std::vector<unsigned char> texels(1000 * 600 * 4, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 0), static_cast<long>(texels.size()));
    EXPECT_EQ(driver.textureMemoryUsed, before);
}

TEST_F(TextureGl, UploadChoosesTheTargetAndRefusesOtherDepths) {
    Entry grey(16, 16, 1);
    // The mark is taken before the call so that only lines logged by this upload are compared.
    const std::size_t mark = logMark(LogChannel::Main);
    EXPECT_FALSE(uploadTextureImage(grey.texture));
    EXPECT_EQ(logLinesSince(LogChannel::Main, mark), std::vector<std::string>{"bad bytesPP '1' on texture."});
    EXPECT_FALSE(grey.texture.isUploaded());

    Entry positiveX(32, 32, 3);
    // 0x08 selects the positive X face. Only that face receives an image, so positive Z still
    // reports width 0.
    positiveX.texture.cubeFaces = 0x08;
    ASSERT_TRUE(uploadTextureImage(positiveX.texture));
    glBindTexture(GL_TEXTURE_CUBE_MAP, positiveX.texture.glId);
    EXPECT_EQ(levelWidth(GL_TEXTURE_CUBE_MAP_POSITIVE_X), 32);
    EXPECT_EQ(levelWidth(GL_TEXTURE_CUBE_MAP_POSITIVE_Z), 0);

    Entry two(16, 16, 4);
    two.texture.cubeFaces = 0x01 | 0x08;  // the first bit in face order wins
    ASSERT_TRUE(uploadTextureImage(two.texture));
    glBindTexture(GL_TEXTURE_CUBE_MAP, two.texture.glId);
    EXPECT_EQ(levelWidth(GL_TEXTURE_CUBE_MAP_POSITIVE_Z), 16);
    EXPECT_EQ(levelWidth(GL_TEXTURE_CUBE_MAP_POSITIVE_X), 0);

    // Released pixels are never read again.
    Entry released(16, 16, 3);
    *released.loaded = false;
    EXPECT_FALSE(uploadTextureImage(released.texture));
}

namespace {

// The texels of a texture's level, as RGBA bytes; with `count` the number of them.
std::vector<unsigned char> texels(GLuint texture, GLint level, std::size_t& count) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    count = std::size_t(width) * std::size_t(height);
    std::vector<unsigned char> bytes(count * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (count) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

// How many of the first `count` texels of a level are not the colour.
std::size_t texelsOff(GLuint texture, GLint level, const std::array<unsigned char, 3>& colour,
                      std::size_t limit = SIZE_MAX) {
    std::size_t count = 0;
    const std::vector<unsigned char> bytes = texels(texture, level, count);
    // An absent level returns the largest value instead of 0, so a missing texture cannot pass a
    // check that expects no wrong texels.
    if (count == 0) return SIZE_MAX;
    std::size_t off = 0;
    // Only red, green and blue are compared. The limit lets a caller check just the start of a
    // level, as needed when the rest is padding.
    for (std::size_t i = 0; i < std::min(count, limit); ++i)
        if (bytes[i * 4] != colour[0] || bytes[i * 4 + 1] != colour[1] || bytes[i * 4 + 2] != colour[2]) ++off;
    return off;
}

}  // namespace

// A picture of one colour is a texture of that colour at every size a texture takes, in every
// mipmap level: one row or two rows wide of any width (which the mipmap builder's own
// resampling drew black or half black), wider than the GL holds, and as a padded texture wider
// than padding holds. Both its loaders and the upload of a Level's entries.
TEST_F(TextureGl, PicturesOfAnySizeAreTexturesOfTheirColours) {
    const std::array<unsigned char, 3> red{255, 0, 0};
    const struct {
        int width, height;
    } sizes[] = {{8193, 1}, {20000, 2}, {200, 1}, {300, 2}, {3, 3}, {1, 300}};
    for (const auto& size : sizes) {
        const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height);
        writePicture("red.bmp", size.width, size.height, {255, 0, 0});
        const int mipmapped = loadTexture(Path("red.bmp"));
        ASSERT_GT(mipmapped, 0) << what;
        EXPECT_EQ(imageDataOf(mipmapped).width, size.width) << what << ": the description keeps the picture's size";
        glBindTexture(GL_TEXTURE_2D, GLuint(mipmapped));
        // Sixteen levels cover a side of up to 32768. Levels past the end of the chain report
        // width 0 and are skipped. The texel check binds this same texture, so the width query
        // stays valid through the loop.
        for (GLint level = 0; level < 16; ++level)
            if (levelWidth(GL_TEXTURE_2D, level) > 0)
                EXPECT_EQ(texelsOff(GLuint(mipmapped), level, red), 0u) << what << " level " << level;

        const int padded = loadPaddedTexture(Path("red.bmp"));
        ASSERT_GT(padded, 0) << what;
        // The picture's corner texels: the rest is padding.
        const ImageData padding = imageDataOf(padded);
        EXPECT_EQ(texelsOff(GLuint(padded), 0, red, 1), 0u) << what << " padded";
        // At -1 the picture would take up none of the texture's width. A picture 1 pixel wide in a
        // 16 wide texture gives (1 - 16) / 16 = -0.9375, still above it.
        EXPECT_GT(padding.texCoords[1].x, -1.0f) << what;
        glBindTexture(GL_TEXTURE_2D, GLuint(padded));
        EXPECT_LE(levelWidth(GL_TEXTURE_2D), 4096) << what;
        deleteLoadedTexture(mipmapped);
        deleteLoadedTexture(padded);

        Entry entry(size.width, size.height, 3);
        // Overwrites the constructor's fill of 200 with red: bytes 0, 3, 6 and so on become 255,
        // the green and blue bytes 0.
        for (std::size_t i = 0; i < entry.pixels.size(); ++i) entry.pixels[i] = i % 3 == 0 ? 255 : 0;
        ASSERT_TRUE(uploadTextureImage(entry.texture)) << what;
        glBindTexture(GL_TEXTURE_2D, entry.texture.glId);
        for (GLint level = 0; level < 16; ++level)
            if (levelWidth(GL_TEXTURE_2D, level) > 0)
                EXPECT_EQ(texelsOff(entry.texture.glId, level, red), 0u) << what << " entry level " << level;
        // Only the GL name needs releasing here, since the pixels belong to the entry's vector.
        const GLuint name = entry.texture.glId;
        glDeleteTextures(1, &name);
    }
}

// Runs with a Level at the back of the shared list, where applyTextureLevel finds the textures
// that the tests add.
class TextureLevel : public TextureGl {
protected:
    void SetUp() override {
        TextureGl::SetUp();
        level = new Level();
        levels.push_back(level);
        level->textures.reserve(8);  // the tests keep references to the entries
    }
    void TearDown() override {
        // The Level leaves the shared list before it is destroyed, so the list never holds a
        // deleted pointer. This relies on it still being the last element.
        levels.pop_back();
        // The test's Entry objects have already gone out of scope, so the pixel pointers in the
        // list are stale. Emptying it first means the Level is destroyed without any entries.
        level->textures.clear();
        level->textureCount = 0;
        delete level;
    }

    // Puts an entry into the Level's texture list and uploads it there.
    TextureImage& add(Entry& entry) {
        // The list holds a copy: the GL name is set in that copy and not in entry.texture, while
        // the pixel pointer and the loaded flag still lead back to the Entry. Tests therefore use
        // the returned reference.
        level->textures.push_back(entry.texture);
        level->textureCount = static_cast<unsigned>(level->textures.size());
        TextureImage& texture = level->textures.back();
        EXPECT_TRUE(uploadTextureImage(texture));
        return texture;
    }

    EngineSettingsScope settings;
    Level* level = nullptr;
};

TEST_F(TextureLevel, BaseLevelModeSetsEveryTextureOnce) {
    Entry a(64, 64, 3), b(32, 32, 4);
    TextureImage& first = add(a);
    TextureImage& second = add(b);
    const std::size_t mark = logMark(LogChannel::Renderer);
    engineSettings->textureLevel = 1;
    // The second call has the same setting and must do nothing more, which the single log line
    // expected below confirms.
    applyTextureLevel();
    applyTextureLevel();
    EXPECT_EQ(logLinesSince(LogChannel::Renderer, mark), std::vector<std::string>{"SET TEXTURE LEVEL1"});
    for (const TextureImage* t : {&first, &second}) {
        // Starts at -1 so that a query which writes nothing cannot look like the expected 1.
        GLint base = -1;
        glBindTexture(GL_TEXTURE_2D, t->glId);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &base);
        EXPECT_EQ(base, 1);
    }
}

TEST_F(TextureLevel, SlowModeRebuildsAtTheReducedSizeEachTime) {
    driver.hack.slowTextureLevel = true;
    Entry a(256, 256, 3);
    TextureImage& texture = add(a);
    const double memory = driver.textureMemoryUsed;
    // Each level halves the side, so 256 at level 2 is 256 / 4 = 64. Going back to 0 in between
    // shows that the full size is rebuilt from the kept pixels and not from the reduced texture.
    for (const auto& [setting, side] : {std::pair{2, 64}, {0, 256}, {2, 64}}) {
        engineSettings->textureLevel = setting;
        applyTextureLevel();
        glBindTexture(GL_TEXTURE_2D, texture.glId);
        EXPECT_EQ(levelWidth(GL_TEXTURE_2D), side) << setting;
        EXPECT_EQ(texture.uploadLevel, setting);
    }
    // Three rebuilds add 196608 bytes each, 589824 in total; nothing is subtracted for the texture
    // that a rebuild replaces.
    EXPECT_EQ(driver.textureMemoryUsed - memory, 3 * 256 * 256 * 3);  // the full size each time
}

// A reduced build resamples the full picture once, to the sides the GL takes: a row of 300
// red pixels at level 1 is a row of 128 red texels.
TEST_F(TextureLevel, SlowModeKeepsTheColoursOfAPictureOfOneRow) {
    driver.hack.slowTextureLevel = true;
    engineSettings->textureLevel = 1;
    Entry row(300, 1, 3);
    for (std::size_t i = 0; i < row.pixels.size(); ++i) row.pixels[i] = i % 3 == 0 ? 255 : 0;
    TextureImage& texture = add(row);
    // No bind comes first here: the check relies on the upload leaving its texture bound.
    EXPECT_EQ(levelWidth(GL_TEXTURE_2D), 128);
    EXPECT_EQ(texelsOff(texture.glId, 0, {255, 0, 0}), 0u);
    // A level past the height holds it at one row, as the base level's chain does.
    engineSettings->textureLevel = 3;
    ASSERT_TRUE(uploadTextureImage(texture));
    EXPECT_EQ(levelWidth(GL_TEXTURE_2D), 32);
    EXPECT_EQ(texelsOff(texture.glId, 0, {255, 0, 0}), 0u);
}

TEST_F(TextureLevel, SlowModeMovesTheBaseLevelOfAnEntryWhosePixelsAreGone) {
    driver.hack.slowTextureLevel = true;
    Entry a(64, 64, 3);
    TextureImage& texture = add(a);
    *a.loaded = false;  // released after the upload, with no level file to read them from
    engineSettings->textureLevel = 1;
    // With no pixels to rebuild from, the setting is applied as in the other mode, by moving the
    // base level. Level 0 therefore keeps its full width of 64 below.
    applyTextureLevel();
    GLint base = -1;
    glBindTexture(GL_TEXTURE_2D, texture.glId);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, &base);
    EXPECT_EQ(base, 1);
    EXPECT_EQ(levelWidth(GL_TEXTURE_2D), 64);
}

// Pictures loaded for one use give their textures back: the thumbnail's source after the
// draw, a 2D emitter's sprite when it loads another or is deleted, the cursor's picture when
// the cursor loads another.
TEST_F(TextureGl, PicturesLoadedForOneUseFreeTheirTextures) {
    writePicture("a.bmp", 8, 8, {200, 40, 10});
    writePicture("b.bmp", 8, 8, {10, 40, 200});
    // The number of descriptions serves as the leak check: a loaded picture adds one, and freeing
    // its texture has to remove it again.
    const std::size_t described = store.textureImageMap.size();

    // Repeated so that a source texture left behind on each call would show as a growing count.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(makeThumbnail("thumb.bmp", 8, Path("a.bmp")));
    EXPECT_EQ(store.textureImageMap.size(), described) << "the thumbnail's source texture stays";

    auto emitter = std::make_unique<Particle2d>();  // freed also when a check stops the test
    ASSERT_TRUE(emitter->loadTexture("a.bmp"));
    const GLuint first = static_cast<GLuint>(emitter->texture);
    ASSERT_TRUE(emitter->loadTexture("b.bmp"));
    const GLuint second = static_cast<GLuint>(emitter->texture);
    // Both checks can hold only if the two pictures had different GL names, since a reused name
    // would still be a live texture.
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_TRUE(glIsTexture(second));
    // Destroys the emitter, which has to free the sprite it still holds.
    emitter.reset();
    EXPECT_FALSE(glIsTexture(second));
    EXPECT_EQ(store.textureImageMap.size(), described);

    // The script below calls mouse.load, so the table has to be registered first.
    registerMouseTable();
    ASSERT_TRUE(Script::instance().doString("mouse.load('a.bmp')"));
    const GLuint cursor = static_cast<GLuint>(mouse.cursorTexture);
    ASSERT_TRUE(glIsTexture(cursor));
    ASSERT_TRUE(Script::instance().doString("mouse.load('b.bmp')"));
    EXPECT_FALSE(glIsTexture(cursor));
    EXPECT_TRUE(glIsTexture(static_cast<GLuint>(mouse.cursorTexture)));
    // One more than at the start, for the picture the cursor still holds; the description of the
    // replaced one is gone.
    EXPECT_EQ(store.textureImageMap.size(), described + 1);
}
