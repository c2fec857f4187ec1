/*
 * Turns text into lines, measures them and builds their glyph quads. Raw text goes through
 * prepareTextLines first; the measuring functions and placeGlyphQuads rely on its result, since
 * they look up a glyph for each byte and treat none as a break or a tab. Both measurements take
 * the lines by value because they alter them, dropping the empty ones at the end. Measuring and
 * placing advance the pen by the same rule, so widths agree with what is drawn.
 */
#include "ui/TextLayout.h"

#include <algorithm>
#include <cmath>

std::string expandTabs(const std::string& line) {
    std::string expanded;
    expanded.reserve(line.size());
    for (char c : line) {
        // The column is the length built so far: after "ab" a tab adds 4 - 2 = 2 spaces, and at
        // column 4 it adds a full 4.
        if (c == '\t')
            expanded.append(4 - expanded.size() % 4, ' ');
        else
            expanded.push_back(c);
    }
    return expanded;
}

std::vector<std::string> prepareTextLines(const std::string& text) {
    // Starting with one line keeps lines.back() valid and makes an empty text one empty line;
    // "a\n" gives "a" and an empty line.
    std::vector<std::string> lines(1);
    // Runs of kept characters are appended whole; a line break starts the next line and a
    // code the fonts do not hold is left out.
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end) {
        const char* run = at;
        while (run < end && *run != '\n' && static_cast<unsigned char>(*run) < fontGlyphCount) ++run;
        lines.back().append(at, run);
        if (run == end) break;
        if (*run == '\n') lines.emplace_back();
        at = run + 1;
    }
    // Tabs are widened only after the filtering above, so a dropped byte takes up no column.
    for (std::string& line : lines)
        if (line.find('\t') != std::string::npos) line = expandTabs(line);
    return lines;
}

namespace {

void dropTrailingEmptyLines(std::vector<std::string>& lines) {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
}

const FontGlyph& glyphOf(const FontMetrics& font, char c) {
    // prepareTextLines keeps only codes below 128.
    return font.glyphs[static_cast<unsigned char>(c) & (fontGlyphCount - 1)];
}

// The bounds of the glyph boxes a measurement takes in.
struct Bounds {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;

    // The box from x to x + w across and from y down to y - h.
    void addBox(float x, float y, float w, float h) {
        const float x0 = x + 0, x1 = x + w, y0 = y + -h, y1 = y + 0;
        const float left = x1 < x0 ? x1 : x0, right = x1 > x0 ? x1 : x0;
        const float bottom = y1 < y0 ? y1 : y0, top = y1 > y0 ? y1 : y0;
        // The first box replaces the zeros; otherwise glyphs spanning 5 to 20 would be measured
        // from 0.
        if (!any) {
            minX = left, maxX = right, minY = bottom, maxY = top;
            any = true;
            return;
        }
        if (right > maxX) maxX = right;
        if (top > maxY) maxY = top;
        if (left < minX) minX = left;
        if (bottom < minY) minY = bottom;
    }
};

}  // namespace

Vector2 layoutTextLines(const FontMetrics& font, std::vector<std::string> lines, bool displacement) {
    dropTrailingEmptyLines(lines);
    // Leading empty lines are skipped before d starts to grow, so they add nothing to the result,
    // unlike in smartSizeOfLines.
    size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    if (first == lines.size()) return Vector2(0, 0);

    // Each glyph's box from the pen: its offset, then its size. Only the first and last
    // lines' glyphs and each line's first and last glyph can reach the bounds.
    Bounds bounds;
    const size_t last = lines.size() - 1;
    float d = 0;
    for (size_t k = first; k <= last; ++k) {
        const std::string& line = lines[k];
        float penX = 0;
        // The running sum is truncated, not the step, so the rounding does not build up: a step of
        // 12.6 puts the lines at 0, -12, -25 and -37.
        const float penY = std::trunc(0 - d);
        const bool borderLine = k == first || k == last;
        for (size_t j = 0; j < line.size(); ++j) {
            const FontGlyph& g = glyphOf(font, line[j]);
            if (borderLine || j == 0 || j + 1 == line.size()) {
                bounds.addBox(penX + g.offsetX, penY + g.offsetY, static_cast<float>(g.width),
                              static_cast<float>(g.height));
            }
            penX += g.advanceX * font.spacing;
        }
        d += font.leading * font.lineHeight;
    }
    // Displacement is measured from the first pen position, size between the outer edges: bounds
    // of 2 to 30 across and -14 to 8 upward give (30, 14) and (28, 22).
    if (displacement) return Vector2(bounds.maxX, -bounds.minY);
    return Vector2(bounds.maxX - bounds.minX, bounds.maxY - bounds.minY);
}

Vector2 smartSizeOfLines(const FontMetrics& font, std::vector<std::string> lines) {
    dropTrailingEmptyLines(lines);
    float width = 0;
    float height = 0;
    for (std::string& line : lines) {
        // Empty lines between others count here too: three lines with leading 1.5 and line height
        // 10 make 45.
        height += font.leading * font.lineHeight;
        std::vector<std::string> single(1);
        single[0].swap(line);
        const float w = layoutTextLines(font, std::move(single), false).x;
        if (w > width) width = w;
    }
    return Vector2(width, height);
}

void placeGlyphQuads(const FontGlyphTable& glyphs, float spacing, const std::vector<std::string>& lines,
                     GlyphQuads& quads, const GlyphFlags* leaveOut, const GlyphInkTable* ink) {
    size_t glyphCount = 0;
    for (const std::string& line : lines) glyphCount += line.size();
    // Sized for every glyph and cut to those placed at the end.
    quads.corners.resize(glyphCount * 16);
    // This pointer stays valid because corners is not resized again until the last quad is
    // written.
    float* out = quads.corners.data();
    quads.lines.clear();
    bool onPixelGrid = true;
    const auto whole = [](float v) { return std::trunc(v) == v; };
    for (const std::string& line : lines) {
        const int firstCorner = static_cast<int>((out - quads.corners.data()) / 4);
        float pen = 0;
        for (char c : line) {
            // prepareTextLines keeps only codes below 128.
            const size_t code = static_cast<unsigned char>(c) & (fontGlyphCount - 1);
            const FontGlyph& g = glyphs[code];
            const GlyphInk* box = ink && !(*ink)[code].whole ? &(*ink)[code] : nullptr;
            if ((!leaveOut || !(*leaveOut)[code]) && !(box && box->empty())) {
                float left = pen + g.offsetX;
                float right = left + static_cast<float>(g.width);
                float top = g.offsetY;
                float bottom = top - static_cast<float>(g.height);
                float s0 = g.texLeft, t0 = g.texTop, s1 = g.texRight, t1 = g.texBottom;
                if (box) {
                    // The ink box is counted from the glyph's full box, so right and bottom must
                    // be set before left and top move: with left 10 and ink from 2 to 7, right is
                    // 17 and left becomes 12. The other order would put right at 19.
                    right = left + static_cast<float>(box->right);
                    left += static_cast<float>(box->left);
                    bottom = top - static_cast<float>(box->bottom);
                    top -= static_cast<float>(box->top);
                    s0 = box->texLeft, t0 = box->texTop, s1 = box->texRight, t1 = box->texBottom;
                }
                const float corners[16] = {left, bottom, s0, t1, left, top, s0, t0, right, top, s1, t0, right, bottom, s1, t1};
                out = std::copy(corners, corners + 16, out);
                onPixelGrid = onPixelGrid && whole(left) && whole(right) && whole(top) && whole(bottom);
            }
            pen += g.advanceX * spacing;
        }
        // A line without quads still gets an entry, with a count of 0, so entries match the input
        // lines by index.
        quads.lines.push_back({firstCorner, static_cast<int>((out - quads.corners.data()) / 4) - firstCorner});
    }
    quads.corners.resize(static_cast<size_t>(out - quads.corners.data()));
    quads.onPixelGrid = onPixelGrid;
}
