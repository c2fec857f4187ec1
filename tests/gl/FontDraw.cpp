// Fonts drawn into a real window: glyph quads, lines, scale, spacing, bytes without glyphs,
// shared GL names and their release.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/System.h"
#include "platform/FileSystem.h"
#include "ui/FontManager.h"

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
        glColor4f(1, 0, 0, 1);
    }

    Box drawn(int font, float x, float y, const std::string& text, float sx = 1, float sy = 1) {
        glClear(GL_COLOR_BUFFER_BIT);
        fontManager.drawText(font, x, y, 0, text, sx, sy);
        readBack();
        return litBox();
    }

    int smallFont = 0;
    int bigFont = 0;
};

TEST_F(FontDrawTest, GlyphsAreTheirBlocksInTheCurrentColour) {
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

TEST_F(FontDrawTest, AFontSetUpWithoutAContextIsMadeOnceThereIsOne) {
    FontManager own;
    platform::makeNoContextCurrent();
    const int index = own.loadFont(Path("fonts/block.qzf"));
    // The glyphs are there for measuring; the GL objects are not.
    EXPECT_FLOAT_EQ(own.getSize(index, "A").x, 8);
    EXPECT_EQ(own.font(index)->listBase, 0u);
    ASSERT_TRUE(platform::makeContextCurrent(glWindow.hWnd, glWindow.hRC));
    glClear(GL_COLOR_BUFFER_BIT);
    own.drawText(index, 0, 0, 0, "AB", 1, 1);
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
