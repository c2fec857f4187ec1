#pragma once

// The triangles of an indexed list that can reach a pixel under a view. A filled triangle
// covers a pixel only where it holds the pixel's centre: one whose window-space bounding box
// holds no centre in any column, or in any row, of the viewport draws nothing, yet a
// rasterizer that runs on the CPU shades, sets up and bins it all the same. Leaving such
// triangles out of a draw changes no pixel.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Object space to the window: `clip` (column-major, as the GL keeps its matrices) takes a
// position to clip space, `viewport` (x, y, width, height) clip space to the window.
struct WindowView {
    std::array<float, 16> clip{};
    std::array<int, 4> viewport{};

    friend bool operator==(const WindowView&, const WindowView&) = default;
};

// Puts at the front of `kept` (made at least as long as `indices`) the triangles of `indices`
// (three a triangle, naming vertices of `positions`, three floats each) that may cover a pixel
// centre of the viewport under `view`, in their order, and returns how many indices that is:
// every triangle but those whose window-space bounding box, widened by a margin that absorbs
// a GL's own rounding of the transform and of its snapping, holds no centre of the viewport,
// and those whose box holds one centre that lies beyond an edge by more than that margin. A
// triangle with a corner at or behind the eye plane (clip w not above 0), far out of the
// window or at a position that is not a number is kept. `window` holds the vertices' window
// positions between calls. -1 when the list is not whole triangles or names a vertex out of
// range, or when `Index` cannot name every vertex.
template <class Index>
std::ptrdiff_t keepCoveringTriangles(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices,
                                     const WindowView& view, std::vector<Index>& kept, std::vector<float>& window);

extern template std::ptrdiff_t keepCoveringTriangles(const std::vector<float>&, const std::vector<std::uint32_t>&,
                                                     const WindowView&, std::vector<std::uint16_t>&,
                                                     std::vector<float>&);
extern template std::ptrdiff_t keepCoveringTriangles(const std::vector<float>&, const std::vector<std::uint32_t>&,
                                                     const WindowView&, std::vector<std::uint32_t>&,
                                                     std::vector<float>&);
