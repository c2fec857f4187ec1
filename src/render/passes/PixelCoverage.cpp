#include "render/passes/PixelCoverage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Window units by which a triangle is widened on every side: far more than a GL's float
// transform and its snapping to 1/256 of a pixel move a corner within the window.
constexpr float margin = 1.0f / 32.0f;

// More than the float rounding of a cross product of two corners a few pixels from the centre
// (square window units): a needle of a triangle is not left out on a rounding.
constexpr float crossRounding = 1e-5f;

// Window positions beyond this many pixels, like corners not in front of the eye, keep their
// triangles.
constexpr float farthest = 1 << 22;

// Four lanes of floats, and of the masks their comparisons give.
using Floats = float __attribute__((vector_size(16)));
using Masks = int __attribute__((vector_size(16)));

inline Floats lesser(Floats a, Floats b) { return a < b ? a : b; }
inline Floats greater(Floats a, Floats b) { return a > b ? a : b; }
inline Floats magnitude(Floats a) { return Floats(Masks(a) & 0x7fffffff); }

// The lanes of the triangles that may cover a pixel centre set, for four triangles at once,
// corner a of triangle i being (ax[i], ay[i]) in the window shifted so that the centre of
// column and row k lies at k and the viewport's columns and rows, with one more on each side,
// are 0 .. lastX and 0 .. lastY. Worked out in full without branches: which way a triangle
// goes is not foreseeable. A lane with a corner that is not a number is set.
inline Masks mayCover(Floats ax, Floats ay, Floats bx, Floats by, Floats cx, Floats cy, float lastX, float lastY) {
    const Masks numbers = (ax == ax) & (bx == bx) & (cx == cx);
    const Floats minX = lesser(lesser(ax, bx), cx) - margin, maxX = greater(greater(ax, bx), cx) + margin;
    const Floats minY = lesser(lesser(ay, by), cy) - margin, maxY = greater(greater(ay, by), cy) + margin;
    // The box's centres within the viewport: columns [loX, hiX], rows [loY, hiY]. hiX and hiY
    // are kept from -1 on, so that truncation is their floor where they are not below lo. All
    // four stay numbers: the lesser or greater of not a number and a bound is the bound.
    const Floats zero = {}, minusOne = zero - 1.0f;
    const Floats loX = greater(minX, zero), hiX = greater(lesser(maxX, zero + lastX), minusOne);
    const Floats loY = greater(minY, zero), hiY = greater(lesser(maxY, zero + lastY), minusOne);
    const Floats column = __builtin_convertvector(__builtin_convertvector(hiX, Masks), Floats);
    const Floats row = __builtin_convertvector(__builtin_convertvector(hiY, Masks), Floats);
    const Masks box = (hiX >= loX) & (column >= loX) & (hiY >= loY) & (row >= loY);
    const Masks one = (column - 1.0f < loX) & (row - 1.0f < loY);
    // With one centre in the box, the triangle is kept unless the centre lies beyond an edge
    // by more than the margin: each edge's cross product with the centre, against the margin
    // times the edge's length (bounded from above by the sum of its sides) and the rounding.
    ax -= column, bx -= column, cx -= column;
    ay -= row, by -= row, cy -= row;
    const Floats ab = ax * by - ay * bx, bc = bx * cy - by * cx, ca = cx * ay - cy * ax;
    const Masks negative = Masks(ab + bc + ca) & int(0x80000000);
    // The cross products turned by the area's sign, so that inside is not below 0.
    const Floats turnedAB = Floats(Masks(ab) ^ negative), turnedBC = Floats(Masks(bc) ^ negative),
                 turnedCA = Floats(Masks(ca) ^ negative);
    const Floats reachAB = margin * (magnitude(bx - ax) + magnitude(by - ay)) + crossRounding;
    const Floats reachBC = margin * (magnitude(cx - bx) + magnitude(cy - by)) + crossRounding;
    const Floats reachCA = margin * (magnitude(ax - cx) + magnitude(ay - cy)) + crossRounding;
    const Masks inside = (turnedAB >= -reachAB) & (turnedBC >= -reachBC) & (turnedCA >= -reachCA);
    return ~numbers | (box & (~one | inside));
}

}  // namespace

template <class Index>
std::ptrdiff_t keepCoveringTriangles(const std::vector<float>& positions, const std::vector<std::uint32_t>& indices,
                                     const WindowView& view, std::vector<Index>& kept, std::vector<float>& window) {
    const std::size_t vertices = positions.size() / 3;
    if (indices.size() % 3 != 0 || vertices > std::size_t(std::numeric_limits<Index>::max()) + 1) return -1;

    // Window positions shifted by half a pixel and by the viewport's corner less one pixel.
    const float* m = view.clip.data();
    const float halfWidth = 0.5f * static_cast<float>(view.viewport[2]);
    const float halfHeight = 0.5f * static_cast<float>(view.viewport[3]);
    const float centreX = halfWidth + 0.5f, centreY = halfHeight + 0.5f;
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    window.resize(2 * vertices);
    float* out = window.data();
    const float* p = positions.data();
    for (std::size_t v = 0; v < vertices; ++v, p += 3, out += 2) {
        const float x = p[0], y = p[1], z = p[2];
        const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
        const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        const float r = 1.0f / w;
        const float wx = centreX + halfWidth * cx * r, wy = centreY + halfHeight * cy * r;
        // Not a number where the corner is not in front of the eye, far out or not a number (x
        // and y alike, so that x alone tells).
        const bool plain = w > 0.0f && std::abs(wx) < farthest && std::abs(wy) < farthest;
        out[0] = plain ? wx : notANumber;
        out[1] = plain ? wy : notANumber;
    }

    const float lastX = static_cast<float>(view.viewport[2]) + 1.0f;
    const float lastY = static_cast<float>(view.viewport[3]) + 1.0f;
    if (kept.size() < indices.size()) kept.resize(indices.size());
    Index* to = kept.data();
    const float* at = window.data();
    const std::uint32_t* index = indices.data();
    const std::uint32_t* end = index + indices.size();
    // Four triangles at a time, the last of a shorter block standing in for those it lacks.
    while (index != end) {
        const int count = static_cast<int>(std::min<std::ptrdiff_t>(end - index, 12) / 3);
        std::uint32_t corner[12];
        for (int k = 0; k < 12; ++k) {
            corner[k] = index[std::min(k, 3 * count - 3 + k % 3)];
            if (corner[k] >= vertices) return -1;
        }
        const auto x = [&](int k) { return at[2 * std::size_t(corner[k])]; };
        const auto y = [&](int k) { return at[2 * std::size_t(corner[k]) + 1]; };
        const Masks keep = mayCover(Floats{x(0), x(3), x(6), x(9)}, Floats{y(0), y(3), y(6), y(9)},
                                    Floats{x(1), x(4), x(7), x(10)}, Floats{y(1), y(4), y(7), y(10)},
                                    Floats{x(2), x(5), x(8), x(11)}, Floats{y(2), y(5), y(8), y(11)}, lastX, lastY);
        for (int t = 0; t < count; ++t) {
            to[0] = static_cast<Index>(corner[3 * t]);
            to[1] = static_cast<Index>(corner[3 * t + 1]);
            to[2] = static_cast<Index>(corner[3 * t + 2]);
            to += 3 * (keep[t] & 1);
        }
        index += 3 * count;
    }
    return to - kept.data();
}

template std::ptrdiff_t keepCoveringTriangles(const std::vector<float>&, const std::vector<std::uint32_t>&,
                                              const WindowView&, std::vector<std::uint16_t>&, std::vector<float>&);
template std::ptrdiff_t keepCoveringTriangles(const std::vector<float>&, const std::vector<std::uint32_t>&,
                                              const WindowView&, std::vector<std::uint32_t>&, std::vector<float>&);
