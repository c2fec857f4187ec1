/*
 * Merges corners whose chosen attributes match bit for bit, and keeps such a merge usable while
 * positions move. weldCorners gathers each corner's fields into a flat key and finds it through a
 * hash table of vertex numbers, giving distinct vertices and one index a corner. MovingWeld is
 * built from that result, inverts the index list, and then updates positions only while all
 * corners of a vertex agree. isTriangleList tells beforehand whether the corners form plain closed
 * lists.
 */
#include "render/passes/MeshWeld.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "scene/PolyMesh.h"

namespace {

// Four fields of three floats and eight texture coordinate pairs, 28 floats in all. Callers
// compare their stride with this before gather writes, as gather itself checks no bound.
constexpr std::size_t maxFloats = 3 * 4 + 2 * 8;

// The fields of one corner, in order, into `out`; returns the floats written.
std::size_t gather(const Vertex& v, const std::vector<CornerField>& fields, float* out) {
    std::size_t n = 0;
    const auto put3 = [&](const Vector3& a) {
        out[n++] = a.x;
        out[n++] = a.y;
        out[n++] = a.z;
    };
    for (const CornerField& f : fields) {
        switch (f.source) {
        case CornerField::Position: put3(v.pos); break;
        case CornerField::Normal: put3(v.normal); break;
        case CornerField::Tangent: put3(v.tangent); break;
        case CornerField::Binormal: put3(v.binormal); break;
        case CornerField::TexCoord: {
            // The mask keeps the set within 0 to 7, so a set of 9 reads pair 1.
            const Vector2& t = v.texCoords[f.set & 7];
            out[n++] = t.x;
            out[n++] = t.y;
            break;
        }
        }
    }
    return n;
}

std::uint64_t hashFloats(const float* values, std::size_t n) {
    std::uint64_t h = 0x9e3779b97f4a7c15ull;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        h = (h ^ bits) * 0xff51afd7ed558ccdull;
        // Folds the upper half into the lower bits, because the table takes its slot from the low
        // bits alone.
        h ^= h >> 32;
    }
    return h;
}

}  // namespace

std::vector<float> cornerFields(const Vertex& corner, const std::vector<CornerField>& fields) {
    float values[maxFloats];
    std::size_t stride = 0;
    for (const CornerField& f : fields) stride += std::size_t(f.floats());
    if (stride > maxFloats) return {};
    return std::vector<float>(values, values + gather(corner, fields, values));
}

// The opening vertex counts as the first corner and the closing one as the last, so markers 3, 0,
// 1 make one valid triangle. An empty range is accepted, a primitive still open at the end is not.
bool isTriangleList(const std::vector<Vertex>& vertices, std::size_t count) {
    count = std::min(count, vertices.size());
    bool open = false;
    std::size_t corners = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int marker = vertices[i].primitiveMarker;
        if (marker == 4) return false;
        if (marker == 3) {
            if (open) return false;
            open = true;
            corners = 0;
        }
        if (!open) return false;
        ++corners;
        if (marker == 1 || marker == 2) {
            if (corners % 3 != 0) return false;
            open = false;
        }
    }
    return !open;
}

WeldedCorners weldCorners(const std::vector<Vertex>& vertices, std::size_t count, const std::vector<CornerField>& fields) {
    WeldedCorners out;
    count = std::min(count, vertices.size());
    std::size_t stride = 0;
    for (const CornerField& f : fields) stride += std::size_t(f.floats());
    // Table entries hold index + 1 in 32 bits, hence the limit on count. The early result has
    // stride 0, which makes its vertexCount() 0.
    if (stride == 0 || stride > maxFloats || count >= std::numeric_limits<std::uint32_t>::max()) return out;
    out.stride = stride;
    out.indices.reserve(count);

    // Open addressing over the distinct vertices (index + 1, 0 empty), kept under half full.
    std::vector<std::uint32_t> table(1024, 0);
    std::size_t mask = table.size() - 1;
    std::uint32_t distinct = 0;
    // Probes slot by slot, wrapping at the end, until it meets an equal vertex or an empty entry.
    // The search ends because the table always keeps empty entries. The returned reference is
    // valid only until the table is reassigned.
    const auto slotFor = [&](const float* key, std::uint64_t hash) -> std::uint32_t& {
        for (std::size_t slot = std::size_t(hash) & mask;; slot = (slot + 1) & mask) {
            std::uint32_t& entry = table[slot];
            if (entry == 0 || std::memcmp(&out.vertices[std::size_t(entry - 1) * stride], key, stride * sizeof(float)) == 0)
                return entry;
        }
    };
    float key[maxFloats];
    for (std::size_t i = 0; i < count; ++i) {
        gather(vertices[i], fields, key);
        std::uint32_t& entry = slotFor(key, hashFloats(key, stride));
        if (entry != 0) {
            out.indices.push_back(entry - 1);
            continue;
        }
        out.vertices.insert(out.vertices.end(), key, key + stride);
        // Has to be written before the table grows below, since growing invalidates the reference.
        entry = ++distinct;
        out.indices.push_back(distinct - 1);
        // The 513th distinct vertex takes the table from 1024 to 2048 entries. The mask changes
        // with the size, so every vertex is entered again under its new slot.
        if (std::size_t(distinct) * 2 > table.size()) {
            table.assign(table.size() * 2, 0);
            mask = table.size() - 1;
            for (std::uint32_t v = 0; v < distinct; ++v) {
                const float* at = &out.vertices[std::size_t(v) * stride];
                slotFor(at, hashFloats(at, stride)) = v + 1;
            }
        }
    }
    out.vertices.shrink_to_fit();
    return out;
}

// Builds the corner lists by a counting sort: count the corners of each vertex one place ahead,
// sum the counts into start offsets, then place the corners. Indices 0, 1, 0, 2 give firstCorner
// 0, 2, 3, 4 and corners 0, 2, 1, 3.
MovingWeld::MovingWeld(const WeldedCorners& welded, std::size_t positionAt) : vertexOf(welded.indices) {
    const std::size_t count = welded.vertexCount();
    firstCorner.assign(count + 1, 0);
    for (std::uint32_t v : vertexOf) ++firstCorner[std::size_t(v) + 1];
    for (std::size_t v = 0; v < count; ++v) firstCorner[v + 1] += firstCorner[v];
    corners.resize(vertexOf.size());
    // A separate write cursor for each vertex, so that firstCorner keeps the starts.
    std::vector<std::uint32_t> next(firstCorner.begin(), firstCorner.end() - 1);
    for (std::size_t k = 0; k < vertexOf.size(); ++k) corners[next[vertexOf[k]]++] = std::uint32_t(k);
    vertexPositions.resize(3 * count);
    // If three floats at positionAt do not fit in the stride, nothing is copied and the positions
    // stay zero.
    for (std::size_t v = 0; v < count && positionAt + 3 <= welded.stride; ++v)
        std::memcpy(&vertexPositions[3 * v], &welded.vertices[v * welded.stride + positionAt], 3 * sizeof(float));
    seen.assign(count, 0);
}

bool MovingWeld::move(const std::vector<Vertex>& vertices, std::size_t from, std::size_t to, std::size_t& first,
                      std::size_t& last) {
    first = vertexCount();
    last = 0;
    to = std::min({to, vertexOf.size(), vertices.size()});
    // Stamping vertices with the number of the move saves clearing seen on each call. When the
    // counter wraps to 0, old stamps could match again, so they are cleared and counting restarts
    // at 1.
    if (++moves == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        moves = 1;
    }
    for (std::size_t k = from; k < to; ++k) {
        const std::uint32_t v = vertexOf[k];
        if (seen[v] == moves) continue;
        seen[v] = moves;
        const Vector3& p = vertices[k].pos;
        // Looks at all corners of the vertex, including those outside [from, to): a range that
        // moves only some of them breaks the weld. Vertices handled before the failure keep their
        // new positions.
        for (std::uint32_t i = firstCorner[v]; i < firstCorner[std::size_t(v) + 1]; ++i)
            if (corners[i] >= vertices.size() || std::memcmp(&vertices[corners[i]].pos, &p, sizeof p) != 0) return false;
        float* at = &vertexPositions[3 * std::size_t(v)];
        at[0] = p.x;
        at[1] = p.y;
        at[2] = p.z;
        first = std::min(first, std::size_t(v));
        last = std::max(last, std::size_t(v) + 1);
    }
    // With nothing written, first is still the vertex count and last is 0; this makes the range
    // empty at 0.
    if (first > last) first = last;
    return true;
}
