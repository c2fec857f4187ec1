#pragma once

// Welding a polymesh's corners into shared vertices for an indexed draw. A polymesh stores
// every corner of every triangle as a vertex of its own; corners equal in every attribute a
// draw sends can be sent once and named by index.
#include <cstddef>
#include <cstdint>
#include <vector>

struct Vertex;

// One attribute of a corner as the draw sends it.
struct CornerField {
    enum Source : std::uint8_t { Position, Normal, Tangent, Binormal, TexCoord };
    Source source = Position;
    std::uint8_t set = 0;  // which of the vertex's texCoords, for TexCoord

    // 2 for texture coordinates, else 3.
    int floats() const { return source == TexCoord ? 2 : 3; }
    bool operator==(const CornerField&) const = default;
};

// The distinct corners, each `stride` floats holding the fields in order, and one index a
// corner, in corner order.
struct WeldedCorners {
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    std::size_t stride = 0;

    std::size_t vertexCount() const { return stride ? vertices.size() / stride : 0; }
};

// The fields of one corner in order into `out`, which has room for their floats; returns the
// floats written.
std::size_t gatherCornerFields(const Vertex& v, const std::vector<CornerField>& fields, float* out);

// Whether the first `count` vertices (at most the list's size) are closed triangle lists only:
// each primitive opened (marker 3) and closed (marker 1 or 2) with a multiple of three
// corners, no strip and no corner outside a primitive. Such corners draw as one list.
bool isTriangleList(const std::vector<Vertex>& vertices, std::size_t count);

// The first `count` vertices welded: two corners share a vertex when the fields' floats are
// equal bit for bit. Linear in the corners (a hash of the fields); the vertices keep the
// order of their first corner. No fields, or more corners than an index holds, give an empty
// result.
WeldedCorners weldCorners(const std::vector<Vertex>& vertices, std::size_t count, const std::vector<CornerField>& fields);
