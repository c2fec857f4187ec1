// Text panels drawn into a real window: boxes, alignment, scaling, scissor clipping.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/System.h"
#include "platform/FileSystem.h"
#include "ui/FontManager.h"
#include "ui/TextPanel.h"

#include "FontFiles.h"
#include "TextDrawWindow.h"

using drawtest::Rgb;
using fonttest::FontFileBuilder;

namespace {

using Box = std::array<int, 4>;

class TextPanelDrawTest : public drawtest::TextDrawTest {
protected:
    void SetUp() override {
        TextDrawTest::SetUp();
        if (IsSkipped()) return;
        // Its own font, the default while the test runs: other tests load fonts before it.
        static const int block = [] {
            System::get().workingDirectory = platform::workingDirectory();
            std::filesystem::create_directories("fonts");
            // Glyphs 8 x 12 advancing by 9; 'I' a 2 x 12 bar advancing by 3.
            FontFileBuilder font = FontFileBuilder::blockFont(8, 12, 9);
            font.setBlock('I', 2, 12, 3);
            font.write("fonts/panel-block.qzf");
            return fontManager.loadFont(Path("fonts/panel-block.qzf"));
        }();
        ASSERT_NE(fontManager.font(block), nullptr);
        blockFont = block;
        previousDefault = fontManager.getDefaultFont();
        fontManager.setDefaultFont(blockFont);
        panel = TextPanel();
        panel.color = Vector4(0, 1, 0, 1);
    }

    void TearDown() override {
        if (previousDefault >= 0) fontManager.setDefaultFont(previousDefault);
    }

    int blockFont = -1;
    int previousDefault = -1;
    // The window's state: no depth test.
    const Layer2dGl gl{};

    Box drawn() {
        glClear(GL_COLOR_BUFFER_BIT);
        panel.draw(gl);
        readBack();
        return litBox();
    }

    void expectDrawnRect(float x, float y, float w, float h) {
        EXPECT_FLOAT_EQ(panel.drawnCorner.x, x);
        EXPECT_FLOAT_EQ(panel.drawnCorner.y, y);
        EXPECT_FLOAT_EQ(panel.drawnSize.x, w);
        EXPECT_FLOAT_EQ(panel.drawnSize.y, h);
    }

    TextPanel panel;
};

TEST_F(TextPanelDrawTest, PixelModeDrawsTheTextAtItsNaturalSizeInThePanelColour) {
    panel.pos = Vector3(10, -20, 0);
    panel.setText("AB\nA");
    EXPECT_EQ(drawn(), (Box{10, 20, 27, 44}));
    EXPECT_EQ(at(14, -26), (Rgb{0, 255, 0}));
    EXPECT_EQ(at(22, -38), (Rgb{0, 0, 0}));  // the second line is one glyph long
    expectDrawnRect(10, -20, 17, 24);
    // A box twice the text's size stretches the glyphs.
    panel.scale = Vector2(34, 48);
    EXPECT_EQ(drawn(), (Box{10, 20, 44, 68}));
}

TEST_F(TextPanelDrawTest, HiddenPanelsDrawAndRecordNothing) {
    panel.setText("A");
    panel.color.w = 0;
    EXPECT_EQ(drawn(), (Box{width, height, 0, 0}));
    expectDrawnRect(0, 0, 0, 0);
    panel.color.w = 1;
    panel.visible = false;
    EXPECT_EQ(drawn(), (Box{width, height, 0, 0}));
    expectDrawnRect(0, 0, 0, 0);
}

TEST_F(TextPanelDrawTest, RightAlignedLinesEndFlushAtTheEdge) {
    panel.pos = Vector3(100, -10, 0);
    panel.align = "right";
    panel.setText("AAB\nI\nAB");
    EXPECT_EQ(drawn(), (Box{74, 10, 100, 46}));
    for (int line = 0; line < 3; ++line) {
        const int y = -10 - 12 * line - 6;
        EXPECT_EQ(at(99, y), (Rgb{0, 255, 0})) << "line " << line;
        EXPECT_EQ(at(100, y), (Rgb{0, 0, 0})) << "line " << line;
    }
    EXPECT_EQ(at(97, -28), (Rgb{0, 0, 0}));  // 'I' is 2 wide: 98 and 99 only
    expectDrawnRect(100 - 26, -10, 26, 36);
}

TEST_F(TextPanelDrawTest, CentredTextIsCentredOnThePosition) {
    panel.pos = Vector3(160, -120, 0);
    panel.align = "center";
    panel.setText("AB\nAB");  // 17 x 24
    EXPECT_EQ(drawn(), (Box{151, 108, 168, 132}));  // the pen at 151.5 truncated
    expectDrawnRect(160 - 8.5f, -120 + 12, 17, 24);
}

TEST_F(TextPanelDrawTest, PercentBoxesAndCentring) {
    engineSettings->width = 1000;
    engineSettings->height = 500;
    panel.setText("A");
    panel.percent = true;
    panel.pos = Vector3(0.5f, -0.5f, 0);
    panel.scale = Vector2(0.2f, 0.1f);
    panel.draw(gl);
    expectDrawnRect(500, -250, 100, 50);

    engineSettings->width = 1024;
    engineSettings->height = 768;
    panel.percent = false;
    panel.center = true;
    panel.scale = Vector2(200, 100);
    panel.draw(gl);
    expectDrawnRect(412, -334, 200, 100);
}

TEST_F(TextPanelDrawTest, KeepAspectRatioFitsWideTextsAndCoversTallOnes) {
    panel.keepAspectRatio = true;
    panel.setText("AB");  // 17 x 12: wider than tall, so the box shrinks to fit inside
    panel.scale = Vector2(170, 240);
    panel.draw(gl);
    expectDrawnRect(0, 0, 170, 120);
    panel.scale = Vector2(340, 120);
    panel.draw(gl);
    expectDrawnRect(0, 0, 170, 120);
    panel.setText("A\nA\nA");  // 8 x 36: taller than wide, so the box grows to cover
    panel.scale = Vector2(80, 80);
    panel.draw(gl);
    expectDrawnRect(0, 0, 80, 360);
}

TEST_F(TextPanelDrawTest, ScissorClipsAndIsGivenToGlFromTheBottomLeft) {
    panel.setText("AAAA");  // 35 x 12 at the top-left corner
    panel.setScissor(9, 0, 100, 6);
    EXPECT_EQ(drawn(), (Box{9, 0, 35, 6}));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    GLint box[4];
    engineSettings->height = 500;
    panel.setScissor(10, -20, -5, 30);
    panel.draw(gl);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ((Box{box[0], box[1], box[2], box[3]}), (Box{10, 450, 0, 30}));

    engineSettings->width = 1000;
    panel.percent = true;
    panel.smartCenter = 0;
    panel.setScissor(0.1f, -0.1f, 0.5f, 0.5f);
    panel.draw(gl);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ((Box{box[0], box[1], box[2], box[3]}), (Box{100, 200, 500, 250}));
}

TEST_F(TextPanelDrawTest, AChangedSpacingMeasuresTheTextAgain) {
    panel.setText("II");
    EXPECT_FLOAT_EQ(panel.scale.x, 5);
    fontManager.font(blockFont)->spacing = 3;
    EXPECT_EQ(drawn(), (Box{0, 0, 11, 12}));
    EXPECT_FLOAT_EQ(panel.scale.x, 11);
    EXPECT_FLOAT_EQ(panel.measuredSpacing, 3);
    fontManager.font(blockFont)->spacing = 1;
}

// The draw takes the size measured when the text was set, unless what it was measured from
// changed since: a text written straight into the panel or the font's leading.
TEST_F(TextPanelDrawTest, TheDrawMeasuresAgainWhatChangedSinceTheTextWasSet) {
    panel.setText("A");
    EXPECT_EQ(drawn(), (Box{0, 0, 8, 12}));
    panel.text = "AAA";  // squeezed into the box "A" gave it
    EXPECT_EQ(drawn(), (Box{0, 0, 8, 12}));
    panel.setText("A\nA");
    EXPECT_EQ(drawn(), (Box{0, 0, 8, 24}));
    fontManager.font(blockFont)->leading = 2;
    EXPECT_EQ(drawn(), (Box{0, 0, 8, 36}));
    fontManager.font(blockFont)->leading = 1;
    EXPECT_EQ(drawn(), (Box{0, 0, 8, 24}));
}

TEST_F(TextPanelDrawTest, ThePanelsKeptGlyphsFollowItsTextAndFont) {
    static const int thin = [] {
        FontFileBuilder::blockFont(3, 9, 5).write("fonts/thin.qzf");
        return fontManager.loadFont(Path("fonts/thin.qzf"));
    }();
    // After each change the panel draws what a panel drawing for the first time draws.
    struct Step {
        const char* what;
        std::function<void(TextPanel&)> change;
    } steps[] = {
        {"first text", [](TextPanel& p) { p.setText("AB\nA"); }},
        {"drawn again", [](TextPanel&) {}},
        {"moved and stretched", [](TextPanel& p) { p.pos = Vector3(30, -40, 0), p.scale = Vector2(50, 30); }},
        {"new text", [](TextPanel& p) { p.setText("IAI\n\nA"); }},
        {"text set directly", [](TextPanel& p) { p.text = "AAAA"; }},
        {"another font", [](TextPanel& p) { p.font = thin; }},
        {"spacing of the font", [](TextPanel&) { fontManager.font(thin)->spacing = 2; }},
        {"default font again", [](TextPanel& p) { p.font = -1; }},
    };
    for (const Step& step : steps) {
        step.change(panel);
        const Box kept = drawn();
        const std::vector<unsigned char> keptPicture = pixels;
        TextPanel fresh;
        fresh.text = panel.text, fresh.font = panel.font, fresh.pos = panel.pos, fresh.scale = panel.scale;
        fresh.color = panel.color;
        glClear(GL_COLOR_BUFFER_BIT);
        fresh.draw(gl);
        readBack();
        EXPECT_EQ(keptPicture, pixels) << step.what;
        EXPECT_NE(kept, (Box{width, height, 0, 0})) << step.what;
    }
    fontManager.font(thin)->spacing = 1;
}

// A font loaded again under its name is made again where it stands, with its display
// lists: a panel that chose it by that name draws the new font as a panel drawing it for the
// first time does, and nothing once a load under the name fails.
TEST_F(TextPanelDrawTest, APanelDrawsTheFontItsNameWasLoadedAgainWith) {
    FontFileBuilder::blockFont(3, 9, 5).write("fonts/again-thin.qzf");
    FontFileBuilder::blockFont(6, 14, 7).write("fonts/again-wide.qzf");
    const int index = fontManager.loadFont("again", Path("fonts/again-thin.qzf"));
    const int count = fontManager.fontCount();
    const unsigned lists = fontManager.font(index)->listBase;
    panel.setFont("again");
    panel.setText("AA");
    EXPECT_EQ(drawn(), (Box{0, 0, 8, 9}));

    EXPECT_EQ(fontManager.loadFont("again", Path("fonts/again-wide.qzf")), index);
    EXPECT_EQ(fontManager.fontCount(), count);
    EXPECT_EQ(fontManager.font(index)->listBase, lists);
    panel.setText("AA");
    EXPECT_EQ(drawn(), (Box{0, 0, 13, 14}));
    const std::vector<unsigned char> kept = pixels;
    TextPanel fresh;
    fresh.text = panel.text, fresh.font = index, fresh.scale = panel.scale, fresh.color = panel.color;
    glClear(GL_COLOR_BUFFER_BIT);
    fresh.draw(gl);
    readBack();
    EXPECT_EQ(kept, pixels);

    fontManager.loadFont("again", Path("fonts/again-gone.qzf"));
    EXPECT_EQ(drawn(), (Box{width, height, 0, 0}));
    EXPECT_EQ(fontManager.fontCount(), count);
}

TEST_F(TextPanelDrawTest, AnUnknownFontIndexDrawsWithTheDefaultFont) {
    panel.setText("A");
    panel.font = 42;
    EXPECT_EQ(drawn(), (Box{0, 0, 8, 12}));
}

}  // namespace
