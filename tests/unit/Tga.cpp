/*
 * Exercises tgaLoader with small files built byte by byte in the working folder. It covers saving
 * and loading back, run-length packets, reading only the header, malformed input, and pictures
 * stored inside a larger file. Pixels in memory are R,G,B while the file holds B,G,R, so expected
 * values appear with the first and third byte swapped. Several tests also watch the Renderer log
 * or the heap peak, because a failed load has to report the right error without logging needlessly
 * or taking the memory its header claims.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "HeapPeak.h"
#include "ImageTestFiles.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "render/images/Tga.h"

namespace {

using namespace imagetest;

// Builds the 18 bytes of a TGA header. Type is byte 2, width bytes 12 and 13, height 14 and 15,
// both low byte first, then depth and descriptor. Bytes 0, 1 and 3 to 11 stay zero, and the
// malformed cases set some of them afterwards. Sides above 65535 don't fit the two bytes.
Bytes header(unsigned type, unsigned width, unsigned height, unsigned depth, unsigned descriptor = 0) {
    return {0, 0, static_cast<unsigned char>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0,
            static_cast<unsigned char>(width & 0xFF), static_cast<unsigned char>(width >> 8),
            static_cast<unsigned char>(height & 0xFF), static_cast<unsigned char>(height >> 8),
            static_cast<unsigned char>(depth), static_cast<unsigned char>(descriptor)};
}

// The left side is taken by value, so the result is built in a copy and a header can be reused for
// several files.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Copies the bytes out, so the image must still own its pixels when this is called.
Bytes pixelsOf(const ImageData& image) { return Bytes(image.pixels, image.pixels + image.dataSize); }

const RecentLines& rendererLines() { return Logs::channel(LogChannel::Renderer).getLines(); }

// Fixes the channel to Renderer, the same one whose line count the tests take as their mark.
bool loggedSince(size_t mark, const std::string& text) { return imagetest::loggedSince(LogChannel::Renderer, mark, text); }

TEST(Tga, UncompressedRoundTripsAt24And32Bits) {
    for (uint32_t bpp : {3u, 4u}) {
        SCOPED_TRACE(bpp);
        std::vector<unsigned char> pixels(3 * 2 * bpp);
        // For the largest picture, 24 bytes, the values go from 1 to 254 without repeating, so a
        // swapped channel or pixel can't go unnoticed.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 11 + 1);
        // Taken before saving, because the file needs another byte order than the buffer and the
        // caller must not see its buffer changed.
        const Bytes original = pixels;
        ASSERT_TRUE(tgaLoader.save(Path("round.tga"), imageOf(pixels.data(), 3, 2, bpp)));
        EXPECT_EQ(pixels, original) << "caller's buffer must end as it was";

        const Bytes file = readFile("round.tga");
        ASSERT_EQ(file.size(), 18u + original.size());
        // The whole header is compared, so the descriptor has to be 0 even for the 32-bit picture.
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header(2, 3, 2, 8 * bpp));
        EXPECT_EQ(file[18], original[2]);  // B,G,R on disk
        EXPECT_EQ(file[20], original[0]);

        Owned back(tgaLoader.loadFile(Path("round.tga")));
        ASSERT_TRUE(back.image.loaded);
        EXPECT_EQ(back.image.width, 3);
        EXPECT_EQ(back.image.height, 2);
        EXPECT_EQ(back.image.bytesPerPixel, bpp);
        EXPECT_EQ(back.image.bitsPerPixel, 8 * bpp);
        EXPECT_EQ(back.image.dataSize, original.size());
        EXPECT_EQ(pixelsOf(back.image), original);
        EXPECT_TRUE(back.image.error.empty());
    }
}

TEST(Tga, SaveWritesSixteenBitSizes) {
    std::vector<unsigned char> pixels(300 * 200 * 3, 7);
    ASSERT_TRUE(tgaLoader.save(Path("big.tga"), imageOf(pixels.data(), 300, 200, 3)));
    const Bytes file = readFile("big.tga");
    ASSERT_GE(file.size(), 18u);
    // 300 is 0x012C and 200 is 0x00C8, written low byte first. A width over 255 shows that the
    // high byte isn't dropped.
    EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 16), (Bytes{0x2C, 0x01, 0xC8, 0x00}));
    EXPECT_EQ(file[16], 24);
    EXPECT_EQ(file[17], 0);
}

// The high bit of a packet's first byte marks a run, and the low seven bits hold the pixel count
// less one. So 133 is a run of six, 2 is three raw pixels, and together they fill 3 x 3.
TEST(Tga, RunLengthPackets) {
    // 3x3 at 24 bits: a run of six, then a raw packet of three.
    const Bytes runFile = header(10, 3, 3, 24) + Bytes{133, 1, 2, 3} + Bytes{2, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    writeFile("rle.tga", runFile);
    Owned r(tgaLoader.loadFile(Path("rle.tga")));
    ASSERT_TRUE(r.image.loaded);
    EXPECT_EQ(r.image.dataSize, 27u);
    EXPECT_EQ(pixelsOf(r.image), (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1, 3, 2, 1,  //
                                        30, 20, 10, 60, 50, 40, 90, 80, 70}));

    // 129 is a run of two. Only the colour bytes change places; alpha stays fourth.
    const Bytes alphaFile = header(10, 2, 1, 32) + Bytes{129, 1, 2, 3, 4};
    writeFile("rle32.tga", alphaFile);
    Owned a(tgaLoader.loadFile(Path("rle32.tga")));
    ASSERT_TRUE(a.image.loaded);
    EXPECT_EQ(pixelsOf(a.image), (Bytes{3, 2, 1, 4, 3, 2, 1, 4}));
}

// Runs of 128 pixels: the smallest file for a picture of `width` x `height` at 32 bits.
Bytes longestRuns(unsigned width, unsigned height) {
    // The first byte 255 is a run of 128, the longest a packet can hold, so five bytes stand for
    // 512 bytes of picture.
    Bytes file = header(10, width, height, 32);
    const Bytes run = {255, 1, 2, 3, 4};
    // width * height has to be a multiple of 128, because the unsigned count must land exactly on
    // zero for the loop to end. The product is widened first so that it can't overflow 32 bits.
    for (uint64_t pixels = uint64_t(width) * height; pixels > 0; pixels -= 128)
        file.insert(file.end(), run.begin(), run.end());
    return file;
}

// A run-length picture takes its final size once: no growing buffer and no copy of it.
TEST(Tga, RunLengthDecodesIntoOneBufferOfTheFinalSize) {
    if (!heappeak::available()) GTEST_SKIP() << "needs the sanitizer allocator's hooks";
    writeFile("runs.tga", longestRuns(4096, 4096));
    ImageData image;
    // The image is declared outside so that it survives the measured call, and it goes to Owned
    // only after the peak has been taken.
    const int64_t peak = heappeak::during([&] { image = tgaLoader.loadFile(Path("runs.tga")); });
    Owned r(image);
    ASSERT_TRUE(r.image.loaded) << r.image.error;
    const int64_t size = 4096 * 4096 * 4;
    EXPECT_EQ(r.image.dataSize, uint32_t(size));
    // The first byte and the alpha of the very last pixel, which show that the runs were decoded
    // right to the end.
    EXPECT_EQ(r.image.pixels[size - 4], 3);
    EXPECT_EQ(r.image.pixels[size - 1], 4);
    // The picture is 64 MiB and the allowance 4 MiB. A second copy, or a buffer that grows by
    // reallocating, would go well past that.
    EXPECT_LT(peak, size + (4 << 20));
}

// Sizes a header claims: over the limit fails at once; a file that cannot hold its
// packets fails with its read error before the picture's memory is taken.
TEST(Tga, ClaimedSizesBeyondTheLimitOrTheFileTakeNoMemory) {
    if (!heappeak::available()) GTEST_SKIP() << "needs the sanitizer allocator's hooks";
    // The last two claim 256 MiB, which is under the limit, so it has to be the file's length that
    // stops them. One holds a single packet for 128 pixels; the other announces 128 raw pixels,
    // 512 bytes, and has three.
    const std::vector<std::tuple<const char*, Bytes, std::string>> cases = {
        // 65535 x 16383 x 4 bytes: 4 GiB, under the 32-bit limit, over the 1 GiB one.
        {"huge.tga", header(10, 65535, 16383, 32) + Bytes{255, 1, 2, 3, 4}, "unable to allocate memory"},
        {"hugeraw.tga", header(2, 65535, 16383, 32), "unable to allocate memory"},
        {"short.tga", header(10, 8192, 8192, 32) + Bytes{255, 1, 2, 3, 4}, "TGA error:Could not read RLE header"},
        {"cut.tga", header(10, 8192, 8192, 32) + Bytes{127, 1, 2, 3}, "Could not read image data"},
    };
    for (const auto& [name, bytes, error] : cases) {
        writeFile(name, bytes);
        ImageData image;
        // The name is captured through an initializer because a structured binding can't be
        // captured directly in C++17.
        const int64_t peak = heappeak::during([&, &name = name] { image = tgaLoader.loadFile(Path(name)); });
        EXPECT_FALSE(image.loaded) << name;
        EXPECT_EQ(image.pixels, nullptr) << name;
        EXPECT_EQ(image.error, error) << name;
        // Less than 1 MiB in all, so the picture's buffer was never requested.
        EXPECT_LT(peak, 1 << 20) << name;
    }
}

TEST(Tga, RowsKeepFileOrderWhateverTheOrigin) {
    const Bytes rows = {1, 1, 1, 2, 2, 2};  // 1x2: first stored row, then the second
    // Descriptor bit 0x20 says that the first stored row is the top one. The loader doesn't flip
    // either file, so both give the same bytes. Each pixel has three equal bytes, which keeps the
    // channel order out of this test.
    writeFile("bottom.tga", header(2, 1, 2, 24, 0) + rows);
    writeFile("top.tga", header(2, 1, 2, 24, 0x20) + rows);
    Owned bottom(tgaLoader.loadFile(Path("bottom.tga")));
    Owned top(tgaLoader.loadFile(Path("top.tga")));
    ASSERT_TRUE(bottom.image.loaded);
    ASSERT_TRUE(top.image.loaded);
    EXPECT_EQ(pixelsOf(bottom.image), rows);
    EXPECT_EQ(pixelsOf(top.image), rows);
}

TEST(Tga, HeaderOnlyRead) {
    // One byte of data is far too little for the picture, so success shows that loadInfo doesn't
    // read the pixels. dataSize still gives the full decoded size, although pixels is null.
    writeFile("info.tga", header(10, 640, 480, 32) + Bytes{1});
    ImageData info = tgaLoader.loadInfo(Path("info.tga"));
    EXPECT_TRUE(info.loaded);
    EXPECT_EQ(info.pixels, nullptr);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_EQ(info.bytesPerPixel, 4u);
    EXPECT_EQ(info.bitsPerPixel, 32u);
    EXPECT_EQ(info.dataSize, 640u * 480u * 4u);

    const size_t mark = rendererLines().count();
    writeFile("short.tga", Bytes{0, 0, 2});
    info = tgaLoader.loadInfo(Path("short.tga"));
    EXPECT_FALSE(info.loaded);
    EXPECT_EQ(info.error, "TGAcompare: the file ends inside its header");
    EXPECT_EQ(rendererLines().count(), mark) << "the header-only read logs nothing";

    EXPECT_EQ(tgaLoader.loadInfo(Path("missing.tga")).error, "File doesn't exist: no such file or directory");
}

// One broken file and its outcome. The error has to match exactly, while the logged text only has
// to occur in a line.
struct Malformed {
    const char* name;
    Bytes bytes;
    std::string error;
    std::string logged;  // empty: nothing is logged
};

TEST(Tga, MalformedFilesFailCleanly) {
    // Each variant is a valid 1 x 1 file with one header field changed: byte 0 is the length of an
    // image id, byte 1 the colour map type and byte 8 the low byte of the x origin. All three have
    // to be zero for this loader.
    Bytes imageId = header(2, 1, 1, 24) + Bytes{1, 2, 3};
    imageId[0] = 4;
    Bytes colourMap = header(2, 1, 1, 24) + Bytes{1, 2, 3};
    colourMap[1] = 1;
    Bytes origin = header(2, 1, 1, 24) + Bytes{1, 2, 3};
    origin[8] = 5;
    Bytes paletted = header(1, 1, 1, 24) + Bytes{1, 2, 3};
    Bytes noSize = header(2, 1, 1, 24);
    // 15 of the 18 bytes: enough to get past the first check, too few for the rest of the header.
    // That's why its error differs from that of the shorter files.
    noSize.resize(15);

    // The packet rows in numbers: "overrun" has runs of three and two for four pixels, and
    // "rawoverrun" has three raw pixels for two. "nopacket" ends after a run of one where two are
    // needed. "truncated" has 11 of 12 bytes. "toolarge" claims about 17 GB, more than a 32-bit
    // size can hold.
    const std::vector<Malformed> cases = {
        {"empty", {}, "TGAcompare: the file ends inside its header", "TGAcompare error"},
        {"short", {0, 0, 2, 0, 0}, "TGAcompare: the file ends inside its header", "TGAcompare error"},
        {"imageid", imageId, "bad header", "bad header, compression"},
        {"colourmap", colourMap, "bad header", "bad header, compression"},
        {"origin", origin, "bad header", "bad header, compression"},
        {"paletted", paletted, "bad header", "bad header, compression"},
        {"nosize", noSize, "header: the file ends inside its header", ""},
        {"sixteen", header(2, 1, 1, 16) + Bytes{1, 2}, "16 bits a pixel: only 24 and 32 are read", ""},
        {"zerowidth", header(2, 0, 1, 24) + Bytes{1, 2, 3}, "0x1 pixels: a side must be at least 1 pixel", ""},
        {"zeroheight", header(10, 1, 0, 24) + Bytes{1, 2, 3}, "1x0 pixels: a side must be at least 1 pixel", ""},
        {"truncated", header(2, 2, 2, 24) + Bytes(11, 1), "error reading file: the file ends before its pixels do", ""},
        {"huge", header(2, 30000, 30000, 24) + Bytes(30, 1), "unable to allocate memory", ""},
        {"toolarge", header(2, 65535, 65535, 32) + Bytes(30, 1), "unable to allocate memory", ""},
        {"nopacket", header(10, 2, 1, 24) + Bytes{128, 1, 2, 3}, "TGA error:Could not read RLE header", ""},
        {"rawshort", header(10, 2, 1, 24) + Bytes{1, 1, 2, 3, 4}, "Could not read image data", ""},
        {"runshort", header(10, 2, 1, 24) + Bytes{129, 1, 2}, "Could not read from file", ""},
        {"overrun", header(10, 2, 2, 24) + Bytes{130, 1, 2, 3, 129, 4, 5, 6}, "Too many pixels read", ""},
        {"rawoverrun", header(10, 2, 1, 24) + Bytes{2, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "Too many pixels read", ""},
        {"rlehuge", header(10, 30000, 30000, 32) + Bytes{255, 1, 2, 3, 4}, "unable to allocate memory", ""},
    };
    for (const Malformed& c : cases) {
        const std::string file = std::string(c.name) + ".tga";
        writeFile(file, c.bytes);
        const size_t mark = rendererLines().count();
        ImageData image = tgaLoader.loadFile(Path(file));
        EXPECT_FALSE(image.loaded) << c.name;
        EXPECT_EQ(image.pixels, nullptr) << c.name;
        EXPECT_EQ(image.error, c.error) << c.name;
        // When no log text is given, the line count must not move at all, so an unexpected message
        // fails the case too.
        if (c.logged.empty())
            EXPECT_EQ(rendererLines().count(), mark) << c.name;
        else
            EXPECT_TRUE(loggedSince(mark, c.logged)) << c.name;
        // These images aren't held by Owned, so a load that returned pixels against expectation is
        // released here.
        freePixels(image.pixels);
    }
    EXPECT_EQ(tgaLoader.loadFile(Path("missing.tga")).error, "File doesn't exist: no such file or directory");
}

TEST(Tga, LoadReadsAnEntryInsideALargerFile) {
    const Bytes entry = header(2, 1, 1, 24) + Bytes{1, 2, 3};
    writeFile("library.bin", Bytes{9, 9, 9} + entry + Bytes(10, 0xAB));
    std::FILE* file = std::fopen("library.bin", "rb");
    ASSERT_NE(file, nullptr);
    // Load starts at the stream's current position, so the caller seeks to the entry first. The
    // three bytes before it and the ten after it must not reach the picture.
    std::fseek(file, 3, SEEK_SET);
    Owned r(tgaLoader.Load(file, Path("entry.tga")));
    ASSERT_TRUE(r.image.loaded);
    EXPECT_EQ(pixelsOf(r.image), (Bytes{3, 2, 1}));
}

TEST(Tga, SaveOfGreyAndUnsupportedDepths) {
    unsigned char grey[2] = {10, 200};
    // Grey is written as 24 bits with the value repeated in each channel, so it comes back with
    // three bytes a pixel.
    ASSERT_TRUE(tgaLoader.save(Path("grey.tga"), imageOf(grey, 2, 1, 1)));
    Owned back(tgaLoader.loadFile(Path("grey.tga")));
    ASSERT_TRUE(back.image.loaded);
    EXPECT_EQ(back.image.bytesPerPixel, 3u);
    EXPECT_EQ(pixelsOf(back.image), (Bytes{10, 10, 10, 200, 200, 200}));

    unsigned char two[4] = {1, 2, 3, 4};
    EXPECT_FALSE(tgaLoader.save(Path("two.tga"), imageOf(two, 2, 1, 2)));
    // The depth is refused without leaving an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists("two.tga"));

    unsigned char one[3] = {1, 2, 3};
    ImageData wide = imageOf(one, 70000, 1, 3);
    // Set to the buffer's real three bytes, since 70000 pixels are only claimed and never
    // supplied.
    wide.dataSize = 3;
    EXPECT_FALSE(tgaLoader.save(Path("wide.tga"), wide)) << "a width the header cannot hold";

    EXPECT_FALSE(tgaLoader.save(Path("no/such/folder/x.tga"), imageOf(one, 1, 1, 3)));
    Path full;
    // On Linux this device can be opened but every write fails for lack of space, so save must
    // check its writes and not just the opening.
    full.setAbsolute("/dev/full");
    EXPECT_FALSE(tgaLoader.save(full, imageOf(one, 1, 1, 3))) << "a write that never reached the disk";
}

// An absolute path outside the working folder whose text starts like the working folder:
// its relative form would name a file inside the working folder.
TEST(Tga, AbsolutePathOutsideTheWorkingFolder) {
    // For a working folder /a/b the target is /a/b-outside.tga, a neighbour of the folder. Cutting
    // off the folder's text as a prefix would leave "-outside.tga", a name inside it, and the
    // check below makes sure that no such file appears.
    const std::string work = std::filesystem::current_path().string();
    Path outside;
    outside.setAbsolute(work + "-outside.tga");
    unsigned char pixels[3] = {1, 2, 3};
    ASSERT_TRUE(tgaLoader.save(outside, imageOf(pixels, 1, 1, 3)));
    EXPECT_TRUE(std::filesystem::exists(work + "-outside.tga"));
    EXPECT_FALSE(std::filesystem::exists("-outside.tga"));
    Owned back(tgaLoader.loadFile(outside));
    EXPECT_TRUE(back.image.loaded);
    // The file lies outside the working folder, so the test removes it itself.
    std::filesystem::remove(work + "-outside.tga");
}

}  // namespace
