// Fonts drawn into a real window: glyph quads, lines, scale, spacing, bytes without glyphs,
// shared GL names and their release, and the batched draw against the glyph lists.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "core/Logger.h"
#include "core/System.h"
#include "platform/FileSystem.h"
#include "ui/FontManager.h"
#include "ui/TextLayout.h"

#include "FontFiles.h"
#include "TextDrawWindow.h"

using drawtest::Rgb;
using fonttest::FontFileBuilder;

namespace {

using Box = std::array<int, 4>;

class FontDrawTest : public drawtest::TextDrawTest {
protected:
    void SetUp() override {
        TextDrawTest::SetUp();
        if (IsSkipped()) return;
        System::get().workingDirectory = platform::workingDirectory();
        std::filesystem::create_directories("fonts");
        // Every glyph an 8 x 12 block advancing by 9; 'I' a 2 x 12 bar, the space empty.
        FontFileBuilder block = FontFileBuilder::blockFont(8, 12, 9);
        block.setBlock('I', 2, 12, 3);
        block.setBlock(' ', 0, 12, 9);
        block.write("fonts/block.qzf");
        static int small = fontManager.loadFont(Path("fonts/block.qzf"));
        // Loaded right after the small font: its lists follow the small font's 128.
        static int big = [] {
            FontFileBuilder::blockFont(30, 14, 31).write("fonts/big.qzf");
            return fontManager.loadFont(Path("fonts/big.qzf"));
        }();
        smallFont = small;
        bigFont = big;
    }

    Box drawn(int font, float x, float y, const std::string& text, float sx = 1, float sy = 1) {
        glClear(GL_COLOR_BUFFER_BIT);
        fontManager.drawText(font, x, y, 0, text, sx, sy, red);
        readBack();
        return litBox();
    }

    // Red, under the window's state: no depth test.
    static inline const TextDrawState red{Vector4(1, 0, 0, 1), true};

    // A font whose glyphs differ in size, offset (some reach back over the previous glyph) and
    // fractional advance, with alpha that varies over each glyph and, in most, rows and
    // columns of alpha 0 at the quad's edges, which an ink-only quad leaves out.
    static int variedFont() {
        static int index = [] {
            FontFileBuilder font(256, 256);
            for (int c = 0; c < fontGlyphCount; ++c) {
                const int w = 3 + c % 7, h = 6 + c % 9;
                font.setBlock(c, w, h, static_cast<float>(w) + 0.5f * static_cast<float>(c % 3) - 1,
                              static_cast<float>(c % 5) - 2);
                const int x0 = (c % 8) * 32, y0 = (c / 8) * 16;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const bool margin = x < c % 3 || y < c / 3 % 3 || (c % 4 == 0 && y == h - 1);
                        font.bitmap[static_cast<size_t>((y0 + y) * 256 + x0 + x)] =
                            margin ? 0 : static_cast<uint8_t>(80 + (x * 37 + y * 23 + c) % 176);
                    }
            }
            font.write("fonts/varied.qzf");
            return fontManager.loadFont(Path("fonts/varied.qzf"));
        }();
        return index;
    }

    // Whole advances and offsets, so that text joins a run; some glyphs reach back over the
    // one before, and alpha varies over each, with rows and columns of 0 at its edges.
    static int shadedFont() {
        static int index = [] {
            FontFileBuilder font(256, 256);
            for (int c = 0; c < fontGlyphCount; ++c) {
                const int w = 3 + c % 7, h = 6 + c % 9;
                font.setBlock(c, w, h, static_cast<float>(w + 1), static_cast<float>(c % 5 - 2));
                const int x0 = (c % 8) * 32, y0 = (c / 8) * 16;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        font.bitmap[static_cast<size_t>((y0 + y) * 256 + x0 + x)] =
                            x < c % 2 || y < c % 3 ? 0 : static_cast<uint8_t>(60 + (x * 41 + y * 29 + c) % 196);
            }
            font.write("fonts/shaded.qzf");
            return fontManager.loadFont(Path("fonts/shaded.qzf"));
        }();
        return index;
    }

    // The text drawn as the glyph lists draw it: per line, the pen moved and scaled, then one
    // list call per byte.
    static void drawWithGlyphLists(const Font& font, float x, float y, const std::string& text, float sx, float sy) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, -height, 0, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glBindTexture(GL_TEXTURE_2D, font.texture);
        glListBase(font.listBase);
        float d = 0;
        for (const std::string& line : prepareTextLines(text)) {
            glLoadIdentity();
            glTranslatef(std::trunc(x), std::trunc(y - d), 0);
            glScalef(sx, sy, 1);
            glCallLists(static_cast<GLsizei>(line.size()), GL_UNSIGNED_BYTE, line.data());
            d += font.leading * font.lineHeight * sy;
        }
        glListBase(0);
        glDisable(GL_TEXTURE_2D);
    }

    int smallFont = 0;
    int bigFont = 0;
};

TEST_F(FontDrawTest, GlyphsAreTheirBlocksInTheirColour) {
    // 'A' from pen (10, -20): 8 wide, 12 down; 'B' 9 further right.
    EXPECT_EQ(drawn(smallFont, 10, -20, "AB"), (Box{10, 20, 27, 32}));
    EXPECT_EQ(at(14, -26), (Rgb{255, 0, 0}));
    EXPECT_EQ(at(18, -26), (Rgb{0, 0, 0}));  // the gap between the two blocks
    EXPECT_EQ(at(22, -26), (Rgb{255, 0, 0}));
    // The pen position is truncated toward zero.
    EXPECT_EQ(drawn(smallFont, 10.7f, -20.7f, "A"), (Box{10, 20, 18, 32}));
}

TEST_F(FontDrawTest, OtherTextureUnitsAreSwitchedOffAndStateLeftAsDrawn) {
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);  // a left-over second unit would modulate the glyphs
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_LIGHTING);
    EXPECT_EQ(drawn(smallFont, 0, 0, "A"), (Box{0, 0, 8, 12}));
    glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint listBase = -1;
    glGetIntegerv(GL_LIST_BASE, &listBase);
    EXPECT_EQ(listBase, 0);
}

TEST_F(FontDrawTest, LinesScaleAndTabs) {
    fontManager.font(smallFont)->leading = 1.5f;
    // The second line 1.5 x 12 = 18 lower; a text ending in a new line draws an empty line.
    EXPECT_EQ(drawn(smallFont, 0, 0, "A\nI\n"), (Box{0, 0, 8, 30}));
    EXPECT_EQ(at(4, -20), (Rgb{0, 0, 0}));  // 'I' is only 2 wide
    EXPECT_EQ(at(1, -20), (Rgb{255, 0, 0}));
    // Scale applies to glyphs and to the line step.
    EXPECT_EQ(drawn(smallFont, 0, 0, "A\nA", 2, 0.5f), (Box{0, 0, 16, 15}));
    fontManager.font(smallFont)->leading = 1;
    // A tab after one character is three spaces of 9: the second bar starts at 3 + 27.
    EXPECT_EQ(drawn(smallFont, 0, 0, "I\tI"), (Box{0, 0, 32, 12}));
    EXPECT_EQ(at(10, -5), (Rgb{0, 0, 0}));
}

TEST_F(FontDrawTest, SpacingRecompilesTheGlyphLists) {
    Font& font = *fontManager.font(smallFont);
    font.spacing = 2;
    EXPECT_EQ(drawn(smallFont, 0, 0, "II"), (Box{0, 0, 8, 12}));  // second bar at 6
    EXPECT_FLOAT_EQ(font.builtSpacing, 2);
    font.spacing = 1;
    EXPECT_EQ(drawn(smallFont, 0, 0, "II"), (Box{0, 0, 5, 12}));
}

TEST_F(FontDrawTest, BytesWithoutGlyphsDrawNothingOfAnotherFont) {
    // Byte 128 would be list listBase + 128: the big font's glyph 0.
    ASSERT_EQ(fontManager.font(bigFont)->listBase, fontManager.font(smallFont)->listBase + 128);
    EXPECT_EQ(drawn(smallFont, 0, 0, "\x80\x81\xff"), (Box{320, 240, 0, 0}));
    EXPECT_EQ(drawn(smallFont, 0, 0, "I\x80I"), (Box{0, 0, 5, 12}));
}

TEST_F(FontDrawTest, CopiesShareGlNamesAndDrawAlike) {
    const Font& original = *fontManager.font(bigFont);
    fontManager.addFontCopy(original);
    const int copy = fontManager.fontCount() - 1;
    EXPECT_EQ(fontManager.font(copy)->texture, original.texture);
    EXPECT_EQ(fontManager.font(copy)->listBase, original.listBase);
    EXPECT_EQ(drawn(copy, 5, -5, "AA"), (Box{5, 5, 66, 19}));
}

// A copy shares its original's texture, and so the filter it was given last: scaled text
// is filtered as before after the copy drew text texel for texel.
TEST_F(FontDrawTest, ACopysDrawLeavesItsOriginalsScaledTextAsItWas) {
    const int shaded = shadedFont();
    fontManager.addFontCopy(*fontManager.font(shaded));
    const int copy = fontManager.fontCount() - 1;
    const auto scaled = [&] {
        drawn(shaded, 10, -20, "SCALED TEXT", 1.7f, 1.3f);
        return pixels;
    };
    const std::vector<unsigned char> before = scaled();
    EXPECT_NE(drawn(copy, 10, -60, "TEXEL FOR TEXEL"), (Box{width, height, 0, 0}));
    EXPECT_EQ(scaled(), before);
}

TEST_F(FontDrawTest, BatchedTextDrawsThePixelsOfTheGlyphLists) {
    const int index = variedFont();
    Font& font = *fontManager.font(index);
    struct Case {
        const char* text;
        float x, y, sx, sy;
        float leading, spacing;
        float color[4];
    } cases[] = {
        {"Hello, World: kerning 0123", 10.3f, -20.7f, 1, 1, 1, 1, {1, 1, 1, 1}},
        {"ab\n\ncd\nefg\n", 5, -5, 1, 1, 1.3f, 1, {1, 0.5f, 0, 1}},
        {"a\tb\t\tc\n\tindented", 0, -40, 1, 1, 1, 1, {0, 1, 1, 1}},
        {"Scaled by 1.7 x 0.6\nand a second line", 3.5f, -60.2f, 1.7f, 0.6f, 1, 1, {1, 1, 0, 1}},
        {"spacing 1.5 and 0.75", 20, -100, 1, 1, 1, 1.5f, {1, 1, 1, 1}},
        {"spacing 0.75", 20, -120, 1.25f, 2, 1, 0.75f, {1, 1, 1, 1}},
        {"x\x80y\xffz \xc3\xa9t\x7f", 40, -150, 1, 1, 1, 1, {1, 1, 1, 1}},
        {"half see-through\nover grey", 30, -170, 1.5f, 1.5f, 0.8f, 1, {0.2f, 0.9f, 0.4f, 0.5f}},
        {"mirrored", 200, -200, -1, 1, 1, 1, {1, 1, 1, 1}},
        {"upside down", 100, -230, 1, -1, 1, 1, {1, 0, 1, 1}},
        // Whole advances: every corner on a whole pixel, texels one to one.
        {"spacing 2 on whole pixels", 20.6f, -250.2f, 1, 1, 1, 2, {1, 1, 1, 1}},
        {"spacing 2 scaled", 20, -270, 2, 1, 1, 2, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        font.leading = c.leading;
        font.spacing = c.spacing;
        std::vector<unsigned char> picture[2];
        for (int way = 0; way < 2; ++way) {
            glClearColor(0.3f, 0.3f, 0.3f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glColor4f(c.color[0], c.color[1], c.color[2], c.color[3]);
            if (way == 0) {
                const TextDrawState state{Vector4(c.color[0], c.color[1], c.color[2], c.color[3]), true};
                fontManager.drawText(index, c.x, c.y, 0, c.text, c.sx, c.sy, state);
            } else {
                font.update();  // the lists follow the spacing, as a draw makes them
                drawWithGlyphLists(font, c.x, c.y, c.text, c.sx, c.sy);
            }
            readBack();
            picture[way] = pixels;
        }
        EXPECT_EQ(picture[0], picture[1]) << c.text;
        size_t drawn = 0;
        for (size_t i = 0; i + 2 < picture[0].size(); i += 3) drawn += picture[0][i] != 77 || picture[0][i + 2] != 77;
        EXPECT_GT(drawn, 0u) << c.text;
    }
    font.leading = 1;
    font.spacing = 1;
    glClearColor(0, 0, 0, 1);
}

// Draws joined into a run give the picture of the same draws one by one: fonts alternate,
// colours and alpha differ, texts overlap (their order shows), and text a run cannot take
// (scaled, off whole pixels) sends the run before it. The caller's colour outlives the run.
TEST_F(FontDrawTest, ARunDrawsThePixelsOfItsDrawsOneByOne) {
    const int varied = variedFont();
    struct Draw {
        int font;
        const char* text;
        float x, y, sx, sy;
        float color[4];
    };
    const Draw draws[] = {
        {varied, "first line, white", 10, -20, 1, 1, {1, 1, 1, 1}},
        {smallFont, "AB IA", 12, -22, 1, 1, {1, 0, 0, 0.5f}},
        {varied, "over it, half green\nand a second line", 14, -24, 1, 1, {0, 1, 0, 0.5f}},
        {varied, "scaled, drawn at once", 10, -60, 1.5f, 1, {0, 0, 1, 1}},
        {varied, "after the scaled text, over it", 12, -62, 1, 1, {1, 1, 0, 0.7f}},
        {bigFont, "AA", 20.6f, -90.4f, 1, 1, {1, 0, 1, 1}},
        {varied, "last", 21, -92, 1, 1, {0, 1, 1, 0.6f}},
    };
    std::vector<unsigned char> picture[2];
    for (int way = 0; way < 2; ++way) {
        TextRun run;
        glClearColor(0.3f, 0.3f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (const Draw& d : draws) {
            const TextDrawState state{Vector4(d.color[0], d.color[1], d.color[2], d.color[3]), true};
            fontManager.drawText(d.font, d.x, d.y, 0, d.text, d.sx, d.sy, state, nullptr, way == 1 ? &run : nullptr);
        }
        glColor4f(0.25f, 0.5f, 0.75f, 1);
        run.flush();
        EXPECT_TRUE(run.empty());
        GLfloat color[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, color);
        EXPECT_EQ(color[0], 0.25f);
        EXPECT_EQ(color[2], 0.75f);
        readBack();
        picture[way] = pixels;
    }
    EXPECT_EQ(picture[0], picture[1]);
    glClearColor(0, 0, 0, 1);
}

// A run is drawn as strips of its glyphs, each strip one quad over an image of their texels:
// the picture is that of the glyphs' quads, through more flushes in a frame than the strips
// have textures (each written again after the GL drew from it) and under the depth test,
// where the glyphs' quads are drawn instead (a strip's fragments of alpha 0 would write
// depth).
TEST_F(FontDrawTest, ARunsStripsDrawThePixelsOfItsGlyphs) {
    const int shaded = shadedFont();
    const float colors[3][4] = {{1, 1, 1, 1}, {1, 0.5f, 0, 0.6f}, {0, 1, 1, 0.8f}};
    for (const bool depthTest : {false, true}) {
        std::vector<unsigned char> picture[2];
        for (int way = 0; way < 2; ++way) {
            TextRun run;
            GLint largest = 0;
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
            run.stripLimit = largest;
            glClearColor(0.3f, 0.3f, 0.3f, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (depthTest) {
                glEnable(GL_DEPTH_TEST);
                glDepthFunc(GL_ALWAYS);
            }
            size_t strips = 0;
            for (int flush = 0; flush < 7; ++flush) {
                for (int line = 0; line < 3; ++line) {
                    const float* c = colors[(flush + line) % 3];
                    const TextDrawState state{Vector4(c[0], c[1], c[2], c[3]), !depthTest};
                    const std::string text = "FLUSH " + std::to_string(flush) + " IS LINE " + std::to_string(line) +
                                             (line == 1 ? "\nAND ITS SECOND LINE" : "");
                    fontManager.drawText(line == 0 ? smallFont : shaded, 4.0f + 9 * flush,
                                         -10.0f - 40 * line - 5 * flush, 0, text, 1, 1, state, nullptr,
                                         way == 1 ? &run : nullptr);
                }
                run.flush();
                strips += run.lastStrips;
            }
            glDisable(GL_DEPTH_TEST);
            glDepthFunc(GL_LESS);
            if (way == 1) {
                if (depthTest)
                    EXPECT_EQ(strips, 0u);
                else
                    EXPECT_GE(strips, 7u * 2);  // the shaded lines: the switch of font sent the first
            }
            readBack();
            picture[way] = pixels;
        }
        EXPECT_EQ(picture[0], picture[1]) << (depthTest ? "under the depth test" : "");
    }
    glClearColor(0, 0, 0, 1);
}

// A glyph with a cell but no ink (the space here) sends no quad where it could change
// nothing, and still writes its depth under the depth test.
TEST_F(FontDrawTest, BlankGlyphsStillWriteDepthUnderTheDepthTest) {
    static int hollow = [] {
        FontFileBuilder font = FontFileBuilder::blockFont(8, 12, 9);
        font.paintCell(' ', 8, 12, 0);
        font.write("fonts/hollow.qzf");
        return fontManager.loadFont(Path("fonts/hollow.qzf"));
    }();
    EXPECT_EQ(drawn(hollow, 10, -20, "A A"), (Box{10, 20, 36, 32}));
    EXPECT_EQ(at(22, -26), (Rgb{0, 0, 0}));
    const auto depthAt = [](int x, int y) {
        float depth = -1;
        glReadPixels(x, height + y - 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    };
    glClearDepth(1);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    fontManager.drawText(hollow, 10, -20, 0, "A A", 1, 1, TextDrawState{red.color, false});
    glDisable(GL_DEPTH_TEST);
    EXPECT_NEAR(depthAt(14, -26), 0.5f, 0.01f);
    EXPECT_NEAR(depthAt(22, -26), 0.5f, 0.01f);  // the space
    EXPECT_EQ(depthAt(40, -26), 1.0f);
    glClear(GL_DEPTH_BUFFER_BIT);
}

TEST_F(FontDrawTest, AKeptBatchIsMadeAgainWhenTheTextOrTheGlyphListsChange) {
    const int index = variedFont();
    Font& font = *fontManager.font(index);
    TextQuadCache kept;
    // Each step changes what the kept batch was made from; the picture must be the one a
    // batch made afresh gives.
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* text;
    } steps[] = {
        {"first text", [] {}, "first text"},
        {"same text again", [] {}, "first text"},
        {"another text", [] {}, "second, longer text"},
        {"spacing", [&] { font.spacing = 2; }, "second, longer text"},
        {"spacing back", [&] { font.spacing = 1; }, "second, longer text"},
        {"the font made from another file", [&] { font.path = Path("fonts/big.qzf"); }, "second, longer text"},
    };
    for (const Step& step : steps) {
        step.change();
        std::vector<unsigned char> picture[2];
        for (int way = 0; way < 2; ++way) {
            glClear(GL_COLOR_BUFFER_BIT);
            TextQuadCache fresh;
            fontManager.drawText(index, 5, -5, 0, step.text, 1, 1, red, way == 0 ? &kept : &fresh);
            readBack();
            picture[way] = pixels;
        }
        EXPECT_EQ(picture[0], picture[1]) << step.what;
        EXPECT_EQ(kept.text, step.text) << step.what;
        EXPECT_EQ(kept.listStamp, font.listStamp) << step.what;
    }
    font.path = Path("fonts/varied.qzf");
    font.update();
}

TEST_F(FontDrawTest, AFontSetUpWithoutAContextIsMadeOnceThereIsOne) {
    FontManager own;
    platform::makeNoContextCurrent();
    Logger& log = Logs::channel(LogChannel::Text);
    const auto mark = log.getLines().count();
    const int index = own.loadFont(Path("fonts/block.qzf"));
    // The glyphs are there for measuring, read from the file once however often it is
    // measured; the GL objects are not.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(own.getSize(index, "A").x, 8);
    EXPECT_EQ(own.font(index)->listBase, 0u);
    int reads = 0;
    for (const std::string& line : log.getLines().since(mark))
        reads += line.find("[Font::remakeFont] remake") != std::string::npos;
    EXPECT_EQ(reads, 1);
    ASSERT_TRUE(platform::makeContextCurrent(glWindow.hWnd, glWindow.hRC));
    glClear(GL_COLOR_BUFFER_BIT);
    own.drawText(index, 0, 0, 0, "AB", 1, 1, red);
    readBack();
    EXPECT_EQ(litBox(), (Box{0, 0, 17, 12}));
    EXPECT_NE(own.font(index)->listBase, 0u);
    EXPECT_EQ(own.font(index)->builtPath.text, "fonts/block.qzf");
}

TEST_F(FontDrawTest, TheManagerReleasesGlNamesOnlyWithAContext) {
    unsigned texture = 0, lists = 0;
    {
        FontManager own;
        const Font& font = *own.font(own.loadFont(Path("fonts/block.qzf")));
        texture = font.texture;
        lists = font.listBase;
        ASSERT_TRUE(glIsTexture(texture));
        ASSERT_TRUE(glIsList(lists + 65));
    }
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsList(lists + 65));
    {
        FontManager own;
        own.loadFont(Path("fonts/block.qzf"));
        platform::makeNoContextCurrent();
    }  // nothing to free it in: no GL call, no crash
    ASSERT_TRUE(platform::makeContextCurrent(glWindow.hWnd, glWindow.hRC));
}

}  // namespace
