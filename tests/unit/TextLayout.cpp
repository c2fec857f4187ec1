#include "ui/TextLayout.h"

#include <gtest/gtest.h>

namespace {

// A font of one kind of glyph for every character, as measurement sees it once made.
struct TestFont {
    FontGlyphTable glyphs{};
    float lineHeight = 10;
    float spacing = 1;
    float leading = 1;

    TestFont(float offsetX, float loweredOffsetY, int w, int h, float advance) {
        for (FontGlyph& g : glyphs) g = {advance, 0, offsetX, loweredOffsetY, w, h, 0, 0, 0, 0};
    }
    FontMetrics metrics() const { return {glyphs, lineHeight, spacing, leading}; }
    Vector2 size(const std::string& text) const { return layoutTextLines(metrics(), prepareTextLines(text), false); }
    Vector2 displacement(const std::string& text) const {
        return layoutTextLines(metrics(), prepareTextLines(text), true);
    }
    Vector2 smart(const std::string& text) const { return smartSizeOfLines(metrics(), prepareTextLines(text)); }
};

void expectVector(Vector2 v, float x, float y, const std::string& what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
}

TEST(TextLayout, PreparedLinesSplitDropHighBytesAndExpandTabs) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(prepareTextLines(""), Lines{""});
    EXPECT_EQ(prepareTextLines("a\n"), (Lines{"a", ""}));
    EXPECT_EQ(prepareTextLines("\na\r\n\nb"), (Lines{"", "a\r", "", "b"}));
    EXPECT_EQ(prepareTextLines("a\xc3\xa9z\x80\xff"), Lines{"az"});
    const std::pair<const char*, const char*> tabs[] = {
        {"\tx", "    x"}, {"ab\tx", "ab  x"}, {"abc\tx", "abc x"}, {"abcd\tx", "abcd    x"}, {"a\t\tb", "a       b"},
    };
    for (const auto& [line, expanded] : tabs) EXPECT_EQ(expandTabs(line), expanded) << line;
}

TEST(TextLayout, OneGlyphGivesItsQuadAndReach) {
    // Corners (1, -9), (1, -2), (6, -2), (6, -9).
    TestFont font(1, -2, 5, 7, 8);
    expectVector(font.size("x"), 5, 7, "size");
    expectVector(font.displacement("x"), 6, 9, "displacement");
}

TEST(TextLayout, LinesStepByLeadingTimesLineHeightTruncated) {
    TestFont font(0, 0, 4, 10, 4);
    font.leading = 1.5f;
    // The second line starts at y = -15: its quad reaches down to -25.
    expectVector(font.displacement("a\nb"), 4, 25, "leading 1.5");
    font.leading = 1.25f;
    // Lines at 0, -12 (12.5 truncated) and -25.
    expectVector(font.displacement("a\nb\nc"), 4, 35, "leading 1.25, third line");
    expectVector(font.displacement("a\nb"), 4, 22, "leading 1.25, second line");
}

TEST(TextLayout, OnlyBorderGlyphsExtendTheBounds) {
    TestFont font(0, 0, 4, 10, 4);
    font.glyphs['W'].width = 40;   // reaches right far beyond the line ends
    font.glyphs['T'].height = 30;  // reaches far down
    // Middle line, middle byte: not on the border, so not measured at all.
    expectVector(font.size("aaaa\naWTa\naaaa"), 16, 30, "inner glyphs");
    // The same glyphs on the border count.
    expectVector(font.size("aaW"), 48, 10, "last byte");
    expectVector(font.size("aaa\naaa\naTa"), 12, 50, "last line");
}

TEST(TextLayout, EmptyLines) {
    TestFont font(0, 0, 4, 10, 4);
    for (const char* text : {"", "\n", "\n\n\n", "\x80"}) {
        expectVector(font.size(text), 0, 0, std::string("size of ") + text);
        expectVector(font.displacement(text), 0, 0, std::string("displacement of ") + text);
    }
    for (const char* text : {"", "\n", "\n\n\n", "\x80"}) expectVector(font.smart(text), 0, 0, "smart");
    // Size and displacement skip an empty first line; the smart size counts it.
    expectVector(font.displacement("\nab"), 8, 10, "leading empty line");
    expectVector(font.smart("\nab"), 8, 20, "smart with leading empty line");
    // Inner empty lines stay, trailing ones go.
    expectVector(font.displacement("a\n\nb\n\n"), 4, 30, "inner empty line");
    expectVector(font.smart("a\n\nb\n\n"), 4, 30, "smart, inner and trailing empty lines");
}

TEST(TextLayout, SmartSizeIsWidestLineByLineCount) {
    TestFont font(0, 0, 5, 12, 5);
    font.lineHeight = 12;
    font.glyphs['w'].width = 15;
    font.glyphs['w'].advanceX = 15;
    // 8 x 5 = 40 and 11 x 5 = 55 wide.
    expectVector(font.smart("aaaaaaaa\naaaaaaaaaaa"), 55, 24, "two lines");
    expectVector(font.smart("aaw\naaaaa"), 25, 24, "line width includes the last glyph's quad");
}

TEST(TextLayout, SpacingScalesAdvancesAndTabsCountAsSpaces) {
    TestFont font(0, 0, 2, 10, 3);
    expectVector(font.size("abc"), 8, 10, "spacing 1");
    font.spacing = 2;
    expectVector(font.size("abc"), 14, 10, "spacing 2");
    font.spacing = 1;
    font.glyphs['\t'].advanceX = 100;  // never used: a tab is measured as its spaces
    expectVector(font.size("a\tb"), 14, 10, "tab");
    expectVector(font.size("a    b"), 17, 10, "four spaces");
}

TEST(TextLayout, GlyphQuadsArePlacedFromEachLinesPen) {
    FontGlyphTable glyphs{};
    // 'a': 4 x 6 from 1 right of the pen, its top 2 above the line; 'b' reaches 1 back.
    glyphs['a'] = {5.5f, 0, 1, 2, 4, 6, 0.1f, 0.9f, 0.2f, 0.8f};
    glyphs['b'] = {3, 0, -1, 0, 2, 3, 0.3f, 0.7f, 0.4f, 0.6f};
    glyphs[' '] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    GlyphQuads quads;
    placeGlyphQuads(glyphs, 2, prepareTextLines("ab\n\n\tb"), quads);
    // Corners bottom-left, top-left, top-right, bottom-right: x, y, s, t.
    const std::vector<float> expected = {
        1, -4, 0.1f, 0.8f, 1, 2, 0.1f, 0.9f, 5, 2, 0.2f, 0.9f, 5, -4, 0.2f, 0.8f,  // 'a' at pen 0
        10, -3, 0.3f, 0.6f, 10, 0, 0.3f, 0.7f, 12, 0, 0.4f, 0.7f, 12, -3, 0.4f, 0.6f,  // 'b' at 5.5 x 2
        // the third line: four spaces of 2 x 2, then 'b' at pen 16
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0,
        8, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0,
        15, -3, 0.3f, 0.6f, 15, 0, 0.3f, 0.7f, 17, 0, 0.4f, 0.7f, 17, -3, 0.4f, 0.6f,
    };
    ASSERT_EQ(quads.corners.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(quads.corners[i], expected[i]) << "value " << i;
    ASSERT_EQ(quads.lines.size(), 3u);
    const int lines[3][2] = {{0, 8}, {8, 0}, {8, 20}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(quads.lines[size_t(k)].firstCorner, lines[k][0]) << "line " << k;
        EXPECT_EQ(quads.lines[size_t(k)].cornerCount, lines[k][1]) << "line " << k;
    }
    // Made again from scratch, not appended.
    placeGlyphQuads(glyphs, 1, prepareTextLines("b"), quads);
    EXPECT_EQ(quads.corners.size(), 16u);
    EXPECT_EQ(quads.lines.size(), 1u);
}

TEST(TextLayout, LeftOutGlyphsMoveThePenAndTheGridIsOfWholeCorners) {
    FontGlyphTable glyphs{};
    glyphs['a'] = {4, 0, 1, 2, 3, 5, 0, 0, 0, 0};
    glyphs[' '] = {3, 0, 0, 2, 3, 5, 0, 0, 0, 0};
    GlyphFlags leaveOut{};
    leaveOut[' '] = true;
    GlyphQuads quads;
    placeGlyphQuads(glyphs, 1, prepareTextLines("a a\n \na"), quads, &leaveOut);
    ASSERT_EQ(quads.corners.size(), 3 * 16u);
    EXPECT_FLOAT_EQ(quads.corners[16], 8);  // the second 'a': pen 4 + 3, offset 1
    ASSERT_EQ(quads.lines.size(), 3u);
    const int lines[3][2] = {{0, 8}, {8, 0}, {8, 4}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(quads.lines[size_t(k)].firstCorner, lines[k][0]) << "line " << k;
        EXPECT_EQ(quads.lines[size_t(k)].cornerCount, lines[k][1]) << "line " << k;
    }
    EXPECT_TRUE(quads.onPixelGrid);
    // A fractional advance, offset or spacing moves a corner off the grid; a left-out glyph
    // at a fractional place does not.
    struct Case { const char* text; float spacing; float spaceAdvance; bool grid; };
    for (const Case& c : {Case{"aa", 1.1f, 3, false}, Case{"aa", 2, 3, true}, Case{"a a", 1, 2.5f, false},
                          Case{"a ", 1, 2.5f, true}}) {
        glyphs[' '].advanceX = c.spaceAdvance;
        placeGlyphQuads(glyphs, c.spacing, prepareTextLines(c.text), quads, &leaveOut);
        EXPECT_EQ(quads.onPixelGrid, c.grid) << c.text << " spacing " << c.spacing;
    }
    glyphs['a'].offsetY = 0.25f;
    placeGlyphQuads(glyphs, 1, prepareTextLines("a"), quads);
    EXPECT_FALSE(quads.onPixelGrid);
}

// With ink boxes, a quad covers its glyph's ink only, the pen moving as before; a glyph
// without ink gets none, a whole one its own quad.
TEST(TextLayout, InkOnlyQuadsCoverTheGlyphsInk) {
    FontGlyphTable glyphs{};
    // 'a': 4 x 6 from 1 right of the pen, its top 2 above the line, texels 0.1 to 0.5 by 0.2 to 0.8.
    glyphs['a'] = {5, 0, 1, 2, 4, 6, 0.1f, 0.2f, 0.5f, 0.8f};
    glyphs['b'] = glyphs['a'];
    glyphs[' '] = glyphs['a'];
    GlyphInkTable ink{};
    ink['a'] = {false, 1, 2, 3, 5, 0.2f, 0.4f, 0.4f, 0.7f};  // columns 1 and 2, rows 2 to 4
    ink['b'].whole = true;
    GlyphQuads quads;
    placeGlyphQuads(glyphs, 1, prepareTextLines("a b"), quads, nullptr, &ink);
    const std::vector<float> expected = {
        2, -3, 0.2f, 0.7f, 2, 0, 0.2f, 0.4f, 4, 0, 0.4f, 0.4f, 4, -3, 0.4f, 0.7f,  // 'a' at pen 0
        11, -4, 0.1f, 0.8f, 11, 2, 0.1f, 0.2f, 15, 2, 0.5f, 0.2f, 15, -4, 0.5f, 0.8f,  // 'b' whole at pen 10
    };
    ASSERT_EQ(quads.corners.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(quads.corners[i], expected[i]) << "value " << i;
    EXPECT_TRUE(quads.onPixelGrid);
}

TEST(TextLayout, MeasurementsKeepNoStateBetweenThem) {
    TestFont font(0, 0, 2, 10, 3);
    const Vector2 alone = font.size("ab\ncd\nef");
    font.smart("ab\n\ncd");
    font.displacement("x\nlonger line");
    const Vector2 again = font.size("ab\ncd\nef");
    EXPECT_EQ(again.x, alone.x);
    EXPECT_EQ(again.y, alone.y);
}

}  // namespace
