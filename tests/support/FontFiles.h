#pragma once

// Font files for tests. The system reads this format only, so the tests make their own:
// a block font whose every glyph is a solid rectangle of known size, fonts with chosen
// glyph tables, and broken files.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ui/FontFile.h"

namespace fonttest {

using Bytes = std::vector<uint8_t>;

class FontFileBuilder {
public:
    std::string magic = "QZF1";
    int32_t width;
    int32_t height;
    FontGlyphTable glyphs{};  // offsetY as the file holds it: upward from the line box's bottom
    Bytes bitmap;             // width x height, top row first

    FontFileBuilder(int32_t w = 256, int32_t h = 256)
        : width(w), height(h), bitmap(static_cast<size_t>(w > 0 && h > 0 ? w * h : 0), 0) {}

    // Every glyph a solid w x h block with its top on the line's top, advancing by `advance`.
    static FontFileBuilder blockFont(int32_t w, int32_t h, float advance, int32_t texW = 256, int32_t texH = 256) {
        FontFileBuilder font(texW, texH);
        for (int c = 0; c < fontGlyphCount; ++c) font.setBlock(c, w, h, advance);
        return font;
    }

    // Glyph c as a solid block whose cell pixels are painted.
    FontFileBuilder& setBlock(int c, int32_t w, int32_t h, float advance, float offsetX = 0) {
        FontGlyph& g = glyphs[static_cast<size_t>(c)];
        g = FontGlyph();
        g.advanceX = advance;
        g.offsetX = offsetX;
        g.offsetY = static_cast<float>(h);  // top at the line's top once lowered by a line height h
        g.width = w;
        g.height = h;
        paintCell(c, w, h, 255);
        return *this;
    }

    void paintCell(int c, int32_t w, int32_t h, uint8_t alpha) {
        const int cellW = width / 8, cellH = height / 16;
        const int x0 = (c % 8) * cellW, y0 = (c / 8) * cellH;
        for (int y = 0; y < h && y < cellH; ++y)
            for (int x = 0; x < w && x < cellW; ++x)
                bitmap[static_cast<size_t>((y0 + y) * width + x0 + x)] = alpha;
    }

    Bytes bytes() const {
        Bytes out(magic.begin(), magic.end());
        out.resize(fontSizeOffset, 0);
        put(out, width);
        put(out, height);
        for (const FontGlyph& g : glyphs) {
            put(out, g.advanceX);
            put(out, g.advanceY);
            put(out, g.offsetX);
            put(out, g.offsetY);
            put(out, g.width);
            put(out, g.height);
            for (float f : {0.9f, 0.9f, 0.9f, 0.9f}) put(out, f);  // stale values the reader replaces
        }
        out.insert(out.end(), bitmap.begin(), bitmap.end());
        return out;
    }

    void write(const std::string& file) const { writeBytes(file, bytes()); }

    static void writeBytes(const std::string& file, const Bytes& b) {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                    static_cast<std::streamsize>(b.size()));
    }

private:
    template <typename T>
    static void put(Bytes& out, T value) {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);  // little-endian host
        out.insert(out.end(), raw, raw + 4);
    }
};

}  // namespace fonttest
