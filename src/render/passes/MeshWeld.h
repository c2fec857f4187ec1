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

// Whether the first `count` vertices (at most the list's size) are closed triangle lists only:
// each primitive opened (marker 3) and closed (marker 1 or 2) with a multiple of three
// corners, no strip and no corner outside a primitive. Such corners draw as one list.
bool isTriangleList(const std::vector<Vertex>& vertices, std::size_t count);

// One corner's fields, in order, as weldCorners stores them.
std::vector<float> cornerFields(const Vertex& corner, const std::vector<CornerField>& fields);

// The first `count` vertices welded: two corners share a vertex when the fields' floats are
// equal bit for bit. Linear in the corners (a hash of the fields); the vertices keep the
// order of their first corner. No fields, or more corners than an index holds, give an empty
// result.
WeldedCorners weldCorners(const std::vector<Vertex>& vertices, std::size_t count, const std::vector<CornerField>& fields);

// The welded corners of a polymesh whose positions move: the vertex each corner shares, the
// corners of each vertex and the position each vertex was last given. As long as the corners
// of each vertex move together, the weld holds and only the moved vertices change.
class MovingWeld {
public:
    MovingWeld() = default;
    // From the weld of the corners; the position is the three floats at `positionAt` of each
    // welded vertex.
    MovingWeld(const WeldedCorners& welded, std::size_t positionAt);

    // Gives each vertex the position of the moved corners [from, to) that share it. False when
    // the corners of a vertex no longer agree on one position, bit for bit: the weld no longer
    // holds. [first, last) are then, or else, the vertices whose position was written.
    bool move(const std::vector<Vertex>& vertices, std::size_t from, std::size_t to, std::size_t& first,
              std::size_t& last);

    std::size_t vertexCount() const { return firstCorner.empty() ? 0 : firstCorner.size() - 1; }
    // Three floats a vertex.
    const std::vector<float>& positions() const { return vertexPositions; }

private:
    std::vector<std::uint32_t> vertexOf;     // a corner's vertex
    std::vector<std::uint32_t> firstCorner;  // the corners of vertex v are corners[firstCorner[v] .. firstCorner[v + 1])
    std::vector<std::uint32_t> corners;
    std::vector<float> vertexPositions;
    std::vector<std::uint32_t> seen;  // the move that last wrote each vertex
    std::uint32_t moves = 0;
};
