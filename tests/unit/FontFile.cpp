#include "ui/FontFile.h"

#include <gtest/gtest.h>

#include <array>

#include <fstream>
#include <iterator>
#include <string>

#include "FontFiles.h"

using fonttest::Bytes;
using fonttest::FontFileBuilder;

namespace {

FontFileResult read(const Bytes& bytes, int maxTextureSize = 4096) {
    return readFontFile(bytes.data(), bytes.size(), maxTextureSize);
}

TEST(FontFile, ReadsSizesGlyphsAndBitmap) {
    FontFileBuilder font(64, 32);
    font.setBlock('A', 5, 2, 6.5f, 1);
    font.glyphs['A'].advanceY = 3;
    const Bytes bytes = font.bytes();
    ASSERT_EQ(bytes.size(), 5388u + 64 * 32);

    FontFileResult result = read(bytes);
    ASSERT_EQ(result.error, FontFileError::None);
    EXPECT_EQ(result.data.width, 64);
    EXPECT_EQ(result.data.height, 32);
    const FontGlyph& a = result.data.glyphs['A'];
    EXPECT_FLOAT_EQ(a.advanceX, 6.5f);
    EXPECT_FLOAT_EQ(a.advanceY, 3);
    EXPECT_FLOAT_EQ(a.offsetX, 1);
    EXPECT_FLOAT_EQ(a.offsetY, 2);
    EXPECT_EQ(a.width, 5);
    EXPECT_EQ(a.height, 2);
    EXPECT_EQ(result.data.bitmap, font.bitmap);
    // 'A' = 65: column 1, row 8 of cells 8 x 2 pixels; its block is painted there.
    EXPECT_EQ(result.data.bitmap[16 * 64 + 8], 255);
    EXPECT_EQ(result.data.bitmap[17 * 64 + 12], 255);
    EXPECT_EQ(result.data.bitmap[17 * 64 + 13], 0);
}

TEST(FontFile, LineHeightIsTheTallestGlyphControlCodesIncluded) {
    FontFileBuilder font = FontFileBuilder::blockFont(4, 9, 5);
    font.glyphs[7].height = 23;  // the bell character is never drawn by a text, yet counts
    EXPECT_FLOAT_EQ(read(font.bytes()).data.lineHeight, 23);
}

TEST(FontFile, BytesAfterTheBitmapAreIgnored) {
    Bytes bytes = FontFileBuilder(8, 16).bytes();
    bytes.resize(bytes.size() + 100, 7);
    EXPECT_EQ(read(bytes).error, FontFileError::None);
}

TEST(FontFile, BrokenFilesFailWithTheirReason) {
    const Bytes good = FontFileBuilder(16, 16).bytes();
    auto withSize = [&](int32_t w, int32_t h) {
        FontFileBuilder font(16, 16);
        font.width = w;
        font.height = h;
        return font.bytes();
    };
    struct Case {
        const char* what;
        Bytes bytes;
        FontFileError error;
    };
    const Case cases[] = {
        {"empty", Bytes(), FontFileError::BadMagic},
        {"short magic", Bytes{'Q', 'Z'}, FontFileError::BadMagic},
        {"other magic", Bytes{'Q', 'Z', 'F', '2', 0, 0}, FontFileError::BadMagic},
        {"magic only", Bytes{'Q', 'Z', 'F', '1'}, FontFileError::Truncated},
        {"header cut in the glyphs", Bytes(good.begin(), good.begin() + 3000), FontFileError::Truncated},
        {"one pixel missing", Bytes(good.begin(), good.end() - 1), FontFileError::Truncated},
        {"zero width", withSize(0, 16), FontFileError::BadSize},
        {"negative height", withSize(16, -16), FontFileError::BadSize},
        {"above the largest texture", withSize(8192, 16), FontFileError::BadSize},
        // 65536 x 65536 would overflow a 32-bit pixel count; it is refused by size first.
        {"huge", withSize(65536, 65536), FontFileError::BadSize},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.bytes).error, c.error) << c.what;
    EXPECT_EQ(read(Bytes{'Q', 'Z', 'F', '2', 0, 0}).magic, "QZF2");
    // A size the driver allows but the file does not back with pixels.
    EXPECT_EQ(read(withSize(4096, 4096), 1 << 16).error, FontFileError::Truncated);
}

// What the file must hold is known from its first bytes and its size, before the rest is
// read: a file of any size costs its header when it is no font or lacks what it says.
TEST(FontFile, TheHeaderIsCheckedAgainstTheFileSizeBeforeTheRestIsRead) {
    const auto headOf = [](const Bytes& file) { return Bytes(file.begin(), file.begin() + fontSizesEnd); };
    const Bytes good = FontFileBuilder(16, 16).bytes();
    FontFileBuilder wide(16, 16);
    wide.width = 8192;
    const uint64_t huge = uint64_t(1) << 30;
    struct Case {
        const char* what;
        Bytes head;
        uint64_t fileSize;
        FontFileError error;
        uint64_t needed;
    };
    const Case cases[] = {
        {"a font file", headOf(good), good.size(), FontFileError::None, good.size()},
        {"bytes after it", headOf(good), huge, FontFileError::None, good.size()},
        {"no font", Bytes{'Q', 'Z', 'F', '2', 0, 0}, huge, FontFileError::BadMagic, 0},
        {"a pixel missing", headOf(good), good.size() - 1, FontFileError::Truncated, 0},
        {"shorter than the glyphs", headOf(good), fontHeaderSize - 1, FontFileError::Truncated, 0},
        {"its sizes not read", Bytes(good.begin(), good.begin() + 8), huge, FontFileError::Truncated, 0},
        {"above the largest texture", headOf(wide.bytes()), huge, FontFileError::BadSize, 0},
    };
    for (const Case& c : cases) {
        uint64_t needed = 7;
        EXPECT_EQ(checkFontHeader(c.head.data(), c.head.size(), c.fileSize, 4096, needed).error, c.error) << c.what;
        EXPECT_EQ(needed, c.needed) << c.what;
    }
}

TEST(FontFile, GlyphCellsAndTextureCoordinates) {
    FontGlyphTable glyphs{};
    glyphs['A'].width = 20;
    glyphs['A'].height = 10;
    glyphs['A'].offsetY = 12;
    placeGlyphs(glyphs, 256, 256, 16);
    EXPECT_FLOAT_EQ(glyphs['A'].texLeft, 0.125f);  // column 1, row 8: pixel (32, 128)
    EXPECT_FLOAT_EQ(glyphs['A'].texTop, 0.5f);
    EXPECT_FLOAT_EQ(glyphs['A'].texRight, 52.0f / 256);
    EXPECT_FLOAT_EQ(glyphs['A'].texBottom, 138.0f / 256);
    EXPECT_FLOAT_EQ(glyphs['A'].offsetY, -4);  // lowered by the line height
    EXPECT_FLOAT_EQ(glyphs[127].texLeft, 224.0f / 256);
    EXPECT_FLOAT_EQ(glyphs[127].texTop, 240.0f / 256);

    // 100 pixels wide: cells of 12, so the four rightmost columns belong to no cell.
    FontGlyphTable narrow{};
    placeGlyphs(narrow, 100, 160, 0);
    EXPECT_FLOAT_EQ(narrow[1].texLeft, 0.12f);
    EXPECT_FLOAT_EQ(narrow[7].texLeft, 0.84f);
    EXPECT_FLOAT_EQ(narrow[8].texTop, 0.0625f);
}

// A 64 x 32 bitmap: cells of 8 x 2, each glyph 4 x 2 at its cell's corner unless a case
// says otherwise; one inked texel per case, where the case puts it.
TEST(FontFile, BlankGlyphsAreThoseWithNoInkInReachOfASample) {
    struct Case {
        const char* what;
        int32_t width, height;
        int inkX, inkY;  // -1: no ink
        bool blank;
    };
    const int c = 9;  // cell column 1, row 1: texels x 8 to 15, y 2 and 3
    for (const Case& k : {Case{"no ink", 4, 2, -1, -1, true}, Case{"ink in the glyph", 4, 2, 11, 3, false},
                          Case{"ink in the cell, past the glyph's ring", 4, 2, 13, 2, true},
                          Case{"ink in the ring to the right", 4, 2, 12, 2, false},
                          Case{"ink in the ring above, another cell", 4, 2, 8, 1, false},
                          Case{"ink in the ring to the left", 4, 2, 7, 4, false},
                          Case{"no width, ink under it", 0, 2, 8, 2, true}, Case{"no height", 4, 0, 8, 2, true},
                          Case{"mirrored", -4, 2, -1, -1, false}, Case{"wider than the bitmap", 65, 2, -1, -1, false}}) {
        SCOPED_TRACE(k.what);
        FontGlyphTable glyphs{};
        for (FontGlyph& g : glyphs) g.width = 4, g.height = 2;
        glyphs[c].width = k.width;
        glyphs[c].height = k.height;
        std::vector<uint8_t> bitmap(64 * 32, 0);
        if (k.inkX >= 0) bitmap[size_t(k.inkY * 64 + k.inkX)] = 1;
        const GlyphFlags blank = findBlankGlyphs(glyphs, 64, 32, bitmap);
        EXPECT_EQ(blank[c], k.blank);
        EXPECT_TRUE(blank[c + 2]);  // two cells away from any ink
    }
    // The ring wraps at the bitmap's edges, as the repeating texture does.
    FontGlyphTable glyphs{};
    for (FontGlyph& g : glyphs) g.width = 4, g.height = 2;
    std::vector<uint8_t> bitmap(64 * 32, 0);
    bitmap[31 * 64 + 63] = 255;  // the last texel: in the ring of glyph 0 only, of the others' cells
    const GlyphFlags blank = findBlankGlyphs(glyphs, 64, 32, bitmap);
    EXPECT_FALSE(blank[0]);
    EXPECT_TRUE(blank[1]);
    EXPECT_TRUE(blank[127]);  // its cell holds the texel, but 4 x 2 at the corner does not reach it
    // A bitmap shorter than its size flags nothing.
    EXPECT_FALSE(findBlankGlyphs(glyphs, 64, 32, std::vector<uint8_t>(10))[1]);
}

// A 64 x 32 bitmap: cells of 8 x 2; each case's glyph at column 1, row 1 (texels 8 to 15,
// rows 2 and 3), with ink at the texels the case lists.
TEST(FontFile, GlyphInkIsTheBoxOfItsInkedTexels) {
    struct Case {
        const char* what;
        int32_t width, height;
        std::vector<std::array<int, 2>> ink;  // texels (x, y) of the bitmap
        bool whole, empty;
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {"no ink", 4, 2, {}, false, true, 0, 0, 0, 0},
        {"one texel", 4, 2, {{10, 3}}, false, false, 2, 1, 3, 2},
        {"two corners", 4, 2, {{8, 2}, {11, 3}}, false, false, 0, 0, 4, 2},
        {"ink in the cell, past the quad", 4, 2, {{12, 2}}, false, true, 0, 0, 0, 0},
        {"the whole cell", 8, 2, {{15, 3}}, false, false, 7, 1, 8, 2},
        {"no width", 0, 2, {{8, 2}}, false, true, 0, 0, 0, 0},
        {"mirrored", -4, 2, {{8, 2}}, true, false, 0, 0, 0, 0},
        {"wider than its cell", 9, 2, {{8, 2}}, true, false, 0, 0, 0, 0},
        {"taller than its cell", 4, 3, {{8, 2}}, true, false, 0, 0, 0, 0},
    };
    const int c = 9;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FontGlyphTable glyphs{};
        for (FontGlyph& g : glyphs) g.width = 4, g.height = 2;
        glyphs[c].width = k.width;
        glyphs[c].height = k.height;
        placeGlyphs(glyphs, 64, 32, 0);
        std::vector<uint8_t> bitmap(64 * 32, 0);
        for (const auto& [x, y] : k.ink) bitmap[size_t(y * 64 + x)] = 7;
        const GlyphInk box = findGlyphInk(glyphs, 64, 32, bitmap)[c];
        EXPECT_EQ(box.whole, k.whole);
        EXPECT_EQ(box.empty(), k.empty);
        if (k.whole || k.empty) continue;
        EXPECT_EQ((std::array<int, 4>{box.left, box.top, box.right, box.bottom}),
                  (std::array<int, 4>{k.left, k.top, k.right, k.bottom}));
        EXPECT_FLOAT_EQ(box.texLeft, float(8 + k.left) / 64);
        EXPECT_FLOAT_EQ(box.texRight, float(8 + k.right) / 64);
        EXPECT_FLOAT_EQ(box.texTop, float(2 + k.top) / 32);
        EXPECT_FLOAT_EQ(box.texBottom, float(2 + k.bottom) / 32);
    }
    // A bitmap shorter than its size keeps every quad whole.
    FontGlyphTable glyphs{};
    for (FontGlyph& g : glyphs) g.width = 4, g.height = 2;
    EXPECT_TRUE(findGlyphInk(glyphs, 64, 32, std::vector<uint8_t>(10))[9].whole);
}

// The fonts that come with the examples, made by scripts/make_font: every printable
// character inks its own cell inside its quad, on one baseline, at one advance.
TEST(FontFile, ShippedFontsLoad) {
    for (const char* name : {"dejavu-sans-mono-16.qzf", "dejavu-sans-mono-32.qzf"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(QZ_SHADER_DIR "/../examples/fonts/") + name, std::ios::binary);
        ASSERT_TRUE(in);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const FontFileResult result = read(bytes, 1024);
        ASSERT_EQ(result.error, FontFileError::None);
        const FontFileData& font = result.data;
        const int cellW = font.width / 8, cellH = font.height / 16;
        // The lowest inked row of a glyph's cell, -1 for none; ink outside the glyph's quad fails.
        auto lowestInk = [&](int c) {
            const FontGlyph& g = font.glyphs[size_t(c)];
            int lowest = -1;
            for (int y = 0; y < cellH; ++y)
                for (int x = 0; x < cellW; ++x)
                    if (font.bitmap[size_t(((c / 8) * cellH + y) * font.width + (c % 8) * cellW + x)] != 0) {
                        EXPECT_TRUE(x < g.width && y < g.height) << "ink outside the quad of " << char(c);
                        lowest = y;
                    }
            return lowest;
        };
        const float advance = font.glyphs['M'].advanceX;
        EXPECT_GT(advance, 0);
        for (int c = 32; c < 127; ++c) {
            const FontGlyph& g = font.glyphs[size_t(c)];
            EXPECT_EQ(g.advanceX, advance) << char(c);
            EXPECT_EQ(float(g.height), font.lineHeight) << char(c);
            EXPECT_EQ(g.offsetY, font.lineHeight) << char(c);  // the quad's top on the line's top
            EXPECT_EQ(lowestInk(c) >= 0, c != ' ') << char(c);
        }
        for (int c : {0, 10, 127}) EXPECT_EQ(lowestInk(c), -1);
        const int baseline = lowestInk('H');
        for (char c : {'E', 'L', 'W', 'D', 'x', '1'}) EXPECT_NEAR(lowestInk(c), baseline, 1) << c;
        EXPECT_GT(lowestInk('g'), baseline + 1);
        EXPECT_LT(lowestInk('^'), baseline - font.lineHeight / 4);
    }
}

}  // namespace
