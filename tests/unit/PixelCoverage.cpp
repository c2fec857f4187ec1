// The triangles of a list that may cover a pixel centre under a view: none that covers one is
// left out, and most of those that cover none are.
#include "render/passes/PixelCoverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using Indices = std::vector<std::uint32_t>;

constexpr int width = 64, height = 48;

// Object x, y in [0, width] x [0, height] onto the same window positions: straight on, or in
// perspective with the points at z = -2 and twice as far from the axis.
WindowView orthographic() {
    WindowView view;
    view.clip = {2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, 1, 0, -1, -1, 0, 1};
    view.viewport = {0, 0, width, height};
    return view;
}
WindowView perspective() {
    WindowView view;
    // Clip x = 2 x / width + z, which over w = -z = 2 is x / width - 1; likewise y.
    view.clip = {2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 1, 1, 0, -1, 0, 0, 0, 0};
    view.viewport = {0, 0, width, height};
    return view;
}
// A window point as an object position under the view above.
void place(std::vector<float>& positions, double x, double y, bool inPerspective) {
    if (inPerspective) {
        positions.insert(positions.end(), {float(2 * x), float(2 * y), -2.0f});
    } else {
        positions.insert(positions.end(), {float(x), float(y), 0.0f});
    }
}

// Whether the triangle of window points covers a pixel centre of the viewport, corners and
// edges included.
bool coversCentre(const double* x, const double* y) {
    const double minX = std::min({x[0], x[1], x[2]}), maxX = std::max({x[0], x[1], x[2]});
    const double minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
    for (int j = std::max(0, int(std::floor(minY - 0.5))); j <= std::min(height - 1, int(std::ceil(maxY))); ++j)
        for (int i = std::max(0, int(std::floor(minX - 0.5))); i <= std::min(width - 1, int(std::ceil(maxX))); ++i) {
            const double px = i + 0.5, py = j + 0.5;
            double e[3];
            for (int k = 0; k < 3; ++k) {
                const int n = (k + 1) % 3;
                e[k] = (x[n] - x[k]) * (py - y[k]) - (y[n] - y[k]) * (px - x[k]);
            }
            if ((e[0] >= 0 && e[1] >= 0 && e[2] >= 0) || (e[0] <= 0 && e[1] <= 0 && e[2] <= 0)) return true;
        }
    return false;
}

template <class Index>
std::vector<Index> kept(const std::vector<float>& positions, const Indices& indices, const WindowView& view) {
    std::vector<Index> out;
    std::vector<float> window;
    const std::ptrdiff_t count = keepCoveringTriangles(positions, indices, view, out, window);
    EXPECT_GE(count, 0);
    out.resize(std::size_t(std::max<std::ptrdiff_t>(count, 0)));
    return out;
}

}  // namespace

// Small triangles strewn over the window and past its sides, straight on and in perspective,
// four at a time and one by one (a count not a multiple of four), in both index sizes: every
// triangle that covers a centre is kept, in its order with its corners as they were, and
// nearly all that cover none are left out.
TEST(PixelCoverage, KeepsEveryTriangleThatCoversACentreAndFewOthers) {
    for (const bool inPerspective : {false, true}) {
        SCOPED_TRACE(inPerspective ? "perspective" : "straight on");
        std::mt19937 random(7);
        std::uniform_real_distribution<double> across(-3.0, width + 3.0), down(-3.0, height + 3.0), near(-0.6, 0.6);
        std::vector<float> positions;
        std::vector<bool> covers;
        const int triangles = 20001;
        for (int t = 0; t < triangles; ++t) {
            const double cx = across(random), cy = down(random);
            double x[3], y[3];
            for (int k = 0; k < 3; ++k) {
                x[k] = cx + near(random);
                y[k] = cy + near(random);
                place(positions, x[k], y[k], inPerspective);
            }
            covers.push_back(coversCentre(x, y));
        }
        // Every triangle's corners its own, named backwards.
        Indices indices;
        for (int t = 0; t < triangles; ++t)
            for (int k = 2; k >= 0; --k) indices.push_back(std::uint32_t(3 * t + k));
        const WindowView view = inPerspective ? perspective() : orthographic();

        const std::vector<std::uint32_t> wide = kept<std::uint32_t>(positions, indices, view);
        const std::vector<std::uint16_t> narrow = kept<std::uint16_t>(positions, indices, view);
        ASSERT_EQ(wide.size(), narrow.size());
        for (std::size_t i = 0; i < wide.size(); ++i) ASSERT_EQ(wide[i], narrow[i]);
        ASSERT_EQ(wide.size() % 3, 0u);
        std::vector<bool> isKept(triangles, false);
        std::size_t previous = 0;
        for (std::size_t i = 0; i < wide.size(); i += 3) {
            const std::uint32_t t = wide[i + 2] / 3;
            ASSERT_EQ(wide[i], 3 * t + 2);
            ASSERT_EQ(wide[i + 1], 3 * t + 1);
            ASSERT_EQ(wide[i + 2], 3 * t);
            ASSERT_TRUE(i == 0 || t > previous);
            previous = t;
            isKept[t] = true;
        }
        int covering = 0, keptWithout = 0;
        for (int t = 0; t < triangles; ++t) {
            if (covers[std::size_t(t)]) {
                ++covering;
                EXPECT_TRUE(isKept[std::size_t(t)]) << "triangle " << t;
            } else {
                keptWithout += isKept[std::size_t(t)];
            }
        }
        // About one in seven covers a centre; of the rest, those kept lie within the margin of
        // one or reach more than one in their box.
        EXPECT_GT(covering, triangles / 20);
        EXPECT_LT(keptWithout, (triangles - covering) / 5) << covering << " cover a centre";
    }
}

// Single triangles, straight on, one by one and four at a time.
TEST(PixelCoverage, DecidesEachTriangleByTheCentresNearIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float x[3], y[3];
        bool kept;
    };
    const Case cases[] = {
        {"holds a centre", {10.4f, 10.6f, 10.5f}, {10.4f, 10.4f, 10.6f}, true},
        {"between the centres", {10.6f, 10.9f, 10.75f}, {10.6f, 10.6f, 10.9f}, false},
        {"misses its box's centre by a tenth", {10.0f, 10.9f, 10.0f}, {10.0f, 10.0f, 10.9f}, false},
        {"the same the other way round", {10.0f, 10.0f, 10.9f}, {10.0f, 10.9f, 10.0f}, false},
        {"misses its box's centre by less than the margin", {10.0f, 10.98f, 10.0f}, {10.0f, 10.0f, 10.98f}, true},
        {"a centre on its edge", {10.0f, 11.0f, 10.0f}, {10.0f, 10.0f, 11.0f}, true},
        {"two centres in its box, both missed", {10.0f, 11.9f, 10.0f}, {10.0f, 10.0f, 10.9f}, true},
        {"left of the viewport", {-3.0f, -2.6f, -2.8f}, {5.0f, 5.0f, 5.5f}, false},
        {"above the viewport", {5.0f, 9.0f, 7.0f}, {49.0f, 49.0f, 60.0f}, false},
        {"over the whole viewport", {-100.0f, 300.0f, -100.0f}, {-100.0f, -100.0f, 300.0f}, true},
        {"flat, through a centre", {10.0f, 11.0f, 12.0f}, {10.5f, 10.5f, 10.5f}, true},
        {"flat, between rows", {10.0f, 11.0f, 12.0f}, {10.8f, 10.8f, 10.8f}, false},
        {"a corner not a number", {10.6f, nan, 10.75f}, {10.6f, 10.6f, 10.9f}, true},
        {"a corner beyond the window's reach", {10.6f, 1e9f, 10.75f}, {10.6f, 10.6f, 10.9f}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const int copies : {1, 5}) {
            std::vector<float> positions;
            Indices indices;
            for (int c = 0; c < copies; ++c)
                for (int i = 0; i < 3; ++i) {
                    positions.insert(positions.end(), {k.x[i], k.y[i], 0.0f});
                    indices.push_back(std::uint32_t(indices.size()));
                }
            const std::vector<std::uint32_t> out = kept<std::uint32_t>(positions, indices, orthographic());
            EXPECT_EQ(out.size(), k.kept ? indices.size() : 0u) << copies << " copies";
        }
    }
}

// A triangle with a corner at or behind the eye is kept, and so are the others around it.
TEST(PixelCoverage, KeepsTrianglesReachingBehindTheEye) {
    std::vector<float> positions;
    place(positions, 10.6, 10.6, true);
    place(positions, 10.9, 10.6, true);
    place(positions, 10.75, 10.9, true);
    place(positions, 30.4, 20.4, true);
    place(positions, 30.6, 20.4, true);
    positions.insert(positions.end(), {1.0f, 1.0f, 0.0f});  // at the eye plane
    positions.insert(positions.end(), {1.0f, 1.0f, 3.0f});  // behind it
    const Indices indices = {0, 1, 2, 3, 4, 5, 0, 1, 6, 0, 1, 2};
    const std::vector<std::uint32_t> out = kept<std::uint32_t>(positions, indices, perspective());
    EXPECT_EQ(out, (std::vector<std::uint32_t>{3, 4, 5, 0, 1, 6}));
}

TEST(PixelCoverage, RefusesListsItCannotRead) {
    std::vector<float> positions(3 * 70000, 1.0f);
    std::vector<std::uint16_t> narrow;
    std::vector<std::uint32_t> wide;
    std::vector<float> window;
    const WindowView view = orthographic();
    EXPECT_EQ(keepCoveringTriangles(positions, Indices{0, 1}, view, wide, window), -1);
    EXPECT_EQ(keepCoveringTriangles(positions, Indices{0, 1, 70000}, view, wide, window), -1);
    Indices many(3 * 9, 0);
    many[20] = 70000;  // in the second four triangles, taken together
    EXPECT_EQ(keepCoveringTriangles(positions, many, view, wide, window), -1);
    EXPECT_EQ(keepCoveringTriangles(positions, Indices{0, 1, 2}, view, narrow, window), -1);
    EXPECT_EQ(keepCoveringTriangles(std::vector<float>(3 * 3, 1.0f), Indices{0, 1, 2}, view, narrow, window), 0);
}
