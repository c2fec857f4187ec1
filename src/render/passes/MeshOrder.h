#pragma once

// The order an indexed triangle list is drawn in, for the vertex work of a draw: a GL
// shades each vertex a triangle names unless a recent triangle named it too, so triangles
// that share vertices are best drawn close together. Rows of a grid, the order many files
// hold, name each vertex again only a whole row later.

#include <cstddef>
#include <cstdint>
#include <vector>

// Puts the triangles of `indices` (three a triangle, each below `vertexCount`) in an order
// that names each vertex again soon after it first comes: the triangles around one vertex
// in a fan, then around a neighbour of those still in the last `cacheSize` vertices. Each
// triangle keeps its corners in their order (its facing). Linear in the indices; a list
// that is not whole triangles, or names a vertex out of range, is left as it is.
void orderTrianglesForReuse(std::vector<std::uint32_t>& indices, std::size_t vertexCount, std::size_t cacheSize = 24);

// Renumbers the vertices in the order the triangles first name them, moving each vertex's
// `stride` floats of `vertices` along, so that a draw reads them front to back. Vertices no
// triangle names go last, in their order.
void numberVerticesByFirstUse(std::vector<std::uint32_t>& indices, std::vector<float>& vertices, std::size_t stride);
