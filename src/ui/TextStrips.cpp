/*
 * Packs a text run's glyph quads into a few wide strips backed by one small alpha image. A first
 * pass checks the quads and either extends the latest strip or opens a new one; a second places
 * the strips on shelves in the image; a third copies the glyph texels from the atlas. A single
 * unsuitable quad makes the whole composition fail. The output object doubles as scratch space, so
 * reusing it between calls saves allocations.
 */
#include "ui/TextStrips.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Infinities pass this test; the width and height checks in readQuad turn them away.
bool whole(float v) { return std::trunc(v) == v; }

// The texel index a texture coordinate names, when it names one within `size` (a float quotient of whole
// texels keeps well under half a texel of error).
bool texelAt(float coordinate, int size, int& texel) {
    // The range test comes before rounding, so NaN and huge values never reach the integer
    // conversion. An index equal to `size` is allowed, as a right or bottom edge lies one past the
    // last texel. For example, 0.25 in an atlas 256 wide names texel 64.
    const double at = static_cast<double>(coordinate) * size;
    if (!(at >= -0.5 && at <= size + 0.5)) return false;
    texel = static_cast<int>(std::lround(at));
    return std::fabs(at - texel) < 1e-3;
}

// Accepts a quad that is a plain copy of atlas texels, and fills `glyph` and `attributes` only on
// success. `attributes` then points into the caller's corner array, at the first corner.
bool readQuad(const float* q, const AlphaImageView& atlas, StripGlyph& glyph, const float*& attributes) {
    const float* bl = q;
    const float* tl = q + runCornerFloats;
    const float* tr = q + 2 * runCornerFloats;
    const float* br = q + 3 * runCornerFloats;
    // The left corners must share x and the bottom corners y, and likewise right and top, which
    // rules out slanted or rotated quads.
    if (bl[0] != tl[0] || tr[0] != br[0] || bl[1] != br[1] || tl[1] != tr[1]) return false;
    if (!whole(bl[0]) || !whole(tr[0]) || !whole(bl[1]) || !whole(tl[1])) return false;
    // Depth and colour the same at every corner.
    for (const float* c : {tl, tr, br})
        if (bl[2] != c[2] || !std::equal(bl + 5, bl + 9, c + 5)) return false;
    // The texture rectangle must be upright too: s constant along the vertical edges, t along the
    // horizontal ones.
    if (bl[3] != tl[3] || tr[3] != br[3] || tl[4] != tr[4] || bl[4] != br[4]) return false;
    const float width = tr[0] - bl[0];
    const float height = tl[1] - bl[1];
    // The negated test also rejects NaN, and the upper bounds keep the integer casts below in
    // range.
    if (!(width > 0 && height > 0) || width > atlas.width || height > atlas.height) return false;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!texelAt(bl[3], atlas.width, x0) || !texelAt(tr[3], atlas.width, x1) || !texelAt(tl[4], atlas.height, y0) ||
        !texelAt(bl[4], atlas.height, y1))
        return false;
    // Texel for texel, not mirrored, inside the atlas.
    if (x1 - x0 != static_cast<int>(width) || y1 - y0 != static_cast<int>(height)) return false;
    if (x0 < 0 || y0 < 0 || x1 > atlas.width || y1 > atlas.height) return false;
    glyph = {bl[0], tl[1], static_cast<int>(width), static_cast<int>(height), x0, y0};
    attributes = bl;
    return true;
}

}  // namespace

bool composeTextStrips(const float* corners, std::size_t quadCount, const AlphaImageView& atlas, int maxSize,
                       TextStrips& out) {
    // Clearing keeps the vectors' capacity for the next composition.
    out.strips.clear();
    out.width = out.height = 0;
    if (!atlas.texels || atlas.width <= 0 || atlas.height <= 0 || maxSize <= 0) return false;
    std::vector<StripGlyph>& glyphs = out.glyphs;
    std::vector<std::size_t>& firstGlyph = out.firstGlyph;
    glyphs.resize(quadCount);
    firstGlyph.clear();
    int widest = 0;
    for (std::size_t i = 0; i < quadCount; ++i) {
        StripGlyph& g = glyphs[i];
        const float* a = nullptr;
        if (!readQuad(corners + i * 4 * runCornerFloats, atlas, g, a)) return false;
        const float right = g.left + static_cast<float>(g.width);
        const float bottom = g.top - static_cast<float>(g.height);
        // Only the latest strip can grow, so a strip's glyphs are consecutive in the run.
        if (!out.strips.empty()) {
            TextStrip& s = out.strips.back();
            const float top = std::max(s.top, g.top);
            const float low = std::min(s.bottom, bottom);
            const float tallest = std::max(s.top - s.bottom, static_cast<float>(g.height));
            // Starting at or right of the strip's end keeps glyph texels from overwriting each
            // other. The height limit separates lines: a strip from 100 down to 88 and a 10 high
            // glyph with its top at 60 would span 50, more than 2 * 12, so a new strip starts.
            if (std::equal(a + 5, a + 9, s.color) && a[2] == s.z && g.left >= s.right && top - low <= 2 * tallest &&
                right - s.left <= static_cast<float>(maxSize)) {
                s.right = right;
                s.top = top;
                s.bottom = low;
                widest = std::max(widest, static_cast<int>(s.right - s.left));
                continue;
            }
        }
        TextStrip s;
        s.left = g.left;
        s.right = right;
        s.top = g.top;
        s.bottom = bottom;
        s.z = a[2];
        std::copy(a + 5, a + 9, s.color);
        out.strips.push_back(s);
        firstGlyph.push_back(i);
        widest = std::max(widest, g.width);
    }
    // An end mark, so that strip k owns the glyphs from firstGlyph[k] up to firstGlyph[k + 1], the
    // last strip included.
    firstGlyph.push_back(quadCount);
    // An empty run succeeds with an image of size zero.
    if (out.strips.empty()) return true;

    // Shelves across an image of a power-of-two width.
    const int width = static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::max(widest, std::min(1024, maxSize)))));
    if (width > maxSize) return false;
    int x = 0, y = 0, shelf = 0;
    for (TextStrip& s : out.strips) {
        const int w = static_cast<int>(s.right - s.left);
        const int h = static_cast<int>(s.top - s.bottom);
        // A strip that does not fit starts a new shelf below the tallest one so far. At width
        // 1024, a 600 by 12 strip is followed by a 500 wide one at x 0, y 12.
        if (x + w > width) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        s.imageX = x;
        s.imageY = y;
        x += w;
        shelf = std::max(shelf, h);
    }
    const int height = y + shelf;
    if (height > maxSize) return false;
    out.width = width;
    out.height = height;
    // The buffer grows but does not shrink, so it may hold texels of an earlier composition.
    if (out.texels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        out.texels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));

    // Each strip's rectangle cleared, then its glyphs' texels copied in.
    uint8_t* image = out.texels.data();
    for (std::size_t k = 0; k < out.strips.size(); ++k) {
        const TextStrip& s = out.strips[k];
        const int w = static_cast<int>(s.right - s.left);
        const int h = static_cast<int>(s.top - s.bottom);
        // Gaps between glyphs must read as zero, and the reused buffer does not promise that.
        for (int r = 0; r < h; ++r)
            std::memset(image + static_cast<std::size_t>(s.imageY + r) * width + s.imageX, 0, w);
        for (std::size_t i = firstGlyph[k]; i < firstGlyph[k + 1]; ++i) {
            const StripGlyph& g = glyphs[i];
            // y runs upward but image rows run downward, so the row is the distance below the
            // strip's top: a glyph with its top at 97 in a strip with its top at 100 starts three
            // rows down.
            uint8_t* to = image + static_cast<std::size_t>(s.imageY + static_cast<int>(s.top - g.top)) * width +
                          s.imageX + static_cast<int>(g.left - s.left);
            const uint8_t* from = atlas.texels + static_cast<std::size_t>(g.atlasY) * atlas.width + g.atlasX;
            // The two pointers step by different row lengths, the image's and the atlas's.
            for (int r = 0; r < g.height; ++r, to += width, from += atlas.width) std::memcpy(to, from, g.width);
        }
    }
    return true;
}
