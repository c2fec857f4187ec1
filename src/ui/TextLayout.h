#pragma once

#include <string>
#include <vector>

#include "core/Vector2.h"
#include "ui/FontFile.h"

// What measurement reads of a font.
struct FontMetrics {
    const FontGlyphTable& glyphs;
    float lineHeight;
    float spacing;
    float leading;
};

// The lines that drawing and measuring both see: the text split at every '\n' (the piece
// after the last one included), bytes of 128 and above dropped (they have no glyph), and
// every tab widened to the next multiple of 4 columns.
std::vector<std::string> prepareTextLines(const std::string& text);
std::string expandTabs(const std::string& line);

// Size (flag clear) or displacement (flag set) of a text. Only glyphs on the border of the
// text block (first or last line, first or last byte of a line) extend the bounds, and a
// line's offset is truncated toward zero.
Vector2 layoutTextLines(const FontMetrics& font, std::vector<std::string> lines, bool displacement);
// Widest line by the number of lines times the line step; leading empty lines count.
Vector2 smartSizeOfLines(const FontMetrics& font, std::vector<std::string> lines);

// The glyph quads of a text as a font draws them: for each line, from its pen at (0, 0)
// in font units (y upward), four corners a glyph, bottom-left, top-left, top-right and
// bottom-right, each x, y, s, t. The pen moves by each glyph's advance times the spacing.
// Characters flagged in `leaveOut`, when given, get no quad; the pen still moves past them.
// With `ink`, each quad covers only its glyph's ink box (none when that is empty), for draws
// that sample texel for texel where a fragment of alpha 0 changes nothing.
struct GlyphQuads {
    struct Line {
        int firstCorner = 0;
        int cornerCount = 0;
    };
    std::vector<float> corners;
    std::vector<Line> lines;
    bool onPixelGrid = true;  // every corner's x and y is a whole number
};

void placeGlyphQuads(const FontGlyphTable& glyphs, float spacing, const std::vector<std::string>& lines,
                     GlyphQuads& quads, const GlyphFlags* leaveOut = nullptr, const GlyphInkTable* ink = nullptr);
