// Welding a polymesh's corners into shared vertices: which corners share, the layout of the
// distinct vertices, the indices that give every corner back, and which marker runs may be
// drawn as one indexed triangle list.
#include "render/passes/MeshWeld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "scene/PolyMesh.h"

namespace {

using Fields = std::vector<CornerField>;

const Fields positionNormalUv = {{CornerField::Position}, {CornerField::Normal}, {CornerField::TexCoord, 1}};

Vertex corner(float x, float y, int marker = 0) {
    Vertex v;
    v.pos = Vector3(x, y, 0);
    v.normal = Vector3(0, 0, 1);
    v.texCoords[1] = Vector2(x, y);
    v.primitiveMarker = marker;
    return v;
}

// Two triangles over the unit square, sharing the diagonal 0-2: six corners.
std::vector<Vertex> square() {
    return {corner(0, 0, 3), corner(1, 0), corner(1, 1), corner(0, 0), corner(1, 1), corner(0, 1, 1)};
}

// The fields of corner i as the weld lays them out.
std::vector<float> fieldsOf(const Vertex& v, const Fields& fields) {
    std::vector<float> out;
    for (const CornerField& f : fields) {
        switch (f.source) {
        case CornerField::Position: out.insert(out.end(), {v.pos.x, v.pos.y, v.pos.z}); break;
        case CornerField::Normal: out.insert(out.end(), {v.normal.x, v.normal.y, v.normal.z}); break;
        case CornerField::Tangent: out.insert(out.end(), {v.tangent.x, v.tangent.y, v.tangent.z}); break;
        case CornerField::Binormal: out.insert(out.end(), {v.binormal.x, v.binormal.y, v.binormal.z}); break;
        case CornerField::TexCoord: out.insert(out.end(), {v.texCoords[f.set].x, v.texCoords[f.set].y}); break;
        }
    }
    return out;
}

// Every corner read back through its index equals the corner's own fields, bit for bit.
void expectRoundTrip(const std::vector<Vertex>& corners, const WeldedCorners& w, const Fields& fields) {
    ASSERT_EQ(w.indices.size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        ASSERT_LT(w.indices[i], w.vertexCount()) << i;
        const std::vector<float> want = fieldsOf(corners[i], fields);
        const float* got = &w.vertices[std::size_t(w.indices[i]) * w.stride];
        ASSERT_EQ(want.size(), w.stride);
        for (std::size_t k = 0; k < w.stride; ++k) ASSERT_EQ(std::memcmp(&got[k], &want[k], sizeof(float)), 0) << i;
    }
}

}  // namespace

TEST(MeshWeld, CornersShareAVertexOnlyWhenEveryWeldedFieldIsEqual) {
    struct Case {
        std::string what;
        void (*change)(Vertex& v);  // applied to corner 3, the second copy of corner 0
        Fields fields;
        std::size_t vertices;
    };
    const Case cases[] = {
        {"equal corners", [](Vertex&) {}, positionNormalUv, 4},
        {"flat normal", [](Vertex& v) { v.normal = Vector3(0, 1, 0); }, positionNormalUv, 5},
        {"texture seam", [](Vertex& v) { v.texCoords[1] = Vector2(0.5f, 0); }, positionNormalUv, 5},
        {"a field not sent", [](Vertex& v) { v.tangent = Vector3(1, 0, 0); }, positionNormalUv, 4},
        {"second unit", [](Vertex& v) { v.texCoords[0] = Vector2(3, 3); },
         {{CornerField::Position}, {CornerField::TexCoord, 1}, {CornerField::TexCoord, 0}}, 5},
        {"tangent sent", [](Vertex& v) { v.tangent = Vector3(1, 0, 0); },
         {{CornerField::Position}, {CornerField::Tangent}, {CornerField::Binormal}}, 5},
        {"signed zero", [](Vertex& v) { v.pos.z = -0.0f; }, positionNormalUv, 5},
    };
    for (const Case& c : cases) {
        std::vector<Vertex> corners = square();
        c.change(corners[3]);
        const WeldedCorners w = weldCorners(corners, corners.size(), c.fields);
        EXPECT_EQ(w.vertexCount(), c.vertices) << c.what;
        expectRoundTrip(corners, w, c.fields);
    }
}

TEST(MeshWeld, VerticesKeepTheOrderOfTheirFirstCornerAndTheFieldsOrder) {
    const WeldedCorners w = weldCorners(square(), 6, positionNormalUv);
    EXPECT_EQ(w.stride, 8u);
    EXPECT_EQ(w.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    // Vertex 1: position (1, 0, 0), normal (0, 0, 1), coordinates (1, 0).
    const std::vector<float> second(w.vertices.begin() + 8, w.vertices.begin() + 16);
    EXPECT_EQ(second, (std::vector<float>{1, 0, 0, 0, 0, 1, 1, 0}));
}

TEST(MeshWeld, LargeGridWeldsToItsGridPoints) {
    // 200 x 100 quads, each corner its own vertex as an import stores them; the table grows
    // many times on the way.
    const int columns = 200, rows = 100;
    std::vector<Vertex> corners;
    corners.reserve(std::size_t(columns) * rows * 6);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const float x0 = float(x), y0 = float(y), x1 = float(x + 1), y1 = float(y + 1);
            for (const auto& p : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}})
                corners.push_back(corner(p.first, p.second));
        }
    const WeldedCorners w = weldCorners(corners, corners.size(), positionNormalUv);
    EXPECT_EQ(w.vertexCount(), std::size_t(columns + 1) * (rows + 1));
    expectRoundTrip(corners, w, positionNormalUv);
}

TEST(MeshWeld, CountIsClippedAndNoFieldsGiveNothing) {
    const std::vector<Vertex> corners = square();
    const WeldedCorners first = weldCorners(corners, 3, positionNormalUv);
    EXPECT_EQ(first.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(weldCorners(corners, 100, positionNormalUv).indices.size(), 6u);
    const WeldedCorners none = weldCorners(corners, 6, {});
    EXPECT_TRUE(none.indices.empty());
    EXPECT_TRUE(none.vertices.empty());
}

TEST(MeshWeld, OnlyClosedTriangleListsDrawAsOneList) {
    const auto marked = [](std::vector<int> markers) {
        std::vector<Vertex> v;
        for (int m : markers) v.push_back(corner(0, 0, m));
        return v;
    };
    struct Case {
        std::string what;
        std::vector<int> markers;
        std::size_t count;
        bool list;
    };
    const Case cases[] = {
        {"one list", {3, 0, 0, 0, 0, 1}, 6, true},
        {"two lists", {3, 0, 1, 3, 0, 2}, 6, true},
        {"nothing", {}, 0, true},
        {"strip", {4, 0, 0, 2}, 4, false},
        {"list then strip", {3, 0, 1, 4, 0, 0, 2}, 7, false},
        {"corner outside a primitive", {3, 0, 1, 0}, 4, false},
        {"never closed", {3, 0, 0}, 3, false},
        {"closed off a triangle", {3, 0, 0, 0, 1}, 5, false},
        {"opened twice", {3, 0, 3, 0, 0, 1}, 6, false},
        {"only the counted corners", {3, 0, 1, 4, 0, 2}, 3, true},
    };
    for (const Case& c : cases) EXPECT_EQ(isTriangleList(marked(c.markers), c.count), c.list) << c.what;
}

// A moving weld takes the moved corners' positions into their shared vertices while the
// corners of each vertex move together, and says so when they part, bit for bit: then the
// corners are to be welded anew. The vertices written are one range.
TEST(MeshWeld, MovingWeldHoldsWhileSharedCornersMoveTogether) {
    // Two squares side by side: corners 0-5 the left one, 6-11 the right one; the right
    // edge of the left square (x = 1) is the left edge of the right one.
    std::vector<Vertex> corners = square();
    for (const Vertex& v : square()) {
        Vertex right = v;
        right.pos.x += 1;
        right.texCoords[1].x += 1;
        right.primitiveMarker = 0;
        corners.push_back(right);
    }
    const WeldedCorners welded = weldCorners(corners, corners.size(), positionNormalUv);
    ASSERT_EQ(welded.vertexCount(), 6u);
    const auto lifted = [&](std::vector<std::size_t> moved, float z) {
        std::vector<Vertex> now = corners;
        for (std::size_t k : moved) now[k].pos.z = z;
        return now;
    };
    struct Case {
        std::string what;
        std::vector<std::size_t> moved;  // lifted to z = 2
        std::size_t from, to;            // the moved range given
        bool holds;
        std::size_t first, last;  // the vertices written, when it holds
    };
    // Vertex 1 is (1, 0), shared by corners 1, 6 and 9; vertex 2 is (1, 1): corners 2, 4, 11.
    const Case cases[] = {
        {"every copy of a shared corner", {1, 6, 9}, 1, 10, true, 0, 6},
        {"a corner of one square alone", {5}, 5, 6, true, 3, 4},
        {"one copy of a shared corner", {1}, 1, 2, false, 0, 0},
        {"copies outside the moved range parted", {6, 9}, 6, 10, false, 0, 0},
        {"nothing moved", {}, 0, 0, true, 0, 0},
        {"a range past the corners", {0, 3}, 0, 100, true, 0, 6},
    };
    for (const Case& c : cases) {
        MovingWeld weld(welded, 0);
        ASSERT_EQ(weld.vertexCount(), 6u);
        const std::vector<Vertex> now = lifted(c.moved, 2.0f);
        std::size_t first = 99, last = 99;
        EXPECT_EQ(weld.move(now, c.from, c.to, first, last), c.holds) << c.what;
        if (!c.holds) continue;
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(last, c.last) << c.what;
        // Every corner's vertex holds the corner's position now.
        for (std::size_t k = 0; k < now.size(); ++k) {
            const float* p = &weld.positions()[3 * welded.indices[k]];
            EXPECT_EQ(Vector3(p[0], p[1], p[2]).z, now[k].pos.z) << c.what << ", corner " << k;
        }
    }
    // The weld goes on from what it was given: a second move of the same corners holds.
    MovingWeld weld(welded, 0);
    std::size_t first = 0, last = 0;
    ASSERT_TRUE(weld.move(lifted({2, 4, 11}, 1.0f), 0, 12, first, last));
    EXPECT_TRUE(weld.move(lifted({2, 4, 11}, 3.0f), 2, 12, first, last));
    EXPECT_EQ(weld.positions()[3 * 2 + 2], 3.0f);
}
