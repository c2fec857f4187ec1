/*
 * Decodes a font file held in memory and works out where each character's pixels lie in its
 * bitmap. checkFontHeader judges the magic and sizes from the first bytes alone, and readFontFile
 * runs it before it touches a glyph record or a pixel. placeGlyphs then replaces the file's
 * texture coordinates with ones on a fixed grid. findBlankGlyphs and findGlyphInk search that same
 * grid using only the glyphs' sizes, so they give the same answer before or after placeGlyphs.
 * Nothing is kept between calls.
 */
#include "ui/FontFile.h"

#include <algorithm>
#include <cstring>

namespace {

// Built byte by byte, lowest first, so the result does not depend on the host's byte order or on p
// being aligned: 00 01 00 00 gives 256. Each byte is widened before its shift, as a plain int
// would be shifted into its sign bit.
uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

int32_t readI32(const uint8_t* p) { return static_cast<int32_t>(readU32(p)); }

float readF32(const uint8_t* p) {
    const uint32_t bits = readU32(p);
    float value;
    // Copies the bit pattern; a cast of the pointer would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

FontFileResult checkFontHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, int maxTextureSize,
                               uint64_t& bytesNeeded) {
    FontFileResult result;
    // Stays 0 on every failing path; only a header that passes all checks sets it.
    bytesNeeded = 0;
    // An input shorter than the magic gives a shorter string, so it fails as BadMagic and not as
    // Truncated.
    result.magic.assign(reinterpret_cast<const char*>(bytes), std::min(size, fontMagicSize));
    if (result.magic != "QZF1") {
        result.error = FontFileError::BadMagic;
        return result;
    }
    // The first test also keeps the subtraction from fileSize below from wrapping; the second
    // makes sure that both size fields are in the bytes given.
    if (fileSize < fontHeaderSize || size < fontSizesEnd) {
        result.error = FontFileError::Truncated;
        return result;
    }
    FontFileData& data = result.data;
    data.width = readI32(bytes + fontSizeOffset);
    data.height = readI32(bytes + fontSizeOffset + 4);
    // Must come before the product: a negative size cast to uint64_t would become huge.
    if (data.width <= 0 || data.height <= 0 || data.width > maxTextureSize || data.height > maxTextureSize) {
        result.error = FontFileError::BadSize;
        return result;
    }
    // In 64 bits, since 65536 x 65536 would come out as 0 in 32. A 128 x 256 bitmap asks for 32768
    // pixels, so with the 5388 header bytes the file needs 38156. Bytes beyond that are accepted
    // and ignored.
    const uint64_t pixels = static_cast<uint64_t>(data.width) * static_cast<uint64_t>(data.height);
    if (fileSize - fontHeaderSize < pixels) {
        result.error = FontFileError::Truncated;
        return result;
    }
    bytesNeeded = fontHeaderSize + pixels;
    return result;
}

FontFileResult readFontFile(const uint8_t* bytes, size_t size, int maxTextureSize) {
    uint64_t needed = 0;
    // The whole buffer's size stands in for the file size, so success proves that the records and
    // pixels read below lie inside it.
    FontFileResult result = checkFontHeader(bytes, std::min(size, fontSizesEnd), size, maxTextureSize, needed);
    if (result.error != FontFileError::None) return result;
    FontFileData& data = result.data;
    for (int c = 0; c < fontGlyphCount; ++c) {
        const uint8_t* record = bytes + fontGlyphsOffset + static_cast<size_t>(c) * fontGlyphRecordSize;
        FontGlyph& glyph = data.glyphs[static_cast<size_t>(c)];
        glyph.advanceX = readF32(record);
        glyph.advanceY = readF32(record + 4);
        glyph.offsetX = readF32(record + 8);
        glyph.offsetY = readF32(record + 12);
        glyph.width = readI32(record + 16);
        glyph.height = readI32(record + 20);
        glyph.texLeft = readF32(record + 24);
        glyph.texTop = readF32(record + 28);
        glyph.texRight = readF32(record + 32);
        glyph.texBottom = readF32(record + 36);
        // Starts from 0, so glyphs of negative height never lower it.
        data.lineHeight = std::max(data.lineHeight, static_cast<float>(glyph.height));
    }
    data.bitmap.assign(bytes + fontHeaderSize, bytes + needed);
    return result;
}

void placeGlyphs(FontGlyphTable& glyphs, int width, int height, float lineHeight) {
    const int cellWidth = width / 8;
    const int cellHeight = height / 16;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    for (int c = 0; c < fontGlyphCount; ++c) {
        FontGlyph& glyph = glyphs[static_cast<size_t>(c)];
        // Changes the table in place: a second call on the same table would lower the glyphs
        // twice, while the texture coordinates would come out the same.
        glyph.offsetY -= lineHeight;
        // With a 256 x 256 bitmap the cells are 32 x 16; character 65 falls in column 1, row 8, so
        // its corner is (32, 128) and its texLeft and texTop are 0.125 and 0.5.
        const int cx = (c % 8) * cellWidth;
        const int cy = (c / 8) * cellHeight;
        // In floats: a file's glyph size may be any int32.
        glyph.texLeft = static_cast<float>(cx) / w;
        glyph.texTop = static_cast<float>(cy) / h;
        glyph.texRight = (static_cast<float>(cx) + static_cast<float>(glyph.width)) / w;
        glyph.texBottom = (static_cast<float>(cy) + static_cast<float>(glyph.height)) / h;
    }
}

GlyphFlags findBlankGlyphs(const FontGlyphTable& glyphs, int width, int height, const std::vector<uint8_t>& bitmap) {
    GlyphFlags blank{};
    // Without enough texels no glyph is flagged, not even one of size 0, so none is left out by
    // mistake.
    if (width <= 0 || height <= 0 || bitmap.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return blank;
    const int cellWidth = width / 8;
    const int cellHeight = height / 16;
    for (int c = 0; c < fontGlyphCount; ++c) {
        const FontGlyph& glyph = glyphs[static_cast<size_t>(c)];
        if (glyph.width == 0 || glyph.height == 0) {
            blank[static_cast<size_t>(c)] = true;
            continue;
        }
        // A mirrored or larger than texture glyph is never looked into.
        if (glyph.width < 0 || glyph.height < 0 || glyph.width > width || glyph.height > height) continue;
        const int cx = (c % 8) * cellWidth;
        const int cy = (c / 8) * cellHeight;
        bool inked = false;
        // Runs from one texel before the glyph to one after it, and stops at the first ink. The
        // ring may reach into a neighbouring cell, whose ink then keeps this glyph from counting
        // as blank.
        for (int y = cy - 1; y <= cy + glyph.height && !inked; ++y) {
            // The remainder of a negative number is negative, hence the added height: row -1 of
            // 256 becomes 255.
            const uint8_t* row = bitmap.data() + static_cast<size_t>(((y % height) + height) % height) * static_cast<size_t>(width);
            for (int x = cx - 1; x <= cx + glyph.width && !inked; ++x)
                inked = row[((x % width) + width) % width] != 0;
        }
        blank[static_cast<size_t>(c)] = !inked;
    }
    return blank;
}

GlyphInkTable findGlyphInk(const FontGlyphTable& glyphs, int width, int height, const std::vector<uint8_t>& bitmap) {
    GlyphInkTable ink{};
    const bool readable =
        width > 0 && height > 0 && bitmap.size() >= static_cast<size_t>(width) * static_cast<size_t>(height);
    const int cellWidth = width / 8;
    const int cellHeight = height / 16;
    for (int c = 0; c < fontGlyphCount; ++c) {
        const FontGlyph& glyph = glyphs[static_cast<size_t>(c)];
        GlyphInk& box = ink[static_cast<size_t>(c)];
        // The box stays empty rather than whole, even when the bitmap can't be read.
        if (glyph.width == 0 || glyph.height == 0) continue;
        // A glyph that fits its cell also stays inside the bitmap, so the loops below need no
        // wrapping, unlike findBlankGlyphs.
        if (!readable || glyph.width < 0 || glyph.height < 0 || glyph.width > cellWidth || glyph.height > cellHeight) {
            box.whole = true;
            continue;
        }
        const int cx = (c % 8) * cellWidth;
        const int cy = (c / 8) * cellHeight;
        // The box starts inside out, with right and bottom at 0, so the first inked texel sets all
        // four sides. Ink only at column 3, row 5 gives columns [3, 4) and rows [5, 6).
        box.left = glyph.width;
        box.top = glyph.height;
        for (int y = 0; y < glyph.height; ++y) {
            const uint8_t* row = bitmap.data() + static_cast<size_t>(cy + y) * static_cast<size_t>(width) + cx;
            for (int x = 0; x < glyph.width; ++x) {
                if (row[x] == 0) continue;
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x + 1);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
        // Columns and rows are updated together, so testing the columns is enough. The reset
        // clears the inside-out starting values.
        if (box.left >= box.right) {
            box = GlyphInk{};
            continue;
        }
        // As placeGlyphs works out the whole quad's.
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        box.texLeft = (static_cast<float>(cx) + static_cast<float>(box.left)) / w;
        box.texRight = (static_cast<float>(cx) + static_cast<float>(box.right)) / w;
        box.texTop = (static_cast<float>(cy) + static_cast<float>(box.top)) / h;
        box.texBottom = (static_cast<float>(cy) + static_cast<float>(box.bottom)) / h;
    }
    return ink;
}
