#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct PolyMesh;

// Floats a vertex of MeshTriangles: position (3), normal (3), the coordinates of texture
// unit 0 (the vertex's pair 1, 2) and of unit 1 (its pair 0, the lightmap's, 2).
constexpr std::size_t meshTriangleFloats = 10;

// A polymesh's triangles as indices into its distinct vertices, three a triangle.
struct MeshTriangles {
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
};

// The triangles the immediate draw of the polymesh assembles from its primitive markers
// (3 opens a triangle list, 4 a strip, 1 or 2 closes it after the vertex), each strip turned
// into a list with the winding GL gives its triangles; vertices outside a primitive and a
// list's unfinished triangle are dropped, as GL drops them. Vertices equal in every float
// are stored once. Replaces the content of out.
void meshTriangles(const PolyMesh& mesh, MeshTriangles& out);
