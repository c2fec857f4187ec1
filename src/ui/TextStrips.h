#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A text run's corner: x, y, z, s, t, r, g, b, a.
constexpr int runCornerFloats = 9;

// An alpha image held in memory, top row first.
struct AlphaImageView {
    const uint8_t* texels = nullptr;
    int width = 0;
    int height = 0;
};

// A text run's glyph quads joined into strips: each strip is one quad over the glyphs of a stretch of one
// line, textured from an image into which their texels are copied, and zeros between them. Drawn texel for
// texel where a fragment of alpha 0 changes nothing, a strip leaves the same pixels as its glyphs' quads: the
// rasteriser sets up one quad for a line's worth of glyphs.
struct TextStrip {
    // The window rectangle, in the run's units (whole pixels, y upward).
    float left = 0, right = 0, bottom = 0, top = 0;
    float z = 0;
    float color[4] = {0, 0, 0, 0};
    // Where the strip's texels lie in the image.
    int imageX = 0, imageY = 0;
};

// A glyph quad as a copy of atlas texels: its window rectangle's top-left corner, its size and the texels it
// shows.
struct StripGlyph {
    float left = 0, top = 0;
    int width = 0, height = 0;
    int atlasX = 0, atlasY = 0;
};

struct TextStrips {
    std::vector<TextStrip> strips;
    int width = 0;                // of the image: a power of two
    int height = 0;               // rows in use
    std::vector<uint8_t> texels;  // width x height; the room is kept between compositions
    // The glyphs read, and the first of each strip's, kept for their room.
    std::vector<StripGlyph> glyphs;
    std::vector<std::size_t> firstGlyph;
};

// Composes the run's quads (four corners a glyph: bottom-left, top-left, top-right, bottom-right; nine floats
// a corner: x, y, z, s, t, r, g, b, a) into strips no wider than `maxSize` and an image no larger, strips
// following the quads' order. A glyph joins the strip before it when it has its colour and depth, starts at
// or right of every glyph in it, and keeps the strip's height within twice the taller of the two. False, and
// `out` unusable, when a quad is not a rectangle on whole pixels in one colour and depth that shows a
// rectangle of `atlas` texel for texel, or the strips do not fit.
bool composeTextStrips(const float* corners, std::size_t quadCount, const AlphaImageView& atlas, int maxSize,
                       TextStrips& out);
