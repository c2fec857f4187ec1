/*
 * Turns the marked vertex stream of a polymesh into an indexed triangle list. One pass over the
 * vertices remembers the latest two of the open primitive and hands each completed triangle to a
 * builder. The builder looks up a corner's ten floats in a hash map and appends them to the output
 * only when they are new. New indices come from the current size of the output's vertices, so both
 * output vectors have to be empty when the builder starts.
 */
#include "render/passes/MeshTriangles.h"

#include <algorithm>
#include <array>
#include <bit>
#include <unordered_map>

#include "scene/PolyMesh.h"

namespace {

using Key = std::array<std::uint32_t, meshTriangleFloats>;

// The hash only picks a bucket; the map still compares whole keys, so a collision costs time but
// never merges two vertices.
struct KeyHash {
    std::size_t operator()(const Key& key) const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t word : key) h = (h ^ word) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

class Builder {
public:
    explicit Builder(MeshTriangles& out) : out(out) {}

    // The index of the vertex's values, stored on their first use.
    std::uint32_t index(const Vertex& v) {
        const float values[meshTriangleFloats] = {v.pos.x,          v.pos.y,          v.pos.z,          v.normal.x,
                                                  v.normal.y,       v.normal.z,       v.texCoords[1].x, v.texCoords[1].y,
                                                  v.texCoords[0].x, v.texCoords[0].y};
        Key key;
        // Keys hold bit patterns rather than floats: 0.0 and -0.0 stay separate vertices, and a
        // NaN still matches itself.
        for (std::size_t i = 0; i < meshTriangleFloats; ++i) key[i] = std::bit_cast<std::uint32_t>(values[i]);
        // The size is read before the insertion, so with 30 floats stored a new vertex gets index
        // 3. A known key ignores this value.
        const auto [at, added] = seen.try_emplace(key, static_cast<std::uint32_t>(out.vertices.size() / meshTriangleFloats));
        if (added) out.vertices.insert(out.vertices.end(), values, values + meshTriangleFloats);
        return at->second;
    }
    void triangle(const Vertex& a, const Vertex& b, const Vertex& c) {
        out.indices.insert(out.indices.end(), {index(a), index(b), index(c)});
    }

private:
    MeshTriangles& out;
    std::unordered_map<Key, std::uint32_t, KeyHash> seen;
};

}  // namespace

void meshTriangles(const PolyMesh& mesh, MeshTriangles& out) {
    out.vertices.clear();
    out.indices.clear();
    // A negative vertexCount counts as zero, and one beyond the stored vertices is cut to their
    // number.
    const std::size_t count =
        std::min(mesh.vertices.size(), static_cast<std::size_t>(std::max(mesh.vertexCount, 0)));
    out.indices.reserve(count);
    Builder builder(out);
    enum class Mode { closed, list, strip };
    Mode mode = Mode::closed;
    const Vertex* held[2] = {nullptr, nullptr};  // the primitive's latest vertices, older first
    std::size_t inPrimitive = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Vertex& v = mesh.vertices[i];
        // An opening marker inside an open primitive is refused by GL, which goes on with it.
        if (mode == Mode::closed && (v.primitiveMarker == 3 || v.primitiveMarker == 4)) {
            mode = v.primitiveMarker == 3 ? Mode::list : Mode::strip;
            inPrimitive = 0;
        }
        if (mode == Mode::closed) continue;
        // inPrimitive counts the vertices before v. A list completes a triangle at 2, 5, 8; a
        // strip v0 to v3 gives v0 v1 v2, then v2 v1 v3.
        if (mode == Mode::list) {
            if (inPrimitive % 3 == 2) builder.triangle(*held[0], *held[1], v);
        } else if (inPrimitive >= 2) {
            // Every second triangle of a strip has its first two corners swapped, so that all
            // of them wind the same way.
            if (inPrimitive % 2 == 1)
                builder.triangle(*held[1], *held[0], v);
            else
                builder.triangle(*held[0], *held[1], v);
        }
        held[0] = held[1];
        held[1] = &v;
        ++inPrimitive;
        // Tested last, so that the closing vertex can still complete a triangle.
        if (v.primitiveMarker == 1 || v.primitiveMarker == 2) mode = Mode::closed;
    }
}
