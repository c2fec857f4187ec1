#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "HeapPeak.h"
#include "ImageTestFiles.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "render/images/Jpg.h"

namespace {

using namespace imagetest;

// A 16x16 picture, red in its top half and blue in its bottom half, as a JPEG made by
// the encoder tool (no chroma subsampling, so the halves stay clean).
std::string makeColourJpeg() {
    std::string ppm = "P6\n16 16\n255\n";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ppm += y < 8 ? std::string("\xff\x00\x00", 3) : std::string("\x00\x00\xff", 3);
    std::ofstream("colour.ppm", std::ios::binary) << ppm;
    EXPECT_EQ(std::system("cjpeg -quality 95 -sample 1x1 -outfile colour.jpg colour.ppm"), 0);
    return "colour.jpg";
}

std::string makeGreyJpeg() {
    std::string pgm = "P5\n8 4\n255\n" + std::string(32, '\x80');
    std::ofstream("grey.pgm", std::ios::binary) << pgm;
    EXPECT_EQ(std::system("cjpeg -grayscale -outfile grey.jpg grey.pgm"), 0);
    return "grey.jpg";
}

const RecentLines& mainLines() { return Logs::instance().getLines(); }

bool loggedSince(size_t mark, const std::string& text) { return imagetest::loggedSince(LogChannel::Main, mark, text); }

TEST(Jpg, ColourFileReadsBottomRowFirst) {
    Owned r(jpgLoader.loadFile(Path(makeColourJpeg())));
    ASSERT_TRUE(r.image.loaded) << r.image.error;
    EXPECT_EQ(r.image.width, 16);
    EXPECT_EQ(r.image.height, 16);
    EXPECT_EQ(r.image.bytesPerPixel, 3u);
    EXPECT_EQ(r.image.bitsPerPixel, 24u);
    EXPECT_EQ(r.image.dataSize, 16u * 16u * 3u);
    EXPECT_TRUE(r.image.error.empty());
    const unsigned char* bottom = r.image.pixels;                  // row 0
    const unsigned char* top = r.image.pixels + 15 * 16 * 3;       // last row: the top scanline
    EXPECT_LT(bottom[0], 40);
    EXPECT_GT(bottom[2], 215);
    EXPECT_GT(top[0], 215);
    EXPECT_LT(top[2], 40);
}

TEST(Jpg, GreyFileGivesOneBytePerPixel) {
    Owned r(jpgLoader.loadFile(Path(makeGreyJpeg())));
    ASSERT_TRUE(r.image.loaded) << r.image.error;
    EXPECT_EQ(r.image.width, 8);
    EXPECT_EQ(r.image.height, 4);
    EXPECT_EQ(r.image.bytesPerPixel, 1u);
    EXPECT_EQ(r.image.bitsPerPixel, 8u);
    EXPECT_EQ(r.image.dataSize, 32u);
    EXPECT_NEAR(r.image.pixels[31], 0x80, 2);
}

TEST(Jpg, HeaderOnlyReadMatchesTheFullRead) {
    const std::string colour = makeColourJpeg();
    const std::string grey = makeGreyJpeg();
    for (const std::string& name : {colour, grey}) {
        Owned full(jpgLoader.loadFile(Path(name)));
        ImageData info = jpgLoader.loadInfo(Path(name));
        EXPECT_TRUE(info.loaded) << name;
        EXPECT_EQ(info.pixels, nullptr) << name;
        EXPECT_EQ(info.width, full.image.width) << name;
        EXPECT_EQ(info.height, full.image.height) << name;
        EXPECT_EQ(info.bytesPerPixel, full.image.bytesPerPixel) << name;
        EXPECT_EQ(info.bitsPerPixel, full.image.bitsPerPixel) << name;
        EXPECT_EQ(info.dataSize, full.image.dataSize) << name;
    }
}

TEST(Jpg, LoadReadsAnEntryInsideALargerFile) {
    const Bytes jpeg = readFile(makeColourJpeg());
    Bytes library = {'Q', 'Z'};
    library.insert(library.end(), jpeg.begin(), jpeg.end());
    writeFile("library.bin", library);
    std::FILE* file = std::fopen("library.bin", "rb");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 2, SEEK_SET);
    Owned r(jpgLoader.Load(file, Path("entry.jpg")));
    EXPECT_TRUE(r.image.loaded);
    EXPECT_EQ(r.image.width, 16);
}

TEST(Jpg, DamagedFiles) {
    const Bytes jpeg = readFile(makeColourJpeg());
    // Cut inside the entropy-coded data: a few bytes after the start-of-scan marker.
    size_t scan = 0;
    for (size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) scan = i;
    ASSERT_GT(scan, 30u);
    ASSERT_GT(jpeg.size(), scan + 20);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"notjpeg.jpg", Bytes{'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8}, "jpeg error: Not a JPEG file: starts with 0x42 0x4d", true},
        {"empty.jpg", Bytes{}, "jpeg error: Empty input file", true},
        {"header.jpg", Bytes(jpeg.begin(), jpeg.begin() + 30), "jpeg error: JPEG datastream contains no image", true},
        {"data.jpg", Bytes(jpeg.begin(), jpeg.begin() + scan + 20), "corrupt data in jpg: Premature end of JPEG file",
         false},
    };
    for (const Case& c : cases) {
        writeFile(c.name, c.bytes);
        const size_t mark = mainLines().count();
        ImageData image = jpgLoader.loadFile(Path(c.name));
        EXPECT_FALSE(image.loaded) << c.name;
        EXPECT_EQ(image.pixels, nullptr) << c.name;
        EXPECT_EQ(image.error, c.error) << c.name;
        EXPECT_EQ(loggedSince(mark, "JPEG ERRPR"), c.logged) << c.name;

        ImageData info = jpgLoader.loadInfo(Path(c.name));
        if (c.logged) {
            EXPECT_EQ(info.error, c.error) << c.name;
        }
    }
}

// The JPEG at `path` with the size in its frame header replaced.
Bytes withClaimedSize(const std::string& path, uint16_t width, uint16_t height) {
    Bytes bytes = readFile(path);
    for (size_t i = 0; i + 9 < bytes.size(); ++i) {
        const unsigned char marker = bytes[i + 1];
        if (bytes[i] == 0xFF && (marker == 0xC0 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA)) {
            bytes[i + 5] = static_cast<unsigned char>(height >> 8);
            bytes[i + 6] = static_cast<unsigned char>(height);
            bytes[i + 7] = static_cast<unsigned char>(width >> 8);
            bytes[i + 8] = static_cast<unsigned char>(width);
            return bytes;
        }
    }
    ADD_FAILURE() << "no frame header in " << path;
    return bytes;
}

// A few hundred bytes claiming a huge picture fail before anything of that size is
// allocated: the decoded pixels, and a progressive file's whole-image coefficients.
TEST(Jpg, HugeClaimedSizesFailWithoutTheMemory) {
    const std::string baseline = makeColourJpeg();
    ASSERT_EQ(std::system("cjpeg -progressive -sample 1x1 -outfile progressive.jpg colour.ppm"), 0);
    ASSERT_EQ(std::system("cjpeg -arithmetic -progressive -sample 1x1 -outfile arithprog.jpg colour.ppm"), 0);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
    };
    const std::vector<Case> cases = {
        // 30000 x 30000 x 3 bytes of pixels: over the limit, under 4 GiB.
        {"wide.jpg", withClaimedSize(baseline, 30000, 30000), "jpeg image too large: 30000x30000"},
        {"wideprog.jpg", withClaimedSize("progressive.jpg", 30000, 30000), "jpeg image too large: 30000x30000"},
        // 18000 x 18000 x 3 bytes of pixels fit, its 2 GB of coefficients do not. Arithmetic
        // coding, so that the size of the input says nothing about the picture's.
        {"coefficients.jpg", withClaimedSize("arithprog.jpg", 18000, 18000),
         "jpeg error: the picture needs more memory than a picture may take"},
    };
    for (const Case& c : cases) {
        writeFile(c.name, c.bytes);
        ImageData image = jpgLoader.loadFile(Path(c.name));
        EXPECT_FALSE(image.loaded) << c.name;
        EXPECT_EQ(image.pixels, nullptr) << c.name;
        EXPECT_EQ(image.error, c.error) << c.name;
    }
}

// Pictures whose pixels would fit under the limit, from files that cannot hold them (too
// few bytes for their blocks) or that the decoder already warned about: they fail as
// corrupt before the pixel buffer is taken.
TEST(Jpg, CorruptFilesFailBeforeTheirPixelsAreAllocated) {
    if (!heappeak::available()) GTEST_SKIP() << "needs the sanitizer allocator's hooks";
    const std::string baseline = makeColourJpeg();
    ASSERT_EQ(std::system("cjpeg -arithmetic -sample 1x1 -outfile arith.jpg colour.ppm"), 0);
    ASSERT_EQ(std::system("cjpeg -progressive -sample 1x1 -outfile progressive.jpg colour.ppm"), 0);
    // One stray byte between the start marker and the next: a warning in the header.
    Bytes strayByte = withClaimedSize("arith.jpg", 18000, 18000);
    strayByte.insert(strayByte.begin() + 2, 0x71);
    const std::string shortFile = "corrupt data in jpg: the file ends before its picture does";
    const std::vector<std::tuple<const char*, Bytes, std::string>> cases = {
        {"short.jpg", withClaimedSize(baseline, 18000, 18000), shortFile},
        {"shortprog.jpg", withClaimedSize("progressive.jpg", 18000, 18000), shortFile},
        {"warned.jpg", strayByte, "corrupt data in jpg: Corrupt JPEG data: 1 extraneous bytes before marker 0xe0"},
    };
    for (const auto& [name, bytes, error] : cases) {
        writeFile(name, bytes);
        ImageData image;
        const int64_t peak = heappeak::during([&, &name = name] { image = jpgLoader.loadFile(Path(name)); });
        EXPECT_FALSE(image.loaded) << name;
        EXPECT_EQ(image.pixels, nullptr) << name;
        EXPECT_EQ(image.error, error) << name;
        EXPECT_LT(peak, 16 << 20) << name;
    }
    // The same rule leaves a whole file alone.
    Owned whole(jpgLoader.loadFile(Path("arith.jpg")));
    EXPECT_TRUE(whole.image.loaded) << whole.image.error;
}

TEST(Jpg, MissingFileAndSave) {
    const size_t mark = mainLines().count();
    ImageData image = jpgLoader.loadFile(Path("missing.jpg"));
    EXPECT_FALSE(image.loaded);
    const std::string unopened = "can't open " + Path("missing.jpg").absolute() + ": no such file or directory";
    EXPECT_EQ(image.error, unopened);
    EXPECT_EQ(jpgLoader.loadInfo(Path("missing.jpg")).error, unopened);
    EXPECT_EQ(mainLines().count(), mark);

    unsigned char pixels[3] = {1, 2, 3};
    ImageData some;
    some.pixels = pixels;
    some.width = some.height = 1;
    some.bytesPerPixel = 3;
    some.bitsPerPixel = 24;
    some.dataSize = 3;
    EXPECT_FALSE(jpgLoader.save(Path("out.jpg"), some));
    EXPECT_FALSE(std::filesystem::exists("out.jpg"));
}

}  // namespace
