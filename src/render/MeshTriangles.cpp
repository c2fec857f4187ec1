#include "render/MeshTriangles.h"

#include <algorithm>

#include "scene/PolyMesh.h"

namespace {

void append(std::vector<float>& out, const Vertex& v) {
    const float values[meshTriangleFloats] = {v.pos.x,          v.pos.y,          v.pos.z,          v.normal.x,
                                              v.normal.y,       v.normal.z,       v.texCoords[1].x, v.texCoords[1].y,
                                              v.texCoords[0].x, v.texCoords[0].y};
    out.insert(out.end(), values, values + meshTriangleFloats);
}

}  // namespace

void meshTriangles(const PolyMesh& mesh, std::vector<float>& out) {
    out.clear();
    const std::size_t count =
        std::min(mesh.vertices.size(), static_cast<std::size_t>(std::max(mesh.vertexCount, 0)));
    out.reserve(count * meshTriangleFloats);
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
        if (mode == Mode::list) {
            if (inPrimitive % 3 == 2) {
                append(out, *held[0]);
                append(out, *held[1]);
                append(out, v);
            }
        } else if (inPrimitive >= 2) {
            // Every second triangle of a strip has its first two corners swapped, so that all
            // of them wind the same way.
            const bool odd = inPrimitive % 2 == 1;
            append(out, odd ? *held[1] : *held[0]);
            append(out, odd ? *held[0] : *held[1]);
            append(out, v);
        }
        held[0] = held[1];
        held[1] = &v;
        ++inPrimitive;
        if (v.primitiveMarker == 1 || v.primitiveMarker == 2) mode = Mode::closed;
    }
}
