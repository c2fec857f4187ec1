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
    if (evalScript(entry) == "nil") return "nil";
    return evalScript(entry + ".size.x") + " x " + evalScript(entry + ".size.y") + " x " +
           evalScript(entry + ".bytesPerPixel");
}

// A 2x1 uncompressed 24-bit TGA.
void writeTga(const std::string& name) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                            ? "."
                                            : std::filesystem::path(name).parent_path());
    const unsigned char bytes[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 1, 2, 3, 4, 5, 6};
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

class ImageFiles : public testing::Test {
protected:
    void SetUp() override {
        static const bool tables = (registerTextureTable(), true);
        (void)tables;
    }
};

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
    EXPECT_EQ(image.name, "wall");
    EXPECT_EQ(image.path, Path("maps/wall.old.tga").absolute());
    EXPECT_TRUE(image.directory.empty());
    ASSERT_TRUE(image.dataLoaded);
    EXPECT_TRUE(*image.dataLoaded);

    EXPECT_EQ(entrySizes("wall"), "2 x 1 x 3");

    ASSERT_EQ(imageStore().loadedImages.size(), listed + 1);
    const ImageData& entry = imageStore().loadedImages.back();
    EXPECT_EQ(entry.name, "wall");
    EXPECT_EQ(entry.pixels, image.pixels) << "the list shares the caller's buffer";
    EXPECT_EQ(entry.dataLoaded, image.dataLoaded);

    // The caller releases the buffer; the entry sees it gone through the shared flag.
    EXPECT_TRUE(entry.hasLivePixels());
    image.releasePixels();
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_FALSE(entry.hasLivePixels());
    EXPECT_FALSE(*entry.dataLoaded);
}

TEST_F(ImageFiles, FailedReadsOfKnownTypesAreStillRegisteredAndListed) {
    const size_t listed = imageStore().loadedImages.size();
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
    auto last = imageStore().loadedImages.end();
    EXPECT_EQ((--last)->name, "shared");
    EXPECT_EQ((--last)->name, "shared");
    EXPECT_NE(first.pixels, second.pixels);
    EXPECT_NE(first.dataLoaded, second.dataLoaded);
    EXPECT_EQ(entrySizes("shared"), "2 x 1 x 3");
}

// An image read before the script start-up (a level start file's) is listed without an entry.
TEST(ImageData, BeforeTheImageTableNoEntryIsMade) {
    writeTga("early.tga");
    Hardware driver;
    ImageStore early(driver);  // no image table yet
    ImageStoreBinding bound(early);
    ImageData image = loadImage(Path("early.tga"));
    EXPECT_TRUE(image.loaded);
    EXPECT_EQ(early.loadedImages.size(), 1u);
    EXPECT_EQ(evalScript("image and image.early"), "nil");
}

TEST(ImageData, NewRecordIsEmpty) {
    ImageData image;
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.dataSize, 0u);
    EXPECT_FALSE(image.loaded);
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
    for (const char* name : {"out.jpg", "out.jpeg", "out.png", "out.BMP", "out"}) {
        EXPECT_FALSE(saveImageByType(Path(name), image)) << name;
        EXPECT_FALSE(std::filesystem::exists(name)) << name;
    }
    std::ifstream bmp("out.bmp", std::ios::binary);
    EXPECT_EQ(bmp.get(), 'B');
    std::ifstream tga("out.tga", std::ios::binary);
    tga.seekg(2);
    EXPECT_EQ(tga.get(), 2);
}

TEST(ImageData, TextureSizes) {
    for (int size : {16, 32, 64, 128, 256, 512, 1024, 2048}) EXPECT_TRUE(isTextureSize(size)) << size;
    for (int size : {0, 1, 2, 4, 8, 15, 48, 100, 4096, -16}) EXPECT_FALSE(isTextureSize(size)) << size;
}

}  // namespace

// Only a picture every byte of which is 255 counts as white; the count the size gives must
// fit the buffer.
TEST(ImageData, AllPixelsWhite) {
    const std::vector<unsigned char> white(2 * 3 * 4, 255);
    std::vector<unsigned char> offAlpha = white;
    offAlpha.back() = 254;
    std::vector<unsigned char> offRed = white;
    offRed[3] = 0;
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
