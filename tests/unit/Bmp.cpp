/*
 * Checks the BMP loader and saver against files built byte by byte. The helpers compose a 54-byte
 * header from a few settable fields and append pixel bytes; the tests write the result to disk,
 * load it, and compare pixels, sizes, error text and log lines. Saving goes the other way: a small
 * buffer is saved, the raw file is inspected, and some files are loaded again. For a log check,
 * the Renderer channel's line count is taken before the call and passed on as the mark.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ImageTestFiles.h"
#include "core/Logger.h"
#include "core/Path.h"
#include "render/images/Bmp.h"

namespace {

using namespace imagetest;

// Writes the low byte first whatever the host's byte order; bits above the sixteenth are dropped.
void put16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// The defaults describe a valid 3x2 picture of 24 bits whose pixels follow the header directly, so
// a test sets just the field it is about. The fields are unsigned, so a negative height is given
// as its 32-bit pattern.
struct BmpHeader {
    uint32_t offset = 54;
    uint32_t width = 3;
    uint32_t height = 2;
    uint32_t planes = 1;
    uint32_t bpp = 24;
};

// The first part takes 2 + 4 + 4 + 4 = 14 bytes and the second 40, giving the default offset of
// 54. Width lies at byte 18, height at 22, planes at 26, bits per pixel at 28 and compression at
// 30. The file size field at byte 2 stays 0, so loading these files shows that the loader does not
// depend on it.
Bytes header(const BmpHeader& h) {
    Bytes b = {'B', 'M'};
    put32(b, 0);
    put32(b, 0);
    put32(b, h.offset);
    put32(b, 40);
    put32(b, h.width);
    put32(b, h.height);
    put16(b, h.planes);
    put16(b, h.bpp);
    for (int i = 0; i < 6; ++i) put32(b, 0);
    return b;
}

// The top byte is made unsigned before the shift, because moving a set high bit by 24 would reach
// the sign bit of an int.
uint32_t get32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }
uint32_t get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }

const RecentLines& rendererLines() { return Logs::channel(LogChannel::Renderer).getLines(); }

bool loggedSince(size_t mark, const std::string& text) { return imagetest::loggedSince(LogChannel::Renderer, mark, text); }

// A 3x2 picture in file order (B,G,R), each row padded to 12 bytes.
Bytes paddedFile() {
    // Three pixels take 9 bytes, so 3 more complete the row. They are 0xEE, a value no pixel has,
    // so padding taken for a pixel shows in the result.
    Bytes b = header({});
    const unsigned char rows[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}};
    for (auto& row : rows) {
        b.insert(b.end(), row, row + 9);
        b.insert(b.end(), {0xEE, 0xEE, 0xEE});
    }
    return b;
}

TEST(Bmp, ReadsPaddedRowsBottomUpAsRgb) {
    writeFile("padded.bmp", paddedFile());
    ASSERT_EQ(readFile("padded.bmp").size(), 54u + 24u);
    Owned r(bmpLoader.loadFile(Path("padded.bmp")));
    ASSERT_TRUE(r.image.loaded);
    EXPECT_EQ(r.image.width, 3);
    EXPECT_EQ(r.image.height, 2);
    EXPECT_EQ(r.image.bytesPerPixel, 3u);
    EXPECT_EQ(r.image.bitsPerPixel, 24u);
    EXPECT_EQ(r.image.dataSize, 18u);
    EXPECT_TRUE(r.image.error.empty());
    // Red and blue change places in each pixel, while the rows keep the order they have in the
    // file: the file's first row is also first in memory. The padding is gone, leaving 3 * 2 * 3 =
    // 18 bytes.
    const Bytes expected = {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16};
    EXPECT_EQ(Bytes(r.image.pixels, r.image.pixels + 18), expected);
}

TEST(Bmp, ThirtyTwoBitKeepsAlphaAndHonoursDataOffset) {
    BmpHeader h;
    h.width = 2;
    h.height = 1;
    h.bpp = 32;
    // The header's 54 bytes and a gap of 6 put the pixels at 60. A loader that ignored the offset
    // would return the 9s of the gap.
    h.offset = 60;
    Bytes b = header(h);
    b.insert(b.end(), {9, 9, 9, 9, 9, 9});  // gap before the pixels
    b.insert(b.end(), {10, 20, 30, 40, 50, 60, 70, 80});
    writeFile("alpha.bmp", b);
    Owned r(bmpLoader.loadFile(Path("alpha.bmp")));
    ASSERT_TRUE(r.image.loaded);
    EXPECT_EQ(r.image.bytesPerPixel, 4u);
    EXPECT_EQ(r.image.bitsPerPixel, 32u);
    // The first pixel is stored as B, G, R, A = 10, 20, 30, 40 and comes back as 30, 20, 10, 40:
    // the alpha byte stays in place.
    EXPECT_EQ(Bytes(r.image.pixels, r.image.pixels + 8), (Bytes{30, 20, 10, 40, 70, 60, 50, 80}));
}

TEST(Bmp, SaveWritesUnpaddedRowsThatReadBack) {
    unsigned char pixels[18];
    for (int i = 0; i < 18; ++i) pixels[i] = static_cast<unsigned char>(i * 7);
    // The copy is taken before saving, because comparing the buffer with itself afterwards would
    // prove nothing.
    const Bytes original(pixels, pixels + 18);
    ImageData image = imageOf(pixels, 3, 2, 3);
    const size_t mark = rendererLines().count();
    ASSERT_TRUE(bmpLoader.save(Path("out.bmp"), image));
    EXPECT_EQ(Bytes(pixels, pixels + 18), original) << "caller's buffer must end as it was";
    EXPECT_TRUE(loggedSince(mark, "[Bmp::save] Saving Bmp \"out.bmp\""));
    EXPECT_TRUE(loggedSince(mark, "[Bmp::save] width: 3"));
    EXPECT_TRUE(loggedSince(mark, "[Bmp::save] height 2"));

    const Bytes file = readFile("out.bmp");
    // A padded file of this picture has 24 pixel bytes; the saver writes 18, without padding. The
    // loader has to accept both forms, as the load at the end of this test shows.
    ASSERT_EQ(file.size(), 54u + 18u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(get32(file, 2), 72u);
    EXPECT_EQ(get32(file, 6), 0u);
    EXPECT_EQ(get32(file, 10), 54u);
    EXPECT_EQ(get32(file, 14), 40u);
    EXPECT_EQ(get32(file, 18), 3u);
    EXPECT_EQ(get32(file, 22), 2u);
    EXPECT_EQ(get16(file, 26), 1u);
    EXPECT_EQ(get16(file, 28), 24u);
    // Six 32-bit fields from byte 30 up to the pixels, compression first, are all zero.
    for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(get32(file, at), 0u) << at;
    EXPECT_EQ(file[54], original[2]);  // B,G,R on disk
    EXPECT_EQ(file[56], original[0]);

    Owned back(bmpLoader.loadFile(Path("out.bmp")));
    ASSERT_TRUE(back.image.loaded);
    EXPECT_EQ(Bytes(back.image.pixels, back.image.pixels + 18), original);
}

TEST(Bmp, SaveExpandsGreyAndDropsAlpha) {
    unsigned char grey[4] = {0, 100, 200, 255};
    const ImageData g = imageOf(grey, 2, 2, 1);
    const size_t mark = rendererLines().count();
    ASSERT_TRUE(bmpLoader.save(Path("grey.bmp"), g));
    EXPECT_TRUE(loggedSince(mark, "[Bmp::save] 1 bytesPP"));
    EXPECT_TRUE(loggedSince(mark, "m=4"));
    const Bytes file = readFile("grey.bmp");
    ASSERT_EQ(file.size(), 54u + 12u);
    EXPECT_EQ(get32(file, 2), 54u + 12u);
    // Each grey value is written three times, once per colour, so 4 pixels become 12 bytes. The
    // pixels keep their order.
    EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{0, 0, 0, 100, 100, 100, 200, 200, 200, 255, 255, 255}));

    unsigned char rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const ImageData a = imageOf(rgba, 2, 1, 4);
    ASSERT_TRUE(bmpLoader.save(Path("rgba.bmp"), a));
    Owned back(bmpLoader.loadFile(Path("rgba.bmp")));
    ASSERT_TRUE(back.image.loaded);
    EXPECT_EQ(back.image.bytesPerPixel, 3u);
    // Bytes 4 and 8 were the alpha values. The file has 24 bits a pixel, so they cannot come back.
    EXPECT_EQ(Bytes(back.image.pixels, back.image.pixels + 6), (Bytes{1, 2, 3, 5, 6, 7}));
}

TEST(Bmp, SaveFailures) {
    unsigned char pixels[3] = {1, 2, 3};
    const ImageData image = imageOf(pixels, 1, 1, 3);

    size_t mark = rendererLines().count();
    EXPECT_FALSE(bmpLoader.save(Path("no/such/folder/x.bmp"), image));
    EXPECT_TRUE(loggedSince(mark, "File Not Found : " + Path("no/such/folder/x.bmp").absolute() + ": no such file or directory"));

    // The failing cases change a copy of the description, so image stays valid for the next one.
    ImageData empty = image;
    empty.pixels = nullptr;
    mark = rendererLines().count();
    EXPECT_FALSE(bmpLoader.save(Path("empty.bmp"), empty));
    EXPECT_TRUE(loggedSince(mark, "[Bmp save] No image data to write!"));

    ImageData shortBuffer = image;
    // The picture would need 100 * 1 * 3 = 300 bytes. A bare pointer does not tell its length, so
    // the saver has to refuse before it reads past the array.
    shortBuffer.width = 100;  // the buffer holds one pixel, not 100
    EXPECT_FALSE(bmpLoader.save(Path("short.bmp"), shortBuffer));

    ImageData twoBytes = image;
    twoBytes.bytesPerPixel = 2;
    EXPECT_FALSE(bmpLoader.save(Path("two.bmp"), twoBytes));

    // On Linux this device can be opened, but writes to it fail for lack of space. With buffered
    // output such a small file may meet that error only when it is flushed or closed.
    Path full;
    full.setAbsolute("/dev/full");
    EXPECT_FALSE(bmpLoader.save(full, image)) << "a write that never reached the disk is a failure";
}

TEST(Bmp, HeaderOnlyRead) {
    writeFile("padded.bmp", paddedFile());
    // The sizes come from the header alone: dataSize is 3 * 2 * 3 = 18 although pixels is null, so
    // a caller must not take it as proof of a buffer.
    ImageData info = bmpLoader.loadInfo(Path("padded.bmp"));
    EXPECT_TRUE(info.loaded);
    EXPECT_EQ(info.pixels, nullptr);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.bytesPerPixel, 3u);
    EXPECT_EQ(info.bitsPerPixel, 24u);
    EXPECT_EQ(info.dataSize, 18u);

    BmpHeader h;
    // Reading just the header accepts a width of 0 and reports no data, while a full load of such
    // a picture fails (see "zerowidth" below).
    h.width = 0;
    writeFile("zero.bmp", header(h));
    info = bmpLoader.loadInfo(Path("zero.bmp"));
    EXPECT_TRUE(info.loaded);
    EXPECT_EQ(info.dataSize, 0u);

    // Both values are negative when read as signed. 0x80000000 is the lowest one, which has no
    // positive counterpart in 32 bits, so turning the sign around cannot be relied on.
    for (uint32_t height : {static_cast<uint32_t>(-2), 0x80000000u}) {
        h.height = height;  // top-down; with width 0 nothing else gives it away
        writeFile("topdown.bmp", header(h));
        info = bmpLoader.loadInfo(Path("topdown.bmp"));
        EXPECT_FALSE(info.loaded) << height;
        EXPECT_EQ(info.error, "Error allocating memory for color-corrected image data") << height;
    }

    const size_t mark = rendererLines().count();
    info = bmpLoader.loadInfo(Path("missing.bmp"));
    EXPECT_FALSE(info.loaded);
    const std::string unopened = "File Not Found : " + Path("missing.bmp").absolute() + ": no such file or directory";
    EXPECT_TRUE(loggedSince(mark, unopened));
    // The caller gets the same text that was logged, with the absolute path in it.
    EXPECT_EQ(info.error, unopened);
}

TEST(Bmp, LoadReadsAnEntryInsideALargerFile) {
    const Bytes image = paddedFile();
    Bytes library = {'J', 'U', 'N', 'K'};
    library.insert(library.end(), image.begin(), image.end());
    library.insert(library.end(), 40, 0xAB);  // the next entry: not padding of this one
    writeFile("library.bin", library);
    std::FILE* file = std::fopen("library.bin", "rb");
    ASSERT_NE(file, nullptr);
    // Load() starts at the file's current position, and the length passed in is that of the entry,
    // not of the file. Offsets in the header count from the entry's start, so its pixels lie at
    // byte 4 + 54 here.
    std::fseek(file, 4, SEEK_SET);
    Owned r(bmpLoader.Load(file, static_cast<long>(image.size()), Path("entry.bmp")));
    ASSERT_TRUE(r.image.loaded);
    // The first and last bytes show both ends: file bytes 1, 2, 3 give a leading 3, and the last
    // pixel 16, 17, 18 gives a closing 16.
    EXPECT_EQ(r.image.pixels[0], 3);
    EXPECT_EQ(r.image.pixels[17], 16);
}

TEST(Bmp, LengthBeyondTheFileFailsWithoutReading) {
    // An entry length larger than what the file holds: the padding it implies cannot be
    // read, so the read fails before any buffer of that size is made.
    writeFile("short.bin", paddedFile());
    std::FILE* file = std::fopen("short.bin", "rb");
    ASSERT_NE(file, nullptr);
    const size_t mark = rendererLines().count();
    ImageData image = bmpLoader.Load(file, 1L << 40, Path("entry.bmp"));
    EXPECT_FALSE(image.loaded);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_TRUE(loggedSince(mark, "Error reading image data fromentry.bmp"));
}

// One broken file with the two texts it must cause: a log line and the error returned in the
// image.
struct Malformed {
    const char* name;
    Bytes bytes;
    std::string logged;  // the line ends with this, followed by the file name where noted
    bool withName;
    std::string error;  // what is wrong, which the callers show after the file's name
};

// The filler's value does not matter, only its length. 18 bytes are exactly the pixels of the
// default 3x2 picture without padding.
Bytes withHeader(BmpHeader h, size_t pixelBytes) {
    Bytes b = header(h);
    b.insert(b.end(), pixelBytes, 0x55);
    return b;
}

// Cuts a header short inside a chosen field. Width fills bytes 18 to 21, so a length of 20 ends
// inside it; 24 does the same for height, 27 for planes, 29 for bits per pixel and 33 for
// compression.
Bytes cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

TEST(Bmp, MalformedFilesFailCleanly) {
    const std::string allocation = "Error allocating memory for color-corrected image data";
    BmpHeader planes2;
    planes2.planes = 2;
    BmpHeader palette;
    palette.bpp = 8;
    BmpHeader zeroWidth;
    zeroWidth.width = 0;
    BmpHeader topDown;
    topDown.height = static_cast<uint32_t>(-2);
    // 30000 * 30000 * 3 is 2700000000 bytes, more than a signed 32-bit int can hold. A size that
    // wrapped round could slip past the comparison with the file's length.
    BmpHeader huge;
    huge.width = 30000;
    huge.height = 30000;
    BmpHeader beyond;
    beyond.offset = 1000;
    BmpHeader inside;
    inside.offset = 10;

    const std::string inHeader = "the file ends inside its header";
    const std::string beforePixels = "the file ends before its pixels do";
    // The log texts are compared exactly, including whether a space stands before the file name,
    // so an edit to a message must be repeated here. Files of 0 and 10 bytes log the same line as
    // one cut off in its compression field. "truncated" has 17 pixel bytes, one fewer than it
    // needs.
    const std::vector<Malformed> cases = {
        {"ten", Bytes(10, 'B'), "Error reading compression from", true, inHeader},
        {"empty", Bytes(), "Error reading compression from", true, inHeader},
        {"nowidth", cut(header({}), 20), "Error reading width from", true, inHeader},
        {"noheight", cut(header({}), 24), "Error reading height from", true, inHeader},
        {"noplanes", cut(header({}), 27), "Error reading planes from ", true, inHeader},
        {"planes", withHeader(planes2, 18), " is not 1, it is 2", false, "its planes are 2, not 1"},
        {"nobpp", cut(header({}), 29), "Error reading bpp from", true, inHeader},
        {"nocompression", cut(header({}), 33), "Error reading compression from", true, inHeader},
        {"palette", withHeader(palette, 18), "' bad bpp", false, "8 bits a pixel: only 24 and 32 are read"},
        {"zerowidth", withHeader(zeroWidth, 18), "Error reading image data from", true,
         "0x2 pixels: a side must be at least 1 pixel"},
        {"topdown", withHeader(topDown, 18), allocation, false, allocation},
        {"huge", withHeader(huge, 18), "Error reading image data from", true, beforePixels},
        {"truncated", withHeader({}, 17), "Error reading image data from", true, beforePixels},
        {"beyond", withHeader(beyond, 18), "Error reading image data from", true, beforePixels},
        {"inside", withHeader(inside, 18), "Error reading image data from", true,
         "its pixels would start inside its header"},
        {"headeronly", header({}), "Error reading image data from", true, beforePixels},
    };
    for (const Malformed& c : cases) {
        const std::string file = std::string(c.name) + ".bmp";
        writeFile(file, c.bytes);
        // The mark is taken anew for each case, as several cases log the same message.
        const size_t mark = rendererLines().count();
        ImageData image = bmpLoader.loadFile(Path(file));
        EXPECT_FALSE(image.loaded) << c.name;
        EXPECT_EQ(image.pixels, nullptr) << c.name;
        EXPECT_EQ(image.error, c.error) << c.name;
        EXPECT_TRUE(loggedSince(mark, c.withName ? c.logged + file : c.logged)) << c.name;
        // The header read says the same of a header it refuses.
        const ImageData info = bmpLoader.loadInfo(Path(file));
        // loadInfo() can accept a header whose picture fails to load, such as one with width 0, so
        // the texts are compared only where it refuses too.
        if (!info.loaded) EXPECT_EQ(info.error, c.error) << c.name;
        // There is something to free only if a case loads against expectation; normally pixels is
        // null here.
        freePixels(image.pixels);
    }
}

// These lines show the path in the form the caller gave, unlike the message for a file that cannot
// be opened, which shows the absolute path.
TEST(Bmp, MessagesNameThePathAsGiven) {
    BmpHeader planes2;
    planes2.planes = 2;
    writeFile("p.bmp", withHeader(planes2, 18));
    size_t mark = rendererLines().count();
    bmpLoader.loadFile(Path("p.bmp"));
    EXPECT_TRUE(loggedSince(mark, "Planes from p.bmp is not 1, it is 2"));

    BmpHeader palette;
    palette.bpp = 8;
    writeFile("pal.bmp", withHeader(palette, 18));
    mark = rendererLines().count();
    bmpLoader.loadFile(Path("pal.bmp"));
    EXPECT_TRUE(loggedSince(mark, "Error reading bpp from 'pal.bmp' bad bpp"));
}

}  // namespace
