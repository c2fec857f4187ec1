#include "ui/TextLayout.h"

#include <cmath>

TextLayout textLayout;

void TextLayout::resetBounds() {
    maxX = maxY = minX = minY = 0;
    hasMaxX = hasMaxY = hasMinX = hasMinY = false;
}

void TextLayout::extendBounds(float x, float y) {
    const float px = penX + x;
    const float py = penY + y;
    if (!hasMaxX || px > maxX) maxX = px, hasMaxX = true;
    if (!hasMaxY || py > maxY) maxY = py, hasMaxY = true;
    if (!hasMinX || px < minX) minX = px, hasMinX = true;
    if (!hasMinY || py < minY) minY = py, hasMinY = true;
}

void TextLayout::pushState() {
    savedX.push_back(penX);
    savedY.push_back(penY);
}

void TextLayout::popState() {
    penX = savedX.back();
    savedX.pop_back();
    penY = savedY.back();
    savedY.pop_back();
}

std::string expandTabs(const std::string& line) {
    std::string expanded;
    expanded.reserve(line.size());
    for (char c : line) {
        if (c == '\t')
            expanded.append(4 - expanded.size() % 4, ' ');
        else
            expanded.push_back(c);
    }
    return expanded;
}

std::vector<std::string> prepareTextLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else if (static_cast<unsigned char>(c) < fontGlyphCount)
            lines.back().push_back(c);
    }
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

}  // namespace

Vector2 layoutTextLines(const FontMetrics& font, std::vector<std::string> lines, bool displacement) {
    dropTrailingEmptyLines(lines);
    size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    if (first == lines.size()) return Vector2(0, 0);

    TextLayout& layout = textLayout;
    layout.resetBounds();
    const size_t last = lines.size() - 1;
    float d = 0;
    for (size_t k = first; k <= last; ++k) {
        const std::string& line = lines[k];
        layout.pushState();
        layout.penX = 0;
        layout.penY = std::trunc(0 - d);
        const bool borderLine = k == first || k == last;
        for (size_t j = 0; j < line.size(); ++j) {
            const FontGlyph& g = glyphOf(font, line[j]);
            layout.pushState();
            layout.penX += g.offsetX;
            layout.penY += g.offsetY;
            if (borderLine || j == 0 || j + 1 == line.size()) {
                const float w = static_cast<float>(g.width);
                const float h = static_cast<float>(g.height);
                layout.extendBounds(0, -h);
                layout.extendBounds(0, 0);
                layout.extendBounds(w, 0);
                layout.extendBounds(w, -h);
            }
            layout.popState();
            layout.penX += g.advanceX * font.spacing;
        }
        layout.popState();
        d += font.leading * font.lineHeight;
    }
    if (displacement) return Vector2(layout.maxX, -layout.minY);
    return Vector2(layout.maxX - layout.minX, layout.maxY - layout.minY);
}

Vector2 smartSizeOfLines(const FontMetrics& font, std::vector<std::string> lines) {
    dropTrailingEmptyLines(lines);
    float width = 0;
    float height = 0;
    for (std::string& line : lines) {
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
    quads.corners.clear();
    quads.corners.reserve(glyphCount * 16);
    quads.lines.clear();
    quads.onPixelGrid = true;
    const auto whole = [](float v) { return std::trunc(v) == v; };
    for (const std::string& line : lines) {
        const int firstCorner = static_cast<int>(quads.corners.size() / 4);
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
                    right = left + static_cast<float>(box->right);
                    left += static_cast<float>(box->left);
                    bottom = top - static_cast<float>(box->bottom);
                    top -= static_cast<float>(box->top);
                    s0 = box->texLeft, t0 = box->texTop, s1 = box->texRight, t1 = box->texBottom;
                }
                quads.corners.insert(quads.corners.end(),
                                     {left, bottom, s0, t1, left, top, s0, t0, right, top, s1, t0, right, bottom, s1, t1});
                quads.onPixelGrid = quads.onPixelGrid && whole(left) && whole(right) && whole(top) && whole(bottom);
            }
            pen += g.advanceX * spacing;
        }
        quads.lines.push_back({firstCorner, static_cast<int>(quads.corners.size() / 4) - firstCorner});
    }
}
