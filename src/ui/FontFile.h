#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The placement of one character of a font.
struct FontGlyph {
    float advanceX = 0;  // pen advance before the font's spacing factor
    float advanceY = 0;  // kept, unused
    float offsetX = 0;
    // Read upward from the bottom of the line box; once placed, lowered by the line height
    // so that the quad's top lies at pen y + offsetY.
    float offsetY = 0;
    int32_t width = 0;
    int32_t height = 0;
    float texLeft = 0;
    float texTop = 0;
    float texRight = 0;
    float texBottom = 0;
};

constexpr int fontGlyphCount = 128;
using FontGlyphTable = std::array<FontGlyph, fontGlyphCount>;

// Layout of a font file: magic, 256 unread bytes, width and height, 128 glyph records of
// ten 4-byte values, then width x height alpha bytes, top row first.
constexpr size_t fontMagicSize = 4;
constexpr size_t fontSizeOffset = fontMagicSize + 256;
constexpr size_t fontGlyphRecordSize = 40;
constexpr size_t fontGlyphsOffset = fontSizeOffset + 8;
constexpr size_t fontHeaderSize = fontGlyphsOffset + fontGlyphCount * fontGlyphRecordSize;

struct FontFileData {
    int32_t width = 0;
    int32_t height = 0;
    FontGlyphTable glyphs{};  // as stored, texture coordinates of the file included
    float lineHeight = 0;     // the largest glyph height, control codes included
    std::vector<uint8_t> bitmap;
};

enum class FontFileError {
    None,
    BadMagic,   // not a font file of this format
    Truncated,  // shorter than its header, or than the pixels its size asks for
    BadSize,    // width or height not positive, or above the largest texture size
};

struct FontFileResult {
    FontFileError error = FontFileError::None;
    std::string magic;  // the (up to four) bytes found where the magic belongs
    FontFileData data;  // complete only when error is None
};

// The bytes at a font file's start that say what it holds: its magic, width and height.
constexpr size_t fontSizesEnd = fontSizeOffset + 8;

// Checks a font file by its first bytes (`size` of them, all of the file's up to
// fontSizesEnd) and the file's whole size, before the rest is read: its magic, its sizes,
// and that the file holds the header and the pixels they ask for. `bytesNeeded` is then
// what readFontFile reads; `data` holds the width and height.
FontFileResult checkFontHeader(const uint8_t* bytes, size_t size, uint64_t fileSize, int maxTextureSize,
                               uint64_t& bytesNeeded);

// Reads a whole font file held in memory. Every size is checked against the bytes there
// are; nothing is read past `size`.
FontFileResult readFontFile(const uint8_t* bytes, size_t size, int maxTextureSize);

// Lowers every glyph's offsetY by the line height and points its texture coordinates at
// its cell: 8 columns x 16 rows of (width / 8) x (height / 16) pixels, character c in
// column c mod 8 and row c div 8, the glyph at the cell's top-left corner.
void placeGlyphs(FontGlyphTable& glyphs, int width, int height, float lineHeight);

// Per character: whether its quad draws nothing at any scale, its cell of the bitmap (its
// width x height texels at the cell's top-left corner, as placeGlyphs points it) and the
// ring of texels around it, which a filtered sample may reach, all being of alpha 0, or
// its width or height being 0. The texture repeats, so the ring wraps at the bitmap's edges.
using GlyphFlags = std::array<bool, fontGlyphCount>;
GlyphFlags findBlankGlyphs(const FontGlyphTable& glyphs, int width, int height, const std::vector<uint8_t>& bitmap);

// Per character, the texels of alpha above 0 inside its quad's width x height texels (as
// placeGlyphs points them): columns [left, right) and rows [top, bottom) from the quad's
// top-left corner, and the texture coordinates of that box; none such: an empty box. A quad
// that is not looked into is `whole`: it keeps its own box. Those are the quads that are
// mirrored or reach past their cell (which bounds the search to one look at each texel), and
// all of them when the bitmap is shorter than its size. Sampled texel for texel, a quad drawn
// over this box alone leaves the same pixels as the whole quad wherever a fragment of alpha 0
// changes nothing.
struct GlyphInk {
    bool whole = false;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    float texLeft = 0;
    float texTop = 0;
    float texRight = 0;
    float texBottom = 0;
    bool empty() const { return !whole && (left >= right || top >= bottom); }
};
using GlyphInkTable = std::array<GlyphInk, fontGlyphCount>;
GlyphInkTable findGlyphInk(const FontGlyphTable& glyphs, int width, int height, const std::vector<uint8_t>& bitmap);
