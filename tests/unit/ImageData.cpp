/*
 * Checks how picture files are read, named, listed and saved, and the arithmetic on sides and
 * pixels that goes with it. A load picks its reader by extension, then adds a record to the bound
 * store's list and, if the script table image exists, an entry there. The caller and the list
 * share one pixel buffer and one flag that tells whether it still lives. The ImageFiles fixture
 * therefore registers the table before its loads, while a separate test binds a store that has
 * none. The remaining tests pass small buffers and numbers straight to the functions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImageTestFiles.h"
#include "ScriptEval.h"
#include "core/Path.h"
#include "render/images/ImageData.h"
#include "render/images/ImageStore.h"
#include "render/images/Textures.h"

namespace {

// The sizes the entry image[name] holds, as "width x height x bytesPerPixel"; "nil" for none.
std::string entrySizes(const std::string& name) {
    const std::string entry = "image['" + name + "']";
    // Asked first because reading a field of a missing entry would be a script error and not a
    // nil.
    if (evalScript(entry) == "nil") return "nil";
    return evalScript(entry + ".size.x") + " x " + evalScript(entry + ".size.y") + " x " +
           evalScript(entry + ".bytesPerPixel");
}

// A 2x1 uncompressed 24-bit TGA.
void writeTga(const std::string& name) {
    // A bare name such as "a.tga" has an empty parent path, which cannot be created as a
    // directory, so the current one stands in and is left as it is.
    std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                            ? "."
                                            : std::filesystem::path(name).parent_path());
    const unsigned char bytes[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 1, 2, 3, 4, 5, 6};
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a test loads it.
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class ImageFiles : public testing::Test {
protected:
    void SetUp() override {
        // A function-level static runs its initialiser once per process, so the table is
        // registered before the first test of this fixture and not again for later ones. The comma
        // makes the value true whatever the call returns.
        static const bool tables = (registerTextureTable(), true);
        (void)tables;
    }
};

// The extension is what follows the last dot of the whole path, folders included, so
// "folder.d/file" gives "d/file". Case matters, which is why "BMP" is unknown.
TEST_F(ImageFiles, UnknownExtensionsAreNotReadRegisteredOrListed) {
    const struct {
        const char* path;
        const char* error;
    } cases[] = {
        {"photo.BMP", "unknown file type 'BMP'"},
        {"noextension", "unknown file type ''"},
        {"picture.png", "unknown file type 'png'"},
        {"folder.d/file", "unknown file type 'd/file'"},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, since the store is shared with the other tests and may already
        // hold images.
        const size_t listed = imageStore().loadedImages.size();
        ImageData image = loadImageByType("", Path(c.path));
        EXPECT_FALSE(image.loaded) << c.path;
        EXPECT_EQ(image.error, c.error) << c.path;
        EXPECT_EQ(imageStore().loadedImages.size(), listed) << c.path;
    }
    for (const char* stem : {"photo", "noextension", "picture", "folder"}) EXPECT_EQ(entrySizes(stem), "nil") << stem;
}

TEST_F(ImageFiles, LoadNamesRegistersAndListsTheImage) {
    writeTga("maps/wall.old.tga");
    const size_t listed = imageStore().loadedImages.size();
    ImageData image = loadImage(Path("maps/wall.old.tga"));
    ASSERT_TRUE(image.loaded);
    // The name ends at the first dot of the file name while the type comes after the last, so
    // "wall.old.tga" is a TGA called "wall".
    EXPECT_EQ(image.name, "wall");
    EXPECT_EQ(image.path, Path("maps/wall.old.tga").absolute());
    EXPECT_TRUE(image.directory.empty());
    // The flag is reached through a pointer, so its presence is asserted before the next line
    // reads through it.
    ASSERT_TRUE(image.dataLoaded);
    EXPECT_TRUE(*image.dataLoaded);

    EXPECT_EQ(entrySizes("wall"), "2 x 1 x 3");

    ASSERT_EQ(imageStore().loadedImages.size(), listed + 1);
    const ImageData& entry = imageStore().loadedImages.back();
    EXPECT_EQ(entry.name, "wall");
    EXPECT_EQ(entry.pixels, image.pixels) << "the list shares the caller's buffer";
    // This compares the pointers and not the values behind them: both records must hold the same
    // flag, or a release by one would go unseen by the other.
    EXPECT_EQ(entry.dataLoaded, image.dataLoaded);

    // The caller releases the buffer; the entry sees it gone through the shared flag.
    EXPECT_TRUE(entry.hasLivePixels());
    image.releasePixels();
    EXPECT_EQ(image.pixels, nullptr);
    // Whoever walks the list has to ask this before touching the pixels, as the buffer may have
    // been released through another record.
    EXPECT_FALSE(entry.hasLivePixels());
    EXPECT_FALSE(*entry.dataLoaded);
}

// A known extension is enough for the bookkeeping. Unlike an unknown type, a file that cannot be
// read leaves a record in the list and an entry whose sizes are all 0.
TEST_F(ImageFiles, FailedReadsOfKnownTypesAreStillRegisteredAndListed) {
    const size_t listed = imageStore().loadedImages.size();
    // The name passed in wins over the file's own, so the record is called "gone" and not
    // "missing".
    ImageData image = loadImageByType("gone", Path("missing.jpg"));
    EXPECT_FALSE(image.loaded);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.name, "gone");
    EXPECT_EQ(entrySizes("gone"), "0 x 0 x 0");
    ASSERT_EQ(imageStore().loadedImages.size(), listed + 1);
    EXPECT_FALSE(imageStore().loadedImages.back().hasLivePixels());
}

TEST_F(ImageFiles, SameNameTwiceListsTwoEntries) {
    writeTga("a.tga");
    const size_t listed = imageStore().loadedImages.size();
    ImageData first = loadImageByType("shared", Path("a.tga"));
    ImageData second = loadImageByType("shared", Path("a.tga"));
    ASSERT_EQ(imageStore().loadedImages.size(), listed + 2);
    // New records go to the end of the list, so stepping back twice from there visits the two just
    // added.
    auto last = imageStore().loadedImages.end();
    EXPECT_EQ((--last)->name, "shared");
    EXPECT_EQ((--last)->name, "shared");
    // Each load has its own buffer and flag, so releasing one image leaves the other of the same
    // name alive.
    EXPECT_NE(first.pixels, second.pixels);
    EXPECT_NE(first.dataLoaded, second.dataLoaded);
    EXPECT_EQ(entrySizes("shared"), "2 x 1 x 3");
}

// An image read before the script start-up (a level start file's) is listed without an entry.
TEST(ImageData, BeforeTheImageTableNoEntryIsMade) {
    writeTga("early.tga");
    Hardware driver;
    ImageStore early(driver);  // no image table yet
    // Makes the local store the one that loads write to. It is declared after the store, so it is
    // undone before the store goes.
    ImageStoreBinding bound(early);
    ImageData image = loadImage(Path("early.tga"));
    EXPECT_TRUE(image.loaded);
    EXPECT_EQ(early.loadedImages.size(), 1u);
    // The guard gives nil when there is no image table at all, so the check holds whether or not
    // another test has registered one in this process.
    EXPECT_EQ(evalScript("image and image.early"), "nil");
}

TEST(ImageData, NewRecordIsEmpty) {
    ImageData image;
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.dataSize, 0u);
    EXPECT_FALSE(image.loaded);
    // A new record has no flag at all, which differs from a flag that says false. Asking for live
    // pixels must cope with that.
    EXPECT_FALSE(image.dataLoaded);
    EXPECT_EQ(image.texCoords[3], Vector2());
    EXPECT_FALSE(image.hasLivePixels());
    image.releasePixels();  // nothing to release
}

TEST(ImageData, SaveChoosesTheWriterByExtension) {
    unsigned char pixels[6] = {1, 2, 3, 4, 5, 6};
    const ImageData image = imagetest::imageOf(pixels, 2, 1, 3);
    EXPECT_TRUE(saveImageByType(Path("out.bmp"), image));
    EXPECT_TRUE(saveImageByType(Path("out.tga"), image));
    // Writing knows fewer types than reading: a JPEG can be loaded but not saved. The extension is
    // matched by case here as well, and a refused save must leave no file behind.
    for (const char* name : {"out.jpg", "out.jpeg", "out.png", "out.BMP", "out"}) {
        EXPECT_FALSE(saveImageByType(Path(name), image)) << name;
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
    // A BMP opens with the letters "BM". A TGA has no such signature, so its image type is read at
    // offset 2, where 2 stands for uncompressed colour.
    std::ifstream bmp("out.bmp", std::ios::binary);
    EXPECT_EQ(bmp.get(), 'B');
    std::ifstream tga("out.tga", std::ios::binary);
    tga.seekg(2);
    EXPECT_EQ(tga.get(), 2);
}

TEST(ImageData, TextureSizes) {
    // The sizes are the powers of two from 16 to 2048. The refused ones include the neighbours 8
    // and 4096, and 48, a multiple of 16 that is no power of two.
    for (int size : {16, 32, 64, 128, 256, 512, 1024, 2048}) EXPECT_TRUE(isTextureSize(size)) << size;
    for (int size : {0, 1, 2, 4, 8, 15, 48, 100, 4096, -16}) EXPECT_FALSE(isTextureSize(size)) << size;
}

}  // namespace

// Only a picture every byte of which is 255 counts as white; the count the size gives must
// fit the buffer.
TEST(ImageData, AllPixelsWhite) {
    const std::vector<unsigned char> white(2 * 3 * 4, 255);
    std::vector<unsigned char> offAlpha = white;
    // This is byte 23, the fourth byte of the last RGBA pixel. Read as RGB, the 3 x 2 picture ends
    // after 18 bytes, so there the same buffer still counts as white.
    offAlpha.back() = 254;
    std::vector<unsigned char> offRed = white;
    // In the four-byte case that uses it, byte 3 belongs to the first pixel, so a difference at
    // the start is covered as well as one at the end.
    offRed[3] = 0;
    // The size is what the function is told of the buffer: 17 is one byte short of 3 x 2 x 3 = 18.
    // The last case asks for 2^42 bytes, a product that would wrap to 0 in 32 bits and then seem
    // to fit.
    struct Case {
        const char* what;
        const std::vector<unsigned char>* pixels;
        std::size_t size;
        int width, height, bytesPerPixel;
        bool expected;
    } cases[] = {
        {"RGB", &white, 18, 3, 2, 3, true},
        {"RGBA", &white, 24, 3, 2, 4, true},
        {"alpha below 255", &offAlpha, 24, 3, 2, 4, false},
        {"one channel off", &offRed, 24, 3, 2, 4, false},
        {"off byte past the picture", &offAlpha, 24, 3, 2, 3, true},
        {"grey", &white, 24, 3, 2, 1, false},
        {"buffer too short", &white, 17, 3, 2, 3, false},
        {"no pixels", nullptr, 0, 3, 2, 3, false},
        {"zero width", &white, 24, 0, 2, 3, false},
        {"negative height", &white, 24, 3, -2, 3, false},
        {"size past the buffer", &white, 24, 1 << 20, 1 << 20, 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(allPixelsWhite(c.pixels ? c.pixels->data() : nullptr, c.size, c.width, c.height, c.bytesPerPixel),
                  c.expected)
            << c.what;
}

// The sides the mipmap builder keeps as they are: the nearest power of two, rounding up from
// one and a half times the one below, halved down to the largest side.
TEST(ImageData, MipmapSides) {
    // Between 256 and 512 the turning point is 384, so 300 goes down to 256 and 384 goes up to
    // 512. For 40000 the nearest power is 32768, which is halved once to reach 16384. Zero and
    // negative sides give 0.
    const struct {
        int64_t side;
        int largest;
        int expected;
    } cases[] = {
        {1, 16384, 1},        {2, 16384, 2},         {3, 16384, 4},         {5, 16384, 4},
        {6, 16384, 8},        {160, 16384, 128},     {300, 16384, 256},     {384, 16384, 512},
        {8193, 16384, 8192},  {12288, 16384, 16384}, {20000, 16384, 16384}, {40000, 16384, 16384},
        {1 << 30, 4096, 4096}, {0, 16384, 0},        {-3, 16384, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(mipmapSide(c.side, c.largest), c.expected) << c.side;
}

// Resampling keeps a picture's colours: one colour stays that colour at any size, one row and
// two rows included (the mipmap builder's own resampling turns those black or half black), and
// a new pixel is the mean of the old ones under it.
TEST(ImageData, ScaledPixelsKeepTheirColours) {
    const struct {
        int width, height, bytesPerPixel, newWidth, newHeight;
    } sizes[] = {
        {8193, 1, 3, 8192, 1}, {20000, 2, 3, 16384, 2}, {200, 1, 4, 256, 1}, {3, 3, 3, 4, 4},
        {1, 300, 3, 1, 256},   {5, 7, 4, 1, 1},         {2, 2, 3, 16, 16},
    };
    for (const auto& s : sizes) {
        std::vector<unsigned char> red(std::size_t(s.width) * s.height * s.bytesPerPixel);
        // Steps by whole pixels and sets the first byte, the others being 0 from the vector. An
        // alpha of 128 shows that the fourth byte is averaged like the rest and not reset to 255.
        for (std::size_t i = 0; i < red.size(); i += std::size_t(s.bytesPerPixel)) {
            red[i] = 255;
            if (s.bytesPerPixel == 4) red[i + 3] = 128;
        }
        unsigned char* scaled = scalePixels(red.data(), s.width, s.height, s.bytesPerPixel, s.newWidth, s.newHeight);
        ASSERT_NE(scaled, nullptr) << s.width << "x" << s.height;
        const std::size_t count = std::size_t(s.newWidth) * s.newHeight;
        // Wrong pixels are counted and checked once, so a bad size gives one message and not
        // thousands.
        std::size_t off = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* p = scaled + i * std::size_t(s.bytesPerPixel);
            if (p[0] != 255 || p[1] != 0 || p[2] != 0 || (s.bytesPerPixel == 4 && p[3] != 128)) ++off;
        }
        EXPECT_EQ(off, 0u) << s.width << "x" << s.height << " to " << s.newWidth << "x" << s.newHeight;
        // The result is a new buffer that the caller owns and must hand back through freePixels.
        freePixels(scaled);
    }

    // Grey 0, 100, 200 and 60 in a row of four: halved, each new pixel is the mean of two.
    const unsigned char row[] = {0, 0, 0, 100, 100, 100, 200, 200, 200, 60, 60, 60};
    unsigned char* half = scalePixels(row, 4, 1, 3, 2, 1);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(half, half + 6), (std::vector<unsigned char>{50, 50, 50, 130, 130, 130}));
    freePixels(half);
    // Three to two: the middle pixel is shared half and half.
    const unsigned char three[] = {0, 90, 180};
    unsigned char* two = scalePixels(three, 3, 1, 1, 2, 1);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two[0], 30);   // (0 + 90 / 2) / 1.5
    EXPECT_EQ(two[1], 150);  // (90 / 2 + 180) / 1.5
    freePixels(two);

    // A zero side or missing pixels give nullptr, which leaves nothing to free.
    EXPECT_EQ(scalePixels(row, 4, 1, 3, 0, 1), nullptr);
    EXPECT_EQ(scalePixels(nullptr, 4, 1, 3, 2, 1), nullptr);
}
