/*
 * Checks composeTextStrips, which turns a run of glyph quads and an alpha atlas into one packed
 * image plus the strips that say where each part of it belongs in the window. Glyphs are described
 * as window position, size and atlas position, and runOf expands them into the interleaved corner
 * floats that the function reads. The tests then look at how glyphs are grouped into strips, which
 * texels land in the image, how strips are packed under a size limit, and which quads are refused
 * because they are not plain copies of texels.
 */
#include "ui/TextStrips.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A 64 x 32 atlas whose every texel is distinct enough to show where a copy came from.
struct Atlas {
    // Both sides are powers of two, so a texel position divided by them is exact as a float and
    // maps back to a whole texel.
    static constexpr int width = 64, height = 32;
    std::vector<uint8_t> texels;
    // The pattern runs from 1 to 255 and is never 0, so a copied texel can't be mistaken for a
    // cleared one. At x 60, y 30 it is 1 + (420 + 390) % 255 = 46.
    Atlas() : texels(width * height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                texels[static_cast<size_t>(y * width + x)] = static_cast<uint8_t>(1 + (x * 7 + y * 13) % 255);
    }
    // The view points into texels, so the atlas has to outlive it.
    AlphaImageView view() const { return {texels.data(), width, height}; }
};

// Left and top name the upper left corner. The defaults, white at depth 0, let a test vary only
// what it is about.
struct Glyph {
    float left, top;  // window pixels, y upward
    int width, height;
    int atlasX, atlasY;
    std::array<float, 4> color{1, 1, 1, 1};
    float z = 0;
};

// The run's corners of a glyph, as a font adds them: bottom-left, top-left, top-right, bottom-right, each x,
// y, z, s, t, r, g, b, a.
void addQuad(std::vector<float>& run, const Glyph& g) {
    // Atlas rows count downward while window y counts upward, so t0 belongs to the glyph's top
    // edge and t1 to its bottom. A 6 x 8 glyph at 10, -20 taken from atlas 0, 0 spans x 10 to 16
    // and y -20 to -28, with s up to 6/64 and t up to 8/32.
    const float s0 = static_cast<float>(g.atlasX) / Atlas::width;
    const float s1 = static_cast<float>(g.atlasX + g.width) / Atlas::width;
    const float t0 = static_cast<float>(g.atlasY) / Atlas::height;
    const float t1 = static_cast<float>(g.atlasY + g.height) / Atlas::height;
    const float right = g.left + static_cast<float>(g.width), bottom = g.top - static_cast<float>(g.height);
    const float corners[4][4] = {
        {g.left, bottom, s0, t1}, {g.left, g.top, s0, t0}, {right, g.top, s1, t0}, {right, bottom, s1, t1}};
    for (const auto& c : corners)
        run.insert(run.end(), {c[0], c[1], g.z, c[2], c[3], g.color[0], g.color[1], g.color[2], g.color[3]});
}

// Each glyph adds 36 floats, but composeTextStrips is told the number of glyphs, so callers pass
// the size of the glyph list and not that of the run.
std::vector<float> runOf(const std::vector<Glyph>& glyphs) {
    std::vector<float> run;
    for (const Glyph& g : glyphs) addQuad(run, g);
    return run;
}

TEST(TextStrips, GlyphsJoinTheStripBeforeThemOnlyWhereTheirPicturesCannotDiffer) {
    const Atlas atlas;
    // The three cover x 10 to 16, 17 to 22 and 22 to 28, so the base line holds both a gap and two
    // glyphs that touch. The copies below each change one property to force a break.
    const Glyph a{10, -20, 6, 8, 0, 0}, b{17, -20, 5, 8, 8, 0}, c{22, -21, 6, 6, 16, 0};
    Glyph red = c, deeper = c, nextLine = a, overlapping = b, high = c;
    red.color = {1, 0, 0, 1};
    deeper.z = 0.5f;
    nextLine.top = -40;
    overlapping.left = 14;  // reaches back over a
    // The strip so far is 8 high, from -20 to -28. Taking this glyph in would stretch it from 10
    // to -28, which is 38.
    high.top = 10;
    struct Case {
        std::string what;
        std::vector<Glyph> glyphs;
        size_t strips;
    } cases[] = {
        {"one line, gaps and all", {a, b, c}, 1},
        {"another colour", {a, b, red}, 2},
        {"another depth", {a, b, deeper}, 2},
        {"a step back to the next line", {a, b, nextLine}, 2},
        {"a glyph over the one before", {a, overlapping}, 2},
        {"a glyph far above, which would more than double the strip's height", {a, b, high}, 2},
    };
    for (const Case& k : cases) {
        const std::vector<float> run = runOf(k.glyphs);
        TextStrips out;
        ASSERT_TRUE(composeTextStrips(run.data(), k.glyphs.size(), atlas.view(), 1024, out)) << k.what;
        EXPECT_EQ(out.strips.size(), k.strips) << k.what;
    }
}

// The image holds each glyph's texels where its strip puts them, and alpha 0 between.
TEST(TextStrips, TheImageCopiesEachGlyphAndClearsTheRest) {
    const Atlas atlas;
    // The first two share a strip from x 100 to 110 and y -30 to -35, with three empty columns
    // between them. The third starts back at x 100 and so opens a second strip.
    const std::vector<Glyph> glyphs = {{100, -30, 4, 5, 3, 2}, {107, -32, 3, 3, 40, 20}, {100, -60, 2, 2, 60, 30}};
    const std::vector<float> run = runOf(glyphs);
    TextStrips out;
    // Filled with a value other than 0, so gaps that were skipped rather than cleared would show
    // up.
    out.texels.assign(4096 * 8, 0xEE);  // left from an earlier composition
    ASSERT_TRUE(composeTextStrips(run.data(), glyphs.size(), atlas.view(), 1024, out));
    ASSERT_EQ(out.strips.size(), 2u);
    EXPECT_EQ(out.width, 1024);
    const TextStrip& s = out.strips[0];
    EXPECT_EQ(s.left, 100);
    EXPECT_EQ(s.right, 110);
    EXPECT_EQ(s.top, -30);
    EXPECT_EQ(s.bottom, -35);
    // The strip as it should look, 10 x 5 and empty at first. The second glyph starts two rows
    // down and seven columns in, at index 2 * 10 + 7 = 27.
    std::vector<uint8_t> expected(10 * 5, 0);
    for (const Glyph& g : {glyphs[0], glyphs[1]})
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                expected[static_cast<size_t>((static_cast<int>(s.top - g.top) + y) * 10 +
                                             static_cast<int>(g.left - s.left) + x)] =
                    atlas.texels[static_cast<size_t>((g.atlasY + y) * Atlas::width + g.atlasX + x)];
    // Every texel of the strip is compared, gaps included. imageX and imageY say where the strip
    // sits, and rows are out.width apart.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(out.texels[static_cast<size_t>((s.imageY + y) * out.width + s.imageX + x)],
                      expected[static_cast<size_t>(y * 10 + x)])
                << x << "," << y;
    const TextStrip& t = out.strips[1];
    EXPECT_EQ(out.texels[static_cast<size_t>(t.imageY * out.width + t.imageX)], atlas.texels[30 * Atlas::width + 60]);
}

// Strips fill shelves across the image; a strip too wide for the largest texture ends where it would pass it,
// and an image taller than that fails.
TEST(TextStrips, StripsShareShelvesWithinTheLargestSize) {
    const Atlas atlas;
    std::vector<Glyph> glyphs;
    for (int line = 0; line < 3; ++line)
        for (int i = 0; i < 10; ++i)
            glyphs.push_back({static_cast<float>(i * 8), static_cast<float>(-20 * line), 8, 10, 0, 0});
    const std::vector<float> run = runOf(glyphs);
    TextStrips out;
    ASSERT_TRUE(composeTextStrips(run.data(), glyphs.size(), atlas.view(), 1024, out));
    ASSERT_EQ(out.strips.size(), 3u);
    // The three strips fit side by side at x 0, 80 and 160, so one shelf of height 10 holds them.
    EXPECT_EQ(out.strips[2].imageX, 160);
    EXPECT_EQ(out.height, 10);

    // Two strips would need 160, more than 128, so each gets its own shelf.
    ASSERT_TRUE(composeTextStrips(run.data(), glyphs.size(), atlas.view(), 128, out));
    EXPECT_EQ(out.strips.size(), 3u);
    EXPECT_EQ(out.width, 128);
    EXPECT_EQ(out.height, 30);  // a shelf a strip

    // Each line splits into 64 and 16 pixels. The 16 and the next line's 64 don't fit on one
    // shelf, so six shelves of 10 make 60, just within 64.
    ASSERT_TRUE(composeTextStrips(run.data(), glyphs.size(), atlas.view(), 64, out));
    EXPECT_EQ(out.strips.size(), 6u);  // eight glyphs a strip at most
    EXPECT_EQ(out.width, 64);
    EXPECT_EQ(out.height, 60);
    // At 32 a line becomes strips of 32, 32 and 16. That is nine shelves, 90 high, which is over
    // the limit.
    EXPECT_FALSE(composeTextStrips(run.data(), glyphs.size(), atlas.view(), 32, out));
}

TEST(TextStrips, QuadsThatAreNotTexelCopiesAreRefused) {
    const Atlas atlas;
    const Glyph g{10, -20, 6, 8, 4, 4};
    // Corners: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right; floats x, y, z, s, t, r, g, b, a.
    const auto set = [](std::vector<float>& run, std::initializer_list<int> corners, int value, float to) {
        // A corner takes nine floats, so value 3 of corner 1 is at index 12.
        for (int c : corners) run[static_cast<size_t>(c * 9 + value)] = to;
    };
    // Each case spoils one property of a valid quad and keeps the rest plausible. The mirrored one
    // still covers six texels, only from right to left, and the last one still covers eight rows
    // but starts one row above the atlas.
    struct Case {
        std::string what;
        std::function<void(std::vector<float>&)> change;
    } cases[] = {
        {"off whole pixels",
         [&](std::vector<float>& r) {
             set(r, {0, 1}, 0, 10.5f);
         }},
        {"not a rectangle", [&](std::vector<float>& r) { set(r, {1}, 0, 11); }},
        {"scaled: more pixels than texels",
         [&](std::vector<float>& r) {
             set(r, {2, 3}, 0, 20);
         }},
        {"between texels",
         [&](std::vector<float>& r) {
             set(r, {0, 1}, 3, 4.5f / Atlas::width);
         }},
        {"mirrored",
         [&](std::vector<float>& r) {
             set(r, {0, 1}, 3, 10.0f / Atlas::width);
             set(r, {2, 3}, 3, 4.0f / Atlas::width);
         }},
        {"another colour at a corner", [&](std::vector<float>& r) { set(r, {3}, 6, 0.5f); }},
        {"another depth at a corner", [&](std::vector<float>& r) { set(r, {2}, 2, 1); }},
        {"texels past the atlas",
         [&](std::vector<float>& r) {
             set(r, {1, 2}, 4, -1.0f / Atlas::height);
             set(r, {0, 3}, 4, 7.0f / Atlas::height);
         }},
    };
    // The run is built anew each time, so one case's change can't carry over into the next.
    for (const Case& k : cases) {
        std::vector<float> run = runOf({g});
        k.change(run);
        TextStrips out;
        EXPECT_FALSE(composeTextStrips(run.data(), 1, atlas.view(), 1024, out)) << k.what;
    }
    const std::vector<float> run = runOf({g});
    TextStrips out;
    EXPECT_FALSE(composeTextStrips(run.data(), 1, AlphaImageView{}, 1024, out)) << "no atlas";
    // No glyphs is a success with no strips, not a refusal.
    EXPECT_TRUE(composeTextStrips(run.data(), 0, atlas.view(), 1024, out));
    EXPECT_TRUE(out.strips.empty());
}

}  // namespace
