#include "render/passes/MeshOrder.h"

#include <algorithm>
#include <limits>

// A fan-and-cache walk: emit every triangle left around the current vertex, then move to a
// vertex of those triangles that still has triangles and will still be cached once they are
// drawn, else back along the vertices met (a dead end), else to the next vertex with
// triangles left.
void orderTrianglesForReuse(std::vector<std::uint32_t>& indices, std::size_t vertexCount, std::size_t cacheSize) {
    const std::size_t triangles = indices.size() / 3;
    if (indices.size() % 3 != 0 || triangles < 2 || vertexCount == 0 ||
        vertexCount >= std::numeric_limits<std::uint32_t>::max())
        return;
    for (std::uint32_t v : indices)
        if (v >= vertexCount) return;

    // The triangles of each vertex: those of v are around[first[v] .. first[v + 1]).
    std::vector<std::uint32_t> first(vertexCount + 1, 0);
    for (std::uint32_t v : indices) ++first[v + 1];
    for (std::size_t v = 0; v < vertexCount; ++v) first[v + 1] += first[v];
    std::vector<std::uint32_t> around(indices.size());
    {
        std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < indices.size(); ++i) around[fill[indices[i]]++] = static_cast<std::uint32_t>(i / 3);
    }
    // Triangles not yet drawn that name each vertex.
    std::vector<std::uint32_t> left(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v) left[v] = first[v + 1] - first[v];

    const long long k = static_cast<long long>(cacheSize);
    std::vector<long long> cachedAt(vertexCount, std::numeric_limits<long long>::min() / 2);
    std::vector<char> drawn(triangles, 0);
    std::vector<std::uint32_t> deadEnds;
    std::vector<std::uint32_t> ring;
    std::vector<std::uint32_t> out;
    out.reserve(indices.size());
    long long time = k + 1;
    std::size_t cursor = 0;

    long long fan = 0;
    while (fan >= 0) {
        const std::uint32_t f = static_cast<std::uint32_t>(fan);
        ring.clear();
        for (std::uint32_t a = first[f]; a < first[f + 1]; ++a) {
            const std::uint32_t t = around[a];
            if (drawn[t]) continue;
            drawn[t] = 1;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t v = indices[3 * std::size_t(t) + std::size_t(c)];
                out.push_back(v);
                deadEnds.push_back(v);
                ring.push_back(v);
                --left[v];
                if (time - cachedAt[v] > k) cachedAt[v] = time++;
            }
        }
        // The next fan: the neighbour that stays cached longest once its own triangles are in.
        fan = -1;
        long long best = -1;
        for (std::uint32_t v : ring) {
            if (left[v] == 0) continue;
            const long long age = time - cachedAt[v];
            const long long priority = age + 2 * static_cast<long long>(left[v]) <= k ? age : 0;
            if (priority > best) {
                best = priority;
                fan = v;
            }
        }
        if (fan >= 0) continue;
        while (!deadEnds.empty()) {
            const std::uint32_t v = deadEnds.back();
            deadEnds.pop_back();
            if (left[v] > 0) {
                fan = v;
                break;
            }
        }
        if (fan >= 0) continue;
        while (cursor < vertexCount && left[cursor] == 0) ++cursor;
        if (cursor < vertexCount) fan = static_cast<long long>(cursor);
    }
    if (out.size() == indices.size()) indices.swap(out);
}

void numberVerticesByFirstUse(std::vector<std::uint32_t>& indices, std::vector<float>& vertices, std::size_t stride) {
    if (stride == 0 || vertices.size() % stride != 0) return;
    const std::size_t count = vertices.size() / stride;
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t v : indices)
        if (v >= count) return;
    std::vector<std::uint32_t> renamed(count, none);
    std::uint32_t next = 0;
    for (std::uint32_t v : indices)
        if (renamed[v] == none) renamed[v] = next++;
    for (std::size_t v = 0; v < count; ++v)
        if (renamed[v] == none) renamed[v] = next++;
    std::vector<float> moved(vertices.size());
    for (std::size_t v = 0; v < count; ++v)
        std::copy_n(vertices.begin() + static_cast<std::ptrdiff_t>(v * stride), stride,
                    moved.begin() + static_cast<std::ptrdiff_t>(std::size_t(renamed[v]) * stride));
    vertices.swap(moved);
    for (std::uint32_t& v : indices) v = renamed[v];
}
