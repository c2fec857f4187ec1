// The draw order of an indexed triangle list: every triangle kept with its corners in order,
// and vertices named again soon after they first come.
#include "render/passes/MeshOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <set>
#include <vector>

namespace {

using Indices = std::vector<std::uint32_t>;

// A grid of columns x rows quads, two triangles each, in rows, as files often hold it; each
// vertex's floats are its x and y.
struct Grid {
    Indices indices;
    std::vector<float> vertices;
};

Grid rowGrid(int columns, int rows) {
    Grid g;
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= columns; ++x) g.vertices.insert(g.vertices.end(), {float(x), float(y)});
    const auto at = [columns](int x, int y) { return std::uint32_t(y * (columns + 1) + x); };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            g.indices.insert(g.indices.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1),
                                               at(x, y + 1)});
    return g;
}

// Vertices shaded a triangle by a first-in first-out cache of `size` vertices.
double missesPerTriangle(const Indices& indices, std::size_t size) {
    std::deque<std::uint32_t> cache;
    std::size_t misses = 0;
    for (std::uint32_t v : indices) {
        if (std::find(cache.begin(), cache.end(), v) != cache.end()) continue;
        ++misses;
        cache.push_back(v);
        if (cache.size() > size) cache.pop_front();
    }
    return double(misses) / double(indices.size() / 3);
}

// Distinct vertices a triangle when the list is cut into runs of `run` triangles that each
// shade their own vertices.
double distinctPerTriangleInRuns(const Indices& indices, std::size_t run) {
    std::size_t distinct = 0;
    for (std::size_t start = 0; start < indices.size(); start += 3 * run) {
        const std::size_t end = std::min(indices.size(), start + 3 * run);
        distinct += std::set<std::uint32_t>(indices.begin() + std::ptrdiff_t(start), indices.begin() + std::ptrdiff_t(end)).size();
    }
    return double(distinct) / double(indices.size() / 3);
}

// The triangles as the floats of their corners, in corner order.
std::multiset<std::array<float, 6>> trianglesOf(const Indices& indices, const std::vector<float>& vertices) {
    std::multiset<std::array<float, 6>> out;
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        std::array<float, 6> t{};
        for (std::size_t c = 0; c < 3; ++c) {
            t[2 * c] = vertices[2 * std::size_t(indices[i + c])];
            t[2 * c + 1] = vertices[2 * std::size_t(indices[i + c]) + 1];
        }
        out.insert(t);
    }
    return out;
}

TEST(MeshOrder, NamesVerticesAgainSoonAndKeepsEveryTriangleAsItWas) {
    Grid g = rowGrid(120, 90);
    const auto before = trianglesOf(g.indices, g.vertices);
    const double rowMisses = missesPerTriangle(g.indices, 24), rowRuns = distinctPerTriangleInRuns(g.indices, 341);
    EXPECT_GT(rowMisses, 0.95);
    EXPECT_GT(rowRuns, 0.85);

    orderTrianglesForReuse(g.indices, g.vertices.size() / 2);
    numberVerticesByFirstUse(g.indices, g.vertices, 2);
    EXPECT_EQ(trianglesOf(g.indices, g.vertices), before);
    EXPECT_LT(missesPerTriangle(g.indices, 24), 0.7);
    EXPECT_LT(distinctPerTriangleInRuns(g.indices, 341), 0.7);
    // First use numbers the vertices 0, 1, 2, ... along the list.
    std::uint32_t highest = 0;
    for (std::uint32_t v : g.indices) {
        EXPECT_LE(v, highest + 1);
        highest = std::max(highest, v);
    }
}

TEST(MeshOrder, LeavesWhatIsNotATriangleListAndKeepsOddTriangles) {
    struct Case {
        const char* what;
        Indices indices;
        std::size_t vertices;
        bool unchanged;
    };
    const Case cases[] = {
        {"not whole triangles", {0, 1, 2, 2, 1}, 3, true},
        {"an index out of range", {0, 1, 2, 2, 1, 7}, 4, true},
        {"one triangle", {2, 1, 0}, 3, true},
        {"no vertices", {}, 0, true},
        {"two apart, one with a corner twice", {0, 1, 2, 3, 3, 4, 5, 6, 7}, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Indices indices = c.indices;
        orderTrianglesForReuse(indices, c.vertices);
        if (c.unchanged) {
            EXPECT_EQ(indices, c.indices);
            continue;
        }
        std::multiset<std::array<std::uint32_t, 3>> before, after;
        for (std::size_t i = 0; i + 2 < c.indices.size(); i += 3) before.insert({c.indices[i], c.indices[i + 1], c.indices[i + 2]});
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) after.insert({indices[i], indices[i + 1], indices[i + 2]});
        EXPECT_EQ(after, before);
    }
}

TEST(MeshOrder, NumbersUnnamedVerticesLast) {
    Indices indices = {3, 1, 2};
    std::vector<float> vertices = {0, 10, 20, 30, 40};  // one float a vertex
    numberVerticesByFirstUse(indices, vertices, 1);
    EXPECT_EQ(indices, (Indices{0, 1, 2}));
    EXPECT_EQ(vertices, (std::vector<float>{30, 10, 20, 0, 40}));
}

}  // namespace
